#include "tasks/option_files.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tasks {

namespace {

// A file of options is a few lines; anything bigger is not one, and reading it whole would only cost memory.
constexpr qint64 largest_file = 1024 * 1024;
// The clients skip an `!include` nested deeper than this, with a warning.
constexpr int include_depth_limit = 10;
// The clients read a file with fgets into a 4 KiB buffer: a longer line goes on as a line of its own.
constexpr qsizetype line_chunk = 4094;
// The clients pass over, without a word, a file whose path has this many bytes or more.
constexpr qsizetype path_limit = 509;

const QList<QByteArray>& base_groups()
{
    static const QList<QByteArray> groups = {"client", "client-server", "client-mariadb"};
    return groups;
}

// The blanks of the clients' latin1 table: a no-break space (0xA0) is one too.
bool is_blank(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte == ' ' || (byte >= '\t' && byte <= '\r') || byte == 0xA0;
}

QString quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

// A path as the user reads it; the reader keeps every path as bytes, as the file system names it.
QString shown(const QByteArray& path)
{
    return QFile::decodeName(path);
}

// The home folder of a user from the password database; empty when there is none.
QByteArray home_of(const QByteArray& user)
{
    passwd entry {};
    passwd* found = nullptr;
    QByteArray buffer(16384, Qt::Uninitialized);
    if (::getpwnam_r(user.constData(), &entry, buffer.data(), static_cast<size_t>(buffer.size()), &found) != 0
        || found == nullptr || found->pw_dir == nullptr)
        return {};
    return QByteArray(found->pw_dir);
}

// A folder part (up to its last `/`) cleaned on the text, as the clients clean it: `//` and `/./` go, and `x/..`
// drops `x` without asking the file system, so that after a symlinked folder `..` is the folder the text names.
// A leading `~user` that was not expanded stays, with what follows it.
QByteArray cleaned_folder(const QByteArray& folder)
{
    if (folder.isEmpty())
        return folder;
    const bool absolute = folder.startsWith('/');
    QList<QByteArray> kept;
    for (const QByteArray& part : folder.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        const bool pops = !kept.isEmpty() && kept.back() != ".."
            && !(!absolute && kept.size() == 1 && kept.front().startsWith('~'));
        if (part == ".." && pops)
            kept.removeLast();
        else if (part != ".." || !absolute)
            kept.append(part);
    }
    QByteArray text = absolute ? QByteArray("/") : QByteArray();
    for (const QByteArray& part : kept)
        text += part + '/';
    return text;
}

// The file an `!include` names, as the clients open it: `~/` at the start is `home`, `~user/` that user's home
// (from the password database; an unknown user stays as written), then the folder is cleaned on the text. The
// file name itself is kept as written. Where the result would not fit their 512-byte buffer, or the name alone is
// 256 bytes or more, they open the path as written.
QByteArray unpacked_path(const QByteArray& written, const QByteArray& home)
{
    constexpr qsizetype buffer = 512;
    constexpr qsizetype name_limit = 256;
    const qsizetype slash = written.lastIndexOf('/');
    QByteArray folder = written.left(slash + 1);
    const QByteArray name = written.mid(slash + 1);
    if (folder.startsWith('~')) {
        const qsizetype end = folder.indexOf('/');
        const QByteArray user = folder.mid(1, end - 1);
        const QByteArray expansion = user.isEmpty() ? home : home_of(user);
        if (!expansion.isEmpty())
            folder = expansion + folder.mid(end);
    }
    const QByteArray path = cleaned_folder(folder) + name;
    return path.size() >= buffer || name.size() >= name_limit ? written : path;
}

// The path of an `!include` or `!includedir`: what follows the word and its blanks up to the trailing blanks.
// The clients drop one character more from a directive on a last line without a newline (they take the
// newline to be there); reading the same file as they do means dropping it too.
std::optional<QByteArray> directive_argument(const QByteArray& line, qsizetype start)
{
    while (start < line.size() && is_blank(line[start]))
        ++start;
    qsizetype end = line.size() - 1;
    while (end > 0 && is_blank(line[end - 1]))
        --end;
    if (end <= start)
        return std::nullopt;
    return line.mid(start, end - start);
}

// Where a `#` starts a comment: anywhere outside quotes; a backslash inside quotes protects the next quote.
qsizetype comment_start(const QByteArray& line, qsizetype from)
{
    char quote = 0;
    bool escape = false;
    for (qsizetype i = from; i < line.size(); ++i) {
        const char c = line[i];
        if ((c == '\'' || c == '"') && !escape) {
            if (!quote)
                quote = c;
            else if (quote == c)
                quote = 0;
        }
        if (!quote && c == '#')
            return i;
        escape = quote && c == '\\' && !escape;
    }
    return line.size();
}

QByteArray unescaped(const QByteArray& text, qsizetype begin, qsizetype end)
{
    QByteArray value;
    value.reserve(end - begin);
    for (qsizetype i = begin; i < end; ++i) {
        if (text[i] != '\\' || i == end - 1) {
            value.append(text[i]);
            continue;
        }
        const char escaped = text[++i];
        switch (escaped) {
        case 'n': value.append('\n'); break;
        case 't': value.append('\t'); break;
        case 'r': value.append('\r'); break;
        case 'b': value.append('\b'); break;
        case 's': value.append(' '); break;
        case '"':
        case '\'':
        case '\\': value.append(escaped); break;
        default: value.append('\\').append(escaped); break;
        }
    }
    return value;
}

// An option line from its first non-blank character on, as the clients split it.
RawOption split_option(const QByteArray& line, qsizetype begin)
{
    const qsizetype end = comment_start(line, begin);
    const qsizetype equals = line.indexOf('=', begin);
    const bool has_value = equals >= 0 && equals < end;
    qsizetype name_end = has_value ? equals : end;
    while (name_end > begin && is_blank(line[name_end - 1]))
        --name_end;
    RawOption option;
    option.name = line.mid(begin, name_end - begin);
    if (!has_value)
        return option;
    qsizetype value_begin = equals + 1;
    while (value_begin < end && is_blank(line[value_begin]))
        ++value_begin;
    qsizetype value_end = end;
    while (value_end > value_begin && is_blank(line[value_end - 1]))
        --value_end;
    if (value_begin + 1 < value_end && (line[value_begin] == '"' || line[value_begin] == '\'')
        && line[value_begin] == line[value_end - 1]) {
        ++value_begin;
        --value_end;
    }
    option.value = unescaped(line, value_begin, value_end);
    return option;
}

bool in_groups(const QList<QByteArray>& groups, const QByteArray& group)
{
    return std::any_of(groups.begin(), groups.end(),
        [&](const QByteArray& name) { return group.compare(name, Qt::CaseInsensitive) == 0; });
}

// The names in a folder in byte order, as the clients sort them; nothing when it cannot be listed.
std::optional<QList<QByteArray>> folder_entries(const QByteArray& path)
{
    DIR* folder = ::opendir(path.constData());
    if (!folder)
        return std::nullopt;
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(folder))
        names.append(QByteArray(entry->d_name));
    ::closedir(folder);
    std::sort(names.begin(), names.end(), [](const QByteArray& a, const QByteArray& b) {
        const int order = std::memcmp(a.constData(), b.constData(), static_cast<size_t>(std::min(a.size(), b.size())));
        return order != 0 ? order < 0 : a.size() < b.size();
    });
    return names;
}

// An open file that closes itself.
struct Descriptor final {
    explicit Descriptor(int descriptor)
        : fd(descriptor)
    {
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Q_DISABLE_COPY_MOVE(Descriptor)
    const int fd;
};

class Reader final {
public:
    Reader(QByteArray home, QList<QByteArray> groups)
        : home_(std::move(home))
        , groups_(std::move(groups))
    {
    }
    Q_DISABLE_COPY_MOVE(Reader)

    RawOptionFiles result;

    // One of the files named at the start: an error in it stops everything, as it stops the clients.
    bool read_top(const QByteArray& path)
    {
        if (const auto error = read_file(path, 0)) {
            result.errors.append(*error);
            result.options.clear();
            return false;
        }
        return true;
    }

private:
    const QByteArray home_;
    const QList<QByteArray> groups_;
    QSet<QByteArray> seen_;

    // Nothing, or the error that made the clients give this file up.
    std::optional<QString> read_file(const QByteArray& native, int depth)
    {
        const std::optional<QByteArray> text = file_text(native);
        if (!text)
            return std::nullopt;
        const QString path = shown(native);
        result.sources.append(path);

        bool found_group = false;
        bool reading = false;
        int line_number = 0;
        for (qsizetype at = 0; at < text->size();) {
            const qsizetype newline = text->indexOf('\n', at);
            const qsizetype next = std::min(newline < 0 ? text->size() : newline + 1, at + line_chunk);
            QByteArray line = text->mid(at, next - at);
            at = next;
            ++line_number;
            // The clients see a line as a C string: a NUL ends it.
            if (const qsizetype nul = line.indexOf('\0'); nul >= 0)
                line.truncate(nul);

            qsizetype p = 0;
            while (p < line.size() && is_blank(line[p]))
                ++p;
            if (p == line.size() || line[p] == '#' || line[p] == ';')
                continue;

            const QString where = QStringLiteral("%1, linha %2").arg(path).arg(line_number);
            if (line[p] == '!') {
                if (depth >= include_depth_limit) {
                    result.warnings.append(
                        QStringLiteral("Diretiva ignorada em %1: inclusões aninhadas demais.").arg(where));
                    continue;
                }
                if (auto error = directive(line, p + 1, depth, where))
                    return error;
                continue;
            }
            if (line[p] == '[') {
                qsizetype end = line.indexOf(']', p + 1);
                if (end < 0)
                    return QStringLiteral("Grupo sem \"]\" em %1.").arg(where);
                while (end > p + 1 && is_blank(line[end - 1]))
                    --end;
                found_group = true;
                reading = in_groups(groups_, line.mid(p + 1, end - p - 1));
                continue;
            }
            if (!found_group)
                return QStringLiteral("Opção fora de um grupo em %1.").arg(where);
            if (reading) {
                RawOption option = split_option(line, p);
                option.file = path;
                result.options.append(std::move(option));
            }
        }
        return std::nullopt;
    }

    std::optional<QString> directive(const QByteArray& line, qsizetype p, int depth, const QString& where)
    {
        while (p < line.size() && is_blank(line[p]))
            ++p;
        const auto keyword = [&](const char* word) {
            const auto size = static_cast<qsizetype>(std::strlen(word));
            return line.mid(p, size) == word && p + size < line.size() && is_blank(line[p + size]);
        };
        if (keyword("includedir")) {
            const auto argument = directive_argument(line, p + 10);
            if (!argument)
                return QStringLiteral("!includedir sem pasta em %1.").arg(where);
            // The clients list the folder as written, on the file system, then open each file at the path
            // unpacked as for an `!include`. A name that would make the path too long they pass over.
            const auto names = folder_entries(*argument);
            if (!names)
                return QStringLiteral("A pasta de !includedir em %1 não pôde ser lida: %2.")
                    .arg(where, quoted(shown(*argument)));
            const QByteArray prefix = argument->endsWith('/') ? *argument : *argument + '/';
            for (const QByteArray& name : *names) {
                const qsizetype dot = name.lastIndexOf('.');
                if (dot < 0 || name.mid(dot) != ".cnf")
                    continue;
                const QByteArray file = unpacked_path(prefix + name, home_);
                if (file.size() < path_limit)
                    include(file, depth);
            }
        } else if (keyword("include")) {
            const auto argument = directive_argument(line, p + 7);
            if (!argument)
                return QStringLiteral("!include sem arquivo em %1.").arg(where);
            // The clients take `~/` and `~user/` in an `!include`, not in an `!includedir`, and pass over a path
            // of 509 bytes or more as written.
            if (argument->size() < path_limit)
                include(unpacked_path(*argument, home_), depth);
        }
        // Any other directive is passed over without a word, as the clients do.
        return std::nullopt;
    }

    // An error in an included file ends that file only: the clients go on with the one that included it.
    void include(const QByteArray& path, int depth)
    {
        if (const auto error = read_file(path, depth + 1))
            result.warnings.append(*error + QStringLiteral(" O resto desse arquivo foi ignorado."));
    }

    void skip(const QByteArray& path, const QString& why)
    {
        result.warnings.append(QStringLiteral("Arquivo de opções ignorado: %1 %2.").arg(quoted(shown(path)), why));
    }

    // The whole text of a file worth reading, or nothing (with a warning unless it is simply not there).
    std::optional<QByteArray> file_text(const QByteArray& native)
    {
        const QByteArray& path = native;
        struct stat status {};
        if (::stat(native.constData(), &status) != 0) {
            // Most of the default files are missing, as the clients expect.
            if (errno != ENOENT && errno != ENOTDIR)
                skip(path, QStringLiteral("(%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
            return std::nullopt;
        }
        if (S_ISREG(status.st_mode) && (status.st_mode & S_IWOTH)) {
            skip(path, QStringLiteral("(gravável por todos)"));
            return std::nullopt;
        }
        // Opened without waiting, so that a FIFO in a file's place cannot hold the start of the program; what
        // was opened decides, not what the name pointed at a moment before.
        const Descriptor file(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (file.fd < 0 || ::fstat(file.fd, &status) != 0) {
            skip(path, QStringLiteral("(%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
            return std::nullopt;
        }
        if (!S_ISREG(status.st_mode)) {
            skip(path, QStringLiteral("não é um arquivo comum"));
            return std::nullopt;
        }
        if (status.st_size > largest_file) {
            skip(path, QStringLiteral("tem mais de 1 MiB"));
            return std::nullopt;
        }
        const QByteArray identity =
            QByteArray::number(quint64(status.st_dev)) + ':' + QByteArray::number(quint64(status.st_ino));
        if (seen_.contains(identity)) {
            result.warnings.append(
                QStringLiteral("Arquivo de opções já lido, não lido de novo: %1.").arg(quoted(shown(path))));
            return std::nullopt;
        }
        seen_.insert(identity);

        QByteArray text(largest_file + 1, Qt::Uninitialized);
        qsizetype size = 0;
        while (size < text.size()) {
            const ssize_t got = ::read(file.fd, text.data() + size, static_cast<size_t>(text.size() - size));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                skip(path, QStringLiteral("(%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
                return std::nullopt;
            }
            if (got == 0)
                break;
            size += got;
        }
        // It may have grown since fstat.
        if (size > largest_file) {
            skip(path, QStringLiteral("tem mais de 1 MiB"));
            return std::nullopt;
        }
        text.truncate(size);
        return text;
    }
};

} // namespace

QStringList default_option_files(const QProcessEnvironment& environment)
{
    QStringList files = {QStringLiteral("/etc/my.cnf"), QStringLiteral("/etc/mysql/my.cnf")};
    // MARIADB_HOME, when set at all, stands in place of MYSQL_HOME, even empty.
    const QString server_home = environment.contains(QStringLiteral("MARIADB_HOME"))
        ? environment.value(QStringLiteral("MARIADB_HOME"))
        : environment.value(QStringLiteral("MYSQL_HOME"));
    if (!server_home.isEmpty())
        files.append(QDir(server_home).filePath(QStringLiteral("my.cnf")));
    if (const QString home = environment.value(QStringLiteral("HOME")); !home.isEmpty())
        files.append(QDir(home).filePath(QStringLiteral(".my.cnf")));
    // The clients name each folder once.
    files.removeDuplicates();
    return files;
}

std::optional<QByteArray> group_suffix(const QProcessEnvironment& environment)
{
    // Set at all, even empty, MARIADB_GROUP_SUFFIX stands in place of MYSQL_GROUP_SUFFIX.
    for (const char* name : {"MARIADB_GROUP_SUFFIX", "MYSQL_GROUP_SUFFIX"}) {
        if (environment.contains(QLatin1String(name)))
            return environment.value(QLatin1String(name)).toLocal8Bit();
    }
    return std::nullopt;
}

QList<QByteArray> client_groups(const std::optional<QByteArray>& suffix)
{
    QList<QByteArray> groups = base_groups();
    if (suffix) {
        for (const QByteArray& group : base_groups())
            groups.append(group + *suffix);
    }
    return groups;
}

RawOptionFiles read_option_files(const QStringList& files, const QString& home, const std::optional<QByteArray>& suffix)
{
    Reader reader(QFile::encodeName(home), client_groups(suffix));
    for (const QString& file : files) {
        if (!reader.read_top(QFile::encodeName(file)))
            break;
    }
    reader.result.group_suffix = suffix;
    return reader.result;
}

namespace {

// The long options of the 10.11 `mariadb` client. The clients take any unique abbreviation of one of them
// (`ssl-verify` is ssl-verify-server-cert), so which abbreviations mean an option of ours depends on them all.
const QList<QByteArray>& client_option_names()
{
    static const QList<QByteArray> names = {"abort-source-on-error", "auto-rehash", "auto-vertical-output", "batch",
        "binary-as-hex", "binary-mode", "character-sets-dir", "column-names", "column-type-info", "comments",
        "compress", "connect-expired-password", "connect-timeout", "database", "debug", "debug-check",
        "debug-info", "default-auth", "default-character-set", "delimiter", "enable-cleartext-plugin", "execute",
        "force", "help", "host", "html", "i-am-a-dummy", "ignore-spaces", "init-command", "line-numbers",
        "local-infile", "max-allowed-packet", "max-join-size", "named-commands", "net-buffer-length",
        "no-auto-rehash", "no-beep", "one-database", "pager", "password", "plugin-dir", "port",
        "print-query-on-error", "progress-reports", "prompt", "protocol", "quick", "quick-max-column-width", "raw",
        "reconnect", "safe-updates", "sandbox", "secure-auth", "select-limit", "server-arg", "show-warnings",
        "sigint-ignore", "silent", "skip-column-names", "skip-line-numbers", "socket", "ssl", "ssl-ca",
        "ssl-capath", "ssl-cert", "ssl-cipher", "ssl-crl", "ssl-crlpath", "ssl-key", "ssl-verify-server-cert",
        "table", "tee", "tls-version", "unbuffered", "user", "verbose", "version", "vertical", "wait", "xml"};
    return names;
}

std::optional<mysql_option> tls_value_option(const QByteArray& name)
{
    static const QList<QPair<QByteArray, mysql_option>> options = {
        {"ssl-ca", MYSQL_OPT_SSL_CA},
        {"ssl-capath", MYSQL_OPT_SSL_CAPATH},
        {"ssl-cert", MYSQL_OPT_SSL_CERT},
        {"ssl-key", MYSQL_OPT_SSL_KEY},
        {"ssl-cipher", MYSQL_OPT_SSL_CIPHER},
        {"ssl-crl", MYSQL_OPT_SSL_CRL},
        {"ssl-crlpath", MYSQL_OPT_SSL_CRLPATH},
        {"tls-version", MARIADB_OPT_TLS_VERSION},
    };
    for (const auto& [option_name, option] : options) {
        if (option_name == name)
            return option;
    }
    return std::nullopt;
}

bool used_option(const QByteArray& name)
{
    static const QList<QByteArray> names = {"host", "user", "password", "socket", "port", "protocol",
        "connect-timeout", "ssl", "ssl-verify-server-cert"};
    return names.contains(name) || tls_value_option(name).has_value();
}

// The options of the 10.11 `mariadb` client that stop it when written without a value, and those that stop it
// when written with one (a switch word gives one), as measured with the client itself.
bool needs_value(const QByteArray& name)
{
    static const QList<QByteArray> names = {"character-sets-dir", "connect-timeout", "database", "default-auth",
        "default-character-set", "delimiter", "execute", "host", "init-command", "max-allowed-packet",
        "max-join-size", "net-buffer-length", "plugin-dir", "port", "prompt", "protocol", "quick-max-column-width",
        "select-limit", "server-arg", "socket", "ssl-ca", "ssl-capath", "ssl-cert", "ssl-cipher", "ssl-crl",
        "ssl-crlpath", "ssl-key", "tee", "tls-version", "user"};
    return names.contains(name);
}

bool takes_no_value(const QByteArray& name)
{
    static const QList<QByteArray> names = {"batch", "enable-cleartext-plugin", "help", "no-auto-rehash",
        "one-database", "silent", "skip-column-names", "skip-line-numbers", "verbose", "version", "wait"};
    return names.contains(name);
}

// `skip-` and `disable-` mean the same to the clients; `maximum-` and `loose-` set the option itself.
enum class Switch { none, off, on };

struct Resolved {
    QByteArray option;          // empty when unknown or ambiguous
    QList<QByteArray> matches;  // more than one when ambiguous
    Switch switch_word = Switch::none;
    bool loose = false;
};

QList<QByteArray> matching_options(const QByteArray& name)
{
    if (name.isEmpty())
        return client_option_names();
    if (client_option_names().contains(name))
        return {name};
    QList<QByteArray> matches;
    for (const QByteArray& option : client_option_names()) {
        if (option.startsWith(name))
            matches.append(option);
    }
    return matches;
}

// An option name as the clients look it up. A dot after the first character, with something after it, makes a
// "struct option": the word before the dot goes, whatever it is, with any prefix written before it. Then, in any
// case and with `_` as `-`: the name or a unique abbreviation; only when that finds nothing, one of the prefixes
// `skip-`, `disable-`, `enable-`, `maximum-` or `loose-` comes off and the lookup starts again, as often as
// there are prefixes. The prefix right before the name found decides the switch; `loose-` anywhere makes an
// unknown name harmless (never an ambiguous one).
Resolved resolve(const QByteArray& written)
{
    Resolved resolved;
    QByteArray name = written;
    if (const qsizetype dot = name.indexOf('.', 1); dot > 0 && dot < name.size() - 1)
        name = name.mid(dot + 1);
    name = name.toLower().replace('_', '-');
    static const QList<QPair<QByteArray, Switch>> prefixes = {{"skip-", Switch::off}, {"disable-", Switch::off},
        {"enable-", Switch::on}, {"maximum-", Switch::none}, {"loose-", Switch::none}};
    for (;;) {
        resolved.matches = matching_options(name);
        if (!resolved.matches.isEmpty())
            break;
        const auto prefix = std::find_if(prefixes.begin(), prefixes.end(),
            [&](const QPair<QByteArray, Switch>& candidate) { return name.startsWith(candidate.first); });
        if (prefix == prefixes.end())
            break;
        name = name.mid(prefix->first.size());
        resolved.switch_word = prefix->second;
        resolved.loose = resolved.loose || prefix->first == "loose-";
    }
    if (resolved.matches.size() == 1)
        resolved.option = resolved.matches.front();
    return resolved;
}

// The client library knows TLSv1.0 to TLSv1.3, comma-separated, and quietly takes its own choice for any other
// word; a version the user did not ask for is refused instead.
bool known_tls_versions(const QByteArray& value)
{
    static const QList<QByteArray> versions = {"TLSv1.0", "TLSv1.1", "TLSv1.2", "TLSv1.3"};
    const QList<QByteArray> given = value.split(',');
    return std::all_of(given.begin(), given.end(),
        [](const QByteArray& version) { return versions.contains(version.trimmed()); });
}

std::optional<bool> boolean_word(const QByteArray& value)
{
    const QByteArray word = value.toLower();
    if (word == "1" || word == "on" || word == "true")
        return true;
    if (word == "0" || word == "off" || word == "false")
        return false;
    return std::nullopt;
}

// A count of seconds as the clients take it: digits, and at most one size suffix (K, M, G, ... as powers of 1024).
std::optional<unsigned int> whole_number(const QByteArray& value)
{
    QByteArray digits = value;
    quint64 factor = 1;
    if (!digits.isEmpty()) {
        const qsizetype power = QByteArray("KMGTPE").indexOf(char(QChar::toUpper(uint(uchar(digits.back()))))) + 1;
        if (power > 0) {
            digits.chop(1);
            for (qsizetype i = 0; i < power && factor <= std::numeric_limits<unsigned int>::max(); ++i)
                factor *= 1024;
        }
    }
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    const quint64 number = digits.toULongLong(&ok);
    if (!ok || factor > std::numeric_limits<unsigned int>::max()
        || number > std::numeric_limits<unsigned int>::max() / factor)
        return std::nullopt;
    return static_cast<unsigned int>(number * factor);
}

QString invalid_value(const RawOption& option)
{
    return QStringLiteral("Valor inválido para %1 em %2: \"%3\".")
        .arg(QString::fromUtf8(option.name), option.file, QString::fromUtf8(option.value.value_or(QByteArray())));
}

QString refused_option(const RawOption& option)
{
    return QStringLiteral("Opção não aceita em %1: %2.").arg(option.file, QString::fromUtf8(option.name));
}

class Meaning final {
public:
    Meaning() = default;
    Q_DISABLE_COPY_MOVE(Meaning)

    ClientOptions options;

    void take(const RawOption& raw)
    {
        const Resolved resolved = resolve(raw.name);
        const QString name_text = QString::fromUtf8(raw.name);
        // Wherever the clients stop before connecting, the tool refuses every connection rather than guess.
        if (resolved.matches.size() > 1) {
            options.problems.append(QStringLiteral("Opção ambígua em %1: %2 (%3).")
                                        .arg(raw.file, name_text, QString::fromUtf8(resolved.matches.join(", "))));
            return;
        }
        if (resolved.option.isEmpty()) {
            if (!resolved.loose)
                options.problems.append(QStringLiteral("Opção desconhecida em %1: %2.").arg(raw.file, name_text));
            return;
        }
        const QByteArray& name = resolved.option;
        const bool valued = raw.value || resolved.switch_word != Switch::none;
        if (!valued && needs_value(name)) {
            options.problems.append(QStringLiteral("Opção sem valor em %1: %2.").arg(raw.file, name_text));
            return;
        }
        if (valued && takes_no_value(name)) {
            options.problems.append(QStringLiteral("Opção que não leva valor em %1: %2.").arg(raw.file, name_text));
            return;
        }
        if (!used_option(name))
            return;
        if (name == "ssl" || name == "ssl-verify-server-cert")
            take_flag(raw, resolved);
        else
            take_value(raw, resolved);
    }

private:
    void take_flag(const RawOption& raw, const Resolved& resolved)
    {
        std::optional<bool> word;
        if (raw.value) {
            word = boolean_word(*raw.value);
            if (!word) {
                options.problems.append(invalid_value(raw));
                return;
            }
        }
        bool on = word.value_or(true);
        // A switch word with a value is on or off by whether the value is exactly "0", as the clients read it.
        if (resolved.switch_word == Switch::off)
            on = raw.value == QByteArray("0");
        else if (resolved.switch_word == Switch::on)
            on = raw.value != QByteArray("0");
        if (resolved.option == "ssl")
            options.tls_asked = on;
        else
            options.verify_server_cert = on;
    }

    void take_value(const RawOption& raw, const Resolved& resolved)
    {
        const QByteArray& name = resolved.option;
        if (resolved.switch_word != Switch::none) {
            // `skip-password` is the clients' spelling for "no password"; on any other value a switch word
            // makes them take "0" or "" for it, which no one means.
            if (name == "password" && resolved.switch_word == Switch::off)
                options.password = QByteArray();
            else
                options.problems.append(refused_option(raw));
            return;
        }
        if (!raw.value) {
            // Only the password may go without a value (the others stopped above): the clients then ask for it
            // on the terminal, which a window started from the desktop has not.
            options.problems.append(
                QStringLiteral("Opção password sem valor em %1: a senha seria pedida no terminal, e esta ferramenta "
                               "não a pede.")
                    .arg(raw.file));
            return;
        }
        const QByteArray& value = *raw.value;
        if (name == "host")
            options.host = value;
        else if (name == "user")
            options.user = value;
        else if (name == "password")
            options.password = value;
        else if (name == "socket")
            options.socket = value;
        else if (name == "port")
            options.port = value;
        else if (name == "protocol")
            take_protocol(raw);
        else if (name == "connect-timeout")
            take_timeout(raw);
        else if (name == "tls-version" && !known_tls_versions(value))
            options.problems.append(invalid_value(raw));
        else if (const auto option = tls_value_option(name))
            take_tls_value(*option, value);
    }

    // The clients take any unique prefix of TCP, SOCKET or PIPE, in any case, and an empty value as none given.
    // A pipe they end with "Wrong or unknown protocol" at the connect; anything else stops them at once.
    void take_protocol(const RawOption& raw)
    {
        const QByteArray value = raw.value->toLower();
        if (value.isEmpty()) {
            options.protocol.reset();
            return;
        }
        for (const char* protocol : {"tcp", "socket"}) {
            if (QByteArray(protocol).startsWith(value)) {
                options.protocol = QByteArray(protocol);
                return;
            }
        }
        if (QByteArray("pipe").startsWith(value))
            options.problems.append(
                QStringLiteral("Protocolo não disponível neste sistema em %1: %2=%3 (use tcp ou socket).")
                    .arg(raw.file, QString::fromUtf8(raw.name), QString::fromUtf8(*raw.value)));
        else
            options.problems.append(invalid_value(raw));
    }

    void take_timeout(const RawOption& raw)
    {
        // The clients cap it at 12 hours, as the server caps its own.
        constexpr unsigned int longest = 43200;
        if (const auto seconds = whole_number(*raw.value))
            options.connect_timeout = std::min(*seconds, longest);
        else
            options.problems.append(invalid_value(raw));
    }

    // Any path or cipher asks for encryption, as with the clients, until an `ssl` off after it; a tls-version
    // alone does not (the 10.11 client leaves `ssl` as it was), it only bounds the versions of a TLS asked for.
    void take_tls_value(mysql_option option, const QByteArray& value)
    {
        if (option != MARIADB_OPT_TLS_VERSION)
            options.tls_asked = true;
        for (auto& [given, given_value] : options.tls_values) {
            if (given == option) {
                given_value = value;
                return;
            }
        }
        options.tls_values.append({option, value});
    }
};

} // namespace

ClientOptions client_options_from(const RawOptionFiles& files)
{
    Meaning meaning;
    for (const RawOption& option : files.options)
        meaning.take(option);
    ClientOptions options = std::move(meaning.options);
    options.problems = files.errors + options.problems;
    options.group_suffix = files.group_suffix;
    options.warnings = files.warnings;
    options.sources = files.sources;
    return options;
}

ClientOptions read_client_options()
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    return client_options_from(read_option_files(
        default_option_files(environment), environment.value(QStringLiteral("HOME")), group_suffix(environment)));
}

} // namespace tasks
