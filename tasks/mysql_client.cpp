#include "tasks/mysql_client.h"

#include <errmsg.h>
#include <ma_pvio.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <new>
#include <stop_token>
#include <thread>

namespace tasks {

namespace {

[[noreturn]] void fail(MYSQL* mysql)
{
    const unsigned int code = mysql_errno(mysql);
    if (code == CR_PLUGIN_NOT_ALLOWED)
        throw ClientError(QString::fromUtf16(clear_password_refused), code);
    throw ClientError(QString::fromUtf8(mysql_error(mysql)), code);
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

ClientError::ClientError(QString text, unsigned int code)
    : text_(std::move(text))
    , utf8_(text_.toUtf8())
    , code_(code)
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

// The client handle of one connection. Every call on it runs on the connection's own thread; the one thing
// another thread may do is cut(), which the guard keeps from ever meeting a handle that is being closed.
struct Link {
    // Where the client library finds this connection's progress handler; declared first, so that it outlives
    // the handle that calls it.
    ProgressHandler on_progress;
    std::mutex guard;
    std::unique_ptr<MYSQL, decltype(&mysql_close)> mysql{nullptr, &mysql_close};
    Canceller* canceller = nullptr;
    bool verify_certificate = false;
    unsigned int statement_seconds = 0;

    Link() = default;
    Q_DISABLE_COPY_MOVE(Link)
    ~Link() { close(); }

    // Shuts the socket down under whatever call waits on it, which then fails with the client's own text.
    // Before the socket exists (a TCP connect in progress) it does nothing: the connect limit ends that wait.
    void cut()
    {
        const std::lock_guard<std::mutex> hold(guard);
        if (mysql)
            mariadb_cancel(mysql.get());
    }

    void stop_cancelling()
    {
        if (canceller != nullptr)
            canceller->detach(this);
        canceller = nullptr;
    }

    void close()
    {
        stop_cancelling();
        const std::lock_guard<std::mutex> hold(guard);
        mysql.reset();
    }
};

void Canceller::cancel()
{
    const std::lock_guard<std::mutex> hold(mutex_);
    cancelled_ = true;
    if (link_ != nullptr)
        link_->cut();
}

bool Canceller::cancelled() const
{
    const std::lock_guard<std::mutex> hold(mutex_);
    return cancelled_;
}

bool Canceller::attach(Link* link)
{
    const std::lock_guard<std::mutex> hold(mutex_);
    if (cancelled_)
        return false;
    link_ = link;
    return true;
}

void Canceller::detach(const Link* link)
{
    const std::lock_guard<std::mutex> hold(mutex_);
    if (link_ == link)
        link_ = nullptr;
}

// Cuts the connection if what it guards outlasts its limit: the client library's own time-outs count each wait
// alone, and a server that sends one byte every few seconds would never meet them.
class Deadline final {
public:
    Deadline(Link& link, std::chrono::milliseconds limit)
        : watch_([&link, limit](std::stop_token stop) {
            std::mutex idle;
            std::unique_lock<std::mutex> lock(idle);
            std::condition_variable_any wake;
            if (!wake.wait_for(lock, stop, limit, [] { return false; }) && !stop.stop_requested())
                link.cut();
        })
    {
    }
    Q_DISABLE_COPY_MOVE(Deadline)
    ~Deadline() = default; // std::jthread asks the watch to stop and joins it

private:
    std::jthread watch_;
};

namespace {

void set_option(MYSQL* mysql, mysql_option option, const void* value)
{
    if (mysql_optionsv(mysql, option, value) != 0)
        fail(mysql);
}

// The authentication methods that never put the password on the wire as it is. Over a connection that is not
// sure to be encrypted before the login, a server that asks for any other (mysql_clear_password) is refused.
constexpr char safe_authentication[] = "mysql_native_password,client_ed25519,auth_gssapi_client";

// Hands the option files' encryption settings to the client library. Over the network a verified certificate
// is required whenever the files ask for encryption in any form, unless they turn verification off: only then
// is the server's answer in the greeting checked before the login, so that no credential and no session goes
// out in plain text to a server (or a relay) that does not offer TLS. Over the local socket, which the server
// counts as secure, only an explicit verification requires it.
// The client library takes the Unix socket only for the host "localhost" and a protocol other than TCP; with any
// other host it goes over TCP whatever the protocol says. Only a connection that is certainly the local socket is
// spared the protections of the network.
bool over_network(const ConnectionSettings& settings)
{
    return settings.tcp || settings.host != default_host;
}

bool ask_for_tls(MYSQL* mysql, const ConnectionSettings& settings)
{
    const TlsSettings& tls = settings.tls;
    const bool asked = tls.asked || tls.verify_server_cert == true;
    const bool network = over_network(settings);
    const bool verify = network ? asked && tls.verify_server_cert != false : tls.verify_server_cert == true;
    const my_bool on = 1;
    if (asked) {
        set_option(mysql, MYSQL_OPT_SSL_ENFORCE, &on);
        for (const auto& [option, value] : tls.values)
            set_option(mysql, option, value.constData());
    }
    if (verify)
        set_option(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
    else if (network)
        set_option(mysql, MARIADB_OPT_RESTRICTED_AUTH, safe_authentication);
    return verify;
}

// Asked for encryption without verification, the client library may still go on in plain text; a connection
// over the network that was asked to be encrypted is then refused with the library's own words for it.
void refuse_plain_text(MYSQL* mysql, const ConnectionSettings& settings)
{
    if (!settings.tls.asked || mysql_get_ssl_cipher(mysql) != nullptr)
        return;
    unsigned int transport = PVIO_TYPE_SOCKET;
    mariadb_get_infov(mysql, MARIADB_CONNECTION_PVIO_TYPE, &transport);
    if (transport == PVIO_TYPE_SOCKET)
        throw ClientError(QStringLiteral("TLS/SSL error: SSL is required, but the server does not support it"));
}

// A statement of hours gets no read limit, so a network path that dies under it is noticed by TCP keepalive
// probes instead: a healthy peer's kernel answers them however long the statement runs, a dead path ends the
// connection with the client's error after about two minutes.
void keep_alive(MYSQL* mysql)
{
    const int socket = static_cast<int>(mysql_get_socket(mysql));
    const int on = 1;
    const int idle_seconds = 60;
    const int interval_seconds = 10;
    const int probes = 6;
    setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &idle_seconds, sizeof idle_seconds);
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &interval_seconds, sizeof interval_seconds);
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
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
    if (!settings.problem.isEmpty())
        throw ClientError(settings.problem);

    auto link = std::make_unique<Link>();
    link->mysql.reset(mysql_init(nullptr));
    MYSQL* mysql = link->mysql.get();
    if (mysql == nullptr)
        throw std::bad_alloc();

    // Every value is handed over here, read once by the settings: the library reads no option file, and never
    // opens a lost connection again on its own, to whatever host it would then pick.
    const my_bool off = 0;
    const unsigned int protocol = settings.tcp ? MYSQL_PROTOCOL_TCP : MYSQL_PROTOCOL_SOCKET;
    set_option(mysql, MYSQL_OPT_RECONNECT, &off);
    set_option(mysql, MYSQL_OPT_PROTOCOL, &protocol);
    set_option(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &settings.connect_seconds);
    if (waiting.statement_seconds > 0) {
        set_option(mysql, MYSQL_OPT_READ_TIMEOUT, &waiting.statement_seconds);
        set_option(mysql, MYSQL_OPT_WRITE_TIMEOUT, &waiting.statement_seconds);
    }
    set_option(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    link->verify_certificate = ask_for_tls(mysql, settings);
    link->statement_seconds = waiting.statement_seconds;
    ask_for_progress(*link, std::move(on_progress));

    if (waiting.canceller != nullptr) {
        if (!waiting.canceller->attach(link.get()))
            throw ClientError(QStringLiteral("Conexão cancelada."));
        link->canceller = waiting.canceller;
    }
    {
        // Opening is one phase with one limit: the login, TLS, the character set and the default database. The
        // library's own limit bounds each wait and speaks first, with its words for a time-out; this one ends a
        // server that trickles, half a second later.
        const Deadline opening(*link, std::chrono::seconds(settings.connect_seconds) + std::chrono::milliseconds(500));
        if (mysql_real_connect(mysql, settings.host.constData(), settings.user.constData(),
                settings.password ? settings.password->constData() : nullptr, nullptr, settings.port,
                settings.socket ? settings.socket->constData() : nullptr, 0)
            == nullptr)
            fail(mysql);
        refuse_plain_text(mysql, settings);
        if (settings.tcp)
            keep_alive(mysql);
        // SET NAMES whatever the client believes: a server's init_connect may have set the session to another
        // character set, and names would then reach the server as their twins in that one. Only then is the
        // default database named, so that its name travels in utf8mb4 too.
        if (mysql_set_character_set(mysql, "utf8mb4") != 0)
            fail(mysql);
        if (!database.isEmpty() && mysql_select_db(mysql, database.toUtf8().constData()) != 0)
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
    link_->close();
}

unsigned long Connection::id() const
{
    return mysql_thread_id(link_->mysql.get());
}

QString Connection::server_version() const
{
    return QString::fromUtf8(mysql_get_server_info(link_->mysql.get()));
}

bool Connection::over_tcp() const
{
    unsigned int transport = PVIO_TYPE_SOCKET;
    mariadb_get_infov(link_->mysql.get(), MARIADB_CONNECTION_PVIO_TYPE, &transport);
    return transport != PVIO_TYPE_UNIXSOCKET;
}

bool Connection::encrypted() const
{
    return mysql_get_ssl_cipher(link_->mysql.get()) != nullptr;
}

bool Connection::certificate_verified() const
{
    return encrypted() && link_->verify_certificate;
}

void Connection::stop_cancelling()
{
    link_->stop_cancelling();
}

Cursor::Cursor(Link* link)
    : link_(link)
{
}

Cursor::Cursor(Cursor&&) noexcept = default;
Cursor& Cursor::operator=(Cursor&&) noexcept = default;
Cursor::~Cursor() = default;

void Cursor::execute(const QString& statement)
{
    result_.reset();
    deadline_.reset();
    if (link_->statement_seconds > 0)
        deadline_ = std::make_unique<Deadline>(*link_, std::chrono::seconds(link_->statement_seconds));
    const QByteArray text = statement.toUtf8();
    MYSQL* mysql = link_->mysql.get();
    if (mysql_real_query(mysql, text.constData(), static_cast<unsigned long>(text.size())) != 0)
        fail(mysql);
}

QList<Row> Cursor::fetch_all()
{
    MYSQL* mysql = link_->mysql.get();
    result_.reset(mysql_store_result(mysql));
    deadline_.reset();
    QList<Row> rows;
    if (!result_) {
        // No result set, or a failure on the way: a lost connection also resets the field count, so only the
        // error number tells an answer without rows from one that never came whole.
        if (mysql_errno(mysql) != 0 || mysql_field_count(mysql) != 0)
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
    deadline_.reset();
    result_.reset();
}

QList<Row> listing_rows(const ConnectionSettings& settings, const QString& database, const QString& statement,
    Canceller* canceller, ServerInfo* server, unsigned int time_limit)
{
    Connection connection = Connection::open(settings, database, {time_limit, canceller});
    QList<Row> rows;
    {
        Cursor cursor = connection.cursor();
        cursor.execute(statement);
        rows = cursor.fetch_all();
        cursor.release();
    }
    if (server != nullptr)
        *server = {connection.server_version(), connection.encrypted(), connection.certificate_verified(),
            connection.over_tcp()};
    connection.close();
    return rows;
}

QStringList first_values(const ConnectionSettings& settings, const QString& database, const QString& statement,
    Canceller* canceller, ServerInfo* server)
{
    const QList<Row> rows = listing_rows(settings, database, statement, canceller, server);
    QStringList names;
    names.reserve(rows.size());
    for (const Row& row : rows)
        names.append(row.value(0));
    return names;
}

} // namespace tasks
