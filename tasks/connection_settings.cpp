#include "tasks/connection_settings.h"

#include "tasks/option_files.h"

#include <QtGlobal>

#include <mariadb_version.h>

#include <algorithm>

namespace tasks {

namespace {

std::optional<QByteArray> from_env(const char* name, bool empty_counts)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    QByteArray value = qgetenv(name);
    if (value.isEmpty() && !empty_counts)
        return std::nullopt;
    return value;
}

} // namespace

QString parse_port(const QByteArray& text, const char* setting, std::optional<unsigned int>& port)
{
    const QByteArray trimmed = text.trimmed();
    bool ok = false;
    const uint value = trimmed.toUInt(&ok, 10);
    const bool digits_only = !trimmed.isEmpty()
        && std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (ok && digits_only && value >= 1 && value <= 65535) {
        port = value;
        return {};
    }
    port.reset();
    return QStringLiteral("%1 inválido: \"%2\". Informe um número inteiro de 1 a 65535.")
        .arg(QString::fromLatin1(setting), QString::fromLocal8Bit(text));
}

ConnectionSettings ConnectionSettings::read()
{
    return from(read_client_options());
}

ConnectionSettings ConnectionSettings::from(const ClientOptions& files)
{
    ConnectionSettings settings;
    const std::optional<QByteArray> env_host = from_env("DB_HOST", false);
    const std::optional<QByteArray> env_port = from_env("DB_PORT", false);
    QStringList problems = files.problems;

    settings.host = env_host.value_or(files.host.value_or(default_host));
    settings.user = from_env("DB_USER", false).value_or(files.user.value_or(default_user));
    settings.password = from_env("DB_PASSWORD", true);
    if (!settings.password)
        settings.password = files.password;
    settings.socket = files.socket;

    std::optional<unsigned int> port;
    if (env_port) {
        if (QString problem = parse_port(*env_port, "DB_PORT", port); !problem.isEmpty())
            problems.prepend(problem);
    } else if (files.port) {
        if (QString problem = parse_port(*files.port, "port", port); !problem.isEmpty())
            problems.append(problem);
    }
    settings.port = port.value_or(default_port);

    // A port given without a host means this machine over TCP, as for the server's own clients since 10.6,
    // whatever protocol or socket the files name; "localhost" alone means the socket.
    if (env_port && !env_host)
        settings.tcp = true;
    else if (files.protocol == "tcp")
        settings.tcp = true;
    else if (files.protocol == "socket")
        settings.tcp = false;
    else
        settings.tcp = settings.host != default_host;

    if (files.connect_timeout && *files.connect_timeout > 0)
        settings.connect_seconds = *files.connect_timeout;
    settings.tls = {files.tls_asked, files.verify_server_cert, files.tls_values};
    settings.problem = problems.join(u'\n');
    settings.warnings = files.warnings;
    return settings;
}

QString ConnectionSettings::account_line() const
{
    const QString account = QString::fromUtf8(user) + u'@' + QString::fromUtf8(host);
    if (tcp)
        return account + u':' + QString::number(port);
    return account + QStringLiteral(" (socket ") + QString::fromUtf8(socket.value_or(MARIADB_UNIX_ADDR)) + u')';
}

} // namespace tasks
