/*
 * Plays the far end of a database connection for tests: a small server that speaks just enough of
 * the MySQL protocol to take a login, a relay that counts, delays, alters or cuts the traffic to a
 * real server, and a private server started with fresh TLS certificates. The first two each run
 * one thread that polls nonblocking sockets. Tests set switches and read counters under a mutex
 * which that thread holds while it handles a round of events, but not while it polls. The helpers
 * at the end measure traffic and build connection settings for these servers.
 */
#include "stand_ins.h"

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testing {

namespace {

// How long a stand-in's thread waits for a socket before it looks at its switches and its stop flag again: the
// bound on every wait, and the granularity of a trickle.
constexpr int tick_ms = 2;
// How much of one side a relay keeps before it stops reading that side.
constexpr qsizetype buffer_limit = 256 * 1024;

// The bit lies in the lower 16 bits of the capabilities, as 0x08 of their second byte, which is
// where the relay clears it.
constexpr quint32 client_ssl = 0x0800;

using Clock = std::chrono::steady_clock;

// A listening socket on 127.0.0.1 at a port the system chose.
int listen_on_loopback(quint16& port)
{
    // Nonblocking, so that the accept loops end with an error when no client is left instead of
    // stopping the thread.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still zero here, which makes bind() choose a free one; getsockname() then tells
    // which. fill_accept_queue() counts on the backlog of 16.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 16) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        qFatal("cannot listen on loopback: %s", strerror(errno));
    port = ntohs(address.sin_port);
    return fd;
}

// Connects while the socket still blocks, so that success or failure is known on return, and only
// then makes it nonblocking for the poll loops. Returns -1 when a step fails, with nothing left
// open.
int connect_to_loopback(quint16 port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || fcntl(fd, F_SETFL, O_NONBLOCK) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

enum class Io { open, closed };

// Appends what the socket has now; closed at its end or on an error.
Io read_available(int fd, QByteArray& into, qsizetype at_most = 64 * 1024)
{
    char buffer[16 * 1024];
    // With the default limit this is at most four full buffers of 16 KiB, so one busy peer cannot
    // keep the thread from the others. What is left makes the next poll() report the socket again.
    while (at_most > 0) {
        const ssize_t got = read(fd, buffer, static_cast<size_t>(std::min<qsizetype>(at_most, sizeof buffer)));
        if (got > 0) {
            into.append(buffer, got);
            at_most -= got;
        } else if (got == 0) {
            return Io::closed;
        } else {
            // Nothing to read for now, or an interrupted call, is no end: the caller comes back on
            // a later pass.
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Io::open : Io::closed;
        }
    }
    return Io::open;
}

// Writes what the socket takes now of the first `count` bytes; -1 on an error.
qsizetype write_available(int fd, const QByteArray& data, qsizetype count)
{
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE could
    // end the test program.
    const ssize_t put = send(fd, data.constData(), static_cast<size_t>(count), MSG_NOSIGNAL);
    if (put >= 0)
        return put;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

// A hangup or an error counts as readable too, since the read that follows is what reports the
// socket as closed.
bool readable(const pollfd& watched)
{
    return (watched.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// Frames a payload with its three-byte little-endian length and the sequence number. The length is
// written as four bytes and the fourth is then overwritten: 7 bytes of payload with sequence 2 get
// the header 07 00 00 02. The payload must therefore stay below 16 MiB.
QByteArray packet(quint8 sequence, const QByteArray& payload)
{
    QByteArray framed(4, '\0');
    qToLittleEndian<quint32>(static_cast<quint32>(payload.size()), framed.data());
    framed[3] = static_cast<char>(sequence);
    return framed + payload;
}

// The first whole packet in `data` (payload and sequence number), if it has come.
std::optional<std::pair<QByteArray, quint8>> take_packet(QByteArray& data)
{
    if (data.size() < 4)
        return std::nullopt;
    // The fourth header byte is the sequence number, so the mask keeps it out of the length.
    const quint32 length = qFromLittleEndian<quint32>(data.constData()) & 0xFFFFFF;
    // An incomplete packet stays in the buffer untouched, and the caller tries again once more
    // bytes have come.
    if (data.size() < 4 + static_cast<qsizetype>(length))
        return std::nullopt;
    std::pair<QByteArray, quint8> taken{data.mid(4, length), static_cast<quint8>(data[3])};
    data.remove(0, 4 + length);
    return taken;
}

// A client's first packet after the greeting is an SSL request when it has exactly the fixed part of a handshake
// response and asks for CLIENT_SSL.
bool is_ssl_request(const QByteArray& payload)
{
    // The fixed part is 4 bytes of capabilities, 4 of maximum packet size, 1 of character set and
    // 23 of filler. A full response goes on with the user name, so it is longer.
    return payload.size() == 32 && (qFromLittleEndian<quint32>(payload.constData()) & client_ssl) != 0;
}

// Where the lower two bytes of the capabilities lie in a protocol 10 greeting; -1 if it is none.
qsizetype capability_offset(const QByteArray& greeting)
{
    if (greeting.isEmpty() || greeting[0] != 10)
        return -1;
    const qsizetype version_end = greeting.indexOf('\0', 1);
    // Past the version's NUL come the connection id (4), the first part of the scramble (8) and a
    // NUL (1). In the greeting built below the version is 15 characters long, its NUL is at 16,
    // and the capabilities begin at 16 + 1 + 4 + 8 + 1 = 30.
    const qsizetype offset = version_end + 1 + 4 + 8 + 1;
    // Without a NUL the computed offset means nothing, so that is tested first. The result counts
    // from the start of the payload, not of the packet.
    return version_end < 0 || greeting.size() < offset + 2 ? -1 : offset;
}

// Builds the server's first packet. The capabilities go out in two halves with other fields
// between them: without TLS the lower half is 0xA20F and the upper 0x000F, and offering TLS makes
// the lower one 0xAA0F.
QByteArray greeting(bool offer_tls)
{
    quint32 capabilities = 0x0001 /* long password: a MySQL-compatible server */ | 0x0002 /* found rows */
        | 0x0004 /* long flag */ | 0x0008 /* connect with db */ | 0x0200 /* protocol 41 */ | 0x2000 /* transactions */
        | 0x8000 /* secure connection */ | 0x10000 /* multi statements */ | 0x20000 /* multi results */
        | 0x40000 /* ps multi results */ | 0x80000 /* plugin auth */;
    if (offer_tls)
        capabilities |= client_ssl;
    QByteArray payload;
    payload.append('\x0a');
    payload.append("10.11.6-MariaDB");
    payload.append('\0');
    payload.append(QByteArray::fromHex("01000000")); // connection id
    payload.append("scramble");
    payload.append('\0');
    char word[2];
    qToLittleEndian<quint16>(static_cast<quint16>(capabilities & 0xFFFF), word);
    payload.append(word, 2);
    payload.append('\x2d'); // utf8mb4_general_ci
    payload.append(QByteArray::fromHex("0200")); // autocommit
    qToLittleEndian<quint16>(static_cast<quint16>(capabilities >> 16), word);
    payload.append(word, 2);
    payload.append('\x15'); // scramble length, with its terminating NUL
    payload.append(QByteArray(10, '\0'));
    // Twelve bytes, which with the eight sent before the capabilities and the closing NUL make the
    // 21 (0x15) announced above.
    payload.append("second_half!");
    payload.append('\0');
    payload.append("mysql_native_password");
    payload.append('\0');
    return packet(0, payload);
}

// The sequence must be one more than that of the packet being answered; answer() works it out.
QByteArray ok_packet(quint8 sequence)
{
    return packet(sequence, QByteArray::fromHex("00000002000000"));
}

QByteArray access_denied(quint8 sequence)
{
    return packet(sequence, QByteArray::fromHex("ff1504") + "#28000Access denied for user");
}

QStringList words(std::initializer_list<const char*> list)
{
    QStringList converted;
    for (const char* word : list)
        converted.append(QString::fromLatin1(word));
    return converted;
}

// Runs a program to its end, bounded; true when it ended well.
bool run_program(const QString& program, const QStringList& arguments, const QString& folder = {})
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished() returns false both for a program that could not start and for one still
    // running after two minutes. The latter is killed when the QProcess is destroyed.
    const bool ended_well = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    if (!ended_well)
        qWarning("%s failed: %s", qPrintable(program), process.readAll().constData());
    return ended_well;
}

} // namespace

// Shared by the server's thread and the test's. The options, the listener and the port are set
// before the thread starts and then stay as they are; the clients belong to the thread alone; what
// the getters read lies behind the mutex.
struct ClearPasswordServer::State {
    // A login goes from handshake through password to commands. In closing, the connection is
    // closed once its output is written; in refusing_tls, the server waits for the client to
    // close.
    enum class Phase { handshake, password, commands, closing, refusing_tls };
    struct Client {
        int fd = -1;
        QByteArray in;
        QByteArray out;
        Phase phase = Phase::handshake;
    };

    void run();
    void answer(Client& client);

    Offer offer;
    Login login;
    Asks asks;
    int listener = -1;
    quint16 port = 0;
    std::atomic<bool> stopping{false};
    std::vector<Client> clients;

    mutable std::mutex mutex;
    int connections = 0;
    bool handshake_seen = false;
    bool ssl_request_seen = false;
    // Empty until a client has answered the plugin request, which tells "no password came" from
    // "an empty password came".
    std::optional<QByteArray> password;
    QByteArray received;

    std::thread thread;
};

// Handles every whole packet in the client's buffer, since one read may bring several, and leaves
// an incomplete one for later. Only queues its replies in the client's output; run() sends them,
// and calls this with the mutex held.
void ClearPasswordServer::State::answer(Client& client)
{
    while (client.phase != Phase::closing && client.phase != Phase::refusing_tls) {
        auto taken = take_packet(client.in);
        if (!taken)
            return;
        const auto& [payload, sequence] = *taken;
        const auto next = static_cast<quint8>(sequence + 1);
        switch (client.phase) {
        case Phase::handshake:
            if (is_ssl_request(payload)) {
                // A fatal TLS alert, so that the client gives up and closes first: closed under it, it would
                // write its TLS hello into a closed socket and get SIGPIPE where a test framework catches it.
                ssl_request_seen = true;
                client.out += QByteArray::fromHex("15030100020228");
                client.phase = Phase::refusing_tls;
                // What follows an SSL request is not framed as MySQL packets, so nothing of it may
                // reach take_packet().
                client.in.clear();
            } else if (asks == Asks::nothing_in_the_greeting || asks == Asks::a_truncated_greeting) {
                // With these two greetings the test only learns that the client went on to send
                // its login; the connection is then closed without an answer.
                handshake_seen = true;
                client.phase = Phase::closing;
            } else {
                handshake_seen = true;
                // An authentication switch request: the client is to answer with the named plugin.
                // mysql_clear_password makes it send the password as plain text.
                client.out += packet(next,
                    QByteArray("\xfe") + (asks == Asks::another_plugin ? "dialog" : "mysql_clear_password") + '\0');
                client.phase = Phase::password;
            }
            break;
        case Phase::password:
            // The client ends the password with a NUL, which is not part of it. A lone NUL is thus
            // stored as an empty password.
            password = payload.endsWith('\0') ? payload.chopped(1) : payload;
            if (login == Login::accepted) {
                client.out += ok_packet(next);
                client.phase = Phase::commands;
            } else {
                client.out += access_denied(next);
                client.phase = Phase::closing;
            }
            break;
        case Phase::commands:
            // Every other command gets a plain OK, so a query appears to succeed without a result
            // set.
            if (payload.startsWith('\x01')) // COM_QUIT
                client.phase = Phase::closing;
            else
                client.out += ok_packet(next);
            break;
        case Phase::closing:
        case Phase::refusing_tls:
            break;
        }
    }
}

void ClearPasswordServer::State::run()
{
    while (!stopping) {
        // Entry 0 is the listener and client i has entry i + 1. The loop below relies on this
        // order.
        std::vector<pollfd> watched{{listener, POLLIN, 0}};
        for (const Client& client : clients)
            watched.push_back({client.fd, POLLIN, 0});
        poll(watched.data(), watched.size(), tick_ms);

        // Taken only after the poll, so that a getter does not have to wait for it to time out.
        const std::lock_guard lock(mutex);
        while (true) {
            const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                break;
            ++connections;
            QByteArray hello = greeting(offer == Offer::tls);
            // Drops the 4-byte header and frames the shortened payload anew, so the packet is well
            // formed while its content ends early: after 30 bytes, just before the capabilities,
            // or after 40, two bytes into the filler.
            if (asks == Asks::nothing_in_the_greeting)
                hello = packet(0, hello.mid(4, capability_offset(hello.mid(4))));
            else if (asks == Asks::a_truncated_greeting)
                hello = packet(0, hello.mid(4, 40));
            // The greeting starts out as pending output, so the loop below sends it in this same
            // pass.
            clients.push_back({fd, {}, hello, Phase::handshake});
        }
        for (std::size_t i = 0; i < clients.size(); ++i) {
            Client& client = clients[i];
            bool gone = false;
            // Clients accepted in this pass have no entry in the polled list yet; the first test
            // keeps the index within it.
            if (i + 1 < watched.size() && readable(watched[i + 1])) {
                // The buffer may still hold the start of a packet from an earlier read. Only the
                // bytes after this mark are new and go into the record.
                const qsizetype before = client.in.size();
                gone = read_available(client.fd, client.in) == Io::closed;
                received += client.in.mid(before);
                answer(client);
            }
            if (!client.out.isEmpty()) {
                const qsizetype put = write_available(client.fd, client.out, client.out.size());
                if (put < 0)
                    gone = true;
                else
                    client.out.remove(0, put);
            }
            // A closing client keeps its socket until its output is written, or a refused login
            // would never see the reason.
            if (gone || (client.phase == Phase::closing && client.out.isEmpty())) {
                close(client.fd);
                // Only marked here and erased after the loop, so that the remaining clients still
                // match their poll entries.
                client.fd = -1;
            }
        }
        std::erase_if(clients, [](const Client& client) { return client.fd < 0; });
    }
    for (const Client& client : clients)
        close(client.fd);
    close(listener);
}

ClearPasswordServer::ClearPasswordServer(Offer offer, Login login, Asks asks)
    : state(std::make_unique<State>())
{
    state->offer = offer;
    state->login = login;
    state->asks = asks;
    // Listening begins before the thread starts, so the port is known, and clients can connect, as
    // soon as the constructor returns.
    state->listener = listen_on_loopback(state->port);
    state->thread = std::thread([running = state.get()] { running->run(); });
}

ClearPasswordServer::~ClearPasswordServer()
{
    // The thread sees the flag after its current poll of at most 2 ms. It must be joined before
    // the state it uses is freed, and it closes the sockets itself.
    state->stopping = true;
    state->thread.join();
}

quint16 ClearPasswordServer::port() const
{
    return state->port;
}

// Counts every connection accepted so far, including those that have closed since.
int ClearPasswordServer::connections() const
{
    const std::lock_guard lock(state->mutex);
    return state->connections;
}

bool ClearPasswordServer::handshake_seen() const
{
    const std::lock_guard lock(state->mutex);
    return state->handshake_seen;
}

bool ClearPasswordServer::ssl_request_seen() const
{
    const std::lock_guard lock(state->mutex);
    return state->ssl_request_seen;
}

std::optional<QByteArray> ClearPasswordServer::received_password() const
{
    const std::lock_guard lock(state->mutex);
    return state->password;
}

// The raw bytes of all clients in the order they were read, packet headers included.
QByteArray ClearPasswordServer::all_received() const
{
    const std::lock_guard lock(state->mutex);
    return state->received;
}

// One mutex covers the switches set by the test and the counters kept by the relay's thread. The
// links are used by that thread alone.
struct Relay::State {
    struct Link {
        int client = -1;
        int upstream = -1;
        QByteArray to_server;
        QByteArray to_client;
        QByteArray first_from_client; // until its first packet is whole
        bool greeting_passed = false;
        bool first_packet_seen = false;
        // The server has closed its side; the link stays until the client has been given what is
        // still buffered.
        bool upstream_ended = false;
        Clock::time_point next_byte{};
    };
    // What happens when the byte budget is used up: cut closes the link that spent it, hold stops
    // delivery on all links.
    enum class AtBudget { cut, hold };

    void run();
    void accept_clients();
    // False when the link is to be closed.
    bool serve(Link& link, const pollfd& client_events, const pollfd& upstream_events);
    bool deliver(Link& link);
    void note_first_packet(Link& link, const QByteArray& from_client);

    quint16 upstream_port = 0;
    int listener = -1;
    quint16 port = 0;
    std::atomic<bool> stopping{false};
    std::vector<Link> links;

    mutable std::mutex mutex;
    int connections = 0;
    bool strip = false;
    bool greeting_had_tls = false;
    qint64 from_clients = 0;
    int plain_handshakes = 0;
    qint64 to_clients = 0;
    int trickle_ms = 0;
    bool held = false;
    // Bytes that may still go to clients, over all links together; empty means no limit.
    std::optional<qint64> budget;
    AtBudget at_budget = AtBudget::cut;
    bool cut_now = false;
    std::optional<int> accept_limit;
    std::vector<int> queue_fillers;

    bool accepting() const { return !accept_limit || connections < *accept_limit; }
    void fill_accept_queue();

    std::thread thread;
};

void Relay::State::fill_accept_queue()
{
    // The listener's backlog is 16: once that many connections (and one more) wait in its queue, the kernel drops
    // the next SYN.
    for (int i = static_cast<int>(queue_fillers.size()); i < 24; ++i) {
        // A repeated call opens only what is missing from the 24, and failed sockets count too, so
        // the loop ends. The connections are not waited for: they stay open just to occupy the
        // queue.
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (fd >= 0)
            connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        queue_fillers.push_back(fd);
    }
}

void Relay::State::accept_clients()
{
    while (true) {
        // Asked again before each client, so the limit is exact even when several are waiting.
        if (!accepting()) {
            fill_accept_queue();
            return;
        }
        const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // Counted before the server is reached, so a client dropped because the server refused is
        // in the count as well.
        ++connections;
        const int upstream = connect_to_loopback(upstream_port);
        if (upstream < 0) {
            close(fd);
            continue;
        }
        Link link;
        link.client = fd;
        link.upstream = upstream;
        links.push_back(std::move(link));
    }
}

void Relay::State::note_first_packet(Link& link, const QByteArray& from_client)
{
    if (link.first_packet_seen)
        return;
    // The packet may come in pieces, so they are gathered until it is whole. Nothing after it is
    // examined.
    link.first_from_client += from_client;
    if (const auto first = take_packet(link.first_from_client)) {
        link.first_packet_seen = true;
        link.first_from_client.clear();
        // Anything but an SSL request here is a login sent without TLS.
        if (!is_ssl_request(first->first))
            ++plain_handshakes;
    }
}

// Sends the client what the switches allow now, and returns false when the link is finished.
// Nothing goes out until the server's first packet is whole, because its TLS bit must be noted,
// and perhaps cleared, before the client sees it.
bool Relay::State::deliver(Link& link)
{
    if (!link.greeting_passed) {
        // take_packet() removes what it takes, so it works on a copy and the bytes to deliver stay
        // complete.
        QByteArray pending = link.to_client;
        const auto first = take_packet(pending);
        if (!first)
            return true;
        const qsizetype offset = capability_offset(first->first);
        // A first packet that is no greeting, such as an error from a server that refuses the
        // client, passes unchanged.
        if (offset >= 0) {
            // The payload starts after the 4-byte header; CLIENT_SSL lies in the second byte of the capabilities.
            char& flags = link.to_client[4 + offset + 1];
            // 0x0800 shifted down is 0x08. Stripping turns a flags byte of 0xAA into 0xA2 and
            // leaves the other capabilities alone.
            const auto ssl_bit = static_cast<quint8>(client_ssl >> 8);
            greeting_had_tls = greeting_had_tls || (static_cast<quint8>(flags) & ssl_bit) != 0;
            if (strip)
                flags = static_cast<char>(static_cast<quint8>(flags) & static_cast<quint8>(~ssl_bit));
        }
        link.greeting_passed = true;
    }
    // Each switch can only lower the allowance. With 100 bytes waiting, a trickle and a budget of
    // 40, one byte goes out per interval until the 40 are spent.
    qsizetype allowed = link.to_client.size();
    const auto now = Clock::now();
    if (held)
        allowed = 0;
    if (trickle_ms > 0 && now < link.next_byte)
        allowed = 0;
    if (trickle_ms > 0)
        allowed = std::min<qsizetype>(allowed, 1);
    if (budget)
        allowed = std::min<qsizetype>(allowed, *budget);
    if (allowed > 0) {
        const qsizetype put = write_available(link.client, link.to_client, allowed);
        if (put < 0)
            return false;
        link.to_client.remove(0, put);
        // Counted under the same lock as the write, so a test whose client already has the bytes
        // finds them in the total.
        to_clients += put;
        if (put > 0 && trickle_ms > 0)
            link.next_byte = now + std::chrono::milliseconds(trickle_ms);
        if (budget) {
            *budget -= put;
            // The budget is cleared once spent, so it acts a single time and later links run
            // without a limit.
            if (*budget == 0) {
                budget.reset();
                if (at_budget == AtBudget::cut)
                    return false;
                held = true;
            }
        }
    }
    return !(link.upstream_ended && link.to_client.isEmpty());
}

// Moves one link's data in both directions for this pass. A client that closes ends the link at
// once, while a server that closes lets the buffered rest go out first.
bool Relay::State::serve(Link& link, const pollfd& client_events, const pollfd& upstream_events)
{
    if (readable(client_events)) {
        const qsizetype before = link.to_server.size();
        const Io state = read_available(link.client, link.to_server);
        const QByteArray arrived = link.to_server.mid(before);
        from_clients += arrived.size();
        note_first_packet(link, arrived);
        if (state == Io::closed)
            return false;
    }
    // The size is tested again because poll() reports a hangup even where no event was asked for.
    // Once set, the ended mark stays.
    if (readable(upstream_events) && link.to_client.size() < buffer_limit)
        link.upstream_ended = read_available(link.upstream, link.to_client) == Io::closed || link.upstream_ended;
    if (!link.to_server.isEmpty()) {
        const qsizetype put = write_available(link.upstream, link.to_server, link.to_server.size());
        if (put < 0)
            return false;
        link.to_server.remove(0, put);
    }
    return deliver(link);
}

void Relay::State::run()
{
    while (!stopping) {
        std::vector<pollfd> watched{{listener, POLLIN, 0}};
        {
            const std::lock_guard lock(mutex);
            // poll() skips a negative descriptor. Otherwise a client left waiting in the queue
            // would wake it at once on every pass.
            if (!accepting())
                watched.front().fd = -1;
            for (const Link& link : links) {
                // A full buffer is no longer read from, so the sender is slowed down by TCP
                // itself. Link i has entries 1 + 2i and 2 + 2i.
                watched.push_back(
                    {link.client, static_cast<short>(link.to_server.size() < buffer_limit ? POLLIN : 0), 0});
                watched.push_back({link.upstream,
                    static_cast<short>(link.to_client.size() < buffer_limit && !link.upstream_ended ? POLLIN : 0), 0});
            }
        }
        poll(watched.data(), watched.size(), tick_ms);

        const std::lock_guard lock(mutex);
        // Taken and reset in one step, so the cut hits the links open now and none accepted later.
        const bool cut_all = std::exchange(cut_now, false);
        // Every link is served on each pass, even without an event: a trickled byte falls due, or
        // a hold is lifted, without any socket becoming readable.
        for (std::size_t i = 0; i < links.size(); ++i) {
            Link& link = links[i];
            if (cut_all || !serve(link, watched[1 + 2 * i], watched[2 + 2 * i])) {
                close(link.client);
                close(link.upstream);
                link.client = -1;
            }
        }
        std::erase_if(links, [](const Link& link) { return link.client < 0; });
        // Comes after the serving loop, since new links have no poll entries in this pass.
        accept_clients();
    }
    for (const Link& link : links) {
        close(link.client);
        close(link.upstream);
    }
    for (const int fd : queue_fillers) {
        if (fd >= 0)
            close(fd);
    }
    close(listener);
}

// The limit is on all connections since the relay began, not since this call: after 3 connections,
// 5 lets two more in and 3 stops accepting at once.
void Relay::answer_only(int n)
{
    const std::lock_guard lock(state->mutex);
    state->accept_limit = n;
}

Relay::Relay()
    : Relay(static_cast<quint16>(PrivateServer::port().toUInt()))
{
}

Relay::Relay(quint16 upstream_port)
    : state(std::make_unique<State>())
{
    state->upstream_port = upstream_port;
    state->listener = listen_on_loopback(state->port);
    state->thread = std::thread([running = state.get()] { running->run(); });
}

Relay::~Relay()
{
    state->stopping = true;
    state->thread.join();
}

quint16 Relay::port() const
{
    return state->port;
}

int Relay::connections() const
{
    const std::lock_guard lock(state->mutex);
    return state->connections;
}

// Acts on greetings that have not been passed on yet; links already past theirs are unaffected.
void Relay::strip_tls(bool on)
{
    const std::lock_guard lock(state->mutex);
    state->strip = on;
}

// Noted before any stripping, so it tells what the server offered even when the client was not
// shown it. Once true it stays true.
bool Relay::greeting_offered_tls() const
{
    const std::lock_guard lock(state->mutex);
    return state->greeting_had_tls;
}

qint64 Relay::bytes_from_clients() const
{
    const std::lock_guard lock(state->mutex);
    return state->from_clients;
}

int Relay::plain_handshakes() const
{
    const std::lock_guard lock(state->mutex);
    return state->plain_handshakes;
}

// Counts from this call and replaces an earlier budget of either kind. Zero or less cuts all open
// links on the next pass. A hold already in force is not lifted.
void Relay::cut_after(qint64 n)
{
    const std::lock_guard lock(state->mutex);
    state->budget.reset();
    if (n <= 0) {
        state->cut_now = true;
        return;
    }
    state->budget = n;
    state->at_budget = State::AtBudget::cut;
}

// The interval is kept for each link separately; zero or less turns the trickle off.
void Relay::trickle(int interval_ms)
{
    const std::lock_guard lock(state->mutex);
    state->trickle_ms = std::max(interval_ms, 0);
}

// Only the way to the clients is held: what they send still reaches the server, and the links stay
// open. Zero or less holds at once.
void Relay::hold_after(qint64 n)
{
    const std::lock_guard lock(state->mutex);
    state->budget.reset();
    if (n <= 0) {
        state->held = true;
        return;
    }
    state->budget = n;
    state->at_budget = State::AtBudget::hold;
}

// Also drops a budget not yet spent, so a cut or hold still to come is called off.
void Relay::release()
{
    const std::lock_guard lock(state->mutex);
    state->held = false;
    state->budget.reset();
}

qint64 Relay::bytes_to_clients() const
{
    const std::lock_guard lock(state->mutex);
    return state->to_clients;
}

// Makes fresh certificates, starts the server with them and reads back how to reach it. The first
// step that fails ends the constructor early, with the members set further down still at their
// initial values.
TlsPrivateServer::TlsPrivateServer(Transport transport)
    : top(QStringLiteral(TLS_STAND_IN_DIR))
{
    const QString script = QStringLiteral(PRIVATE_SERVER_SCRIPT);
    const QDir files(QDir(top).filePath(QStringLiteral("certificates")));
    QDir(files.path()).removeRecursively();
    QDir().mkpath(files.path());
    // The certificate must name the address the tests dial, so that a client which verifies the
    // host accepts it.
    QFile extension(files.filePath(QStringLiteral("server.ext")));
    if (!extension.open(QIODevice::WriteOnly) || extension.write("subjectAltName=IP:127.0.0.1\n") < 0)
        return;
    // Closing writes the buffered text out before openssl reads the file.
    extension.close();
    // The openssl runs build on each other: the CA's key and certificate, the server's key and
    // request, then the certificate the CA signs. They use bare file names and so must run in the
    // certificates folder.
    const QString openssl = QStringLiteral("openssl");
    const auto in_files = [&files](const char* name) { return files.filePath(QString::fromLatin1(name)); };
    // A server left running by an earlier run knows that run's CA, not this one.
    if (!run_program(script, {QStringLiteral("stop"), top})
        || !run_program(openssl, words({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                     "/CN=Belvorant stand-in CA", "-keyout", "ca-key.pem", "-out", "ca.pem"}),
            files.path())
        || !run_program(openssl, words({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
                                     "server-key.pem", "-out", "server.csr"}),
            files.path())
        || !run_program(openssl, words({"x509", "-req", "-days", "2", "-in", "server.csr", "-CA", "ca.pem", "-CAkey",
                                     "ca-key.pem", "-CAcreateserial", "-extfile", "server.ext", "-out",
                                     "server-cert.pem"}),
            files.path()))
        return;
    QStringList arguments{QStringLiteral("start"), top, QStringLiteral("--ssl-ca=") + in_files("ca.pem"),
        QStringLiteral("--ssl-cert=") + in_files("server-cert.pem"),
        QStringLiteral("--ssl-key=") + in_files("server-key.pem")};
    if (transport == Transport::tls_required)
        arguments.append(QStringLiteral("--require-secure-transport=ON"));
    if (!run_program(script, arguments))
        return;
    QFile env(QDir(top).filePath(QStringLiteral("mariadb/env")));
    if (!env.open(QIODevice::ReadOnly))
        return;
    // The values start after "DB_PORT=" (8 characters) and "DB_PASSWORD=" (12). Trimming the line
    // takes its newline off first.
    while (!env.atEnd()) {
        const QByteArray line = env.readLine().trimmed();
        if (line.startsWith("DB_PORT="))
            port = static_cast<quint16>(line.mid(8).toUInt());
        else if (line.startsWith("DB_PASSWORD="))
            password = line.mid(12);
    }
    // Set last, so only once the server has started and its settings file could be opened.
    ca = in_files("ca.pem").toLocal8Bit();
}

TlsPrivateServer::~TlsPrivateServer()
{
    run_program(QStringLiteral(PRIVATE_SERVER_SCRIPT), {QStringLiteral("stop"), top});
}

// Measures the server's first packet by reading until it is whole. Gives up after ten seconds, or
// when the connection fails or ends, by aborting the program.
qint64 greeting_size(quint16 server_port)
{
    const int fd = connect_to_loopback(server_port);
    QByteArray received;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (fd >= 0 && Clock::now() < deadline) {
        pollfd watched{fd, POLLIN, 0};
        poll(&watched, 1, 100);
        if (read_available(fd, received) == Io::closed)
            break;
        QByteArray pending = received;
        if (take_packet(pending)) {
            close(fd);
            // What take_packet() removed, header included: the greeting built above has 83 bytes
            // of payload and would give 87.
            return received.size() - pending.size();
        }
    }
    if (fd >= 0)
        close(fd);
    qFatal("no greeting from port %u", server_port);
}

// Runs the statements through a relay of its own and notes the running total after the login and
// after each one. Totals of 100, 180 and 250 mean that the two statements brought 80 and 70 bytes.
QList<qint64> bytes_received(
    quint16 server_port, tasks::ConnectionSettings settings, const QString& database, const QStringList& statements)
{
    // Declared before the connection, so it is destroyed after it and still runs while the
    // connection closes.
    const Relay counting(server_port);
    settings.port = counting.port();
    tasks::Connection connection = tasks::Connection::open(settings, database);
    QList<qint64> counts{counting.bytes_to_clients()};
    tasks::Cursor cursor = connection.cursor();
    for (const QString& statement : statements) {
        cursor.execute(statement);
        cursor.fetch_all();
        counts.append(counting.bytes_to_clients());
    }
    return counts;
}

tasks::ConnectionSettings settings_with(quint16 port, const QByteArray& password, const QByteArray& my_cnf)
{
    // The overrides are named locals so that they are still in place when read() runs in the last
    // line.
    const OptionFileHome home(my_cnf);
    const EnvOverride host("DB_HOST", QByteArrayLiteral("127.0.0.1"));
    const EnvOverride port_setting("DB_PORT", QByteArray::number(port));
    const EnvOverride user("DB_USER", QByteArrayLiteral("belvorant"));
    const EnvOverride secret("DB_PASSWORD", password);
    return tasks::ConnectionSettings::read();
}

} // namespace testing
