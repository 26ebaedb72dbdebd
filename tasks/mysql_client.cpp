#include "tasks/mysql_client.h"

// The client library's own header first: its other headers take its types from it.
#include <mysql.h>

#include <errmsg.h>
#include <ma_pvio.h>
#include <mysql/plugin_auth.h>

#include <QLocale>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <climits>
#include <cstdint>
#include <condition_variable>
#include <new>
#include <stop_token>
#include <thread>

namespace tasks {

namespace {

ClientError error_of(MYSQL* mysql)
{
    return ClientError(QString::fromUtf8(mysql_error(mysql)), mysql_errno(mysql));
}

[[noreturn]] void fail(MYSQL* mysql)
{
    throw error_of(mysql);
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

// Whether a connection may answer a request for the password in clear text, and whether the server made one.
// The client library's own refusal (error 5010) names a plugin other than the one asked for after an auth switch,
// so the tool keeps the clear-text plugin of its own, which knows it was asked.
struct ClearText {
    bool allowed = true;
    bool refused = false;
};

// The name under which a connection keeps its ClearText in the client library's per-connection data.
constexpr char clear_text_key[] = "belvorant_clear_text";

// The client library's own clear-text method, as it is (the password and a NUL), on a connection that allows it;
// on any other it sends nothing and says so through the connection's ClearText.
int clear_text_authentication(MYSQL_PLUGIN_VIO* vio, MYSQL* mysql) noexcept
{
    void* found = nullptr;
    mysql_get_optionv(mysql, MARIADB_OPT_USERDATA, const_cast<char*>(clear_text_key), &found);
    if (auto* clear_text = static_cast<ClearText*>(found); clear_text != nullptr && !clear_text->allowed) {
        clear_text->refused = true;
        return CR_ERROR;
    }
    const char* password = mysql->passwd != nullptr ? mysql->passwd : "";
    const auto length = static_cast<int>(std::strlen(password) + 1);
    return vio->write_packet(vio, reinterpret_cast<const unsigned char*>(password), length) != 0 ? CR_ERROR : CR_OK;
}

// An authentication plugin as the 3.x client library lays it out (Debian's mysql/client_plugin.h cannot be
// included: it needs a header the package does not ship); its type and interface version are that header's.
struct AuthenticationPlugin {
    MYSQL_CLIENT_PLUGIN_HEADER
    int (*authenticate_user)(MYSQL_PLUGIN_VIO* vio, MYSQL* mysql);
};
constexpr int authentication_plugin_type = 2;
constexpr unsigned int authentication_plugin_interface = 0x0100;

AuthenticationPlugin clear_text_plugin = {authentication_plugin_type, authentication_plugin_interface,
    "mysql_clear_password", "belvorant",
    "The clear-text method, refused where the connection does not allow it", {1, 0, 0}, "GPL", nullptr, nullptr,
    nullptr, nullptr, clear_text_authentication};

// Whether the tool's clear-text plugin took the place of the library's (it cannot when that one was loaded first).
std::atomic<bool> clear_text_guarded {false};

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
    const std::unique_ptr<MYSQL, decltype(&mysql_close)> registrar(mysql_init(nullptr), &mysql_close);
    if (registrar)
        clear_text_guarded = mysql_client_register_plugin(registrar.get(),
                                 reinterpret_cast<st_mysql_client_plugin*>(&clear_text_plugin))
            != nullptr;
}

ClientLibrary::~ClientLibrary()
{
    mysql_library_end();
}

// The client handle of one connection. Every call into the client library on it runs on the connection's own
// thread. Another thread may only cut(): shut down the task's own duplicate of the library's socket, which makes
// whatever call waits on it fail there. The duplicate is closed only after the library has closed its socket, so
// a late cut still meets the same dead socket, never one that another connection of the process now owns.
struct Link {
    // Where the client library finds this connection's progress handler; declared first, so that it outlives
    // the handle that calls it.
    ProgressHandler on_progress;
    std::unique_ptr<MYSQL, decltype(&mysql_close)> mysql{nullptr, &mysql_close};
    Canceller* canceller = nullptr;
    ClearText clear_text;
    bool verify_certificate = false;
    unsigned int statement_seconds = 0;
    bool listing = false;
    // Whether the connection went over TLS; known once it is open.
    bool encrypted = false;
    // The settings it was opened with, its own copy: a cut of a listing's statement in flight needs them to end
    // it on the server too, whatever became of the caller's.
    std::optional<ConnectionSettings> settings;
    unsigned long id = 0;
    bool in_flight = false;

    std::mutex guard;
    int socket_copy = -1; // guarded
    bool was_cut = false; // guarded

    Link() = default;
    Q_DISABLE_COPY_MOVE(Link)
    ~Link() { close(); }

    // From any thread. Before the socket exists the cut is kept, and made as soon as the socket is known.
    void cut()
    {
        const std::lock_guard<std::mutex> hold(guard);
        was_cut = true;
        if (socket_copy >= 0)
            ::shutdown(socket_copy, SHUT_RDWR);
    }

    bool cut_off()
    {
        const std::lock_guard<std::mutex> hold(guard);
        return was_cut;
    }

    // On the connection's own thread, whenever the library may have made its socket: keeps a duplicate of it.
    void hold_socket()
    {
        const std::lock_guard<std::mutex> hold(guard);
        if (socket_copy >= 0)
            return;
        const auto socket = static_cast<int>(mysql_get_socket(mysql.get()));
        if (socket < 0)
            return;
        socket_copy = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
        if (socket_copy >= 0 && was_cut)
            ::shutdown(socket_copy, SHUT_RDWR);
    }

    void stop_cancelling()
    {
        if (canceller != nullptr)
            canceller->detach(this);
        canceller = nullptr;
    }

    // Closes the connection with a proper goodbye when it is still whole.
    void close()
    {
        stop_cancelling();
        mysql.reset();
        const std::lock_guard<std::mutex> hold(guard);
        if (socket_copy >= 0)
            ::close(socket_copy);
        socket_copy = -1;
    }
};

Canceller::Canceller()
    : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

Canceller::~Canceller()
{
    if (wake_ >= 0)
        ::close(wake_);
}

void Canceller::cancel()
{
    const std::lock_guard<std::mutex> hold(mutex_);
    if (!cancelled_ && wake_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
    }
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
// sure to be encrypted before the login, a server that asks for any other is refused; the tool's own clear-text
// method is let through only to refuse it itself, knowing it was asked for.
constexpr char safe_authentication[] = "mysql_native_password,client_ed25519,auth_gssapi_client";
constexpr char safe_authentication_and_guard[] =
    "mysql_native_password,client_ed25519,auth_gssapi_client,mysql_clear_password";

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

bool ask_for_tls(Link& link, const ConnectionSettings& settings)
{
    MYSQL* mysql = link.mysql.get();
    const TlsSettings& tls = settings.tls;
    const bool asked = tls.asked || tls.verify_server_cert == true;
    const bool network = over_network(settings);
    const bool verify = network ? asked && tls.verify_server_cert != false : tls.verify_server_cert == true;
    const my_bool on = 1;
    if (asked) {
        set_option(mysql, MYSQL_OPT_SSL_ENFORCE, &on);
        for (const auto& [option, value] : tls.values)
            set_option(mysql, static_cast<mysql_option>(option), value.constData());
    }
    if (verify) {
        set_option(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
    } else if (network) {
        link.clear_text.allowed = false;
        set_option(mysql, MARIADB_OPT_RESTRICTED_AUTH,
            clear_text_guarded ? safe_authentication_and_guard : safe_authentication);
        // The first method is always the native one, whatever the greeting names: a server that wants the clear
        // text must then say so in an auth switch, which the library reads whole (from a greeting cut short it
        // would take a name from whatever its buffer held before).
        set_option(mysql, MYSQL_DEFAULT_AUTH, "mysql_native_password");
    }
    if (mysql_optionsv(mysql, MARIADB_OPT_USERDATA, clear_text_key, static_cast<void*>(&link.clear_text)) != 0)
        fail(mysql);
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
Connection& Connection::operator=(Connection&& other) noexcept
{
    if (this != &other) {
        // The limit watches the link it came with: it ends before that link does.
        phase_limit_.reset();
        link_ = std::move(other.link_);
        phase_limit_ = std::move(other.phase_limit_);
    }
    return *this;
}
Connection::~Connection() = default;

namespace {

using Clock = std::chrono::steady_clock;

// The stack on which the client library keeps a call of the opening while it waits: room for a TLS handshake
// with certificate checks, well above the library's own default.
constexpr std::size_t opening_stack_bytes = 256 * 1024;

// The events of a finished poll as the client library names them; an error or a hang-up wakes whatever it
// waits for, so that its next read or write meets the failure.
int happened(const pollfd& watched, int status)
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

// Waits, on the connection's own thread, for what the client library asked for in the middle of a step of the
// opening, for the canceller, or for the end of the opening's time. A cancel, or the end of that time, is told to
// the library as its own time-out, which ends the step with its own failure.
int await(Link& link, int status, Clock::time_point deadline)
{
    MYSQL* mysql = link.mysql.get();
    pollfd watched[2] = {{static_cast<int>(mysql_get_socket(mysql)), 0, 0},
        {link.canceller != nullptr ? link.canceller->wake_fd() : -1, POLLIN, 0}};
    if ((status & MYSQL_WAIT_READ) != 0)
        watched[0].events |= POLLIN;
    if ((status & MYSQL_WAIT_WRITE) != 0)
        watched[0].events |= POLLOUT;
    if ((status & MYSQL_WAIT_EXCEPT) != 0)
        watched[0].events |= POLLPRI;
    Clock::time_point until = deadline;
    if ((status & MYSQL_WAIT_TIMEOUT) != 0)
        until = std::min(until, Clock::now() + std::chrono::milliseconds(mysql_get_timeout_value_ms(mysql)));
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            return MYSQL_WAIT_TIMEOUT;
        const int ready = ::poll(watched, 2, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (ready < 0 && errno != EINTR)
            return MYSQL_WAIT_TIMEOUT;
        if (ready <= 0)
            continue;
        if (watched[1].revents != 0)
            return MYSQL_WAIT_TIMEOUT;
        return happened(watched[0], status);
    }
}

// Runs one step of the opening (a non-blocking call: `status` is what its _start function returned, `resume`
// calls its _cont function) to its end on this thread.
template <class Resume>
void drive(Link& link, int status, Clock::time_point deadline, Resume resume)
{
    while (status != 0) {
        link.hold_socket();
        status = resume(await(link, status, deadline));
    }
    link.hold_socket();
}

// Until the socket has something to read, has failed, or was shut down.
void wait_readable(int socket)
{
    pollfd watched{socket, POLLIN, 0};
    while (::poll(&watched, 1, -1) < 0 && errno == EINTR) {
    }
}

[[noreturn]] void fail_opening(Link& link)
{
    if (link.canceller != nullptr && link.canceller->cancelled())
        throw ClientError(QStringLiteral("Conexão cancelada."));
    if (link.clear_text.refused)
        throw ClientError(QString::fromUtf16(clear_password_refused), CR_PLUGIN_NOT_ALLOWED);
    fail(link.mysql.get());
}

void check_not_cancelled(const Link& link)
{
    if (link.canceller != nullptr && link.canceller->cancelled())
        throw ClientError(QStringLiteral("Conexão cancelada."));
}

// A listing's statement cut off in flight still runs on the server: a listing only reads, so it is ended there
// too, from a short connection of its own. Whatever fails here changes nothing for the listing.
void end_on_server(const Link& link)
{
    if (!link.listing || !link.in_flight || !link.settings || link.id == 0)
        return;
    failure_of([&link] {
        Connection killer = Connection::open(*link.settings, {}, WaitPolicy{listing_time_limit});
        Cursor cursor = killer.cursor();
        cursor.execute(QStringLiteral("KILL QUERY %1").arg(link.id));
        cursor.release();
        killer.close();
    });
}

} // namespace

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
    const std::size_t opening_stack = opening_stack_bytes;
    // The opening's steps are driven from here, on this thread, so that a cancel can end them without another
    // thread calling into the library; statements afterwards block as usual.
    set_option(mysql, MYSQL_OPT_NONBLOCK, &opening_stack);
    set_option(mysql, MYSQL_OPT_RECONNECT, &off);
    set_option(mysql, MYSQL_OPT_PROTOCOL, &protocol);
    set_option(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &settings.connect_seconds);
    if (waiting.statement_seconds > 0) {
        set_option(mysql, MYSQL_OPT_READ_TIMEOUT, &waiting.statement_seconds);
        set_option(mysql, MYSQL_OPT_WRITE_TIMEOUT, &waiting.statement_seconds);
    }
    if (waiting.listing) {
        const unsigned long packet_limit = listing_packet_limit;
        set_option(mysql, MYSQL_OPT_MAX_ALLOWED_PACKET, &packet_limit);
    }
    set_option(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    link->verify_certificate = ask_for_tls(*link, settings);
    link->statement_seconds = waiting.statement_seconds;
    link->listing = waiting.listing;
    link->settings = settings;
    ask_for_progress(*link, std::move(on_progress));

    if (waiting.canceller != nullptr) {
        if (!waiting.canceller->attach(link.get()))
            throw ClientError(QStringLiteral("Conexão cancelada."));
        link->canceller = waiting.canceller;
    }
    // Opening is one phase with one limit: the login, TLS, the character set and the default database. The
    // library's own limit bounds each wait and speaks first, with its words for a time-out; this one ends a
    // server that trickles, half a second later.
    const auto limit = std::chrono::seconds(settings.connect_seconds) + std::chrono::milliseconds(500);
    const Clock::time_point deadline = Clock::now() + limit;
    // The library holds some steps (the TLS handshake) in blocking reads of its own, where no wait of ours can
    // end them: there the socket is cut when the opening's time is over.
    const Deadline opening(*link, limit);
    MYSQL* connected = nullptr;
    drive(*link, mysql_real_connect_start(&connected, mysql, settings.host.constData(), settings.user.constData(),
                     settings.password ? settings.password->constData() : nullptr, nullptr, settings.port,
                     settings.socket ? settings.socket->constData() : nullptr, 0),
        deadline, [&](int events) { return mysql_real_connect_cont(&connected, mysql, events); });
    if (connected == nullptr)
        fail_opening(*link);
    check_not_cancelled(*link);
    refuse_plain_text(mysql, settings);
    if (settings.tcp)
        keep_alive(mysql);
    // SET NAMES whatever the client believes: a server's init_connect may have set the session to another
    // character set, and names would then reach the server as their twins in that one. Only then is the
    // default database named, so that its name travels in utf8mb4 too.
    int failed = 0;
    drive(*link, mysql_set_character_set_start(&failed, mysql, "utf8mb4"), deadline,
        [&](int events) { return mysql_set_character_set_cont(&failed, mysql, events); });
    if (failed != 0)
        fail_opening(*link);
    check_not_cancelled(*link);
    if (!database.isEmpty()) {
        const QByteArray name = database.toUtf8();
        drive(*link, mysql_select_db_start(&failed, mysql, name.constData()), deadline,
            [&](int events) { return mysql_select_db_cont(&failed, mysql, events); });
        if (failed != 0)
            fail_opening(*link);
        check_not_cancelled(*link);
    }
    link->id = mysql_thread_id(mysql);
    link->encrypted = mysql_get_ssl_cipher(mysql) != nullptr;
    if (link->canceller != nullptr)
        link->canceller->opened_.store(true);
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

void Connection::use_database(const QString& database)
{
    const QByteArray name = database.toUtf8();
    if (mysql_select_db(link_->mysql.get(), name.constData()) != 0)
        fail(link_->mysql.get());
}

void Connection::limit_statements(unsigned int statement_seconds, bool listing)
{
    link_->statement_seconds = statement_seconds;
    link_->listing = listing;
}

void Connection::limit_phase(unsigned int seconds)
{
    phase_limit_ = std::make_unique<Deadline>(*link_, std::chrono::seconds(seconds));
}

void Connection::end_phase_limit()
{
    phase_limit_.reset();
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
    link_->in_flight = true;
    if (mysql_send_query(mysql, text.constData(), static_cast<unsigned long>(text.size())) != 0)
        fail_in_flight(mysql);
    // The library's read tries the socket before it waits on it, which for an answer not yet begun is a wasted
    // call per statement: over plain connections the answer's first bytes are waited for here. A cut (cancel,
    // time limit) or a lost server ends the wait as well, and the read then meets the failure. Over TLS the
    // library may hold bytes already read, so it waits on its own.
    if (!link_->encrypted)
        wait_readable(static_cast<int>(mysql_get_socket(mysql)));
    if (mysql_read_query_result(mysql) != 0)
        fail_in_flight(mysql);
}

void Cursor::FreeResult::operator()(st_mysql_res* result) const
{
    mysql_free_result(result);
}

void Cursor::fail_in_flight(MYSQL* mysql)
{
    deadline_.reset();
    const ClientError failure = error_of(mysql);
    result_.reset();
    if (link_->cut_off())
        end_on_server(*link_);
    link_->in_flight = false;
    throw failure;
}

void Cursor::read_rows(
    qsizetype row_limit, const std::function<void(char**, const unsigned long*, unsigned int)>& take)
{
    MYSQL* mysql = link_->mysql.get();
    // Row by row as they arrive, so that an answer of any length costs no more than the rows taken.
    result_.reset(mysql_use_result(mysql));
    if (!result_) {
        // No result set, or a failure on the way: a lost connection also resets the field count, so only the
        // error number tells an answer without rows from one that never came whole.
        if (mysql_errno(mysql) != 0 || mysql_field_count(mysql) != 0)
            fail_in_flight(mysql);
        deadline_.reset();
        link_->in_flight = false;
        return;
    }
    const unsigned int columns = mysql_num_fields(result_.get());
    qsizetype taken = 0;
    while (MYSQL_ROW values = mysql_fetch_row(result_.get())) {
        if (row_limit >= 0 && taken >= row_limit) {
            // Reading on would take the rest of the answer first: the connection is given up instead.
            link_->cut();
            deadline_.reset();
            result_.reset();
            link_->in_flight = false;
            throw ClientError(QStringLiteral("O servidor enviou mais de %1 linhas em resposta a um só comando; "
                                             "a resposta foi recusada.")
                                  .arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(row_limit)));
        }
        take(values, mysql_fetch_lengths(result_.get()), columns);
        ++taken;
    }
    if (mysql_errno(mysql) != 0)
        fail_in_flight(mysql);
    deadline_.reset();
    link_->in_flight = false;
}

QList<Row> Cursor::fetch_all(qsizetype row_limit)
{
    QList<Row> rows;
    read_rows(row_limit, [&rows](char** values, const unsigned long* lengths, unsigned int columns) {
        Row row;
        row.reserve(columns);
        for (unsigned int i = 0; i < columns; ++i)
            row.append(values[i] ? QString::fromUtf8(values[i], static_cast<qsizetype>(lengths[i])) : QString());
        rows.append(std::move(row));
    });
    return rows;
}

QStringList Cursor::fetch_first_values()
{
    QStringList names;
    read_rows(-1, [&names](char** values, const unsigned long* lengths, unsigned int columns) {
        names.append(columns > 0 && values[0] ? QString::fromUtf8(values[0], static_cast<qsizetype>(lengths[0]))
                                              : QString());
    });
    refuse_long_names(names);
    return names;
}

void Cursor::release()
{
    deadline_.reset();
    result_.reset();
}

ServerInfo server_info(const Connection& connection)
{
    return {connection.server_version(), connection.encrypted(), connection.certificate_verified(),
        connection.over_tcp()};
}

namespace {

void refuse_long_name(const QString& name)
{
    if (name.size() > identifier_limit && name.toUcs4().size() > identifier_limit)
        throw ClientError(QStringLiteral("O servidor enviou um nome com mais de %1 caracteres, o limite dos "
                                         "nomes de bancos e tabelas; a lista foi recusada.")
                              .arg(identifier_limit));
}

} // namespace

void refuse_long_names(const QStringList& names)
{
    for (const QString& name : names)
        refuse_long_name(name);
}

void refuse_long_names(const QList<Row>& rows)
{
    for (const Row& row : rows)
        refuse_long_name(row.value(0));
}

QString table_statement(const QString& keyword, const QString& option, const QString& table)
{
    QString text = keyword + QStringLiteral(" TABLE `") + QString(table).replace(u'`', QStringLiteral("``")) + u'`';
    const QString given = option.trimmed();
    if (!given.isEmpty())
        text += u' ' + given;
    return text;
}

void on_listing_connection(const ConnectionSettings& settings, const QString& database, Canceller* canceller,
    unsigned int time_limit, const std::function<void(Cursor&)>& read, ServerInfo* server)
{
    Connection connection = Connection::open(settings, database, {time_limit, canceller, true});
    {
        Cursor cursor = connection.cursor();
        read(cursor);
        cursor.release();
    }
    if (server != nullptr)
        *server = server_info(connection);
    connection.close();
}

QList<Row> listing_rows(const ConnectionSettings& settings, const QString& database, const QString& statement,
    Canceller* canceller, ServerInfo* server, unsigned int time_limit)
{
    QList<Row> rows;
    on_listing_connection(
        settings, database, canceller, time_limit,
        [&rows, &statement](Cursor& cursor) {
            cursor.execute(statement);
            rows = cursor.fetch_all(-1);
            refuse_long_names(rows);
        },
        server);
    return rows;
}

QStringList first_values_of(Cursor& cursor, const QString& statement)
{
    cursor.execute(statement);
    const QStringList names = cursor.fetch_first_values();
    cursor.release();
    return names;
}

QStringList first_values(const ConnectionSettings& settings, const QString& database, const QString& statement,
    Canceller* canceller, ServerInfo* server)
{
    QStringList names;
    on_listing_connection(
        settings, database, canceller, listing_time_limit,
        [&names, &statement](Cursor& cursor) { names = first_values_of(cursor, statement); }, server);
    return names;
}

} // namespace tasks
