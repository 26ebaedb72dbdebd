// The two listing tasks against the private server: what they list, how they fail, how long they wait, and
// how the option files and the environment decide where and how they connect (a TLS server of the test's own
// for encryption).
#include "tasks/database_loader.h"
#include "tasks/table_loader.h"
#include "stand_ins.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <mysql.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

using namespace testing;

namespace {

// What one run of a listing task sent: the names of its result signal, or the texts of its error signal.
struct Outcome {
    // One entry for each emission of the result signal. An empty listing is therefore one empty
    // list in here, while a run that sent no result leaves this list itself empty.
    QList<QStringList> results;
    QStringList errors;
};

// Task needs start(), a wait() with a limit in milliseconds and an error signal whose first
// argument is a text; result_signal must carry a QStringList first. The task object stays the
// caller's.
template <class Task, class ResultSignal> Outcome run_task(Task& task, ResultSignal result_signal)
{
    // Both spies are connected before start(), so that a task that answers at once is still
    // recorded.
    QSignalSpy loaded(&task, result_signal);
    QSignalSpy failed(&task, &Task::error);
    task.start();
    Outcome outcome;
    // After a timeout both lists stay empty. That passes for neither a success nor a failure,
    // since every caller asks for exactly one result or exactly one error.
    if (!task.wait(30000)) {
        qWarning("the listing did not end within 30 s");
        return outcome;
    }
    // Read only once wait() has reported the end, so the spies' lists are not walked while the
    // task can still emit.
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

// Fails the calling test unless the run ended with exactly one result and no error.
#define REQUIRE_RESULT(outcome)                                                                                        \
    do {                                                                                                               \
        QVERIFY2(                                                                                                      \
            (outcome).errors.isEmpty(), qPrintable(QStringLiteral("unexpected error: ") + (outcome).errors.value(0))); \
        QCOMPARE((outcome).results.size(), 1);                                                                         \
    } while (false)

// What the client library says when it is to verify the certificate of the TLS server, reached as `host` over
// TCP, with the given CA (none: the system's).
QString unverified_certificate_failure(
    const TlsPrivateServer& server, const char* host = "127.0.0.1", const QByteArray& ca = {})
{
    // Goes to the client library directly, not through the tasks, so that the expected text does
    // not come from the code under test. The text stays empty when the connection succeeds.
    MYSQL* mysql = mysql_init(nullptr);
    const my_bool on = 1;
    // For the host name "localhost" the client library would otherwise pick the Unix socket and
    // disregard the port, and so miss the TLS server. Forcing TCP makes both host names used below
    // reach it.
    const unsigned int tcp = MYSQL_PROTOCOL_TCP;
    mysql_optionsv(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
    mysql_optionsv(mysql, MYSQL_OPT_PROTOCOL, &tcp);
    if (!ca.isEmpty())
        mysql_optionsv(mysql, MYSQL_OPT_SSL_CA, ca.constData());
    QString text;
    if (mysql_real_connect(mysql, host, "belvorant", server.password.constData(), nullptr,
            server.port, nullptr, 0)
        == nullptr)
        text = QString::fromUtf8(mysql_error(mysql));
    // mysql_error() points into the handle, so the text has to be copied into the QString before
    // the handle is closed.
    mysql_close(mysql);
    return text;
}

// What the client library says when one read waits longer than its one-second limit.
QString read_time_limit_failure()
{
    // The expected text for the first row of a_listing_stops_waiting. It comes back empty if the
    // connection fails or the query succeeds, and the caller checks for that.
    const tasks::ConnectionSettings settings = PrivateServer::user();
    MYSQL* mysql = mysql_init(nullptr);
    // The query sleeps for 3 s against a limit of 1 s, so the read gives up about two seconds
    // before the server would answer. The 15 passed with the query is its length in bytes.
    const unsigned int one_second = 1;
    mysql_optionsv(mysql, MYSQL_OPT_READ_TIMEOUT, &one_second);
    QString text;
    if (mysql_real_connect(mysql, settings.host.constData(), settings.user.constData(),
            settings.password->constData(), nullptr, settings.port, nullptr, 0)
            != nullptr
        && mysql_real_query(mysql, "SELECT SLEEP(3)", 15) != 0)
        text = QString::fromUtf8(mysql_error(mysql));
    mysql_close(mysql);
    return text;
}

} // namespace

// Qt Test runs the private slots in the order declared, except init() and cleanupTestCase(), which
// it calls itself. A slot ending in _data runs first and fills the rows for the slot of the same
// name.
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
    void a_port_alone_goes_to_this_machine_over_tcp();
    void an_option_file_asking_for_encryption_is_honoured_data();
    void an_option_file_asking_for_encryption_is_honoured();
    void a_listing_stops_waiting_data();
    void a_listing_stops_waiting();
    void cleanupTestCase();

private:
    // Started by the data function of the encryption test and used by its rows, which run after
    // that function has returned. A local object there would be gone by then.
    std::unique_ptr<TlsPrivateServer> tls_server;
};

// Qt Test calls this before each test function and, where a function has data, again before each
// of its rows.
void TestCatalogueTasks::init()
{
    PrivateServer::use();
}

void TestCatalogueTasks::lists_databases_with_the_prefix()
{
    // The bare prefix is a case of its own, because the % in LIKE 'belvorant%' also matches
    // nothing at all. The others bring in an upper-case letter, letters outside ASCII and a plain
    // name.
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
    // A count of exactly 1 catches a name listed twice as well as one left out.
    for (const QString& name : created)
        QVERIFY2(listed.count(name) == 1, qPrintable(name));
    QVERIFY(!listed.contains(QStringLiteral("outro_x")));
    for (const QString& name : listed)
        QVERIFY2(name.startsWith(QStringLiteral("belvorant")), qPrintable(name));
    // Unlike the names above, this one lacks the prefix that marks the tests' databases, so it is
    // removed here.
    admin.exec(QStringLiteral("DROP DATABASE `outro_x`"));
}

void TestCatalogueTasks::lists_nothing_to_a_user_without_prefixed_databases()
{
    AdminSession admin;
    // A database with the prefix does exist, so an empty listing shows what this account may see
    // and not that there was nothing to find. SHOW DATABASES leaves out databases on which a user
    // has no privilege.
    admin.recreate_database(QStringLiteral("belvorant_hidden"));
    // The account gets no grants. IF NOT EXISTS lets the statement pass on a server where an
    // earlier run has already created it.
    admin.exec(QStringLiteral("CREATE USER IF NOT EXISTS 'outsider'@'127.0.0.1' IDENTIFIED BY 'outsider'"));
    const EnvOverride user("DB_USER", QByteArrayLiteral("outsider"));
    const EnvOverride password("DB_PASSWORD", QByteArrayLiteral("outsider"));

    const Outcome outcome = list_databases();
    REQUIRE_RESULT(outcome);
    // Seeing nothing counts as a result: one emission with an empty list, and no error.
    QCOMPARE(outcome.results.first(), QStringList());
}

void TestCatalogueTasks::lists_tables_as_the_catalogue_stands()
{
    const QString database = QStringLiteral("belvorant_tables");
    AdminSession admin;
    admin.recreate_database(database);

    // A database without tables gives one empty result too. The same admin session then fills it
    // for the second listing.
    const Outcome empty = list_tables(database);
    REQUIRE_RESULT(empty);
    QCOMPARE(empty.results.first(), QStringList());

    // Each listing opens a connection of its own: what was created in between shows up.
    admin.exec(QStringLiteral("CREATE TABLE `Zeta` (id INT)"));
    admin.exec(QStringLiteral("CREATE TABLE `ação_Ü` (id INT)"));
    admin.exec(QStringLiteral("CREATE TABLE `alpha` (id INT)"));
    // SHOW TABLES names views along with tables, so the view belongs in the expected list.
    admin.exec(QStringLiteral("CREATE VIEW `Visão` AS SELECT * FROM `alpha`"));
    const Outcome filled = list_tables(database);
    REQUIRE_RESULT(filled);
    // Neither this statement nor the CREATE statements name a database: they rely on it being the
    // admin session's default after recreate_database().
    const QStringList expected = first_column(admin.query(QStringLiteral("SHOW TABLES")));
    QCOMPARE(filled.results.first(), expected);
    // The comparison above fixes the order but takes the server's word for the contents. This one
    // names the four objects, so two equally wrong lists cannot pass.
    QCOMPARE(QSet<QString>(expected.begin(), expected.end()),
        (QSet<QString> {
            QStringLiteral("Zeta"), QStringLiteral("ação_Ü"), QStringLiteral("alpha"), QStringLiteral("Visão")}));
}

// Each expected text is obtained by letting connect_failure() run into the same failure with the
// same settings, so the rows hold no wording of the client library themselves.
void TestCatalogueTasks::failures_give_only_the_error_data()
{
    QTest::addColumn<QByteArray>("variable"); // the setting changed from the private server's, if any
    QTest::addColumn<std::optional<QByteArray>>("value");
    QTest::addColumn<QString>("database"); // empty: the database listing; else: that database's tables
    QTest::addColumn<QString>("expected");

    const QString existing = QStringLiteral("belvorant_tables_fail");
    tasks::ConnectionSettings settings = PrivateServer::user();

    tasks::ConnectionSettings wrong_password = settings;
    wrong_password.password = QByteArrayLiteral("not the password");
    QTest::newRow("a wrong password is refused")
        << QByteArrayLiteral("DB_PASSWORD") << std::optional<QByteArray>(QByteArrayLiteral("not the password"))
        << QString() << connect_failure(wrong_password);

    // An empty variable name means that the environment stays as init() left it; here the database
    // name alone causes the failure.
    QTest::newRow("a database that does not exist cannot be opened")
        << QByteArray() << std::optional<QByteArray>() << QStringLiteral("belvorant_does_not_exist")
        << connect_failure(settings, QStringLiteral("belvorant_does_not_exist"));

    // The same port number goes into DB_PORT and into the attempt that yields the expected text.
    // Nothing may start listening on it before the row runs.
    const quint16 port = closed_port();
    tasks::ConnectionSettings nobody_listens = settings;
    nobody_listens.port = port;
    QTest::newRow("nothing listens on the port")
        << QByteArrayLiteral("DB_PORT") << std::optional<QByteArray>(QByteArray::number(port)) << existing
        << connect_failure(nobody_listens, existing);
}

void TestCatalogueTasks::failures_give_only_the_error()
{
    QFETCH(QByteArray, variable);
    QFETCH(std::optional<QByteArray>, value);
    QFETCH(QString, database);
    QFETCH(QString, expected);
    // An empty expected text would leave the row with no failure to compare with, so it stops
    // here.
    QVERIFY(!expected.isEmpty());

    // The row with the closed port names a database that must exist, so that the port is the only
    // thing wrong. The other two rows take the else branch, which makes sure that the missing
    // database is really missing.
    if (!database.isEmpty() && database != QStringLiteral("belvorant_does_not_exist"))
        AdminSession().recreate_database(database);
    else
        AdminSession().exec(QStringLiteral("DROP DATABASE IF EXISTS `belvorant_does_not_exist`"));

    // The optional lets the override outlive the if block below, so that it still holds while the
    // listing runs.
    std::optional<EnvOverride> override;
    if (!variable.isEmpty())
        override.emplace(variable.constData(), value);
    const Outcome outcome = database.isEmpty() ? list_databases() : list_tables(database);
    QCOMPARE(outcome.results.size(), 0);
    QCOMPARE(outcome.errors.size(), 1);
    QCOMPARE(outcome.errors.first(), expected);
}

void TestCatalogueTasks::option_file_supplies_what_the_environment_does_not_data()
{
    QTest::addColumn<QByteArray>("file_user");
    QTest::addColumn<std::optional<QByteArray>>("env_user");

    QTest::newRow("the [client] group alone names the server and the account")
        << QByteArrayLiteral("belvorant") << std::optional<QByteArray>();
    // The user in the file does not exist, so if the file won over DB_USER the connection would be
    // refused. The test expects the same listing from both rows.
    QTest::newRow("DB_USER wins over the file's user")
        << QByteArrayLiteral("no_such_user") << std::optional<QByteArray>(QByteArrayLiteral("belvorant"));
}

void TestCatalogueTasks::option_file_supplies_what_the_environment_does_not()
{
    QFETCH(QByteArray, file_user);
    QFETCH(std::optional<QByteArray>, env_user);

    const QString database = QStringLiteral("belvorant_option_file");
    AdminSession admin;
    // A table name found nowhere else in this test shows that the listing reached this server and
    // this database.
    admin.recreate_database(database, {QStringLiteral("CREATE TABLE `from_the_file` (id INT)")});

    const OptionFileHome home("[client]\nhost=127.0.0.1\nport=" + PrivateServer::port() + "\nuser=" + file_user
        + "\npassword=" + PrivateServer::password() + "\n");
    // With no value in the environment for these three, the server and the password can come from
    // the file alone. DB_USER follows the row.
    const EnvOverride host("DB_HOST", std::nullopt);
    const EnvOverride port("DB_PORT", std::nullopt);
    const EnvOverride password("DB_PASSWORD", std::nullopt);
    const EnvOverride user("DB_USER", env_user);

    const Outcome outcome = list_tables(database);
    REQUIRE_RESULT(outcome);
    QCOMPARE(outcome.results.first(), QStringList {QStringLiteral("from_the_file")});
}

void TestCatalogueTasks::a_port_alone_goes_to_this_machine_over_tcp()
{
    // The option file names a socket on which nothing listens, as Debian's own names the system service's.
    QTemporaryDir nowhere;
    // The folder is new and empty, so no socket exists at the path written to the file, and a
    // connection that followed the file would fail.
    QVERIFY(nowhere.isValid());
    const OptionFileHome home("[client]\nsocket=" + QDir(nowhere.path()).filePath(QStringLiteral("mysqld.sock")).toLocal8Bit()
        + "\n");
    // Only the host is withdrawn; DB_PORT is left as init() set it, which is the "port alone" of
    // the test's name.
    const EnvOverride host("DB_HOST", std::nullopt);
    // The admin session connects before the log is cleared, so its own Connect entry is gone and
    // the single one expected below is the listing's.
    AdminSession admin;
    admin.clear_general_log();

    const Outcome outcome = list_databases();
    REQUIRE_RESULT(outcome);
    const QStringList connects = admin.logged_statements(QStringLiteral("Connect"));
    QCOMPARE(connects.size(), 1);
    QVERIFY2(connects.first().endsWith(QStringLiteral(" using TCP/IP")), qPrintable(connects.first()));
}

void TestCatalogueTasks::an_option_file_asking_for_encryption_is_honoured_data()
{
    QTest::addColumn<QByteArray>("my_cnf");
    QTest::addColumn<bool>("encrypting_server");
    QTest::addColumn<QString>("expected"); // the failure text; empty when the listing runs
    QTest::addColumn<QByteArray>("host");  // DB_HOST, when not the private server's

    // The server is started once and kept for all rows. If it does not start, the check below
    // leaves this function before a row is added.
    if (!tls_server)
        tls_server = std::make_unique<TlsPrivateServer>(TlsPrivateServer::Transport::tls_required);
    QVERIFY2(tls_server->started(), "the TLS server did not start");
    const QByteArray ca = "ssl-ca=" + tls_server->ca + "\n";
    const QString required = QStringLiteral("TLS/SSL error: SSL is required, but the server does not support it");

    // Over the network, asking for encryption in any form asks for a verified certificate: a server whose
    // certificate the system's CAs do not vouch for is refused before anything is sent to it.
    const QString untrusted = unverified_certificate_failure(*tls_server);
    QTest::newRow("ssl alone verifies against the system's CAs") << QByteArray("[client]\nssl\n") << true << untrusted << QByteArray();
    QTest::newRow("ssl=1 # comment verifies against the system's CAs")
        << QByteArray("[client]\nssl=1 # on\n") << true << untrusted << QByteArray();
    QTest::newRow("ssl with verification turned off encrypts without it")
        << QByteArray("[client]\nssl\nssl-verify-server-cert=OFF\n") << true << QString() << QByteArray();
    QTest::newRow("skip-ssl-verify-server-cert after a CA")
        << "[client]\n" + ca + "skip-ssl-verify-server-cert\n" << true << QString() << QByteArray();
    QTest::newRow("A certificate verified with the file's CA")
        << "[client]\n" + ca + "ssl-verify-server-cert\n" << true << QString() << QByteArray();
    QTest::newRow("The same in [client-mariadb], spelled with underscores")
        << "[client-mariadb]\nssl_ca=" + tls_server->ca + "\nssl_verify_server_cert=ON\n" << true << QString() << QByteArray();
    // Every spelling that the server's own clients take as on: a certificate from a CA the client does not trust,
    // and one made out for another name, are refused with the library's own words.
    const QString other_name = unverified_certificate_failure(*tls_server, "localhost", tls_server->ca);
    // If the two texts were equal, the rows below could not tell which of the two checks had
    // refused the certificate.
    QVERIFY(!other_name.isEmpty() && other_name != untrusted);
    // Nine spellings give 18 rows, two for each. The last spelling has no line break, which covers
    // an option at the very end of the file.
    for (const char* spelling : {"ssl-verify-server-cert\n", "ssl-verify-server-cert=ON\n", "ssl-verify-server-cert=true\n",
             "ssl_verify_server_cert=on\n", "ssl-verify-server-cert=1\n", "ssl-verify-server-cert # verify\n",
             "loose-ssl-verify-server-cert\n", "enable-ssl-verify-server-cert\n", "ssl-verify-server-cert"}) {
        // The file gets the spelling with its line break; the row's name gets it trimmed.
        const QByteArray line(spelling);
        QTest::addRow("A certificate from no CA the client trusts: %s", line.trimmed().constData())
            << "[client]\n" + line << true << untrusted << QByteArray();
        // protocol=tcp is needed because "localhost" would otherwise mean the Unix socket, where
        // the TLS server's port plays no part.
        QTest::addRow("A certificate for another name: %s", line.trimmed().constData())
            << "[client]\nprotocol=tcp\n" + ca + line << true << other_name << QByteArray("localhost");
    }
    // HOME in the expected text is a placeholder: the folder exists only while the row runs, so
    // the test puts its path in then.
    QTest::newRow("A switch that is neither on nor off refuses to connect")
        << QByteArray("[client]\nssl-verify-server-cert=yes\n") << true
        << QStringLiteral("Valor inválido para ssl-verify-server-cert em HOME/.my.cnf: \"yes\".") << QByteArray();
    QTest::newRow("Verification against a server without encryption")
        << "[client]\n" + ca + "ssl-verify-server-cert\n" << false << required << QByteArray();
    QTest::newRow("ssl alone against a server without encryption")
        << QByteArray("[client]\nssl\n") << false << required << QByteArray();
    QTest::newRow("A CA alone against a server without encryption") << "[client]\n" + ca << false << required << QByteArray();
    // The later line wins. The listing has to succeed on a server that offers no encryption, which
    // it could not if the earlier ssl still held.
    QTest::newRow("skip-ssl after ssl leaves it unencrypted")
        << QByteArray("[client]\nssl\nskip-ssl\n") << false << QString() << QByteArray();

    // As Debian keeps client settings: a folder that the option file includes, of which the client library
    // itself reads only a file named my.cnf.
    const QDir included(QDir(tls_server->folder()).filePath(QStringLiteral("client.d")));
    // mkpath(".") creates the folder that the QDir itself names. It lies in the TLS server's
    // folder, so it is still there when the rows run.
    QVERIFY(included.mkpath(QStringLiteral(".")));
    QFile settings(included.filePath(QStringLiteral("50-client.cnf")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    QVERIFY(settings.write("[client]\n" + ca + "ssl-verify-server-cert\n") > 0);
    settings.close();
    const QByteArray include = "!includedir " + included.path().toLocal8Bit() + "\n";
    QTest::newRow("A certificate verified with the CA of an included file") << include << true << QString() << QByteArray();
    QTest::newRow("An included file's verification against a server without encryption")
        << include << false << required << QByteArray();
}

void TestCatalogueTasks::an_option_file_asking_for_encryption_is_honoured()
{
    QFETCH(QByteArray, my_cnf);
    QFETCH(bool, encrypting_server);
    QFETCH(QString, expected);
    QFETCH(QByteArray, host);

    const OptionFileHome home(my_cnf);
    expected.replace(QStringLiteral("HOME"), home.path());
    std::optional<EnvOverride> other_host;
    if (!host.isEmpty())
        other_host.emplace("DB_HOST", host);
    // Declared outside the if so that they last until the listing has run. For a row without
    // encryption they stay empty, and the listing goes to the private server that init() chose.
    std::optional<EnvOverride> port;
    std::optional<EnvOverride> password;
    if (encrypting_server) {
        port.emplace("DB_PORT", QByteArray::number(tls_server->port));
        password.emplace("DB_PASSWORD", tls_server->password);
    }
    const Outcome outcome = list_databases();
    if (expected.isEmpty()) {
        REQUIRE_RESULT(outcome);
    } else {
        QCOMPARE(outcome.results.size(), 0);
        // Comparing the whole list also fails when a second error follows the expected one.
        QCOMPARE(outcome.errors, QStringList {expected});
    }
}

void TestCatalogueTasks::a_listing_stops_waiting_data()
{
    QTest::addColumn<unsigned int>("read_write_seconds");
    QTest::addColumn<int>("abandoned_after_ms"); // -1: never

    // Each row leaves one way out of the wait: the first has a limit of 1 s and no cancelling, the
    // second gives 0 as its limit and cancels after 300 ms.
    QTest::newRow("The read time limit runs out") << 1u << -1;
    QTest::newRow("The listing is abandoned while it waits") << 0u << 300;
}

void TestCatalogueTasks::a_listing_stops_waiting()
{
    QFETCH(unsigned int, read_write_seconds);
    QFETCH(int, abandoned_after_ms);
    // Abandoned, the connection is cut under the waiting call, which fails with the client's words for a lost
    // connection.
    const QString expected = abandoned_after_ms < 0 ? read_time_limit_failure()
                                                    : QStringLiteral("Lost connection to server during query");
    QVERIFY(!expected.isEmpty());

    // Started after the expected text is known, because read_time_limit_failure() itself waits for
    // about a second. Opening the connection does count towards the time measured.
    QElapsedTimer clock;
    clock.start();
    // The order of these declarations matters. Locals are destroyed in reverse, so the jthread is
    // joined before the connection and the canceller go, and cancel() cannot be called on a dead
    // object.
    tasks::Canceller canceller;
    tasks::WaitPolicy waiting{read_write_seconds, &canceller};
    tasks::Connection connection = tasks::Connection::open(PrivateServer::user(), {}, waiting);
    std::jthread abandoning;
    if (abandoned_after_ms >= 0) {
        abandoning = std::jthread([&canceller, abandoned_after_ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(abandoned_after_ms));
            canceller.cancel();
        });
    }
    tasks::Cursor cursor = connection.cursor();
    QString failure;
    try {
        // If nothing stopped the wait, this would return after 3 s without throwing, failure would
        // stay empty and both checks below would fail.
        cursor.execute(QStringLiteral("SELECT SLEEP(3)"));
    } catch (const tasks::ClientError& error) {
        failure = error.text();
    }
    const qint64 waited = clock.elapsed();
    QCOMPARE(failure, expected);
    // 2000 ms lies between the stops expected at about 1000 and 300 ms and the 3000 ms of the
    // whole sleep.
    QVERIFY2(waited < 2000, qPrintable(QString::number(waited)));

    // The server sees the clients gone only when the sleeps are over, and counts them as aborted then: that
    // happens here, not while a later test watches the server's counters.
    AdminSession admin;
    // Polls for up to 10 s until no such sleep is left, that of read_time_limit_failure()
    // included. The admin's own query has a different text, so it does not count itself.
    QTRY_COMPARE_WITH_TIMEOUT(admin
                                  .query(QStringLiteral("SELECT COUNT(*) FROM information_schema.processlist "
                                                        "WHERE info = 'SELECT SLEEP(3)'"))
                                  .value(0)
                                  .value(0),
        QStringLiteral("0"), 10000);
}

void TestCatalogueTasks::cleanupTestCase()
{
    // Does nothing when the data function never ran, as when another test was picked on the
    // command line.
    tls_server.reset();
}

BELVORANT_TEST_MAIN(TestCatalogueTasks)
#include "tst_catalogue_tasks.moc"
