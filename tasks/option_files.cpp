#include "tasks/option_files.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <optional>

namespace tasks {

namespace {

// Deeper than any real set of files nests; it only stops a file that includes itself.
constexpr int include_depth_limit = 16;

const QList<QByteArray>& read_groups()
{
    static const QList<QByteArray> groups = {"client", "client-server", "client-mariadb"};
    return groups;
}

std::optional<mysql_option> value_option(const QByteArray& key)
{
    static const QList<QPair<QByteArray, mysql_option>> options = {
        {"ssl-ca", MYSQL_OPT_SSL_CA},
        {"ssl-capath", MYSQL_OPT_SSL_CAPATH},
        {"ssl-cert", MYSQL_OPT_SSL_CERT},
        {"ssl-key", MYSQL_OPT_SSL_KEY},
        {"ssl-cipher", MYSQL_OPT_SSL_CIPHER},
        {"ssl-crl", MYSQL_OPT_SSL_CRL},
        {"ssl-crlpath", MYSQL_OPT_SSL_CRLPATH},
    };
    for (const auto& [name, option] : options) {
        if (name == key)
            return option;
    }
    return std::nullopt;
}

// A flag's value as the server's clients take it; nothing for a word they would refuse.
std::optional<bool> flag_value(const std::optional<QByteArray>& value)
{
    if (!value)
        return true;
    const QByteArray word = value->toLower();
    if (word == "1" || word == "on" || word == "true" || word == "yes")
        return true;
    if (word == "0" || word == "off" || word == "false" || word == "no")
        return false;
    return std::nullopt;
}

// A value as the option file spells it: blanks around it and one pair of quotes dropped, escapes resolved.
QByteArray unquoted(QByteArray value)
{
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    QByteArray text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text.append(value[i]);
            continue;
        }
        const char escaped = value[++i];
        switch (escaped) {
        case 'n': text.append('\n'); break;
        case 't': text.append('\t'); break;
        case 'r': text.append('\r'); break;
        case 'b': text.append('\b'); break;
        case 's': text.append(' '); break;
        case '"':
        case '\'':
        case '\\': text.append(escaped); break;
        default: text.append('\\').append(escaped); break;
        }
    }
    return text;
}

class Reader {
public:
    TlsRequest request;

    void read_file(const QString& path, int depth)
    {
        QFile file(path);
        if (depth > include_depth_limit || !file.open(QIODevice::ReadOnly))
            return;
        bool in_read_group = false;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
                continue;
            if (line.startsWith("!include")) {
                include(line, depth);
            } else if (line.startsWith('[')) {
                const qsizetype end = line.indexOf(']');
                in_read_group = end > 0 && read_groups().contains(line.mid(1, end - 1).trimmed());
            } else if (in_read_group) {
                take_line(line);
            }
        }
    }

private:
    void include(const QByteArray& line, int depth)
    {
        const qsizetype blank = line.indexOf(' ');
        if (blank < 0)
            return;
        const QByteArray directive = line.left(blank);
        const QString target = QString::fromLocal8Bit(line.mid(blank + 1).trimmed());
        if (directive == "!include") {
            read_file(target, depth + 1);
        } else if (directive == "!includedir") {
            const QDir folder(target);
            for (const QString& name : folder.entryList({QStringLiteral("*.cnf")}, QDir::Files, QDir::Name))
                read_file(folder.filePath(name), depth + 1);
        }
    }

    void take_line(const QByteArray& line)
    {
        const qsizetype equals = line.indexOf('=');
        QByteArray key = (equals < 0 ? line : line.left(equals)).trimmed().replace('_', '-');
        const std::optional<QByteArray> value =
            equals < 0 ? std::nullopt : std::optional<QByteArray>(unquoted(line.mid(equals + 1)));
        if (key.startsWith("loose-"))
            key = key.mid(6);

        // `skip-ssl` and `disable-ssl` turn a flag off whatever follows; `enable-ssl` reads like `ssl`.
        std::optional<QByteArray> prefix;
        for (const QByteArray& switch_word : {QByteArray("skip-"), QByteArray("disable-"), QByteArray("enable-")}) {
            if (key.startsWith(switch_word)) {
                prefix = switch_word;
                key = key.mid(switch_word.size());
                break;
            }
        }

        if (key == "ssl" || key == "ssl-verify-server-cert") {
            const std::optional<bool> on =
                prefix && *prefix != "enable-" ? std::optional<bool>(false) : flag_value(value);
            if (!on)
                return;
            if (key == "ssl") {
                request.required = *on;
            } else {
                request.verify_server_cert = *on;
                // Verifying a certificate needs one: the server's clients then require encryption.
                request.required = request.required || *on;
            }
        } else if (const auto option = value_option(key); option && !prefix && value && !value->isEmpty()) {
            request.values.append({*option, *value});
            request.required = true;
        }
    }
};

} // namespace

TlsRequest read_tls_request()
{
    Reader reader;
    reader.read_file(QStringLiteral("/etc/my.cnf"), 0);
    reader.read_file(QStringLiteral("/etc/mysql/my.cnf"), 0);
    QString home = qEnvironmentVariable("MARIADB_HOME");
    if (home.isEmpty())
        home = qEnvironmentVariable("MYSQL_HOME");
    if (!home.isEmpty())
        reader.read_file(home + QStringLiteral("/my.cnf"), 0);
    if (const QString user_home = qEnvironmentVariable("HOME"); !user_home.isEmpty())
        reader.read_file(user_home + QStringLiteral("/.my.cnf"), 0);
    return reader.request;
}

} // namespace tasks
