// The tasks' rules that need no server: the progress arithmetic, and what the connection settings make of
// DB_PORT. The statement for a table is the function catalogue's (tst_function_catalogue).
#include "tasks/connection_settings.h"
#include "tasks/maintenance_worker.h"
#include "tasks/mysql_client.h"
#include "tasks/option_files.h"
#include "test_support.h"

#include <QTest>

#include <QMap>

#include <list>
#include <optional>
#include <utility>

using namespace testing;

// Checks three pure rules of the tasks with no server: how MaintenanceWorker normalises its
// arguments, how finished tables become a percentage, and how ConnectionSettings::from merges
// environment variables, option file values and defaults. Qt Test calls each slot ending in _data
// first, then runs the slot of the same name once per row, so the QFETCH names and types must
// match the addColumn calls. The environment is process-wide state: the tests change it through
// EnvOverride objects, which must be alive when from() reads it. The settings are then compared
// field by field, and a rejected port is followed on into Connection::open.
class TestTaskFunctions final : public QObject {
    Q_OBJECT

private slots:
    void constructor_trims_function_and_option_only();
    void progress_value_data();
    void progress_value();
    void progress_never_falls_and_ends_at_100();
    void a_port_is_a_whole_number_from_1_to_65535_data();
    void a_port_is_a_whole_number_from_1_to_65535();
    void a_port_that_is_no_port_fails_every_connection_data();
    void a_port_that_is_no_port_fails_every_connection();
    void settings_come_from_the_environment_the_files_then_the_defaults_data();
    void settings_come_from_the_environment_the_files_then_the_defaults();
};

void TestTaskFunctions::constructor_trims_function_and_option_only()
{
    // Blanks and a backtick are legal inside a quoted MySQL name, so trimming or changing the case
    // of a table or database name would point the statement at another object.
    const QStringList tables {QStringLiteral(" spaced "), QStringLiteral("Mixed`Case")};
    // The worker is only constructed and never started, so the fields can be read here without a
    // thread or a connection.
    const tasks::MaintenanceWorker worker(
        QStringLiteral(" belvorant Db "), QStringLiteral("\t repair \n"), QStringLiteral("  Use_FRM "), tables);
    QCOMPARE(worker.database, QStringLiteral(" belvorant Db "));
    // The function is both trimmed and upper-cased, while the option below is trimmed but keeps
    // its case: "  Use_FRM " becomes "Use_FRM", not "USE_FRM".
    QCOMPARE(worker.function_name, QStringLiteral("REPAIR"));
    QCOMPARE(worker.option, QStringLiteral("Use_FRM"));
    QCOMPARE(worker.tables, tables);
}

void TestTaskFunctions::progress_value_data()
{
    QTest::addColumn<int>("total");
    // Each row lists the values for consecutive counts of finished tables, beginning at
    // first_done; the length of expected decides how many counts are tried.
    QTest::addColumn<int>("first_done");
    QTest::addColumn<QList<int>>("expected");

    // The percentage is cut, not rounded: 2 of 3 is 66.67 and gives 66.
    QTest::newRow("three tables") << 3 << 1 << QList<int> {33, 66, 100};
    QTest::newRow("seven tables") << 7 << 1 << QList<int> {14, 28, 42, 57, 71, 85, 100};
    // These values pin the order of the floating-point steps. 29 / 100.0 * 100 comes out just
    // below 29 and is cut to 28, whereas 29 * 100 / 100 would give 29. Rewriting the formula in
    // integers therefore breaks this row and the next two.
    QTest::newRow("100 tables, the 28th to 30th divide before scaling") << 100 << 28 << QList<int> {28, 28, 30};
    QTest::newRow("100 tables, the 57th and 58th") << 100 << 57 << QList<int> {56, 57};
    QTest::newRow("50 tables, the 29th") << 50 << 29 << QList<int> {57};
    // With more than 100 tables neighbouring counts share a value: 1 of 200 is 0.5 and gives 0,
    // then 2 and 3 both give 1.
    QTest::newRow("200 tables start at 0 and repeat") << 200 << 1 << QList<int> {0, 1, 1, 2, 2, 3};
}

void TestTaskFunctions::progress_value()
{
    QFETCH(int, total);
    QFETCH(int, first_done);
    QFETCH(QList<int>, expected);
    QList<int> values;
    for (int done = first_done; done < first_done + expected.size(); ++done)
        values.append(tasks::MaintenanceWorker::progress_value(done, total));
    QCOMPARE(values, expected);
}

void TestTaskFunctions::progress_never_falls_and_ends_at_100()
{
    // The rows above pin chosen values; this sweep covers every count for totals up to 1000, so
    // that rounding error can neither move the bar backwards nor past 100.
    for (int total = 1; total <= 1000; ++total) {
        int previous = 0;
        for (int done = 1; done <= total; ++done) {
            const int value = tasks::MaintenanceWorker::progress_value(done, total);
            QVERIFY2(value >= previous && value <= 100, qPrintable(QStringLiteral("%1 of %2").arg(done).arg(total)));
            previous = value;
        }
        // After the inner loop, previous holds the value for done == total, which must be exactly
        // 100 even though the result is cut.
        QCOMPARE(previous, 100);
    }
}

void TestTaskFunctions::a_port_is_a_whole_number_from_1_to_65535_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<std::optional<unsigned int>>("port");

    QTest::newRow("the usual port") << QByteArray("3306") << std::optional<unsigned int>(3306);
    QTest::newRow("blanks around it") << QByteArray(" \t3307 ") << std::optional<unsigned int>(3307);
    QTest::newRow("the lowest") << QByteArray("1") << std::optional<unsigned int>(1);
    QTest::newRow("the highest") << QByteArray("65535") << std::optional<unsigned int>(65535);
    // No port is expected here, so the test falls back to tasks::default_port through value_or,
    // and an empty text must not be reported as a problem.
    QTest::newRow("empty counts as unset") << QByteArray() << std::optional<unsigned int>();
}

void TestTaskFunctions::a_port_is_a_whole_number_from_1_to_65535()
{
    QFETCH(QByteArray, text);
    QFETCH(std::optional<unsigned int>, port);
    const EnvOverride setting("DB_PORT", text);
    const tasks::ConnectionSettings settings = tasks::ConnectionSettings::from(tasks::ClientOptions{});
    QCOMPARE(settings.port, port.value_or(tasks::default_port));
    QCOMPARE(settings.problem, QString());
}

void TestTaskFunctions::a_port_that_is_no_port_fails_every_connection_data()
{
    QTest::addColumn<QByteArray>("text");
    // One case for each way to fail: no digits, just below the range, above it, a letter O among
    // digits, and a negative number, which must not wrap round to a large unsigned one.
    for (const char* bad : {"abc", "0", "70000", "33O6", "-1"})
        QTest::addRow("DB_PORT \"%s\" is no port", bad) << QByteArray(bad);
}

void TestTaskFunctions::a_port_that_is_no_port_fails_every_connection()
{
    QFETCH(QByteArray, text);
    const EnvOverride setting("DB_PORT", text);
    // A bad port does not make from() throw: it returns settings that carry the message in
    // problem, and the error is raised only when a connection is opened.
    const tasks::ConnectionSettings settings = tasks::ConnectionSettings::from(tasks::ClientOptions{});
    const QString expected = QStringLiteral("DB_PORT inválido: \"") + QString::fromLatin1(text)
        + QStringLiteral("\". Informe um número inteiro de 1 a 65535.");
    QCOMPARE(settings.problem, expected);

    // Refused before the client is asked to connect anywhere.
    QString failure;
    // If open() returned normally, failure would stay empty and the last comparison would fail, so
    // this also proves that the exception is thrown.
    try {
        tasks::Connection::open(settings);
    } catch (const tasks::ClientError& error) {
        failure = error.text();
    }
    QCOMPARE(failure, expected);
}

namespace {

using Env = QMap<QByteArray, QByteArray>;

// Fields not listed keep their default state, which is how a row tells "not given" from "given but
// empty", as with {"host", ""}. A key outside the six names is ignored silently, so a misspelt one
// leaves its field unset.
tasks::ClientOptions files_with(std::initializer_list<std::pair<const char*, const char*>> values)
{
    tasks::ClientOptions files;
    for (const auto& [name, value] : values) {
        // Copied to a std::string so that == compares the characters; on two const char* it would
        // compare addresses.
        const std::string key = name;
        if (key == "host")
            files.host = value;
        else if (key == "port")
            files.port = value;
        else if (key == "user")
            files.user = value;
        else if (key == "password")
            files.password = value;
        else if (key == "socket")
            files.socket = value;
        else if (key == "protocol")
            files.protocol = value;
    }
    return files;
}

} // namespace

void TestTaskFunctions::settings_come_from_the_environment_the_files_then_the_defaults_data()
{
    QTest::addColumn<Env>("env");
    QTest::addColumn<tasks::ClientOptions>("files");
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<std::optional<QByteArray>>("password");

    QTest::newRow("nothing given: the local socket, the default account, no password")
        << Env{} << tasks::ClientOptions{} << QStringLiteral("belvorant@localhost (socket /run/mysqld/mysqld.sock)")
        << false << std::optional<QByteArray>();
    QTest::newRow("the files alone")
        << Env{} << files_with({{"host", "db.example.internal"}, {"port", "3307"}, {"user", "ana"}, {"password", "x"}})
        << QStringLiteral("ana@db.example.internal:3307") << true << std::optional<QByteArray>("x");
    QTest::newRow("the environment wins over the files")
        << Env{{"DB_HOST", "127.0.0.2"}, {"DB_USER", "bia"}, {"DB_PASSWORD", "y"}}
        << files_with({{"host", "db.example.internal"}, {"user", "ana"}, {"password", "x"}})
        << QStringLiteral("bia@127.0.0.2:3306") << true << std::optional<QByteArray>("y");
    // The expected value is an optional holding an empty string, not an empty optional: a
    // DB_PASSWORD that is set but empty still hides the files' "x".
    QTest::newRow("an empty DB_PASSWORD is an empty password")
        << Env{{"DB_PASSWORD", ""}} << files_with({{"password", "x"}})
        << QStringLiteral("belvorant@localhost (socket /run/mysqld/mysqld.sock)") << false
        << std::optional<QByteArray>("");
    QTest::newRow("the files' socket for localhost")
        << Env{} << files_with({{"socket", "/tmp/other.sock"}})
        << QStringLiteral("belvorant@localhost (socket /tmp/other.sock)") << false << std::optional<QByteArray>();
    // The expected host stays localhost, yet tcp is true: the port given in the environment
    // outweighs both the protocol and the socket from the files.
    QTest::newRow("DB_PORT alone is TCP to this machine, whatever protocol and socket the files name")
        << Env{{"DB_PORT", "3310"}} << files_with({{"protocol", "socket"}, {"socket", "/tmp/other.sock"}})
        << QStringLiteral("belvorant@localhost:3310") << true << std::optional<QByteArray>();
    QTest::newRow("DB_PORT alone goes to the files' host")
        << Env{{"DB_PORT", "3310"}} << files_with({{"host", "db.example.internal"}})
        << QStringLiteral("belvorant@db.example.internal:3310") << true << std::optional<QByteArray>();
    QTest::newRow("protocol=socket with another host is TCP, as the client library takes it")
        << Env{} << files_with({{"host", "127.0.0.1"}, {"protocol", "socket"}})
        << QStringLiteral("belvorant@127.0.0.1:3306") << true << std::optional<QByteArray>();
    QTest::newRow("an empty host is the local socket")
        << Env{} << files_with({{"host", ""}}) << QStringLiteral("belvorant@localhost (socket /run/mysqld/mysqld.sock)")
        << false << std::optional<QByteArray>();
    QTest::newRow("MYSQL_PWD when neither DB_PASSWORD nor the files give a password")
        << Env{{"MYSQL_PWD", "z"}} << tasks::ClientOptions{}
        << QStringLiteral("belvorant@localhost (socket /run/mysqld/mysqld.sock)") << false
        << std::optional<QByteArray>("z");
    QTest::newRow("the files' password before MYSQL_PWD")
        << Env{{"MYSQL_PWD", "z"}} << files_with({{"password", "x"}})
        << QStringLiteral("belvorant@localhost (socket /run/mysqld/mysqld.sock)") << false
        << std::optional<QByteArray>("x");
    QTest::newRow("a DB_PORT that is no port is shown as given")
        << Env{{"DB_HOST", "127.0.0.1"}, {"DB_PORT", "abc"}} << tasks::ClientOptions{}
        << QStringLiteral("belvorant@127.0.0.1:abc") << true << std::optional<QByteArray>();
    QTest::newRow("a MYSQL_TCP_PORT that is no port is refused, shown as given, where the library would take 0")
        << Env{{"DB_HOST", "127.0.0.1"}, {"MYSQL_TCP_PORT", "abc"}} << tasks::ClientOptions{}
        << QStringLiteral("belvorant@127.0.0.1:abc") << true << std::optional<QByteArray>();
    // The unusable MYSQL_TCP_PORT must cause no problem here, because the files' 3307 takes its
    // place before it is looked at.
    QTest::newRow("the files' port before MYSQL_TCP_PORT, the files' socket before MYSQL_UNIX_PORT")
        << Env{{"MYSQL_TCP_PORT", "abc"}, {"MYSQL_UNIX_PORT", "/tmp/env.sock"}}
        << files_with({{"port", "3307"}, {"socket", "/tmp/file.sock"}})
        << QStringLiteral("belvorant@localhost (socket /tmp/file.sock)") << false << std::optional<QByteArray>();
    QTest::newRow("protocol=tcp in the files makes localhost TCP")
        << Env{} << files_with({{"protocol", "tcp"}}) << QStringLiteral("belvorant@localhost:3306") << true
        << std::optional<QByteArray>();
}

void TestTaskFunctions::settings_come_from_the_environment_the_files_then_the_defaults()
{
    // The alias Env is needed here: the comma in QMap<QByteArray, QByteArray> would split the
    // macro's arguments.
    QFETCH(Env, env);
    QFETCH(tasks::ClientOptions, files);
    QFETCH(QString, account);
    QFETCH(bool, tcp);
    QFETCH(std::optional<QByteArray>, password);
    // A std::list builds each override in place and never moves it. The list lives to the end of
    // the test, so the overrides are still in force when from() runs below.
    std::list<EnvOverride> overrides;
    // Every variable is overridden in every row, also those the row leaves out, so that values
    // from the machine running the tests do not leak into the result.
    for (const char* name : {"DB_HOST", "DB_PORT", "DB_USER", "DB_PASSWORD", "MYSQL_PWD", "MYSQL_TCP_PORT",
             "MYSQL_UNIX_PORT", "MARIADB_UNIX_PORT"}) {
        // contains() keeps a variable set to "" apart from an absent one; env.value(name) alone
        // would give an empty array for both.
        overrides.emplace_back(name, env.contains(name) ? std::optional<QByteArray>(env.value(name))
                                                        : std::optional<QByteArray>());
    }
    const tasks::ConnectionSettings settings = tasks::ConnectionSettings::from(files);
    QCOMPARE(settings.account_line(), account);
    QCOMPARE(settings.tcp, tcp);
    QCOMPARE(settings.password, password);
    // The two rows whose account line ends in ":abc" are the ones that expect a problem, so the
    // account text doubles as the flag. A new row with another bad port text would need this
    // condition extended.
    QCOMPARE(settings.problem.isEmpty(), !account.endsWith(QLatin1String(":abc")));
}

QTEST_APPLESS_MAIN(TestTaskFunctions)
#include "tst_task_functions.moc"
