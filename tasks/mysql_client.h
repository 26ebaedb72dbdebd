// The one place that talks to the MySQL client library (MariaDB Connector/C): open a connection, run
// statements through a cursor, fetch their rows as text, close. Every failure carries the client's own text.
#pragma once

#include "tasks/connection_settings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <mysql.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tasks {

// A failure of the client, with its description (mysql_error) unchanged.
class ClientError final : public std::exception {
public:
    explicit ClientError(QString text);
    const QString& text() const noexcept { return text_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString text_;
    QByteArray utf8_;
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

// Seconds to open a connection, unless an option file sets another (connect-timeout): a server that cannot be
// reached, or that accepts and never answers, then fails with the client's own text.
inline constexpr unsigned int connect_time_limit = 10;
// Seconds a listing waits for one read or write. A maintenance statement gets no limit: a REPAIR may rightly
// take hours.
inline constexpr unsigned int listing_time_limit = 30;

// How a connection waits on the server once it is open, beyond the connect time limit.
struct WaitPolicy {
    // Seconds one read or write may wait; 0 waits as long as the server takes.
    unsigned int read_write_seconds = 0;
    // Asked on the connection's own thread while it waits: once true, every wait ends as if its time limit had
    // run out, so the call in hand fails at once with the client's own text and the connection is cut.
    std::function<bool()> abandoned;
};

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
    Cursor(Cursor&&) noexcept = default;
    Cursor& operator=(Cursor&&) noexcept = default;
    ~Cursor() = default;

    void execute(const QString& statement);
    // Every row of the last statement's result, in the server's order; none for a statement without one.
    QList<Row> fetch_all();
    void release();

private:
    friend class Connection;
    explicit Cursor(Link* link);

    Link* link_;
    std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> result_{nullptr, &mysql_free_result};
};

// An open connection. Dropping it closes the network connection; close() does the same on purpose.
class Connection final {
public:
    // An empty `database` opens the connection without a default database. Names and statements travel in
    // utf8mb4 whatever character set an option file names. With `on_progress`, the server is asked for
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

private:
    explicit Connection(std::unique_ptr<Link> link);

    std::unique_ptr<Link> link_;
};

// Opens a connection, runs one statement, and returns the first value of every row: the catalogue listings,
// read only, so each wait has the listing time limit and `abandoned` may cut the connection.
QStringList first_values(const ConnectionSettings& settings, const QString& database, const QString& statement,
    std::function<bool()> abandoned = {});

} // namespace tasks
