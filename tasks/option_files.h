// The MySQL option files, read once by the tool itself and exactly as the server's own command-line clients
// read them, so that what the tool connects with is what `mariadb` would connect with, and the client library
// never reads a file on its own.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <mysql.h>

#include <optional>

namespace tasks {

// One line of a client group, split as the clients split it: comment, blanks and one pair of quotes gone,
// escapes resolved. The name is as written (`loose-ssl_ca`); its meaning is client_options_from's business.
struct RawOption {
    QByteArray name;
    std::optional<QByteArray> value; // none for a bare flag; an empty value is `name=`
    QString file;

    bool operator==(const RawOption&) const = default;
};

struct RawOptionFiles {
    // The [client], [client-server] and [client-mariadb] lines of every file read, in reading order.
    QList<RawOption> options;
    // Files skipped or cut short, for stderr; the options of the other files still count.
    QStringList warnings;
    // What makes the server's clients stop before connecting (an option outside any group, a group without
    // `]`, an `!include` without a file, an `!includedir` that is not a folder, in one of the files named
    // below rather than an included one). The options are then empty, as the clients use none.
    QStringList errors;
    // The files read, in order, each once.
    QStringList sources;
    // The group suffix the reading used, when there was one.
    std::optional<QByteArray> group_suffix;
};

// The files the 10.11 clients read, in their order: /etc/my.cnf, /etc/mysql/my.cnf, $MARIADB_HOME/my.cnf (or,
// when MARIADB_HOME is not set at all, $MYSQL_HOME/my.cnf), ~/.my.cnf (from HOME, when set).
QStringList default_option_files(const QProcessEnvironment& environment);

// The group suffix as the clients take it: MARIADB_GROUP_SUFFIX when set (even empty), else MYSQL_GROUP_SUFFIX.
// The window's --defaults-group-suffix is handed on as MARIADB_GROUP_SUFFIX, so it beats both.
std::optional<QByteArray> group_suffix(const QProcessEnvironment& environment);

// The groups read: [client], [client-server] and [client-mariadb], and with a suffix the same three with it. A
// suffixed group does not outrank the others: the later line in reading order wins.
QList<QByteArray> client_groups(const std::optional<QByteArray>& suffix);

// Reads the given files and what they include, naming them as the clients do: `~/` in an `!include` is `home`,
// `~user/` that user's home, `..` goes on the text, a path of 509 bytes or more is passed over, and names stay
// bytes, so that those that are not UTF-8 are read too. Stricter than the clients where they have no bound: each
// file is read once, whatever includes it again, and a file that is not a regular file or is over 1 MiB is
// skipped.
RawOptionFiles read_option_files(
    const QStringList& files, const QString& home, const std::optional<QByteArray>& suffix = std::nullopt);

// What the tool takes from the client groups, after the prefixes, abbreviations and booleans as `mariadb`
// reads them, the later line winning. Options the tool has no use for are left out without a word.
struct ClientOptions {
    std::optional<QByteArray> host, user, password, socket;
    std::optional<QByteArray> port;     // as written; the connection settings validate it
    std::optional<QByteArray> protocol; // lower-cased: tcp, socket, ...
    std::optional<unsigned int> connect_timeout;
    // The files ask for encryption: `ssl` on, or any ssl-* path or cipher given after the last `ssl` off, as the
    // clients take them. A tls-version alone asks for nothing, as with the 10.11 client.
    bool tls_asked = false;
    // Only when the files say it, either way: an explicit OFF is not the same as saying nothing.
    std::optional<bool> verify_server_cert;
    // ssl-ca, ssl-capath, ssl-cert, ssl-key, ssl-cipher, ssl-crl, ssl-crlpath and tls-version, one entry per
    // option with its last value, in the order first given.
    QList<QPair<mysql_option, QByteArray>> tls_values;
    // Reasons to refuse every connection, naming option and file: a word that is no boolean on a TLS option
    // (the clients would quietly turn it off), a connect-timeout that is no number, a file error.
    QStringList problems;
    QStringList warnings; // from reading the files
    QStringList sources;  // the files actually read, in order
    std::optional<QByteArray> group_suffix;
};

ClientOptions client_options_from(const RawOptionFiles& files);

// The real files of this process's environment.
ClientOptions read_client_options();


} // namespace tasks
