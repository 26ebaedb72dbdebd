#include "tasks/connection_settings.h"

#include "tasks/option_files.h"

#include <QtGlobal>

#include <mariadb_version.h>

#include <algorithm>
#include <cstring>

#include <netdb.h>
#include <netinet/in.h>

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

// The port the client library takes when it is given none and MYSQL_TCP_PORT is not set: the `mysql` entry of
// the services database, else 3306.
unsigned int services_port()
{
    servent entry {};
    servent* found = nullptr;
    char buffer[4096];
    if (::getservbyname_r("mysql", "tcp", &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        return ntohs(static_cast<uint16_t>(found->s_port));
    return default_port;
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
    // To the client library an empty host is no host: the local server.
    if (settings.host.isEmpty())
        settings.host = default_host;
    settings.user = from_env("DB_USER", false).value_or(files.user.value_or(default_user));
    // The client library would read MYSQL_PWD on its own when given no password, as the server's clients let it;
    // the tool reads it here, last, and always hands a password over, so that nothing else is read behind it.
    if ((settings.password = from_env("DB_PASSWORD", true)))
        settings.password_source = QStringLiteral("DB_PASSWORD");
    else if ((settings.password = files.password))
        settings.password_source = QStringLiteral("arquivos de opções");
    else if ((settings.password = from_env("MYSQL_PWD", true)))
        settings.password_source = QStringLiteral("MYSQL_PWD");
    // Without a socket from the files, the client library would take MYSQL_UNIX_PORT, else MARIADB_UNIX_PORT, as
    // the server's clients let it; the tool reads them here and hands the socket over, so the line names it.
    QStringList hidden;
    settings.socket = files.socket;
    for (const char* name : {"MYSQL_UNIX_PORT", "MARIADB_UNIX_PORT"}) {
        if (settings.socket)
            break;
        if ((settings.socket = from_env(name, true)))
            hidden.append(QString::fromLatin1(name));
    }

    std::optional<unsigned int> port;
    if (env_port) {
        if (QString problem = parse_port(*env_port, "DB_PORT", port); !problem.isEmpty()) {
            problems.prepend(problem);
            settings.port_as_given = *env_port;
        }
    } else if (files.port) {
        if (QString problem = parse_port(*files.port, "port", port); !problem.isEmpty()) {
            problems.append(problem);
            settings.port_as_given = *files.port;
        }
    } else if (const std::optional<QByteArray> env_tcp_port = from_env("MYSQL_TCP_PORT", true)) {
        // The client library takes it when given no port, as the server's clients do; it reads a word that is
        // no number as port 0, which the tool refuses instead.
        hidden.append(QStringLiteral("MYSQL_TCP_PORT"));
        if (QString problem = parse_port(*env_tcp_port, "MYSQL_TCP_PORT", port); !problem.isEmpty()) {
            problems.append(problem);
            settings.port_as_given = *env_tcp_port;
        }
    }
    settings.port = port.value_or(services_port());

    // A port given without a host means this machine over TCP, as for the server's own clients since 10.6,
    // whatever protocol or socket the files name. Otherwise the transport is the client library's: the Unix
    // socket only for "localhost" exactly and a protocol other than TCP; any other host is TCP, whatever
    // `protocol=socket` says, so that every protection of the network applies.
    if (env_port && !env_host)
        settings.tcp = true;
    else
        settings.tcp = files.protocol == "tcp" || settings.host != default_host;

    if (files.connect_timeout && *files.connect_timeout > 0)
        settings.connect_seconds = *files.connect_timeout;
    settings.tls = {files.tls_asked, files.verify_server_cert, {}};
    for (const auto& [option, value] : files.tls_values)
        settings.tls.values.append({static_cast<ClientOption>(option), value});
    settings.problem = problems.join(u'\n');
    settings.warnings = files.warnings;
    settings.sources = files.sources;
    settings.group_suffix = files.group_suffix;
    for (const char* name : {"DB_HOST", "DB_PORT", "DB_USER", "DB_PASSWORD"}) {
        if (from_env(name, std::strcmp(name, "DB_PASSWORD") == 0))
            settings.variables.append(QString::fromLatin1(name));
    }
    settings.variables += hidden;
    return settings;
}

QString ConnectionSettings::account_line() const
{
    return account_line_over(tcp);
}

QString ConnectionSettings::account_line_over(bool over_tcp) const
{
    QString line = QString::fromUtf8(user) + u'@' + QString::fromUtf8(host);
    if (over_tcp)
        line += u':' + (port_as_given ? QString::fromLocal8Bit(*port_as_given) : QString::number(port));
    else
        line += QStringLiteral(" (socket ") + QString::fromUtf8(socket.value_or(MARIADB_UNIX_ADDR)) + u')';
    if (group_suffix)
        line += QStringLiteral(" [sufixo de grupo \"%1\"]").arg(QString::fromLocal8Bit(*group_suffix));
    return line;
}

QString ConnectionSettings::origin() const
{
    QStringList lines;
    lines.append(variables.isEmpty() ? QStringLiteral("Variáveis: nenhuma de DB_HOST, DB_PORT, DB_USER, DB_PASSWORD")
                                     : QStringLiteral("Variáveis: ") + variables.join(QStringLiteral(", ")));
    lines.append(sources.isEmpty() ? QStringLiteral("Arquivos de opções lidos: nenhum")
                                   : QStringLiteral("Arquivos de opções lidos: ") + sources.join(QStringLiteral(", ")));
    const QStringList groups = [this] {
        QStringList names;
        for (const QByteArray& group : client_groups(group_suffix))
            names.append(u'[' + QString::fromLocal8Bit(group) + u']');
        return names;
    }();
    lines.append(QStringLiteral("Grupos: ") + groups.join(QStringLiteral(", ")));
    lines.append(QStringLiteral("Senha: ") + (password_source.isEmpty() ? QStringLiteral("nenhuma") : password_source));
    for (const QString& warning : warnings)
        lines.append(QStringLiteral("Aviso: ") + warning);
    return lines.join(u'\n');
}

} // namespace tasks
