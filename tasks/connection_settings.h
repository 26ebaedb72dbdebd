// Where every task's connection goes: host, port, user name and password, and where they come from.
#pragma once

#include "tasks/option_files.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tasks {

// What the client library falls back to when neither the environment nor an option file names a value.
// "localhost" is the local server's Unix socket to the client library, as to every MySQL client.
inline constexpr char default_host[] = "localhost";
inline constexpr unsigned int default_port = 3306;
inline constexpr char default_user[] = "belvorant";

// A value that is not given here is left to the client library: it takes it from the [client] group of the
// MySQL option files, or else from the defaults above. There is no built-in password.
struct ConnectionSettings {
    std::optional<QByteArray> host;
    std::optional<unsigned int> port;
    std::optional<QByteArray> user;
    std::optional<QByteArray> password;
    // Not empty when the port was given as something that is no TCP port; every connection then fails with
    // this text rather than going somewhere the user did not ask for.
    QString port_problem;
    // The encryption that the option files ask for, where the client library alone would not honour it.
    TlsRequest tls;

    // DB_HOST, DB_PORT, DB_USER and DB_PASSWORD, each when set, and the option files' encryption. An empty
    // DB_HOST, DB_PORT or DB_USER counts as unset; an empty DB_PASSWORD is an empty password.
    static ConnectionSettings from_environment();
};

// Reads a port as the user wrote it: a whole number from 1 to 65535, blanks around it allowed.
// Returns the failure text naming `setting` when it is anything else.
QString parse_port(const QByteArray& text, const char* setting, std::optional<unsigned int>& port);

} // namespace tasks
