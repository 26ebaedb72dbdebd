// Loopback servers of the tests' own for what the private server cannot do on demand: ask for the password in
// clear text, hide its TLS, cut, trickle or hold back an answer. Each serves on its own thread, so the code under
// test may make blocking client calls on the test's thread; each stops and joins its thread when it goes.
#pragma once

#include "tasks/connection_settings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <optional>

namespace testing {

// Speaks just enough of the server's protocol to ask for the password in clear text: a greeting that offers
// mysql_native_password, then, to the client's handshake response, an auth switch to mysql_clear_password; the
// client's answer to that is the password. Then it accepts the login (an OK to every command that follows) or
// refuses it, as told.
class ClearPasswordServer final {
public:
    enum class Offer {
        plain, // no TLS in the greeting
        tls, // CLIENT_SSL in the greeting: a client that takes it sends an SSL request, which ends in a TLS alert
    };
    enum class Login {
        accepted,
        refused, // error 1045, "Access denied"
    };
    // What it asks for instead, to see that only the clear-text request is taken for one.
    enum class Asks {
        clear_password,
        another_plugin, // an auth switch to `dialog`, which sends the password in clear text too
        // Then it closes the connection when the client answers.
        nothing_in_the_greeting, // a greeting that ends before its capability flags
        a_truncated_greeting, // a greeting packet of 40 bytes
    };

    explicit ClearPasswordServer(
        Offer offer = Offer::plain, Login login = Login::accepted, Asks asks = Asks::clear_password);
    ~ClearPasswordServer();
    Q_DISABLE_COPY_MOVE(ClearPasswordServer)

    quint16 port() const;
    int connections() const;
    // A client sent a handshake response (its user name, in plain text), not an SSL request.
    bool handshake_seen() const;
    // A client asked to start TLS (a 32-byte SSL request packet with CLIENT_SSL).
    bool ssl_request_seen() const;
    // What a client answered to the auth switch, without its terminating NUL: the password in clear text.
    std::optional<QByteArray> received_password() const;
    // Every byte the clients sent, in order of arrival.
    QByteArray all_received() const;

    struct State;

private:
    std::unique_ptr<State> state;
};

// A loopback TCP relay to a server on this machine (by default the private server) that can hide the server's
// TLS, cut an answer, trickle it or hold it back. Switches take effect on every relayed connection within a few
// milliseconds, whenever the test throws them.
class Relay final {
public:
    Relay(); // to the private server
    explicit Relay(quint16 upstream_port);
    ~Relay();
    Q_DISABLE_COPY_MOVE(Relay)

    quint16 port() const;
    // Connections accepted so far.
    int connections() const;

    // Clears CLIENT_SSL in each server's greeting (its first packet, nothing else changed), so that a client
    // believes the server has no TLS. Set before the client connects.
    void strip_tls(bool on = true);
    // Whether a greeting that passed had CLIENT_SSL before it was cleared.
    bool greeting_offered_tls() const;
    // Bytes the clients sent (all after their greeting), and how many connections answered their greeting with a
    // full handshake response (the user name and the login in plain text) instead of an SSL request.
    qint64 bytes_from_clients() const;
    int plain_handshakes() const;

    // From now on, lets n more bytes of the server's side through, then closes both sides of the connection
    // that carried the last of them (the client then loses the server mid-answer). Disarmed once done.
    // cut_after(0) closes every relayed connection at once.
    void cut_after(qint64 n);
    // Server to client, one byte each `interval_ms`; 0 delivers everything as it comes.
    void trickle(int interval_ms);
    // Lets nothing of the server's side through (it is kept) until release(); hold_after(n) first lets n more
    // bytes through. One count is armed at a time: a later cut_after or hold_after replaces it, release()
    // drops it.
    void hold() { hold_after(0); }
    void hold_after(qint64 n);
    void release();
    // Bytes delivered to the clients so far.
    qint64 bytes_to_clients() const;
    // Relays the first n connections only; then it stops accepting and fills its accept queue, so that the
    // kernel leaves every later connect unanswered (its SYN dropped), as a host that never answers does.
    void answer_only(int n);

    struct State;

private:
    std::unique_ptr<State> state;
};

// A second private server that offers TLS with a certificate for 127.0.0.1 signed by a CA made for it now (the
// fixture's server has none). It takes plain connections too unless told to require encryption. Starting it
// takes a few seconds; it stops when the object goes.
class TlsPrivateServer final {
public:
    enum class Transport { tls_or_plain, tls_required };
    explicit TlsPrivateServer(Transport transport = Transport::tls_or_plain);
    ~TlsPrivateServer();
    Q_DISABLE_COPY_MOVE(TlsPrivateServer)

    bool started() const { return port != 0 && !password.isEmpty(); }
    // Where its data, socket and certificates live: room for a test's own files beside them.
    QString folder() const { return top; }

    quint16 port = 0;
    // The belvorant account's password there, and the CA that signed the server's certificate.
    QByteArray password;
    QByteArray ca;

private:
    QString top;
};

// The size of the greeting that the server at this loopback port sends first.
qint64 greeting_size(quint16 server_port);

// What the server at this port sends a connection with these settings, counted by a relay of its own that the
// settings are turned to: the bytes up to the end of opening it (login, TLS, the character set and, if given, the
// default database), then the running total after each statement's whole answer. It tells how far to let a relay
// go so that it holds or cuts at a chosen point: the server sends the same again to the next such connection, TLS
// included.
QList<qint64> bytes_received(quint16 server_port, tasks::ConnectionSettings settings, const QString& database = {},
    const QStringList& statements = {});

// The settings that the tool reads with this ~/.my.cnf and DB_HOST=127.0.0.1, DB_PORT=port, DB_USER=belvorant and
// DB_PASSWORD=password.
tasks::ConnectionSettings settings_with(quint16 port, const QByteArray& password, const QByteArray& my_cnf = {});

} // namespace testing
