#include "tasks/connection_settings.h"

#include <QtGlobal>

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

ConnectionSettings ConnectionSettings::from_environment()
{
    ConnectionSettings settings;
    settings.host = from_env("DB_HOST", false);
    settings.user = from_env("DB_USER", false);
    settings.password = from_env("DB_PASSWORD", true);
    if (const auto port = from_env("DB_PORT", false))
        settings.port_problem = parse_port(*port, "DB_PORT", settings.port);
    settings.tls = read_tls_request();
    return settings;
}

} // namespace tasks
