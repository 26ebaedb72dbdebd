// The two listing tasks against the private server: what they list, how they fail, and how long they wait.
#include "tasks/database_loader.h"
#include "tasks/table_loader.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <optional>

using namespace testing;

namespace {

// What one run of a listing task sent: the names of its result signal, or the texts of its error signal.
struct Outcome {
    QList<QStringList> results;
    QStringList errors;
};

template <class Task, class ResultSignal> Outcome run_task(Task& task, ResultSignal result_signal)
{
    QSignalSpy loaded(&task, result_signal);
    QSignalSpy failed(&task, &Task::error);
    task.start();
    Outcome outcome;
    if (!task.wait(30000)) {
        qWarning("the listing did not end within 30 s");
        return outcome;
    }
    for (const auto& arguments : loaded)
        outcome.results.append(arguments.first().toStringList());
    for (const auto& arguments : failed)
        outcome.errors.append(arguments.first().toString());
    return outcome;
}

Outcome list_databases()
{
    tasks::DatabaseLoader loader;
    return run_task(loader, &tasks::DatabaseLoader::databases_loaded);
}

Outcome list_tables(const QString& database)
{
    tasks::TableLoader loader(database);
    return run_task(loader, &tasks::TableLoader::tables_loaded);
}

QStringList first_column(const QList<tasks::Row>& rows)
{
    QStringList values;
    for (const auto& row : rows)
        values.append(row.value(0));
    return values;
}

// Fails the calling test unless the run ended with exactly one result and no error.
#define REQUIRE_RESULT(outcome)                                                                                        \
    do {                                                                                                               \
        QVERIFY2(                                                                                                      \
            (outcome).errors.isEmpty(), qPrintable(QStringLiteral("unexpected error: ") + (outcome).errors.value(0))); \
        QCOMPARE((outcome).results.size(), 1);                                                                         \
    } while (false)

// What the client library says when one read waits longer than its one-second limit.
QString read_time_limit_failure()
{
    const tasks::ConnectionSettings settings = PrivateServer::user();
    MYSQL* mysql = mysql_init(nullptr);
    const unsigned int one_second = 1;
    mysql_optionsv(mysql, MYSQL_OPT_READ_TIMEOUT, &one_second);
    QString text;
    if (mysql_real_connect(mysql, settings.host->constData(), settings.user->constData(),
            settings.password->constData(), nullptr, *settings.port, nullptr, 0)
            != nullptr
        && mysql_real_query(mysql, "SELECT SLEEP(3)", 15) != 0)
        text = QString::fromUtf8(mysql_error(mysql));
    mysql_close(mysql);
    return text;
}

} // namespace

class TestCatalogueTasks final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void lists_databases_with_the_prefix();
    void lists_nothing_to_a_user_without_prefixed_databases();
    void lists_tables_as_the_catalogue_stands();
    void failures_give_only_the_error_data();
    void failures_give_only_the_error();
    void option_file_supplies_what_the_environment_does_not_data();
    void option_file_supplies_what_the_environment_does_not();
    void a_listing_stops_waiting_data();
    void a_listing_stops_waiting();
};

void TestCatalogueTasks::init()
{
    PrivateServer::use();
}

void TestCatalogueTasks::lists_databases_with_the_prefix()
{
    const QStringList created {QStringLiteral("belvorant"), QStringLiteral("belvorant_Estoque"),
        QStringLiteral("belvorantÇão_ß"), QStringLiteral("belvorant_a")};
    AdminSession admin;
    for (const QString& name : created)
        admin.recreate_database(name);
    admin.recreate_database(QStringLiteral("outro_x"));

    const Outcome outcome = list_databases();
    REQUIRE_RESULT(outcome);
    const QStringList listed = outcome.results.first();

    // The server's own answer to the same statement fixes the order; other programs' leftovers may be in it.
    QCOMPARE(listed, first_column(admin.query(QStringLiteral("SHOW DATABASES LIKE 'belvorant%'"))));
    for (const QString& name : created)
        QVERIFY2(listed.count(name) == 1, qPrintable(name));
    QVERIFY(!listed.contains(QStringLiteral("outro_x")));
    for (const QString& name : listed)
        QVERIFY2(name.startsWith(QStringLiteral("belvorant")), qPrintable(name));
    admin.exec(QStringLiteral("DROP DATABASE `outro_x`"));
}

void TestCatalogueTasks::lists_nothing_to_a_user_without_prefixed_databases()
{
    AdminSession admin;
    admin.recreate_database(QStringLiteral("belvorant_hidden"));
    admin.exec(QStringLiteral("CREATE USER IF NOT EXISTS 'outsider'@'127.0.0.1' IDENTIFIED BY 'outsider'"));
    const EnvOverride user("DB_USER", QByteArrayLiteral("outsider"));
    const EnvOverride password("DB_PASSWORD", QByteArrayLiteral("outsider"));

    const Outcome outcome = list_databases();
    REQUIRE_RESULT(outcome);
    QCOMPARE(outcome.results.first(), QStringList());
}

void TestCatalogueTasks::lists_tables_as_the_catalogue_stands()
{
    const QString database = QStringLiteral("belvorant_tables");
    AdminSession admin;
    admin.recreate_database(database);

    const Outcome empty = list_tables(database);
    REQUIRE_RESULT(empty);
    QCOMPARE(empty.results.first(), QStringList());

    // Each listing opens a connection of its own: what was created in between shows up.
    admin.exec(QStringLiteral("CREATE TABLE `Zeta` (id INT)"));
    admin.exec(QStringLiteral("CREATE TABLE `ação_Ü` (id INT)"));
    admin.exec(QStringLiteral("CREATE TABLE `alpha` (id INT)"));
    admin.exec(QStringLiteral("CREATE VIEW `Visão` AS SELECT * FROM `alpha`"));
    const Outcome filled = list_tables(database);
    REQUIRE_RESULT(filled);
    const QStringList expected = first_column(admin.query(QStringLiteral("SHOW TABLES")));
    QCOMPARE(filled.results.first(), expected);
    QCOMPARE(QSet<QString>(expected.begin(), expected.end()),
        (QSet<QString> {
            QStringLiteral("Zeta"), QStringLiteral("ação_Ü"), QStringLiteral("alpha"), QStringLiteral("Visão")}));
}

void TestCatalogueTasks::failures_give_only_the_error_data()
{
    QTest::addColumn<QByteArray>("variable"); // the setting changed from the private server's, if any
    QTest::addColumn<std::optional<QByteArray>>("value");
    QTest::addColumn<QString>("database"); // empty: the database listing; else: that database's tables
    QTest::addColumn<QString>("expected"); // the whole text, or (for a bad port) a part of it

    const QString existing = QStringLiteral("belvorant_tables_fail");
    tasks::ConnectionSettings settings = PrivateServer::user();

    tasks::ConnectionSettings wrong_password = settings;
    wrong_password.password = QByteArrayLiteral("not the password");
    QTest::newRow("a wrong password is refused")
        << QByteArrayLiteral("DB_PASSWORD") << std::optional<QByteArray>(QByteArrayLiteral("not the password"))
        << QString() << connect_failure(wrong_password);

    QTest::newRow("a database that does not exist cannot be opened")
        << QByteArray() << std::optional<QByteArray>() << QStringLiteral("belvorant_does_not_exist")
        << connect_failure(settings, QStringLiteral("belvorant_does_not_exist"));

    const quint16 port = closed_port();
    tasks::ConnectionSettings nobody_listens = settings;
    nobody_listens.port = port;
    QTest::newRow("nothing listens on the port")
        << QByteArrayLiteral("DB_PORT") << std::optional<QByteArray>(QByteArray::number(port)) << existing
        << connect_failure(nobody_listens, existing);

    for (const char* bad : {"abc", "0", "70000", "33O6", "-1"}) {
        QTest::addRow("DB_PORT \"%s\" is no port", bad)
            << QByteArrayLiteral("DB_PORT") << std::optional<QByteArray>(QByteArray(bad)) << QString()
            << QStringLiteral("DB_PORT");
    }
}

void TestCatalogueTasks::failures_give_only_the_error()
{
    QFETCH(QByteArray, variable);
    QFETCH(std::optional<QByteArray>, value);
    QFETCH(QString, database);
    QFETCH(QString, expected);
    QVERIFY(!expected.isEmpty());

    if (!database.isEmpty() && database != QStringLiteral("belvorant_does_not_exist"))
        AdminSession().recreate_database(database);
    else
        AdminSession().exec(QStringLiteral("DROP DATABASE IF EXISTS `belvorant_does_not_exist`"));

    std::optional<EnvOverride> override;
    if (!variable.isEmpty())
        override.emplace(variable.constData(), value);
    const Outcome outcome = database.isEmpty() ? list_databases() : list_tables(database);
    QCOMPARE(outcome.results.size(), 0);
    QCOMPARE(outcome.errors.size(), 1);
    if (variable == "DB_PORT" && expected == QStringLiteral("DB_PORT")) {
        QVERIFY2(outcome.errors.first().contains(QStringLiteral("DB_PORT"))
                && outcome.errors.first().contains(QString::fromLatin1(*value)),
            qPrintable(outcome.errors.first()));
    } else {
        QCOMPARE(outcome.errors.first(), expected);
    }
}

void TestCatalogueTasks::option_file_supplies_what_the_environment_does_not_data()
{
    QTest::addColumn<QByteArray>("file_user");
    QTest::addColumn<std::optional<QByteArray>>("env_user");

    QTest::newRow("the [client] group alone names the server and the account")
        << QByteArrayLiteral("belvorant") << std::optional<QByteArray>();
    QTest::newRow("DB_USER wins over the file's user")
        << QByteArrayLiteral("no_such_user") << std::optional<QByteArray>(QByteArrayLiteral("belvorant"));
}

void TestCatalogueTasks::option_file_supplies_what_the_environment_does_not()
{
    QFETCH(QByteArray, file_user);
    QFETCH(std::optional<QByteArray>, env_user);

    const QString database = QStringLiteral("belvorant_option_file");
    AdminSession admin;
    admin.recreate_database(database, {QStringLiteral("CREATE TABLE `from_the_file` (id INT)")});

    const OptionFileHome home("[client]\nhost=127.0.0.1\nport=" + PrivateServer::port() + "\nuser=" + file_user
        + "\npassword=" + PrivateServer::password() + "\n");
    const EnvOverride host("DB_HOST", std::nullopt);
    const EnvOverride port("DB_PORT", std::nullopt);
    const EnvOverride password("DB_PASSWORD", std::nullopt);
    const EnvOverride user("DB_USER", env_user);

    const Outcome outcome = list_tables(database);
    REQUIRE_RESULT(outcome);
    QCOMPARE(outcome.results.first(), QStringList {QStringLiteral("from_the_file")});
}

void TestCatalogueTasks::a_listing_stops_waiting_data()
{
    QTest::addColumn<unsigned int>("read_write_seconds");
    QTest::addColumn<int>("abandoned_after_ms"); // -1: never

    QTest::newRow("The read time limit runs out") << 1u << -1;
    QTest::newRow("The listing is abandoned while it waits") << 0u << 300;
}

void TestCatalogueTasks::a_listing_stops_waiting()
{
    QFETCH(unsigned int, read_write_seconds);
    QFETCH(int, abandoned_after_ms);
    const QString expected = read_time_limit_failure();
    QVERIFY(!expected.isEmpty());

    QElapsedTimer clock;
    clock.start();
    tasks::WaitPolicy waiting{read_write_seconds, {}};
    if (abandoned_after_ms >= 0)
        waiting.abandoned = [&clock, abandoned_after_ms] { return clock.elapsed() >= abandoned_after_ms; };
    tasks::Connection connection = tasks::Connection::open(PrivateServer::user(), {}, waiting);
    tasks::Cursor cursor = connection.cursor();
    QString failure;
    try {
        cursor.execute(QStringLiteral("SELECT SLEEP(3)"));
    } catch (const tasks::ClientError& error) {
        failure = error.text();
    }
    const qint64 waited = clock.elapsed();
    QCOMPARE(failure, expected);
    QVERIFY2(waited < 2000, qPrintable(QString::number(waited)));

    // The server sees the clients gone only when the sleeps are over, and counts them as aborted then: that
    // happens here, not while a later test watches the server's counters.
    AdminSession admin;
    QTRY_COMPARE_WITH_TIMEOUT(admin
                                  .query(QStringLiteral("SELECT COUNT(*) FROM information_schema.processlist "
                                                        "WHERE info = 'SELECT SLEEP(3)'"))
                                  .value(0)
                                  .value(0),
        QStringLiteral("0"), 10000);
}

BELVORANT_TEST_MAIN(TestCatalogueTasks)
#include "tst_catalogue_tasks.moc"
