#include "tasks/mysql_client.h"

#include <QDeadlineTimer>

#include <ma_pvio.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

namespace tasks {

namespace {

const char* or_null(const std::optional<QByteArray>& value)
{
    return value ? value->constData() : nullptr;
}

[[noreturn]] void fail(MYSQL* mysql)
{
    throw ClientError(QString::fromUtf8(mysql_error(mysql)));
}

// The name under which a connection keeps its progress handler in the client library's per-connection data.
constexpr char progress_key[] = "belvorant_progress";
// The server's stage names are short phrases; past this many bytes the rest is dropped, so that a report
// costs the same whatever arrives.
constexpr unsigned int stage_name_limit = 200;

int whole_percent(double progress)
{
    if (!(progress > 0.0)) // NaN as well
        return 0;
    return progress >= 100.0 ? 100 : static_cast<int>(progress);
}

int as_int(unsigned int value)
{
    return static_cast<int>(std::min(value, static_cast<unsigned int>(INT_MAX)));
}

// The client library calls this while a statement runs. It finds the connection's handler through that
// connection's own data, so two runs on two threads never see each other's reports.
void report_progress(const MYSQL* mysql, unsigned int stage, unsigned int max_stage, double progress,
    const char* stage_name, unsigned int length) noexcept
{
    void* found = nullptr;
    // The library hands its own handle over as const; reading an option changes nothing in it.
    mysql_get_optionv(const_cast<MYSQL*>(mysql), MARIADB_OPT_USERDATA, const_cast<char*>(progress_key), &found);
    if (found == nullptr)
        return;

    unsigned int taken = stage_name == nullptr ? 0 : std::min(length, stage_name_limit);
    // Cut the name only between two characters of its UTF-8.
    while (taken < length && taken > 0 && (static_cast<unsigned char>(stage_name[taken]) & 0xC0) == 0x80)
        --taken;
    try {
        (*static_cast<const ProgressHandler*>(found))({as_int(stage), as_int(max_stage), whole_percent(progress),
            QString::fromUtf8(stage_name, static_cast<qsizetype>(taken))});
    } catch (...) {
        // Nothing may unwind through the C library; a lost report only leaves the last one standing.
    }
}

} // namespace

ClientError::ClientError(QString text)
    : text_(std::move(text))
    , utf8_(text_.toUtf8())
{
}

std::optional<QString> failure_of(const std::function<void()>& body)
{
    try {
        body();
        return std::nullopt;
    } catch (const ClientError& failure) {
        return failure.text();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Memória insuficiente.");
    } catch (const std::exception& failure) {
        return QString::fromLocal8Bit(failure.what());
    }
}

ClientLibrary::ClientLibrary()
{
    mysql_library_init(0, nullptr, nullptr);
}

ClientLibrary::~ClientLibrary()
{
    mysql_library_end();
}

struct Link {
    // Where the client library finds this connection's progress handler; declared first, so that it outlives
    // the handle that calls it.
    ProgressHandler on_progress;
    std::unique_ptr<MYSQL, decltype(&mysql_close)> mysql{nullptr, &mysql_close};
    std::function<bool()> abandoned;

    // Runs one non-blocking call of the client library to its end: `status` is what its _start function
    // returned, and `resume` calls its _cont function with what happened and returns the new status.
    template <class Resume>
    void finish(int status, Resume resume)
    {
        while (status != 0)
            status = resume(await(status));
    }

    // Waits for what the client library asked for and says what happened. The wait goes in short slices while
    // the connection may be abandoned; once it is, the socket is shut down and the library is told that its
    // time ran out, which ends the call with its own failure text.
    int await(int status) const
    {
        MYSQL* handle = mysql.get();
        pollfd watched{mysql_get_socket(handle), 0, 0};
        if ((status & MYSQL_WAIT_READ) != 0)
            watched.events |= POLLIN;
        if ((status & MYSQL_WAIT_WRITE) != 0)
            watched.events |= POLLOUT;
        if ((status & MYSQL_WAIT_EXCEPT) != 0)
            watched.events |= POLLPRI;
        const bool limited = (status & MYSQL_WAIT_TIMEOUT) != 0;
        const QDeadlineTimer deadline =
            limited ? QDeadlineTimer(std::chrono::milliseconds(mysql_get_timeout_value_ms(handle)))
                    : QDeadlineTimer(QDeadlineTimer::Forever);
        for (;;) {
            if (abandoned && abandoned()) {
                mariadb_cancel(handle);
                return MYSQL_WAIT_TIMEOUT;
            }
            int slice = limited ? static_cast<int>(std::min<qint64>(deadline.remainingTime(), INT_MAX)) : -1;
            if (abandoned)
                slice = slice < 0 ? abandon_check_ms : std::min(slice, abandon_check_ms);
            const int ready = ::poll(&watched, 1, slice);
            if (ready > 0)
                return happened(watched, status);
            if (ready < 0 && errno != EINTR)
                return MYSQL_WAIT_TIMEOUT;
            if (limited && deadline.hasExpired())
                return MYSQL_WAIT_TIMEOUT;
        }
    }

    // The events of a finished poll as the client library names them; an error or a hang-up wakes whatever
    // it waits for, so that its next read or write meets the failure.
    static int happened(const pollfd& watched, int status)
    {
        int events = 0;
        if ((watched.revents & POLLIN) != 0)
            events |= MYSQL_WAIT_READ;
        if ((watched.revents & POLLOUT) != 0)
            events |= MYSQL_WAIT_WRITE;
        if ((watched.revents & POLLPRI) != 0)
            events |= MYSQL_WAIT_EXCEPT;
        if ((watched.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            events |= status & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE | MYSQL_WAIT_EXCEPT);
        return events;
    }

    // How long an abandonment may go unnoticed.
    static constexpr int abandon_check_ms = 50;
};

namespace {

// The stack on which the client library keeps a call while it waits: room for a TLS handshake with
// certificate checks, well above the library's own default.
constexpr std::size_t wait_stack_bytes = 256 * 1024;

void set_option(MYSQL* mysql, mysql_option option, const void* value)
{
    if (mysql_optionsv(mysql, option, value) != 0)
        fail(mysql);
}

// What the option files ask of encryption, where the client library would not honour it by itself: `ssl` is
// unknown to it, and a bare `ssl-verify-server-cert` counts for nothing.
void ask_for_tls(MYSQL* mysql, const TlsRequest& tls)
{
    const my_bool on = 1;
    if (tls.required) {
        set_option(mysql, MYSQL_OPT_SSL_ENFORCE, &on);
        for (const auto& [option, value] : tls.values)
            set_option(mysql, option, value.constData());
    }
    if (tls.verify_server_cert)
        set_option(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
}

// The client library refuses a server without encryption only when it is to verify the certificate; asked
// for encryption without that, it goes on in plain text. A connection over the network that was asked to be
// encrypted is refused the same way, with the same text, before anything is sent on it. A local socket is
// not plain text on any network, as the server itself counts it.
void refuse_plain_text(MYSQL* mysql, const TlsRequest& tls)
{
    if (!tls.required || mysql_get_ssl_cipher(mysql) != nullptr)
        return;
    unsigned int transport = PVIO_TYPE_SOCKET;
    mariadb_get_infov(mysql, MARIADB_CONNECTION_PVIO_TYPE, &transport);
    if (transport == PVIO_TYPE_SOCKET)
        throw ClientError(QStringLiteral("TLS/SSL error: SSL is required, but the server does not support it"));
}

// The server sends progress reports only to a client that said at connect time that it takes them, so this
// comes before connecting. Reports are a help, not part of the run: if the library cannot take the handler,
// the connection goes on without them.
void ask_for_progress(Link& link, ProgressHandler on_progress)
{
    if (!on_progress)
        return;
    link.on_progress = std::move(on_progress);
    MYSQL* mysql = link.mysql.get();
    if (mysql_optionsv(mysql, MARIADB_OPT_USERDATA, progress_key, static_cast<void*>(&link.on_progress)) == 0)
        mysql_optionsv(mysql, MYSQL_PROGRESS_CALLBACK, reinterpret_cast<void*>(&report_progress));
}

} // namespace

Connection::Connection(std::unique_ptr<Link> link)
    : link_(std::move(link))
{
}

Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

Connection Connection::open(
    const ConnectionSettings& settings, const QString& database, WaitPolicy waiting, ProgressHandler on_progress)
{
    if (!settings.port_problem.isEmpty())
        throw ClientError(settings.port_problem);

    auto link = std::make_unique<Link>();
    link->mysql.reset(mysql_init(nullptr));
    MYSQL* mysql = link->mysql.get();
    if (mysql == nullptr)
        throw std::bad_alloc();
    link->abandoned = std::move(waiting.abandoned);

    // Every wait on the server is driven from here, on the connection's own thread, so that it can be given up
    // without another thread touching the client handle.
    const std::size_t wait_stack = wait_stack_bytes;
    set_option(mysql, MYSQL_OPT_NONBLOCK, &wait_stack);
    // The defaults go in first; the [client] group of the option files, read at connect time, replaces them, and
    // what the caller gives explicitly (the environment) wins over both.
    const unsigned int port = default_port;
    const unsigned int connect_seconds = connect_time_limit;
    set_option(mysql, MARIADB_OPT_HOST, default_host);
    set_option(mysql, MARIADB_OPT_USER, default_user);
    set_option(mysql, MARIADB_OPT_PORT, &port);
    set_option(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &connect_seconds);
    if (waiting.read_write_seconds > 0) {
        set_option(mysql, MYSQL_OPT_READ_TIMEOUT, &waiting.read_write_seconds);
        set_option(mysql, MYSQL_OPT_WRITE_TIMEOUT, &waiting.read_write_seconds);
    }
    // A port given without a host means this machine over TCP, as for the server's own clients since 10.6:
    // "localhost" alone would mean whatever socket an option file names, and the port would go unused.
    if (settings.port && !settings.host) {
        const unsigned int tcp = MYSQL_PROTOCOL_TCP;
        set_option(mysql, MYSQL_OPT_PROTOCOL, &tcp);
    }
    ask_for_tls(mysql, settings.tls);
    set_option(mysql, MYSQL_READ_DEFAULT_GROUP, "client");
    set_option(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    ask_for_progress(*link, std::move(on_progress));

    // No default database in the handshake: it would travel in whatever character set an option file names.
    MYSQL* connected = nullptr;
    link->finish(mysql_real_connect_start(&connected, mysql, or_null(settings.host), or_null(settings.user),
                     or_null(settings.password), nullptr, settings.port.value_or(0u), nullptr, 0),
        [&](int events) { return mysql_real_connect_cont(&connected, mysql, events); });
    if (connected == nullptr)
        fail(mysql);
    refuse_plain_text(mysql, settings.tls);

    // Names must round-trip whatever character set an option file names: every statement, and the default
    // database named now, travel in utf8mb4.
    if (std::strcmp(mysql_character_set_name(mysql), "utf8mb4") != 0) {
        int failed = 0;
        link->finish(mysql_set_character_set_start(&failed, mysql, "utf8mb4"),
            [&](int events) { return mysql_set_character_set_cont(&failed, mysql, events); });
        if (failed != 0)
            fail(mysql);
    }
    if (!database.isEmpty()) {
        const QByteArray db = database.toUtf8();
        int failed = 0;
        link->finish(mysql_select_db_start(&failed, mysql, db.constData()),
            [&](int events) { return mysql_select_db_cont(&failed, mysql, events); });
        if (failed != 0)
            fail(mysql);
    }
    return Connection(std::move(link));
}

Cursor Connection::cursor()
{
    return Cursor(link_.get());
}

void Connection::close()
{
    link_->mysql.reset();
}

unsigned long Connection::id() const
{
    return mysql_thread_id(link_->mysql.get());
}

Cursor::Cursor(Link* link)
    : link_(link)
{
}

void Cursor::execute(const QString& statement)
{
    result_.reset();
    const QByteArray text = statement.toUtf8();
    MYSQL* mysql = link_->mysql.get();
    int failed = 0;
    link_->finish(
        mysql_real_query_start(&failed, mysql, text.constData(), static_cast<unsigned long>(text.size())),
        [&](int events) { return mysql_real_query_cont(&failed, mysql, events); });
    if (failed != 0)
        fail(mysql);
}

QList<Row> Cursor::fetch_all()
{
    MYSQL* mysql = link_->mysql.get();
    MYSQL_RES* stored = nullptr;
    link_->finish(mysql_store_result_start(&stored, mysql),
        [&](int events) { return mysql_store_result_cont(&stored, mysql, events); });
    result_.reset(stored);
    QList<Row> rows;
    if (!result_) {
        if (mysql_field_count(mysql) != 0)
            fail(mysql);
        return rows;
    }
    const unsigned int columns = mysql_num_fields(result_.get());
    rows.reserve(static_cast<qsizetype>(mysql_num_rows(result_.get())));
    while (MYSQL_ROW values = mysql_fetch_row(result_.get())) {
        const unsigned long* lengths = mysql_fetch_lengths(result_.get());
        Row row;
        row.reserve(columns);
        for (unsigned int i = 0; i < columns; ++i)
            row.append(values[i] ? QString::fromUtf8(values[i], static_cast<qsizetype>(lengths[i])) : QString());
        rows.append(std::move(row));
    }
    if (mysql_errno(mysql) != 0)
        fail(mysql);
    return rows;
}

void Cursor::release()
{
    result_.reset();
}

QStringList first_values(const ConnectionSettings& settings, const QString& database, const QString& statement,
    std::function<bool()> abandoned)
{
    Connection connection = Connection::open(settings, database, {listing_time_limit, std::move(abandoned)});
    Cursor cursor = connection.cursor();
    cursor.execute(statement);
    const QList<Row> rows = cursor.fetch_all();
    cursor.release();
    connection.close();

    QStringList names;
    names.reserve(rows.size());
    for (const Row& row : rows)
        names.append(row.value(0));
    return names;
}

} // namespace tasks
