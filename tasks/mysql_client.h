// The one place that talks to the MySQL client library (MariaDB Connector/C): open a connection, run
// statements through a cursor, fetch their rows as text, close. Every failure carries the client's own text.
#pragma once

#include "tasks/connection_settings.h"

#include <QList>
#include <QString>
#include <QStringList>

// The client library's handles, named without its header, so that including the client layer (as the table
// listings' headers do, and through them the window's) does not include the client library.
struct st_mysql;
struct st_mysql_res;

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tasks {

// A failure of the client, with its description (mysql_error) unchanged, and its number (mysql_errno) where
// the client gave one.
class ClientError final : public std::exception {
public:
    explicit ClientError(QString text, unsigned int code = 0);
    const QString& text() const noexcept { return text_; }
    unsigned int code() const noexcept { return code_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString text_;
    QByteArray utf8_;
    unsigned int code_ = 0;
};

// Runs `body` and returns the text of whatever failure ended it, or nothing when it ran through. A task's
// run() goes through this, so it has exactly one failure path and nothing escapes its thread.
std::optional<QString> failure_of(const std::function<void()>& body);

// Initialises the client library for the whole process; make one before any thread talks to a server.
class ClientLibrary final {
public:
    ClientLibrary();
    ~ClientLibrary();
    Q_DISABLE_COPY_MOVE(ClientLibrary)
};

// Seconds a listing may take for its statement and the whole of its answer. A maintenance statement gets no
// limit: a REPAIR may rightly take hours.
inline constexpr unsigned int listing_time_limit = 30;
// The same for the size listing, which opens every table of the database: 20,000 tables take minutes.
inline constexpr unsigned int size_listing_time_limit = 300;

// What the box shows, with error 5010, when a server asks for the password in clear text (mysql_clear_password)
// over a network connection that is not verified TLS; the client library's own text for that refusal names
// another plugin. Any other refused method keeps the library's own text.
inline constexpr char16_t clear_password_refused[] =
    u"O servidor pediu a senha em texto claro numa conexão sem TLS; a conexão foi recusada.";

// What a listing learnt of the server it asked, besides its answer.
struct ServerInfo {
    QString version;
    bool encrypted = false;
    bool certificate_verified = false;
    // The transport the client library reports it used: TCP, or else the local Unix socket.
    bool over_tcp = true;
};

struct Link;
class Deadline;

// Ends a connection's waits from another thread: the one thing that crosses threads, and it never calls into the
// client library. While a connection is attached, cancel() shuts down the task's own duplicate of its socket, so
// whatever call waits on it fails at once on the connection's own thread with the client's own text; while the
// connection opens, the opening's wait is woken and given up. A cancel before the connection is attached makes
// opening it fail. Once cancelled, it stays so.
class Canceller final {
public:
    Canceller();
    ~Canceller();
    Q_DISABLE_COPY_MOVE(Canceller)

    void cancel();
    bool cancelled() const;
    // Whether a connection opened under it got as far as being open: a task that never did has sent nothing.
    bool opened() const { return opened_.load(); }
    // Readable once cancelled: an opening waits on it beside the socket.
    int wake_fd() const { return wake_; }

private:
    friend struct Link;
    friend class Connection;
    bool attach(Link* link);
    void detach(const Link* link);

    mutable std::mutex mutex_;
    Link* link_ = nullptr;
    bool cancelled_ = false;
    std::atomic<bool> opened_{false};
    int wake_ = -1;
};

// How a connection waits on the server once it is open. Opening it always ends within the settings' connect
// time limit, over TCP, TLS and the socket alike.
struct WaitPolicy {
    // Seconds that one statement with the whole of its answer may take; 0 waits as long as the server takes.
    unsigned int statement_seconds = 0;
    // Cuts the connection from another thread, while it opens and for as long as it stays attached.
    Canceller* canceller = nullptr;
    // A read-only listing: a statement cut off in flight (cancelled, or over its time) is ended on the server too,
    // from a short connection of its own, and no packet of its answer may exceed listing_packet_limit.
    bool listing = false;
};

// The largest packet a listing takes: a name is at most 64 characters, a row of sizes a few hundred bytes.
inline constexpr unsigned long listing_packet_limit = 1024 * 1024;
// The longest name of a database or table that a server accepts, in characters.
inline constexpr qsizetype identifier_limit = 64;
// The most answer rows one statement may give: no server's CHECK, OPTIMIZE or REPAIR of one table comes near it.
inline constexpr qsizetype answer_row_limit = 100000;

// One row of a result, each value as the text the server sent (UTF-8). A NULL value becomes the empty text.
using Row = QStringList;

// One progress report that the server sent while a long statement (CHECK, REPAIR, OPTIMIZE, ALTER) ran.
struct ProgressReport {
    int stage = 0; // 1 up to max_stage, as the server counts them
    int max_stage = 0;
    int percent = 0; // the share of the stage done, in whole percent from 0 to 100, never rounded up
    QString stage_name; // the server's own words, such as "Checking data"
};

// Called from inside the client library, on the thread that runs the statement, while the statement is in
// flight: it holds that statement up for as long as it takes, and whatever it throws is dropped.
using ProgressHandler = std::function<void(const ProgressReport&)>;

// The client handle of an open connection and how it waits; defined with the client layer.
struct Link;

// Runs statements on its connection and fetches their results; the result in hand is freed on release, on
// the next statement, or when the cursor goes.
class Cursor final {
public:
    Cursor(Cursor&&) noexcept;
    Cursor& operator=(Cursor&&) noexcept;
    ~Cursor();

    void execute(const QString& statement);
    // Every row of the last statement's result, in the server's order; none for a statement without one. More
    // than `row_limit` rows (when it is not negative) fail with a text of the tool's own, read no further, and
    // cut the connection.
    QList<Row> fetch_all(qsizetype row_limit = -1);
    // Only the first value of every row (a listing's names), each refused as refuse_long_names does.
    QStringList fetch_first_values();
    void release();

private:
    friend class Connection;
    explicit Cursor(Link* link);
    // Throws the client's failure of the statement in flight; a listing's statement that was cut off is ended
    // on the server first.
    [[noreturn]] void fail_in_flight(st_mysql* mysql);
    // Reads the answer row by row, handing each row's values, their lengths and their count to `take`.
    void read_rows(qsizetype row_limit, const std::function<void(char**, const unsigned long*, unsigned int)>& take);

    Link* link_;
    struct FreeResult {
        void operator()(st_mysql_res* result) const;
    };
    std::unique_ptr<st_mysql_res, FreeResult> result_;
    // Bounds a statement with the whole of its answer, where the connection's policy says so.
    std::unique_ptr<Deadline> deadline_;
};

// An open connection. Dropping it closes the network connection; close() does the same on purpose.
class Connection final {
public:
    // An empty `database` opens the connection without a default database. Names and statements travel in
    // utf8mb4 whatever the server's or the client's defaults are. With `on_progress`, the server is asked for
    // progress reports on long statements and each one goes to it.
    static Connection open(const ConnectionSettings& settings, const QString& database = {}, WaitPolicy waiting = {},
        ProgressHandler on_progress = {});

    Connection(Connection&&) noexcept;
    Connection& operator=(Connection&&) noexcept;
    ~Connection();

    // The cursor must not outlive the connection.
    Cursor cursor();
    void close();
    // The server's id for this connection (what SHOW PROCESSLIST and KILL name).
    unsigned long id() const;
    // The server's version as it announced itself, e.g. "10.11.6-MariaDB-0+deb12u1".
    QString server_version() const;
    // Whether the client library went over TCP (otherwise the local Unix socket), as it reports it.
    bool over_tcp() const;
    // Whether the connection is encrypted, and whether the server's certificate was verified.
    bool encrypted() const;
    bool certificate_verified() const;
    // From here on the canceller no longer cuts this connection: a statement in flight is never cut off.
    void stop_cancelling();
    // Names `database` to the connection as its default, as opening it with that database does.
    void use_database(const QString& database);
    // How the statements from here on wait: `statement_seconds` as WaitPolicy has it, and whether they are a
    // listing's (a cut one is ended on the server too). The packet limit stays as the connection opened.
    void limit_statements(unsigned int statement_seconds, bool listing);
    // Bounds everything the connection does from here until end_phase_limit() to `seconds` together, cutting
    // it when they are over; one watch for the lot, where the statements' own limits take one each.
    void limit_phase(unsigned int seconds);
    void end_phase_limit();

private:
    explicit Connection(std::unique_ptr<Link> link);

    std::unique_ptr<Link> link_;
    // Declared after the link it watches, so that it ends first.
    std::unique_ptr<Deadline> phase_limit_;
};

// Fails with a text of the tool's own when a name (the first value of a row) is longer than any server allows.
void refuse_long_names(const QStringList& names);
void refuse_long_names(const QList<Row>& rows);

// What a listing tells of the server it asked, from its open connection.
ServerInfo server_info(const Connection& connection);

// The tables (and views) of the connection's database, in the server's order.
inline constexpr char16_t table_listing[] = u"SHOW TABLES";

// A table maintenance statement as the server takes it: the keyword, TABLE, the name quoted as an identifier,
// then the option, trimmed, when there is one.
QString table_statement(const QString& keyword, const QString& option, const QString& table);

// Runs one listing statement on an open connection and returns the first value of every row, each refused when
// longer than any name may be.
QStringList first_values_of(Cursor& cursor, const QString& statement);

// Opens a read-only listing's connection to `database` (the time limit and `canceller` as WaitPolicy has them),
// hands its cursor to `read`, tells what the connection learnt of the server when `server` is given, and closes it.
void on_listing_connection(const ConnectionSettings& settings, const QString& database, Canceller* canceller,
    unsigned int time_limit, const std::function<void(Cursor&)>& read, ServerInfo* server = nullptr);

// Opens a connection, runs one statement, and returns the first value of every row: the catalogue listings,
// read only, so the statement has the listing time limit and `canceller` may cut the connection at any time.
QStringList first_values(const ConnectionSettings& settings, const QString& database, const QString& statement,
    Canceller* canceller = nullptr, ServerInfo* server = nullptr);

// The same with whole rows, and a time limit of the caller's choice for the statement with its answer.
QList<Row> listing_rows(const ConnectionSettings& settings, const QString& database, const QString& statement,
    Canceller* canceller = nullptr, ServerInfo* server = nullptr, unsigned int time_limit = listing_time_limit);

} // namespace tasks
