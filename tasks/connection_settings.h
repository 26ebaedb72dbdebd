// Where every task's connection goes: host, port, user name and password, how they travel, and where they
// come from. Read once, when the window starts (and again only when the user asks to connect again), so that
// every connection of a session goes to the same server whatever happens to the files meanwhile.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace tasks {

struct ClientOptions;

// When neither the environment nor an option file names a value. "localhost" is the local server's Unix socket
// to the client library, as to every MySQL client.
inline constexpr char default_host[] = "localhost";
inline constexpr unsigned int default_port = 3306;
inline constexpr char default_user[] = "belvorant";
// Seconds that opening a connection may take as a whole, unless an option file sets another (connect-timeout).
inline constexpr unsigned int connect_time_limit = 10;

// One of the client library's options (its mysql_option value), carried as a value of our own so that what
// includes the settings does not include the client library: only tasks/ turns it back into one.
enum class ClientOption : int {};

// What the option files ask of encryption.
struct TlsSettings {
    // `ssl`, or any `ssl-*` file or cipher: the files want the connection encrypted.
    bool asked = false;
    // `ssl-verify-server-cert` as the files say it, on or off; nothing when they do not say.
    std::optional<bool> verify_server_cert;
    // The client library option for each `ssl-*` value given, in the order read.
    QList<QPair<ClientOption, QByteArray>> values;
};

struct ConnectionSettings {
    QByteArray host = default_host;
    unsigned int port = default_port;
    // A port that is no port, as written, so that the line naming the server shows what was asked for.
    std::optional<QByteArray> port_as_given;
    QByteArray user = default_user;
    // There is no built-in password; none given is no password (and the client library reads nothing else).
    std::optional<QByteArray> password;
    // Where the password came from: DB_PASSWORD, the option files or MYSQL_PWD; empty for none.
    QString password_source;
    // The local server's socket, when an option file names one.
    std::optional<QByteArray> socket;
    // TCP to host:port, or else the local socket: the transport the client library takes with these settings.
    bool tcp = true;
    unsigned int connect_seconds = connect_time_limit;
    TlsSettings tls;
    // Not empty when a setting makes no sense (a port that is no port, a TLS switch that is neither on nor off):
    // every connection then fails with this text rather than going somewhere the user did not ask for, or in a
    // way the user did not ask for.
    QString problem;
    // Said of the option files as they were read (a file passed over, and why); for the terminal and the box.
    QStringList warnings;
    // The option files read, in order; the group suffix used; the DB_* variables that were set, then those of the
    // client library that gave a value (MYSQL_UNIX_PORT or MARIADB_UNIX_PORT, MYSQL_TCP_PORT).
    QStringList sources;
    std::optional<QByteArray> group_suffix;
    QStringList variables;

    // Each value from DB_HOST, DB_PORT, DB_USER or DB_PASSWORD when set, else from the option files' client
    // groups, else from the variables the client library reads (MYSQL_PWD; MYSQL_UNIX_PORT, then
    // MARIADB_UNIX_PORT; MYSQL_TCP_PORT), else the defaults (the port of `mysql` in the services database). An empty DB_HOST, DB_PORT or DB_USER counts as unset; an empty DB_PASSWORD is
    // an empty password. DB_PORT without DB_HOST means TCP to this machine (or to the files' host).
    static ConnectionSettings read();
    // The same from the given option files' reading, for tests.
    static ConnectionSettings from(const ClientOptions& files);

    // The account and where it connects, e.g. "belvorant@db.example.internal:3306" or
    // "belvorant@localhost (socket /run/mysqld/mysqld.sock)", with the group suffix when one was used. Never the
    // password. account_line_over names the transport the client library reported once connected.
    QString account_line() const;
    QString account_line_over(bool over_tcp) const;
    // Where the settings came from, for the box of a failed listing: the variables set, the files read, the
    // groups, where the password came from (never the password) and what the reading warned of; one per line.
    QString origin() const;
};

// Reads a port as the user wrote it: a whole number from 1 to 65535, blanks around it allowed.
// Returns the failure text naming `setting` when it is anything else.
QString parse_port(const QByteArray& text, const char* setting, std::optional<unsigned int>& port);

} // namespace tasks
