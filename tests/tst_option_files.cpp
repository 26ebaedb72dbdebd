// The option-file reader against the server's own: each layout of files is written under a HOME of the test's
// own and read both by the reader and by my_print_defaults; then the reader's stricter bounds, where
// my_print_defaults has none, and the meaning it gives the lines.
#include "tasks/option_files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One file or folder under the test's HOME. In its path and text, `@HOME@` stands for the HOME's path, `@E9@` for
// the byte 0xE9 (a name that is not UTF-8), `@USER@` for this user's name, and `@LONG508@` for an absolute path of
// exactly 508 bytes under the HOME ending in `/long.cnf` (any number of bytes). A symlink's text is its target.
struct Entry {
    // `file` and `world_writable` are written the same way and differ only in the mode set at the
    // end, 0644 or 0666. The text is used for these two and for `symlink`; a folder and a FIFO
    // ignore it.
    enum Kind { file, world_writable, folder, fifo, symlink };
    QString path;
    QByteArray text;
    // It stands last and has a default, so that a row can name an ordinary file with just its path
    // and its text.
    Kind kind = file;
};
using Layout = QList<Entry>;

Entry folder(const QString& path)
{
    return {path, {}, Entry::folder};
}

// The lines a reading gives, as my_print_defaults prints them: nothing at all when the clients would stop.
QByteArray as_printed(const tasks::RawOptionFiles& files)
{
    // Only files.options is looked at, not files.errors: options left over from a reading that
    // stopped would show up as a difference in the comparison.
    QByteArray text;
    // An option without a value and one with an empty value are kept apart: `ssl` gives "--ssl",
    // `empty=` gives "--empty=".
    for (const tasks::RawOption& option : files.options)
        text += "--" + option.name + (option.value ? "=" + *option.value : QByteArray()) + '\n';
    return text;
}

// The meaning in one line, only what is set, so that a row says what it expects in a few words.
QString described(const tasks::ClientOptions& options)
{
    // The order of the parts is fixed here, whatever the order of the lines in the file, and a
    // row's expected text must follow it: values first, then timeout, tls, verify, the TLS values
    // and at last the problems.
    QStringList parts;
    // A value that is set but empty still prints, as "password=", while one that is not set prints
    // nothing. Latin-1 turns each byte into one character, so bytes that are not UTF-8 can be
    // compared: 0xE9 0xFF reads as "éÿ".
    const auto add = [&](const char* name, const std::optional<QByteArray>& value) {
        if (value)
            parts.append(QLatin1String(name) + QLatin1Char('=') + QString::fromLatin1(*value));
    };
    add("host", options.host);
    add("user", options.user);
    add("password", options.password);
    add("socket", options.socket);
    add("port", options.port);
    add("protocol", options.protocol);
    if (options.connect_timeout)
        parts.append(QStringLiteral("timeout=%1").arg(*options.connect_timeout));
    // Being off leaves no trace, so a row that ends with encryption switched off expects no "tls"
    // at all.
    if (options.tls_asked)
        parts.append(QStringLiteral("tls"));
    // Three states: not set prints nothing, and only a file that speaks of verification gives on
    // or off.
    if (options.verify_server_cert)
        parts.append(*options.verify_server_cert ? QStringLiteral("verify=on") : QStringLiteral("verify=off"));
    // The option goes in as its number from the client library's enum. The rows build their
    // expected text from the same enum, so no number is written out by hand.
    for (const auto& [option, value] : options.tls_values)
        parts.append(QStringLiteral("tls%1=").arg(int(option)) + QString::fromLatin1(value));
    // Problems come last, joined by blanks in the order they were found; a row that expects
    // several must list them in that order.
    for (const QString& problem : options.problems)
        parts.append(QStringLiteral("problem: ") + problem);
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Lets a Layout travel through QTest::addColumn and QFETCH, which keep it in a QVariant. The macro
// specialises a template of the global namespace, so it has to stand outside the unnamed one.
Q_DECLARE_METATYPE(Layout)

class TestOptionFiles final : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each test function and, where there is data,
    // around each row, so no row sees the files or variables of another.
    void init();
    void cleanup();
    void splits_lines_as_the_clients_do_data();
    void splits_lines_as_the_clients_do();
    void is_bounded_where_the_clients_are_not_data();
    void is_bounded_where_the_clients_are_not();
    void names_the_files_read_in_order();
    void gives_the_options_the_clients_meaning_data();
    void gives_the_options_the_clients_meaning();
    void stops_and_takes_values_as_the_client_does_data();
    void stops_and_takes_values_as_the_client_does();
    void reads_the_suffixed_groups_as_the_clients_do_data();
    void reads_the_suffixed_groups_as_the_clients_do();

private:
    // Held by pointer so that init() can put a new folder in place for each row; destroying the
    // old one removes it with all it holds.
    std::unique_ptr<QTemporaryDir> home_;
    // Given both to the reader and to the programs it is compared with, so the two look at the
    // same HOME and the same variables. The test's own process environment is not changed.
    QProcessEnvironment environment_;

    // Checks inside it return from write() alone and not from the test. A caller must look at
    // QTest::currentTestFailed() after it, or it would go on with half a layout.
    void write(const Layout& layout);
    // Reads the whole default list for this environment, which may hold the machine's own files
    // too. That suits a comparison with my_print_defaults run under the same environment; tests
    // with a fixed expected text pass their own list instead.
    tasks::RawOptionFiles read() const
    {
        return tasks::read_option_files(tasks::default_option_files(environment_), home_->path());
    }
    // The same list of files, with the suffix passed on explicitly; the reader is handed the
    // suffix here and does not have to find it in the environment.
    tasks::RawOptionFiles read_with_suffix(const std::optional<QByteArray>& suffix) const
    {
        return tasks::read_option_files(tasks::default_option_files(environment_), home_->path(), suffix);
    }
    QByteArray with_home(QByteArray text) const;
};

void TestOptionFiles::init()
{
    home_ = std::make_unique<QTemporaryDir>();
    QVERIFY(home_->isValid());
    // Starts from the real environment, so that PATH and the like still work for the programs
    // started, and then takes out what could point to other files or add suffixed groups on a
    // developer's machine.
    environment_ = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"MARIADB_HOME", "MYSQL_HOME", "MYSQL_GROUP_SUFFIX", "MARIADB_GROUP_SUFFIX"})
        environment_.remove(QLatin1String(name));
    environment_.insert(QStringLiteral("HOME"), home_->path());
}

void TestOptionFiles::cleanup()
{
    // Removes the folder and its files as soon as the row is over, also when the row failed.
    home_.reset();
}

// Works on bytes, not on QString, since a placeholder may stand for a byte that no UTF-8 text can
// hold. A text without placeholders comes back as it was.
QByteArray TestOptionFiles::with_home(QByteArray text) const
{
    const QByteArray home = QFile::encodeName(home_->path());
    // Both lengths are filled in, so that one row can set the longest path that is read beside the
    // shortest one that is passed over.
    for (const char* length : {"508", "509"}) {
        // Folders of at most 200 bytes, down to the length asked for.
        const qsizetype wanted = QByteArray(length).toInt();
        QByteArray path = home + "/long";
        // The 9 bytes of "/long.cnf" are counted in (sizeof gives 10 with the closing NUL). For a
        // path of 20 bytes and 508 wanted, folders of 200, 200 and 76 bytes bring it to 221, 422
        // and 499, and 499 + 9 is 508.
        while (path.size() + qsizetype(sizeof("/long.cnf")) - 1 < wanted) {
            // 10 is the 9 bytes of "/long.cnf" plus the slash before the new folder. The cap of
            // 200 keeps each folder's name under the usual limit of 255 bytes for one name.
            const qsizetype room = wanted - path.size() - 10;
            path += '/' + QByteArray(std::clamp<qsizetype>(room, 1, 200), 'd');
        }
        text.replace(QByteArray("@LONG" + QByteArray(length) + '@'), QByteArray(path + "/long.cnf"));
    }
    // "\xe9" goes in as a single byte. USER is taken from the test's own environment, and root
    // stands in where it is unset or empty, as it can be in a container.
    return text.replace("@HOME@", home)
        .replace("@E9@", "\xe9")
        .replace("@USER@", qgetenv("USER").isEmpty() ? QByteArray("root") : qgetenv("USER"));
}

void TestOptionFiles::write(const Layout& layout)
{
    // Entries are made in the order of the list. A symlink may come before its target, but a
    // folder entry must come before the files inside it, since those create the folder on their
    // way.
    const QByteArray home = QFile::encodeName(home_->path());
    for (const Entry& entry : layout) {
        // The name is encoded first and the placeholders are filled in after, on the bytes. The
        // other way round, 0xE9 would be a character and be encoded as two bytes of UTF-8.
        QByteArray path = with_home(QFile::encodeName(entry.path));
        // A path that came out absolute, as `@LONG508@` does, is kept; any other is taken under
        // the HOME.
        if (!path.startsWith('/'))
            path = home + '/' + path;
        // Only the part before the last slash is decoded for QDir, so a byte that is not UTF-8 in
        // the file's own name does not pass through QString. Folders that are there already are no
        // failure.
        QVERIFY(QDir().mkpath(QFile::decodeName(path.left(path.lastIndexOf('/')))));
        if (entry.kind == Entry::folder) {
            // mkdir fails on a folder that exists, so a layout that lists a folder too late is
            // caught here.
            QCOMPARE(::mkdir(path.constData(), 0755), 0);
            continue;
        }
        if (entry.kind == Entry::fifo) {
            // Nobody ever writes to this FIFO, so a reader that opened it in the plain blocking
            // way would wait for good.
            QCOMPARE(::mkfifo(path.constData(), 0644), 0);
            continue;
        }
        if (entry.kind == Entry::symlink) {
            // The target is filled in as well, so `@HOME@/real/sub` becomes an absolute path. It
            // need not exist yet.
            QCOMPARE(::symlink(with_home(entry.text).constData(), path.constData()), 0);
            continue;
        }
        const QByteArray text = with_home(entry.text);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        // The leading `::` is needed, since the member write() hides the system call. The length
        // comes from the array and not from a closing NUL, because a row's text may hold a NUL of
        // its own.
        const ssize_t written = ::write(fd, text.constData(), static_cast<size_t>(text.size()));
        ::close(fd);
        // Checked after the close, as a failing QCOMPARE returns at once and would leave the
        // descriptor open. A short write counts as a failure too.
        QCOMPARE(written, ssize_t(text.size()));
        // The umask must not decide which files the clients take as world-writable.
        const mode_t mode = entry.kind == Entry::world_writable ? 0666 : 0644;
        QCOMPARE(::chmod(path.constData(), mode), 0);
    }
}

void TestOptionFiles::splits_lines_as_the_clients_do_data()
{
    // There is no column for the expected options: my_print_defaults gives them when the row runs.
    // `warning` is a piece of the one message the reader must give, and an empty one means that it
    // must say nothing.
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<QString>("warning");

    // The commonest layout: the HOME's .my.cnf alone, with this text. `inc` adds the file that
    // most !include rows name.
    const auto my_cnf = [](const QByteArray& text) { return Layout {{QStringLiteral(".my.cnf"), text}}; };
    const auto inc = [](const QByteArray& text) { return Entry {QStringLiteral("inc.cnf"), text}; };

    QTest::newRow("every spelling of verification, flags on a last line without a newline")
        << my_cnf("[client]\nssl-verify-server-cert=ON\nssl-verify-server-cert=true\nssl-verify-server-cert=yes\n"
                  "ssl_verify_server_cert=on\nssl-verify-server-cert")
        << QString();
    QTest::newRow("a bare flag followed by a comment on a last line")
        << my_cnf("[client]\nssl-verify-server-cert # comment") << QString();
    QTest::newRow("a comment after a flag, a value and a password")
        << my_cnf("[client]\nssl # c\nssl=1 # c\npassword=x # c\nssl-verify-server-cert#c\n") << QString();
    QTest::newRow("a # inside a value starts a comment") << my_cnf("[client]\nuser=a#b\n") << QString();
    // In the file q4 is a lone quote, q5 an empty pair, q6 an apostrophe within a word with a #
    // after it; q7 and q8 have a quote behind a backslash, once inside quotes and once outside.
    QTest::newRow("quotes keep a # and go when they close the value")
        << my_cnf("[client]\nq1=\"a#b\" # c\nq2='a#b'\nq3=\"abc\"def\nq4=\"\nq5=\"\"\nq6=it's#x\nq7=\"a\\\"b#c\"#d\n"
                  "q8=x\\\"y#z\n")
        << QString();
    // The backslashes are doubled for C++ only: the file holds a backslash and a `t`, not a tab.
    // The first password ends in a single backslash right before the line break.
    QTest::newRow("escapes in a password, inside and outside quotes")
        << my_cnf("[client]\npassword=p\\tq\\nr\\\\s\\st\\x\\r\\b\\\"\\'\\0\\\npassword=\"a\\tb\\sc\\\\\"\n")
        << QString();
    // QByteArrayLiteral keeps the whole text. Made from a plain char pointer, the array would end
    // at the NUL in `host=a\0b` and the last line would never be written.
    QTest::newRow("CRLF, trailing and latin1 blanks, NUL")
        << my_cnf(QByteArrayLiteral("[client]\r\nuser = bob  \r\nssl\t \r\n\xa0socket=\xa0/s\xa0\n\vport=1\f\n"
                                    "host=a\0b\n  password  =   \r\n"))
        << QString();
    // Each header is followed by an option with a letter of its own, so the letters that come out
    // tell which headers were taken as a client group.
    QTest::newRow("group names ignore case and trailing blanks, not leading ones")
        << my_cnf("[CLIENT]\na=1\n[ client]\nb=2\n[client ]\nc=3\n[Client-MariaDB]\nd=4\n[mysqld]\ne=5\n"
                  "[client]x\nf=6\n[client-server]\ng=7\n[clientx]\nh=8\n[client]\ni=9")
        << QString();
    QTest::newRow("repeated groups keep reading order")
        << my_cnf("[client]\na=1\n[mysql]\nb=2\n[client]\nc=3\n[client-server]\na=4\n") << QString();
    QTest::newRow("a line longer than the clients' buffer goes on as another line")
        << my_cnf("[client]\nlong=" + QByteArray(5000, 'x') + "\nafter=1\n") << QString();
    QTest::newRow("names and values the clients take as they are")
        << my_cnf("[client]\nssl  verify # c\n  spaced name = v\nempty=\n=val\n;semi\n  # c\nz=a;b\nSKIP_SSL\n")
        << QString();
    // inc.cnf starts with a group that nobody asks for, so `other` must stay out while `included`
    // comes between `before` and `after`.
    QTest::newRow("!include reads where it stands, with its own groups")
        << Layout {{QStringLiteral(".my.cnf"), "[client]\nbefore=1\n!include @HOME@/inc.cnf\nafter=1\n"},
               inc("[mysqld]\nother=1\n[client]\nincluded=1\n")}
        << QString();
    // The empty warning is part of the test: a missing file and an unknown directive such as
    // `!foo` must pass without a message and without an error.
    QTest::newRow("!include of a missing file, with a comment after the path, or in capitals")
        << Layout {{QStringLiteral(".my.cnf"),
                       "[client]\n!include @HOME@/missing.cnf\n!include @HOME@/inc.cnf # c\n"
                       "!INCLUDE @HOME@/inc.cnf\n!foo bar\n!  include\t@HOME@/inc.cnf  \r\na=1\n"},
               inc("[client]\nincluded=1\n")}
        << QString();
    // The X is there to be lost: "inc.cnfX" without its last character is the inc.cnf that exists,
    // so the option `included` appears only if the reader drops that character as well.
    QTest::newRow("!include on a last line without a newline loses a character")
        << Layout {{QStringLiteral(".my.cnf"), "[client]\n!include @HOME@/inc.cnfX"}, inc("[client]\nincluded=1\n")}
        << QString();
    // The !include finds its file, whereas !includedir keeps `~` as the name of a folder, which
    // does not exist; that is where the expected message comes from.
    QTest::newRow("~/ is the HOME in !include, not in !includedir")
        << Layout {{QStringLiteral(".my.cnf"), "[client]\n!include ~/inc.cnf\n!includedir ~/\n"},
               inc("[client]\nincluded=1\n")}
        << QStringLiteral("não pôde ser lida");
    // b.cnf is written first, so the order of creation cannot pass for the sorted one. By bytes
    // A.cnf (0x41) comes before a.cnf (0x61) and b.cnf, and é.cnf, which starts with 0xC3 in
    // UTF-8, after them.
    QTest::newRow("!includedir reads *.cnf only, in byte order")
        << Layout {{QStringLiteral(".my.cnf"), "[client]\nbefore=1\n!includedir @HOME@/d/\nafter=1\n"},
               {QStringLiteral("d/b.cnf"), "[client]\nb=1\n"}, {QStringLiteral("d/A.cnf"), "[client]\nA=1\n"},
               {QStringLiteral("d/a.cnf"), "[client]\na=1\n"}, {QStringLiteral("d/.cnf"), "[client]\ndot=1\n"},
               {QStringLiteral("d/c.ini"), "[client]\nini=1\n"}, {QStringLiteral("d/noext"), "[client]\nno=1\n"},
               {QStringLiteral("d/e.CNF"), "[client]\nupper=1\n"}, {QStringLiteral("d/x.cnf.bak"), "[client]\nbak=1\n"},
               {QStringLiteral("d/é.cnf"), "[client]\naccent=1\n"}}
        << QString();
    // The system would resolve link/.. to `real`, the parent of the link's target; on the text it
    // is the HOME. Files stand in both places with different values, so the output shows which way
    // was taken.
    QTest::newRow("`..` after a symlinked folder is taken on the text, in !include and !includedir")
        << Layout {{QStringLiteral(".my.cnf"),
                       "[client]\n!include @HOME@/link/../inc.cnf\n!includedir @HOME@/link/../d\n"},
               {QStringLiteral("link"), "@HOME@/real/sub", Entry::symlink}, folder(QStringLiteral("real/sub")),
               {QStringLiteral("real/inc.cnf"), "[client]\nwhere=through-the-link\n"},
               inc("[client]\nwhere=as-written\n"), {QStringLiteral("d/x.cnf"), "[client]\nd=as-written\n"},
               {QStringLiteral("real/d/x.cnf"), "[client]\nd=through-the-link\n"}}
        << QString();
    // The run of `..` climbs from the user's home to the root, where further ones change nothing,
    // and `@HOME@` then leads down to the test's folder. In this way the row needs no file in the
    // real home.
    QTest::newRow("~//path is the path under the HOME; ~user/ is that user's home; an unknown user is no home")
        << Layout {{QStringLiteral(".my.cnf"),
                       "[client]\n!include ~//sub/inc.cnf\n!include ~@USER@/../../../../../../../..@HOME@/inc.cnf\n"
                       "!include ~nobody-belvorant/../inc.cnf\n"},
               {QStringLiteral("sub/inc.cnf"), "[client]\nfrom=home-sub\n"}, inc("[client]\nfrom=user-home\n")}
        << QString();
    QTest::newRow("!includedir reads names that are not UTF-8")
        << Layout {{QStringLiteral(".my.cnf"), "[client]\n!includedir @HOME@/d\n"},
               {QStringLiteral("d/@E9@.cnf"), "[client]\nlatin1=1\n"}, {QStringLiteral("d/a.cnf"), "[client]\na=1\n"}}
        << QString();
    QTest::newRow("an !include path of 509 bytes or more is passed over, 508 is read")
        << Layout {{QStringLiteral(".my.cnf"), "[client]\n!include @LONG508@\n!include @LONG509@\n"},
               {QStringLiteral("@LONG508@"), "[client]\nlong=508\n"},
               {QStringLiteral("@LONG509@"), "[client]\nlong=509\n"}}
        << QString();
    // `b=1` behind the !include must still be read, while `d=1` behind the broken header must not.
    QTest::newRow("an error in an included file ends that file only")
        << Layout {{QStringLiteral(".my.cnf"), "[client]\na=1\n!include @HOME@/inc.cnf\nb=1\n"},
               inc("[client]\nc=1\n[client\nd=1\n")}
        << QStringLiteral("Grupo sem");
    QTest::newRow("an option outside any group stops every file")
        << my_cnf("user=x\n[client]\nssl\n") << QStringLiteral("Opção fora de um grupo");
    QTest::newRow("a group without its bracket stops every file")
        << my_cnf("[client]\nssl\n[client\n") << QStringLiteral("Grupo sem");
    QTest::newRow("!include without a file stops every file")
        << my_cnf("[client]\nssl\n!include\n") << QStringLiteral("!include sem arquivo");
    QTest::newRow("!includedir of a missing folder stops every file")
        << my_cnf("[client]\nssl\n!includedir @HOME@/nothing\n") << QStringLiteral("não pôde ser lida");
    QTest::newRow("a world-writable file is ignored")
        << Layout {{QStringLiteral(".my.cnf"), "[client]\na=1\n!include @HOME@/inc.cnf\nb=1\n"},
               {QStringLiteral("inc.cnf"), "[client]\nww=1\n", Entry::world_writable}}
        << QStringLiteral("gravável por todos");
    QTest::newRow("a world-writable ~/.my.cnf is ignored")
        << Layout {{QStringLiteral(".my.cnf"), "[client]\nww=1\n", Entry::world_writable}}
        << QStringLiteral("gravável por todos");

    // Eleven files, each including the next: the clients stop at ten levels below ~/.my.cnf.
    Layout chain {{QStringLiteral(".my.cnf"), "[client]\nlevel=0\n!include @HOME@/c1.cnf\n"}};
    // The `level` options show how deep each side got. c11.cnf names a c12.cnf that is never
    // written, so the chain could only end quietly there if no limit stopped it before.
    for (int level = 1; level <= 11; ++level)
        chain.append({QStringLiteral("c%1.cnf").arg(level),
            "[client]\nlevel=" + QByteArray::number(level) + "\n!include @HOME@/c" + QByteArray::number(level + 1)
                + ".cnf\n"});
    QTest::newRow("a chain of includes deeper than the clients follow")
        << chain << QStringLiteral("aninhadas demais");
}

void TestOptionFiles::splits_lines_as_the_clients_do()
{
    QFETCH(Layout, layout);
    QFETCH(QString, warning);
    write(layout);
    // A layout that could not be written has already failed the row; comparing the two readings of
    // it would only bury the cause.
    if (QTest::currentTestFailed())
        return;

    const QString print_defaults = QStandardPaths::findExecutable(QStringLiteral("my_print_defaults"));
    QVERIFY2(!print_defaults.isEmpty(), "my_print_defaults is missing (scripts/setup installs it)");
    QProcess clients;
    clients.setProcessEnvironment(environment_);
    // A relative path in a row, such as the folder `~`, is looked up by my_print_defaults here and
    // not wherever the tests were started.
    clients.setWorkingDirectory(home_->path());
    // `timeout` ends a run that hangs after 5 seconds, before the 10 seconds of waitForFinished()
    // are over, so the wait ends normally and the results below show the failure. The three groups
    // are the ones the reader must take by itself.
    clients.start(QStringLiteral("timeout"),
        {QStringLiteral("5"), print_defaults, QStringLiteral("client"), QStringLiteral("client-server"),
            QStringLiteral("client-mariadb")});
    QVERIFY(clients.waitForFinished(10'000));
    const QByteArray expected = clients.readAllStandardOutput();

    // Read after the program has run, over the same files and with the same environment, so
    // options from the machine's own files appear on both sides.
    const tasks::RawOptionFiles files = read();
    QCOMPARE(as_printed(files), expected);
    // my_print_defaults fails exactly where the reader reports an error.
    QCOMPARE(files.errors.isEmpty(), clients.exitCode() == 0);
    // Both lists are searched together, as the row does not say which one its message belongs to;
    // the comparison with the exit code has settled that. The message must come exactly once.
    const QStringList said = files.warnings + files.errors;
    if (warning.isEmpty())
        QVERIFY2(said.isEmpty(), qPrintable(said.join(QLatin1Char('\n'))));
    else
        QVERIFY2(said.filter(warning).size() == 1, qPrintable(said.join(QLatin1Char('\n'))));
}

void TestOptionFiles::is_bounded_where_the_clients_are_not_data()
{
    // Here the expected options are written out, since no client is run for these rows.
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("warning");

    QTest::newRow("a file that includes itself is read once")
        << Layout {{QStringLiteral(".my.cnf"), "[client]\nself=1\n!include @HOME@/.my.cnf\nafter=1\n"}}
        << QByteArray("--self=1\n--after=1\n") << QStringLiteral("já lido");
    // Reading a.cnf leads back to the folder, where a.cnf is passed over and b.cnf is read, which
    // leads on to c.cnf in the same way. Each option must come once, in the order a, b, c.
    Layout loop {{QStringLiteral(".my.cnf"), "!includedir @HOME@/d\n"}};
    for (const char* name : {"a", "b", "c"})
        loop.append({QStringLiteral("d/%1.cnf").arg(QLatin1String(name)),
            "[client]\n" + QByteArray(name) + "=1\n!includedir @HOME@/d\n"});
    QTest::newRow("a folder whose files include the folder reads each file once")
        << loop << QByteArray("--a=1\n--b=1\n--c=1\n") << QStringLiteral("já lido");
    // /dev/zero gives bytes without end and without a line break. `user=x` behind it proves that
    // the reading goes on after the refusal.
    QTest::newRow("/dev/zero is no file of options")
        << Layout {{QStringLiteral(".my.cnf"), "[client]\n!include /dev/zero\nuser=x\n"}} << QByteArray("--user=x\n")
        << QStringLiteral("não é um arquivo comum");
    QTest::newRow("a FIFO does not hold the reading")
        << Layout {{QStringLiteral(".my.cnf"), "[client]\n!include @HOME@/fifo\nuser=x\n"},
               {QStringLiteral("fifo"), {}, Entry::fifo}}
        << QByteArray("--user=x\n") << QStringLiteral("não é um arquivo comum");
    QTest::newRow("a folder in the place of ~/.my.cnf")
        << Layout {folder(QStringLiteral(".my.cnf"))} << QByteArray() << QStringLiteral("não é um arquivo comum");
    QTest::newRow("a folder named by !include")
        << Layout {{QStringLiteral(".my.cnf"), "[client]\n!include @HOME@/d\nuser=x\n"}, folder(QStringLiteral("d"))}
        << QByteArray("--user=x\n") << QStringLiteral("não é um arquivo comum");

    // One comment line of exactly 1024 bytes, so that sizes can be counted in KiB without adding
    // any option.
    const QByteArray filler = QByteArray(1023, '#') + '\n';
    const QByteArray options = "[client]\nbig=1\n";
    // The options take 15 bytes, 1023 fillers make 1,047,552 and the last comment has 1009, which
    // gives 1,048,576 bytes, 1 MiB to the byte.
    QTest::newRow("a file of exactly 1 MiB is read")
        << Layout {{QStringLiteral(".my.cnf"),
               options + filler.repeated(1023) + QByteArray(1024 - options.size(), '#')}}
        << QByteArray("--big=1\n") << QString();
    // 15 bytes of options and 1024 fillers make 1,048,591 bytes, 15 over. `big` must be missing
    // altogether: the file is skipped and not cut at the limit.
    QTest::newRow("a file over 1 MiB is skipped")
        << Layout {{QStringLiteral(".my.cnf"), "[client]\nsmall=1\n!include @HOME@/big.cnf\nafter=1\n"},
               {QStringLiteral("big.cnf"), options + filler.repeated(1024)}}
        << QByteArray("--small=1\n--after=1\n") << QStringLiteral("mais de 1 MiB");
}

void TestOptionFiles::is_bounded_where_the_clients_are_not()
{
    QFETCH(Layout, layout);
    QFETCH(QByteArray, expected);
    QFETCH(QString, warning);
    write(layout);
    if (QTest::currentTestFailed())
        return;

    // Only this HOME's file: my_print_defaults is not there to add the machine's own.
    const tasks::RawOptionFiles files =
        tasks::read_option_files({QDir(home_->path()).filePath(QStringLiteral(".my.cnf"))}, home_->path());
    QCOMPARE(as_printed(files), expected);
    // A bound only costs the file that breaks it. As an error it would count as a reading that the
    // clients stop.
    QVERIFY(files.errors.isEmpty());
    // Unlike in the comparison with my_print_defaults, the message may come more than once: the
    // folder that includes itself meets files already read again and again.
    if (warning.isEmpty())
        QVERIFY2(files.warnings.isEmpty(), qPrintable(files.warnings.join(QLatin1Char('\n'))));
    else
        QVERIFY2(!files.warnings.filter(warning).isEmpty(), qPrintable(files.warnings.join(QLatin1Char('\n'))));
}

void TestOptionFiles::names_the_files_read_in_order()
{
    // Two different files: my.cnf is found through MYSQL_HOME and .my.cnf through HOME, though
    // both variables name the same folder here.
    write({{QStringLiteral(".my.cnf"), "[client]\n!includedir @HOME@/d\n!include @HOME@/inc.cnf\n"},
        {QStringLiteral("inc.cnf"), "[client]\n"}, {QStringLiteral("d/b.cnf"), "[client]\n"},
        {QStringLiteral("d/a.cnf"), "[client]\n"}, {QStringLiteral("my.cnf"), "[client]\nuser=server-home\n"}});
    if (QTest::currentTestFailed())
        return;
    // init() took the variable out, so it has to be set after that and before read() builds the
    // list of files.
    environment_.insert(QStringLiteral("MYSQL_HOME"), home_->path());

    const tasks::ClientOptions options = tasks::client_options_from(read());
    const QDir home(home_->path());
    // Leaves out the machine's own files, which may or may not be there.
    const QStringList own = options.sources.filter(home_->path());
    // The order is that of reading: the file from MYSQL_HOME, then ~/.my.cnf, then what it
    // includes, as its lines stand and with the folder's files sorted.
    QCOMPARE(own,
        QStringList({home.filePath(QStringLiteral("my.cnf")), home.filePath(QStringLiteral(".my.cnf")),
            home.filePath(QStringLiteral("d/a.cnf")), home.filePath(QStringLiteral("d/b.cnf")),
            home.filePath(QStringLiteral("inc.cnf"))}));
    QCOMPARE(options.user, QByteArray("server-home"));

    // MARIADB_HOME, even empty, stands in place of MYSQL_HOME.
    environment_.insert(QStringLiteral("MARIADB_HOME"), QString());
    // The empty value tells "set" from "not empty": MYSQL_HOME is still set, and yet its my.cnf
    // must have left the list.
    QVERIFY(!tasks::default_option_files(environment_).contains(home.filePath(QStringLiteral("my.cnf"))));
}

void TestOptionFiles::gives_the_options_the_clients_meaning_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("expected");

    // Beginnings of the expected texts, in the form described() gives a TLS value: "tls", the
    // option's number and "=".
    const QString ca = QStringLiteral("tls%1=").arg(int(MYSQL_OPT_SSL_CA));
    const QString version = QStringLiteral("tls%1=").arg(int(MARIADB_OPT_TLS_VERSION));

    // Each of these must give the same meaning. `skip-...=0` is a switch-off switched off, and in
    // the last one the later line wins; its line break becomes " then " in the row's name.
    for (const char* on : {"ssl-verify-server-cert", "ssl-verify-server-cert=ON", "ssl-verify-server-cert=tRuE",
             "ssl-verify-server-cert=1", "ssl_verify_server_cert=on", "SSL-Verify-Server-Cert", "ssl-verify",
             "loose-ssl-verify-server-cert", "enable-ssl-verify-server-cert", "maximum-ssl-verify-server-cert=true",
             "skip-ssl-verify-server-cert=0", "disable-ssl-verify-server-cert\nssl-verify-server-cert"})
        QTest::addRow("verification on: %s", QByteArray(on).replace('\n', " then ").constData())
            << QByteArray(on) << QStringLiteral("verify=on");
    for (const char* off : {"ssl-verify-server-cert=OFF", "ssl-verify-server-cert=false", "ssl-verify-server-cert=0",
             "skip-ssl-verify-server-cert", "disable_ssl_verify_server_cert", "enable-ssl-verify-server-cert=0",
             "skip-ssl-verify-server-cert=1", "ssl-verify-server-cert\nskip-ssl-verify-server-cert"})
        QTest::addRow("verification off: %s", QByteArray(off).replace('\n', " then ").constData())
            << QByteArray(off) << QStringLiteral("verify=off");
    QTest::newRow("yes is no boolean to the clients: refused, named")
        << QByteArray("ssl-verify-server-cert=yes")
        << QStringLiteral("problem: Valor inválido para ssl-verify-server-cert em @HOME@/.my.cnf: \"yes\".");
    // `ssl=` with an empty value is refused, unlike `ssl` without a sign, which asks for
    // encryption.
    QTest::newRow("a word that is no boolean on ssl, even after a switch word")
        << QByteArray("ssl=2\nskip-ssl=no\nssl=")
        << QStringLiteral("problem: Valor inválido para ssl em @HOME@/.my.cnf: \"2\". "
                          "problem: Valor inválido para skip-ssl em @HOME@/.my.cnf: \"no\". "
                          "problem: Valor inválido para ssl em @HOME@/.my.cnf: \"\".");

    QTest::newRow("ssl alone asks for encryption") << QByteArray("ssl") << QStringLiteral("tls");
    // Every way of turning it on is followed by one that turns it off, so only the last line
    // decides and nothing is left to describe.
    QTest::newRow("ssl=0, skip-ssl and disable-ssl turn it off")
        << QByteArray("ssl\nssl=0\nssl\nskip-ssl\nenable-ssl\ndisable-ssl") << QString();
    QTest::newRow("a CA asks for encryption")
        << QByteArray("ssl-ca=/ca.pem") << QStringLiteral("tls ") + ca + QStringLiteral("/ca.pem");
    // Only the wish for encryption is taken back. The CA itself stays among the TLS values, so the
    // expected text has it without "tls" in front.
    QTest::newRow("skip-ssl after a CA turns it off")
        << QByteArray("ssl-ca=/a\nskip-ssl") << ca + QStringLiteral("/a");
    QTest::newRow("a CA after skip-ssl asks again")
        << QByteArray("skip-ssl\nssl_ca=/a") << QStringLiteral("tls ") + ca + QStringLiteral("/a");
    QTest::newRow("tls-version alone asks for no encryption, as with the 10.11 client")
        << QByteArray("tls-version=TLSv1.3") << version + QStringLiteral("TLSv1.3");
    QTest::newRow("the later value wins, in one entry")
        << QByteArray("user=a\nssl-ca=/a\ntls_version=TLSv1.2\nuser=b\nssl-ca=/b")
        << QStringLiteral("user=b tls ") + ca + QStringLiteral("/b ") + version + QStringLiteral("TLSv1.2");
    // A refused value does not touch the one set before it: the first line's versions remain
    // beside the two problems.
    QTest::newRow("a TLS version the library does not know is refused, named")
        << QByteArray("tls-version=TLSv1.2,TLSv1.3\ntls-version=TLSv9.9\ntls-version=banana")
        << version
            + QStringLiteral("TLSv1.2,TLSv1.3 problem: Valor inválido para tls-version em @HOME@/.my.cnf: \"TLSv9.9\". "
                             "problem: Valor inválido para tls-version em @HOME@/.my.cnf: \"banana\".");

    // The blanks around the port go and the protocol comes out in small letters, but the password
    // keeps its inner blank and its two bytes that are not UTF-8.
    QTest::newRow("values as written, bytes kept")
        << QByteArray("host=db.example\npassword=\xe9\xff x\nsocket=/run/s.sock\nport= 3307 \nprotocol=TCP")
        << QStringLiteral("host=db.example password=\u00e9\u00ff x socket=/run/s.sock port=3307 protocol=tcp");
    QTest::newRow("loose- and maximum- set the option itself")
        << QByteArray("loose-user=a\nmaximum-connect-timeout=5\nloose_maximum_host=h")
        << QStringLiteral("host=h user=a timeout=5");
    QTest::newRow("a unique abbreviation is the option")
        << QByteArray("use=bob\nconnect-t=7\npass=pw") << QStringLiteral("user=bob password=pw timeout=7");
    // The names in brackets include `help` and `html`, which mean nothing to a connection: an
    // abbreviation is weighed against the client's options and not only against those the tool
    // uses.
    QTest::newRow("an ambiguous abbreviation is refused, also after loose-")
        << QByteArray("ss=1\nloose-h=x")
        << QStringLiteral("problem: Opção ambígua em @HOME@/.my.cnf: ss (ssl, ssl-ca, ssl-capath, ssl-cert, "
                          "ssl-cipher, ssl-crl, ssl-crlpath, ssl-key, ssl-verify-server-cert). "
                          "problem: Opção ambígua em @HOME@/.my.cnf: loose-h (help, host, html).");
    // The suffix counts in 1024s: 2k is 2 × 1024 = 2048 seconds.
    QTest::newRow("connect-timeout with a size suffix")
        << QByteArray("connect_timeout=2k") << QStringLiteral("timeout=2048");
    // 12 × 3600 is 43200. Too long a time is lowered without a problem, while the 5000000000 of
    // the next row is refused.
    QTest::newRow("connect-timeout capped at 12 hours, as the clients cap it")
        << QByteArray("connect_timeout=100000") << QStringLiteral("timeout=43200");
    QTest::newRow("a connect-timeout that is no number is refused")
        << QByteArray("connect-timeout=-5\nconnect-timeout=abc\nconnect-timeout=5000000000\nconnect-timeout")
        << QStringLiteral("problem: Valor inválido para connect-timeout em @HOME@/.my.cnf: \"-5\". "
                          "problem: Valor inválido para connect-timeout em @HOME@/.my.cnf: \"abc\". "
                          "problem: Valor inválido para connect-timeout em @HOME@/.my.cnf: \"5000000000\". "
                          "problem: Opção sem valor em @HOME@/.my.cnf: connect-timeout.");
    // skip-password sets an empty password over the earlier "x"; it does not bring back "not set".
    // That is why "password=" is expected.
    QTest::newRow("skip-password is no password; a switch word on another value is refused")
        << QByteArray("password=x\nskip-password\nskip-user\nenable-ssl-ca")
        << QStringLiteral("password= problem: Opção não aceita em @HOME@/.my.cnf: skip-user. "
                          "problem: Opção não aceita em @HOME@/.my.cnf: enable-ssl-ca.");
    // A `user` without a value is a problem, but the earlier `user=a` is still there in the
    // options.
    QTest::newRow("an option without its value is refused; a bare password would be asked for on a terminal")
        << QByteArray("user=a\nuser\npassword")
        << QStringLiteral("user=a problem: Opção sem valor em @HOME@/.my.cnf: user. problem: Opção password sem valor "
                          "em @HOME@/.my.cnf: a senha seria pedida no terminal, e esta ferramenta não a pede.");
    QTest::newRow("options of no use to the tool pass without a word")
        << QByteArray("reconnect=1\ndefault-character-set=latin1\nloose-nonexistent=3\nskip-auto-rehash\nloose-x=y\n"
                      "skip-column-names\ndatabase=db\nmaximum-batch")
        << QString();
    QTest::newRow("an unknown option outside loose- is refused, named")
        << QByteArray("nonexistent=3\nmaximum-foo")
        << QStringLiteral("problem: Opção desconhecida em @HOME@/.my.cnf: nonexistent. "
                          "problem: Opção desconhecida em @HOME@/.my.cnf: maximum-foo.");
    // The prefix nearest to the name counts. skip-loose-ssl is therefore ssl with `loose`, which
    // turns it on; enable-skip-ssl turns it off; and skip-enable-ssl turns it on again, hence
    // "tls". In skip-loose-host=b the `skip` has no effect and b is the host.
    QTest::newRow("prefixes come off again and again; the last one decides")
        << QByteArray("ssl=0\nskip-loose-ssl\nhost=a\nskip-loose-host=b\nloose-loose-port=3307\n"
                      "maximum-loose-ssl-verify-server-cert=TRUE\nskip-loose-ssl-ca=/ca.pem\n"
                      "skip-loose-password=pw\nenable-skip-ssl\nskip-enable-ssl")
        << QStringLiteral("host=b password=pw port=3307 tls verify=on ") + ca + QStringLiteral("/ca.pem");
    // All that stands before the dot goes, so skip-x.port=1 is simply port=1 and its `skip` is not
    // obeyed.
    QTest::newRow("a dotted name drops the word before the dot, prefixes and all")
        << QByteArray("x.host=b\nmysqld.user=u\nclient.password=pw\nskip-x.port=1")
        << QStringLiteral("host=b user=u password=pw port=1");
    // The lines name tcp, socket, tcp, nothing and tcp in turn. The empty one gives no problem,
    // and the last line decides.
    QTest::newRow("protocol: unique prefixes in any case; empty is none")
        << QByteArray("protocol=T\nprotocol=so\nprotocol=tc\nprotocol=\nprotocol=t") << QStringLiteral("protocol=tcp");
    QTest::newRow("protocol: a pipe, shared memory or a word of no protocol is refused")
        << QByteArray("protocol=pipe\nprotocol=memory")
        << QStringLiteral("problem: Protocolo não disponível neste sistema em @HOME@/.my.cnf: protocol=pipe (use tcp "
                          "ou socket). problem: Valor inválido para protocol em @HOME@/.my.cnf: \"memory\".");
    QTest::newRow("a file error refuses every connection")
        << QByteArray("user=a\n[client\n") << QStringLiteral("problem: Grupo sem \"]\" em @HOME@/.my.cnf, linha 3.");
}

void TestOptionFiles::gives_the_options_the_clients_meaning()
{
    QFETCH(QByteArray, lines);
    QFETCH(QString, expected);
    write({{QStringLiteral(".my.cnf"), "[client]\n" + lines + '\n'}});
    if (QTest::currentTestFailed())
        return;
    // Only this HOME's file, so that the machine's own files cannot change the meaning.
    const QString my_cnf = QDir(home_->path()).filePath(QStringLiteral(".my.cnf"));
    const tasks::ClientOptions options = tasks::client_options_from(tasks::read_option_files({my_cnf}, home_->path()));
    // The rows cannot know the HOME, which init() makes anew for each of them, so its path is put
    // into the expected text only now.
    QCOMPARE(described(options), QString(expected).replace(QStringLiteral("@HOME@"), home_->path()));
    QCOMPARE(options.sources, QStringList {my_cnf});
}

namespace {

// What `mariadb --help --verbose` says a setting is, or nothing when it names no value.
std::optional<QByteArray> help_value(const QByteArray& help, const QByteArray& name)
{
    // The blank after the name keeps `ssl` from matching the line of `ssl-ca`. The first line that
    // matches is used.
    for (const QByteArray& line : help.split('\n')) {
        if (!line.startsWith(QByteArray(name + ' ')))
            continue;
        const QByteArray value = line.mid(name.size()).trimmed();
        // The client's words for a setting without a value become nothing, the same as a name that
        // is not listed, so the result compares directly with the tool's optional values.
        if (value == "(No default value)")
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

QByteArray tls_value(const tasks::ClientOptions& options, mysql_option wanted)
{
    // An option that is not set gives an empty array; the caller turns a missing value of the
    // client into an empty array too, so the two compare as equal.
    for (const auto& [option, value] : options.tls_values) {
        if (option == wanted)
            return value;
    }
    return {};
}

} // namespace

// Each row's lines follow host=127.0.0.1 and port=1 in a [client] group. The client judges: a client that stops
// before it tries to connect (or fails with anything but a refused connect) means a refusal of the tool,
// and where it goes on, --help --verbose gives the values the tool must take. `strict` rows are where the tool
// refuses on purpose what the client takes quietly.
void TestOptionFiles::stops_and_takes_values_as_the_client_does_data()
{
    QTest::addColumn<QByteArray>("lines");
    // True where the tool must refuse although the client goes on; false where the two must agree.
    QTest::addColumn<bool>("strict");

    const QList<QPair<const char*, const char*>> rows = {
        {"an unknown option", "nonexistent=3"},
        {"an unknown option after loose- is ignored", "loose-nonexistent=3"},
        {"an unknown flag behind maximum-", "maximum-foo"},
        {"an ambiguous abbreviation", "ss=1"},
        {"an ambiguous abbreviation after loose-", "loose-ssl-c=/a"},
        {"host without its value", "host"},
        {"ssl-ca without its value", "ssl-ca"},
        {"user without its value, after loose-", "loose-user"},
        {"a value on an option that takes none", "batch=1"},
        {"a switch word on an option that takes none", "skip-batch"},
        {"loose-loose-ssl-verify-server-cert", "loose-loose-ssl-verify-server-cert"},
        {"ssl=0 then skip-loose-ssl", "ssl=0\nskip-loose-ssl"},
        {"ssl=0 then skip-skip-ssl", "ssl=0\nskip-skip-ssl"},
        {"skip-loose-ssl-ca", "skip-loose-ssl-ca=/etc/ssl/db-ca.pem"},
        {"maximum-loose-ssl-verify-server-cert=TRUE", "maximum-loose-ssl-verify-server-cert=TRUE"},
        {"host=a then skip-loose-host", "host=127.0.0.2\nskip-loose-host=127.0.0.3"},
        {"loose-loose-port", "loose-loose-port=3307"},
        {"a dotted host", "x.host=127.0.0.4"},
        {"a dotted name swallows skip-", "skip-x.port=7"},
        {"two dots", "a.b.host=127.0.0.5"},
        {"a dot first", ".host=127.0.0.5"},
        {"a dot last", "x.=1"},
        {"a dotted name swallows loose-", "loose-x.unknownvar=1"},
        {"names in capitals", "SKIP-ssl\nLOOSE-Port=5\nUser=u"},
        {"an abbreviation", "use=u\nssl-verify=1"},
        {"TLS versions", "tls-version=TLSv1.2,TLSv1.3"},
        {"a TLS version after ssl=0 leaves ssl off", "ssl=0\ntls-version=TLSv1.2"},
        {"protocol abbreviated", "protocol=t"},
        {"protocol memory", "protocol=memory"},
        {"protocol banana", "protocol=banana"},
    };
    for (const auto& [name, lines] : rows)
        QTest::newRow(name) << QByteArray(lines) << false;

    // In these rows a client that goes on is no failure, because `strict` alone is enough for the
    // test to demand a refusal.
    QTest::newRow("strict: a switch word on a value") << QByteArray("skip-port=1") << true;
    QTest::newRow("strict: a TLS switch that is no boolean") << QByteArray("ssl-verify-server-cert=yes") << true;
    QTest::newRow("strict: a TLS version the library does not know") << QByteArray("tls-version=TLSv9.9") << true;
    // Not strict: the client gives up by itself, without the message of a refused connect, and so
    // counts as one that stops.
    QTest::newRow("a pipe, which the client ends at its connect") << QByteArray("protocol=pipe") << false;
}

void TestOptionFiles::stops_and_takes_values_as_the_client_does()
{
    QFETCH(QByteArray, lines);
    QFETCH(bool, strict);
    const QString client = QStandardPaths::findExecutable(QStringLiteral("mariadb"));
    QVERIFY2(!client.isEmpty(), "mariadb is missing (scripts/setup installs it)");
    // Not .my.cnf: the client gets this file by name and reads no other, and the reader is given a
    // list with just this one.
    const QString file = QDir(home_->path()).filePath(QStringLiteral("row.cnf"));
    // Host and port come first, so that a row can set its own over them.
    write({{QStringLiteral("row.cnf"), "[client]\nhost=127.0.0.1\nport=1\n" + lines + '\n'}});
    if (QTest::currentTestFailed())
        return;
    // Runs the client on the row's file. --defaults-file goes before the other arguments, as the
    // client takes it only in first place. A run that does not end gives -1, and a null pointer
    // means that the caller does not want that output.
    const auto run = [&](const QStringList& arguments, QByteArray* output, QByteArray* errors = nullptr) {
        QProcess process;
        process.setProcessEnvironment(environment_);
        process.start(QStringLiteral("timeout"),
            QStringList {QStringLiteral("10"), client, QStringLiteral("--defaults-file=") + file} + arguments);
        // Closes the client's standard input, so that it finds an end of file there and cannot
        // wait for input.
        process.closeWriteChannel();
        // Longer than the 10 seconds given to `timeout`, which should end a hanging client first.
        if (!process.waitForFinished(15'000))
            return -1;
        if (output)
            *output = process.readAllStandardOutput();
        if (errors)
            *errors = process.readAllStandardError();
        return process.exitCode();
    };
    QByteArray errors;
    const int status = run({QStringLiteral("-e"), QStringLiteral("select 1")}, nullptr, &errors);
    // The client must fail, whether over its options or at the connect. A 0 would mean that
    // something answered, and the 124 of `timeout` or the -1 of a run that never ended falls
    // outside the range.
    QVERIFY2(status >= 1 && status <= 7, qPrintable(QStringLiteral("mariadb ended with %1").arg(status)));
    // Nothing listens on port 1: a client that went on tried to connect there, and was refused.
    const bool client_stops = !errors.contains("Can't connect to server");

    const tasks::ClientOptions options = tasks::client_options_from(tasks::read_option_files({file}, home_->path()));
    const bool tool_refuses = !options.problems.isEmpty();
    // An equality and not a one-way check: a tool that refuses what the client takes fails a row
    // that is not strict, just as one that takes what the client refuses.
    QCOMPARE(tool_refuses, client_stops || strict);
    // After a refusal there are no values to compare, so these rows end here.
    if (tool_refuses) {
        // The refusal names the file.
        QVERIFY2(options.problems.first().contains(file), qPrintable(options.problems.first()));
        return;
    }

    QByteArray help;
    // A second run that makes no connection: the client prints the settings it would use after
    // reading the same file.
    QCOMPARE(run({QStringLiteral("--help"), QStringLiteral("--verbose")}, &help), 0);
    // Compared as optional values, so a setting that one side has and the other lacks is a
    // difference too.
    QCOMPARE(options.host, help_value(help, "host"));
    QCOMPARE(options.port, help_value(help, "port"));
    QCOMPARE(options.user, help_value(help, "user"));
    // The tool can leave verification unset where the client prints only one state, so unset
    // counts as off.
    QCOMPARE(options.verify_server_cert.value_or(false), help_value(help, "ssl-verify-server-cert") == "TRUE");
    QCOMPARE(tls_value(options, MYSQL_OPT_SSL_CA), help_value(help, "ssl-ca").value_or(QByteArray()));
    QCOMPARE(tls_value(options, MARIADB_OPT_TLS_VERSION), help_value(help, "tls-version").value_or(QByteArray()));
    // The client shows ssl on for a file that never names it; only a row that starts with it off says something.
    if (lines.startsWith("ssl=0"))
        QCOMPARE(options.tls_asked, help_value(help, "ssl") == "TRUE");
}

// The groups with a suffix, against my_print_defaults: the variables' order of precedence, and the later line in
// reading order winning whatever group it stands in.
void TestOptionFiles::reads_the_suffixed_groups_as_the_clients_do_data()
{
    QTest::addColumn<QStringList>("variables"); // NAME=value
    QTest::addColumn<QByteArray>("expected_suffix");

    QTest::newRow("MYSQL_GROUP_SUFFIX") << QStringList {QStringLiteral("MYSQL_GROUP_SUFFIX=_loja1")}
                                        << QByteArray("_loja1");
    QTest::newRow("MARIADB_GROUP_SUFFIX before MYSQL_GROUP_SUFFIX")
        << QStringList {QStringLiteral("MYSQL_GROUP_SUFFIX=_loja1"), QStringLiteral("MARIADB_GROUP_SUFFIX=_loja2")}
        << QByteArray("_loja2");
    // The suffix expected is empty but present, which is not the same as having no suffix.
    QTest::newRow("an empty MARIADB_GROUP_SUFFIX still stands in place of MYSQL_GROUP_SUFFIX")
        << QStringList {QStringLiteral("MYSQL_GROUP_SUFFIX=_loja1"), QStringLiteral("MARIADB_GROUP_SUFFIX=")}
        << QByteArray("");
}

void TestOptionFiles::reads_the_suffixed_groups_as_the_clients_do()
{
    QFETCH(QStringList, variables);
    QFETCH(QByteArray, expected_suffix);
    // [client] stands behind the suffixed groups with a port of its own. With _loja1 the reading
    // must give port=3311, host=loja1, port=3306 and user=u1 in this order, so the plain group's
    // port comes later and wins.
    write({{QStringLiteral(".my.cnf"),
        "[client_loja1]\nport=3311\nhost=loja1\n[client_loja2]\nport=3312\n[client]\nport=3306\n"
        "[client-server_loja2]\nhost=loja2\n[client-mariadb_loja1]\nuser=u1\n"}});
    if (QTest::currentTestFailed())
        return;
    environment_.remove(QStringLiteral("MARIADB_GROUP_SUFFIX"));
    // Splits at the first "=" only, so a value could hold more of them, and
    // "MARIADB_GROUP_SUFFIX=" sets the variable to an empty text.
    for (const QString& variable : variables)
        environment_.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));

    const std::optional<QByteArray> suffix = tasks::group_suffix(environment_);
    // Wrapped in an optional on the expected side as well, so that an empty suffix does not pass
    // for none.
    QCOMPARE(suffix, std::optional<QByteArray>(expected_suffix));
    const tasks::RawOptionFiles files = read_with_suffix(suffix);
    // The reading must carry the suffix it was made with.
    QCOMPARE(files.group_suffix, suffix);

    // No suffix is given in the arguments: the program has to find it in the variables by itself,
    // which puts group_suffix() to the test along with the reader.
    QProcess clients;
    clients.setProcessEnvironment(environment_);
    clients.start(QStringLiteral("timeout"),
        {QStringLiteral("5"), QStandardPaths::findExecutable(QStringLiteral("my_print_defaults")),
            QStringLiteral("client"), QStringLiteral("client-server"), QStringLiteral("client-mariadb")});
    QVERIFY(clients.waitForFinished(10'000));
    // Takes all the output of the first run, so that the same QProcess can be started again below
    // with only the second run's output to read.
    QCOMPARE(as_printed(files), clients.readAllStandardOutput());
    // And with the suffix given on the command line, which beats both variables.
    clients.start(QStringLiteral("timeout"),
        {QStringLiteral("5"), QStandardPaths::findExecutable(QStringLiteral("my_print_defaults")),
            QStringLiteral("--defaults-group-suffix=_loja1"), QStringLiteral("client"),
            QStringLiteral("client-server"), QStringLiteral("client-mariadb")});
    QVERIFY(clients.waitForFinished(10'000));
    // The variables are still set in the program's environment, and two of the rows ask for
    // something other than _loja1 there. The result must be that of _loja1 all the same.
    QCOMPARE(as_printed(read_with_suffix(QByteArray("_loja1"))), clients.readAllStandardOutput());
}

// A main with a QCoreApplication only: these tests show no window and so run without a display.
QTEST_GUILESS_MAIN(TestOptionFiles)
#include "tst_option_files.moc"
