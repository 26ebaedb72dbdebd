// The MySQL option files read once more for what the client library leaves unread in them: how their client
// groups ask for encryption. The library takes the paths of an `ssl-ca` line itself, but ignores a bare
// `ssl-verify-server-cert` and every form of `ssl`, so such a file would otherwise end in plain text.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <mysql.h>

namespace tasks {

// What the [client], [client-server] and [client-mariadb] groups ask of encryption, read as the server's own
// command-line clients read them: a later line wins, `skip-`, `disable-` and `enable-` switch a flag, `loose-`
// is ignored, and `_` is the same as `-`.
struct TlsRequest {
    // `ssl`, any `ssl-*` file or cipher, or a verified certificate: the connection must be encrypted.
    bool required = false;
    // `ssl-verify-server-cert`: the server's certificate must be trusted and name the host.
    bool verify_server_cert = false;
    // The client library option for each `ssl-*` value given, in the order read.
    QList<QPair<mysql_option, QByteArray>> values;
};

// Reads the files the client library reads (/etc/my.cnf, /etc/mysql/my.cnf, $MARIADB_HOME or $MYSQL_HOME/my.cnf,
// ~/.my.cnf), following !include and !includedir as the server's clients do.
TlsRequest read_tls_request();

} // namespace tasks
