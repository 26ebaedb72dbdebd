// Faults between the window and the server: a server that is gone or refuses the login, a user without
// rights, a server lost in the middle of a run, a catalogue changed under the window, hostile names, a bad
// port, hurried database changes. Nothing may crash, hang or be lost, and no password may be printed.
#include "tasks/database_loader.h"
#include "tasks/connection_settings.h"
#include "window_driver.h"

#include <QComboBox>
#include <QFileInfo>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableWidget>

#include <memory>
#include <utility>

using namespace testing;

namespace {

// The window tests log in as an account of their own that sees only the databases a test grants it, so the
// window's first database is the test's own whatever else the server holds.
const QByteArray test_user = "belvorant_faults";
// nothing_printed_holds_a_password() searches the printed text for these exact bytes, so a new
// value must be one that no ordinary message contains.
const QByteArray test_password = "Faults-known-secret-4e1b7d";
const QByteArray wrong_password = "Wrong-known-secret-9c2f05";
// Already quoted for SQL, so it is joined into statements as it stands. Its user part has to stay
// equal to test_user: the grants go to this account, while the window logs in under that name.
const QString account = QStringLiteral("'belvorant_faults'@'127.0.0.1'");

// Everything the program printed through Qt's message handler, and every message box text, in one place.
QStringList& printed()
{
    // One list for the whole process, built on the first call and not emptied between tests; the
    // last test depends on that.
    static QStringList all;
    return all;
}
QtMessageHandler previous_handler = nullptr;

void record_output(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Kept first and then passed on, so the test log still shows each message.
    printed().append(message);
    if (previous_handler)
        previous_handler(type, context, message);
}

// The window, with every box it showed added to what the program printed.
struct Window final : WindowDriver {
    // Runs also when a check fails and leaves the test early, so the boxes of a failed test are
    // searched too. The body runs before the base class is destroyed, so the recorder is still
    // there to read.
    ~Window()
    {
        for (const RecordedMessage& message : std::as_const(recorder.messages))
            printed().append(message.title + u'\n' + message.text);
    }
};

// The test account on the private server, as the raw client is given it.
tasks::ConnectionSettings account_settings(const QByteArray& port, const QByteArray& password)
{
    // Host and the other settings stay those of the private server's ordinary user; only port,
    // user and password are replaced. toUInt() turns text that is no number into 0, so callers
    // pass a numeric port here and use port_refusal() for the others.
    tasks::ConnectionSettings settings = PrivateServer::user();
    settings.port = port.toUInt();
    settings.user = test_user;
    settings.password = password;
    return settings;
}

// What every connection fails with when DB_PORT is no port.
QString port_refusal(const QByteArray& port)
{
    // The refused text appears exactly as it was set, so the value porta gives DB_PORT inválido:
    // "porta" and so on.
    return QStringLiteral("DB_PORT inválido: \"%1\". Informe um número inteiro de 1 a 65535.")
        .arg(QString::fromLatin1(port));
}

// A database name as a GRANT pattern: quoted, with the pattern characters taken literally.
QString grant_pattern(const QString& database)
{
    // The backslash has to be doubled first, or the ones put before _ and % would be doubled as
    // well. For example belvorant_faults_q1 becomes belvorant\_faults\_q1. Left bare, _ matches
    // any one character and the grant would cover other databases too.
    QString literal = database;
    literal.replace(u'\\', QStringLiteral("\\\\")).replace(u'_', QStringLiteral("\\_")).replace(u'%', QStringLiteral("\\%"));
    return quoted(literal);
}

// Leaves the test account with rights on exactly these databases.
void grant_only(AdminSession& admin, const QStringList& databases)
{
    // Rights are taken away before any are given, so grants of an earlier test do not add up. An
    // empty list leaves an account that can still log in but has no rights. The account must exist
    // already, or the REVOKE fails.
    admin.exec(QStringLiteral("REVOKE ALL PRIVILEGES, GRANT OPTION FROM ") + account);
    for (const QString& database : databases)
        admin.exec(QStringLiteral("GRANT ALL PRIVILEGES ON ") + grant_pattern(database) + QStringLiteral(".* TO ") + account);
}

QStringList create_tables(const QStringList& names)
{
    QStringList statements;
    for (const QString& name : names)
        statements.append(QStringLiteral("CREATE TABLE ") + quoted(name) + QStringLiteral(" (i INT)"));
    return statements;
}

// Stops or starts the private server of this build tree, bounded.
bool private_server(const QString& command)
{
    QProcess script;
    // The script gets the command, "start" or "stop", and the folder that holds the server's own
    // folder.
    script.start(QStringLiteral(PRIVATE_SERVER_SCRIPT),
        {command, QFileInfo(PrivateServer::folder()).absolutePath()});
    // False if the script did not start, ran longer than 90 seconds, crashed or returned a code
    // other than 0.
    return script.waitForFinished(90000) && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
}

bool server_answers()
{
    // connect_failure() returns the error text of one connection attempt, so an empty text means
    // the login worked.
    return connect_failure(PrivateServer::admin()).isEmpty();
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, and a slot ending in _data
// supplies the rows for its namesake. cleanup() follows each test function, row by row, so every
// row creates its databases and grants afresh.
class TestFaults final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void a_failed_login_is_one_error_box_data();
    void a_failed_login_is_one_error_box();
    void a_silent_server_does_not_hold_the_window_back();
    void a_user_without_rights_sees_no_database();
    void a_run_that_loses_its_server_keeps_what_it_showed_data();
    void a_run_that_loses_its_server_keeps_what_it_showed();
    void a_table_dropped_after_the_listing_is_answered_by_the_server();
    void a_database_dropped_after_the_listing_fails_the_run_at_connect();
    void hostile_names_are_listed_and_run_exactly_data();
    void hostile_names_are_listed_and_run_exactly();
    void hurried_database_changes_end_with_one_full_list();
    void a_database_name_ending_in_unicode_space_is_run_as_listed_data();
    void a_database_name_ending_in_unicode_space_is_run_as_listed();
    void an_option_file_character_set_keeps_names_exact();
    void the_program_never_prints_the_password_data();
    void the_program_never_prints_the_password();
    // Last: searches what every test above printed.
    void nothing_printed_holds_a_password();

private:
    void create_database(AdminSession& admin, const QString& database, const QStringList& tables);

    // Databases the running test has made. A test that calls recreate_database() itself must
    // append the name here, or cleanup() leaves the database on the server for the tests that
    // follow.
    QStringList created;
};

// Creates a database of empty tables that only the test account sees; cleanup() drops it.
void TestFaults::create_database(AdminSession& admin, const QString& database, const QStringList& tables)
{
    admin.recreate_database(database, create_tables(tables));
    created.append(database);
    // Replaces all former grants, so a second call would hide the first database. Tests that need
    // several visible at once create them one by one and call grant_only() with the whole list.
    grant_only(admin, {database});
}

void TestFaults::initTestCase()
{
    PrivateServer::use();
    previous_handler = qInstallMessageHandler(record_output);
    AdminSession admin;
    admin.exec(QStringLiteral("CREATE USER IF NOT EXISTS ") + account + QStringLiteral(" IDENTIFIED BY '")
        + QString::fromLatin1(test_password) + u'\'');
    // CREATE USER IF NOT EXISTS leaves an account that is already there unchanged, with whatever
    // password it has; this sets the known one in either case.
    admin.exec(QStringLiteral("ALTER USER ") + account + QStringLiteral(" IDENTIFIED BY '")
        + QString::fromLatin1(test_password) + u'\'');
    // An account that was already there may still hold rights, so the first test also starts from
    // none.
    grant_only(admin, {});
    // The login the windows of this process use from here on; a test that needs another one
    // overrides it for its own length.
    qputenv("DB_USER", test_user);
    qputenv("DB_PASSWORD", test_password);
}

void TestFaults::cleanup()
{
    // A failed test may have left the server stopped; the next one needs it.
    if (!server_answers())
        QVERIFY(private_server(QStringLiteral("start")));
    // Opened only now, because it needs the server that the lines above may just have started.
    AdminSession admin;
    // IF EXISTS, because a test may have dropped its own database, as the one about a dropped
    // database does.
    for (const QString& database : std::as_const(created))
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + quoted(database));
    created.clear();
    grant_only(admin, {});
}

void TestFaults::cleanupTestCase()
{
    AdminSession admin;
    admin.exec(QStringLiteral("DROP USER IF EXISTS ") + account);
    // Without this, a message sent while the process exits could reach printed() after its static
    // list has been destroyed.
    qInstallMessageHandler(previous_handler);
}

void TestFaults::a_failed_login_is_one_error_box_data()
{
    QTest::addColumn<QByteArray>("port");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QString>("expected");

    // For the first two rows the expected text comes from the raw client failing in the same way,
    // so it follows the wording of the client library and server in use.
    const QByteArray closed = QByteArray::number(closed_port());
    QTest::newRow("Nothing listens on the port")
        << closed << test_password << connect_failure(account_settings(closed, test_password));
    QTest::newRow("The password is wrong") << PrivateServer::port() << wrong_password
                                           << connect_failure(account_settings(PrivateServer::port(), wrong_password));
    // These rows expect the program's own refusal. 0 lies just below the valid range; 70000 lies
    // above it and would turn into 4464, a valid port, if it were cut to 16 bits.
    QTest::newRow("DB_PORT is text") << QByteArray("porta") << test_password << port_refusal("porta");
    QTest::newRow("DB_PORT is 0") << QByteArray("0") << test_password << port_refusal("0");
    QTest::newRow("DB_PORT is 70000") << QByteArray("70000") << test_password << port_refusal("70000");
}

void TestFaults::a_failed_login_is_one_error_box()
{
    QFETCH(QByteArray, port);
    QFETCH(QByteArray, password);
    QFETCH(QString, expected);
    // Set before the window is built, since its listing connects with them, and declared before it
    // so that they outlive it.
    const EnvOverride port_setting("DB_PORT", port);
    const EnvOverride password_setting("DB_PASSWORD", password);
    // An empty text would mean that the raw client got in, and the row would then have no failure
    // to compare.
    QVERIFY(!expected.isEmpty());

    Window window;
    window.app.show();
    // Built and shown before the failure is known: the listing reports later, on the event loop.
    QVERIFY(window.recorder.messages.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(window.recorder.messages.size(), 1, 20000);
    const RecordedMessage failure = window.recorder.messages.first();
    QCOMPARE(failure.kind, ui::MessageKind::critical);
    QCOMPARE(failure.title, QStringLiteral("Erro"));
    QCOMPARE(failure.text, expected);
    // The failed listing leaves both lists empty instead of half filled.
    QCOMPARE(window.db_combo()->count(), 0);
    QCOMPARE(window.table_grid()->rowCount(), 0);

    // Still usable: the function box refills the options, "Executar" answers with its warning.
    window.func_combo()->setCurrentText(QStringLiteral("Repair"));
    QCOMPARE(window.opt_combo()->count(), 3);
    QTest::mouseClick(window.execute_button(), Qt::LeftButton);
    // Checked without waiting: the warning is given within the click, with no connection involved.
    // It is the second message because the login failure was the first.
    QCOMPARE(window.recorder.messages.size(), 2);
    QCOMPARE(window.recorder.messages.last().text, QStringLiteral("Selecione um banco de dados."));
}

void TestFaults::a_silent_server_does_not_hold_the_window_back()
{
    // Locals are destroyed in reverse order: first the guard drops the connections, then the
    // window goes, and the listener goes last. The listener must be declared before the window to
    // outlive it.
    SilentListener listener;
    const EnvOverride port("DB_PORT", QByteArray::number(listener.port()));
    Window window;
    // Whatever happens below, the listing must fail before the window waits for it on the way out.
    const auto drop = qScopeGuard([&listener] { listener.drop_all(); });
    window.app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.app));
    // The connection has been accepted, so from here on the listing is waiting on the server and
    // not still trying to reach it.
    QTRY_COMPARE_WITH_TIMEOUT(listener.connections(), 1, 10000);

    // The listing waits for a greeting that does not come; the window goes on answering.
    window.func_combo()->setCurrentText(QStringLiteral("Optimize"));
    QCOMPARE(window.opt_combo()->count(), 1);
    QTest::mouseClick(window.execute_button(), Qt::LeftButton);
    // Only the warning so far: the listing has not reported anything while its connection stays
    // open.
    QCOMPARE(window.recorder.messages.size(), 1);
    QCOMPARE(window.recorder.messages.first().text, QStringLiteral("Selecione um banco de dados."));

    // Closing the connection ends the wait for the greeting, and the listing then reports its
    // failure as the second message.
    listener.drop_all();
    QTRY_COMPARE_WITH_TIMEOUT(window.recorder.messages.size(), 2, 20000);
    QCOMPARE(window.recorder.messages.last().kind, ui::MessageKind::critical);
    QCOMPARE(window.recorder.messages.last().title, QStringLiteral("Erro"));
    QVERIFY(!window.recorder.messages.last().text.isEmpty());
    qInfo("The silent server's listing failed with: %s", qPrintable(window.recorder.messages.last().text));
}

void TestFaults::a_user_without_rights_sees_no_database()
{
    const QString database = QStringLiteral("belvorant_faults_hidden");
    AdminSession admin;
    // Not create_database(), which would grant the account rights on the new database. This one
    // must exist and stay invisible.
    admin.recreate_database(database, create_tables({QStringLiteral("t1")}));
    created.append(database);
    grant_only(admin, {});
    // Cleared before the loader starts, so that the count of closed listings below covers only the
    // loader and the window.
    admin.clear_general_log();

    tasks::DatabaseLoader loader;
    QSignalSpy loaded(&loader, &tasks::DatabaseLoader::databases_loaded);
    QSignalSpy failed(&loader, &tasks::DatabaseLoader::error);
    loader.start();
    QVERIFY(loader.wait(20000));
    // wait() returns once the loader's thread has ended; the retry leaves room for a signal still
    // on its way to this thread.
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 5000);
    QCOMPARE(failed.size(), 0);
    // Seeing no database is a success with an empty list, not an error.
    QCOMPARE(loaded.first().first().toStringList(), QStringList());

    Window window;
    // Counts connections that listed the databases and have since closed. Two are expected: the
    // loader run on its own above and the one the window starts. This query's own text holds the
    // same words but begins with SELECT, so the LIKE pattern does not match it.
    const QString listings_closed = QStringLiteral(
        "SELECT COUNT(*) FROM mysql.general_log WHERE command_type = 'Quit' AND thread_id IN (SELECT thread_id "
        "FROM mysql.general_log WHERE CONVERT(argument USING utf8mb4) LIKE 'SHOW DATABASES%')");
    QTRY_COMPARE_WITH_TIMEOUT(admin.query(listings_closed).value(0).value(0), QStringLiteral("2"), 20000);
    // The window's list is sent right after its connection has closed; give its delivery a moment.
    QTest::qWait(200);
    QCOMPARE(window.db_combo()->count(), 0);
    QCOMPARE(window.table_grid()->rowCount(), 0);
    QCOMPARE(window.recorder.messages.size(), 0);
    // With no database to choose, the window has no reason to list tables.
    QVERIFY(!admin.logged_statements().contains(QStringLiteral("SHOW TABLES")));
}

void TestFaults::a_run_that_loses_its_server_keeps_what_it_showed_data()
{
    QTest::addColumn<bool>("stop_server");
    QTest::newRow("The worker's connection is killed") << false;
    QTest::newRow("The server stops") << true;
}

void TestFaults::a_run_that_loses_its_server_keeps_what_it_showed()
{
    QFETCH(bool, stop_server);
    const QString database = QStringLiteral("belvorant_faults_lost");
    {
        // In a block of its own, so that this session is closed before the server is stopped.
        AdminSession admin;
        create_database(admin, database, {QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3")});
    }

    Window window;
    QTRY_COMPARE_WITH_TIMEOUT(window.table_names().size(), 3, 20000);
    auto locker = std::make_unique<AdminSession>(database);
    // The write lock makes the worker's CHECK of t2 wait. The loss then always falls at the same
    // point: t1 answered, t2 in hand, t3 not begun. The locker is held by pointer so that it can
    // be given up before the server starts again.
    locker->exec(QStringLiteral("LOCK TABLES t2 WRITE"));
    QTest::mouseClick(window.execute_button(), Qt::LeftButton);
    // Returns once the worker's statement is on the server, with the id of its connection, which
    // the KILL below needs.
    const auto worker = locker->wait_for_statement(QStringLiteral("CHECK TABLE `t2`%"));
    QVERIFY(worker);
    // One of three tables is done: 100 / 3 gives 33.
    QTRY_COMPARE_WITH_TIMEOUT(window.progress_bar()->value(), 33, 10000);

    bool stopped = false;
    // A failed check returns from the test at once; this guard still brings the server back for
    // the tests that follow.
    const auto restart = qScopeGuard([&stopped] {
        if (stopped)
            private_server(QStringLiteral("start"));
    });
    if (stop_server) {
        // Set before the script runs, so that a stop that fails halfway is also followed by a
        // start.
        stopped = true;
        QVERIFY(private_server(QStringLiteral("stop")));
    } else {
        locker->exec(QStringLiteral("KILL CONNECTION %1").arg(*worker));
    }

    QTRY_COMPARE_WITH_TIMEOUT(window.recorder.messages.size(), 1, 30000);
    const RecordedMessage failure = window.recorder.messages.first();
    QCOMPARE(failure.kind, ui::MessageKind::critical);
    QCOMPARE(failure.title, QStringLiteral("Erro"));
    QVERIFY(!failure.text.isEmpty());
    qInfo("The run failed with: %s", qPrintable(failure.text));
    // The first table's answer alone: the lost connection is the run's failure, not the table in hand's, which
    // is not processed (no red line, not "com erro").
    const QList<QStringList> lines = {
        {database + QStringLiteral(".t1"), QStringLiteral("check"), QStringLiteral("status"), QStringLiteral("OK")}};
    QCOMPARE(window.result_lines(), lines);
    QCOMPARE(failure.informative_text, QStringLiteral("Execução interrompida após 1 de 3 tabelas."));
    // The bar stays where the first table left it; the interrupted one does not count as done.
    QCOMPARE(window.progress_bar()->value(), 33);
    QVERIFY(window.execute_button()->isEnabled());
    QVERIFY(!window.cancel_button()->isEnabled());

    if (stop_server) {
        // The locker's connection ended with the old server, and its lock on t2 with it, so the
        // session is given up before the new start.
        locker.reset();
        QVERIFY(private_server(QStringLiteral("start")));
        stopped = false;
    } else {
        // Here the server and the locker both live on, and so does the lock; the next run would
        // wait on t2 without this.
        locker->exec(QStringLiteral("UNLOCK TABLES"));
    }
    // Every run opens its own connection: the next one works.
    QTest::mouseClick(window.execute_button(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window.recorder.messages.size(), 2, 30000);
    QCOMPARE(window.recorder.messages.last().title, QStringLiteral("Conclusão"));
    // Three lines and not four: the second run does not add to the line the first one left.
    QCOMPARE(window.result_lines().size(), 3);
    QCOMPARE(window.progress_bar()->value(), 100);
}

void TestFaults::a_table_dropped_after_the_listing_is_answered_by_the_server()
{
    const QString database = QStringLiteral("belvorant_faults_dropped");
    AdminSession admin;
    create_database(admin, database, {QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3")});

    Window window;
    QTRY_COMPARE_WITH_TIMEOUT(window.table_names().size(), 3, 20000);
    // Dropped behind the window's back: its grid still lists t2, marked, so the run asks for a
    // table that is gone.
    admin.exec(QStringLiteral("DROP TABLE ") + quoted(database) + QStringLiteral(".t2"));
    QTest::mouseClick(window.execute_button(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window.recorder.messages.size(), 1, 20000);
    QCOMPARE(window.recorder.messages.first().title, QStringLiteral("Conclusão"));

    const QString t2 = database + QStringLiteral(".t2");
    // The server answers the missing table with two lines, an Error and a status, and the run goes
    // on to t3.
    const QList<QStringList> expected = {
        {database + QStringLiteral(".t1"), QStringLiteral("check"), QStringLiteral("status"), QStringLiteral("OK")},
        {t2, QStringLiteral("check"), QStringLiteral("Error"), QStringLiteral("Table '") + t2 + QStringLiteral("' doesn't exist")},
        {t2, QStringLiteral("check"), QStringLiteral("status"), QStringLiteral("Operation failed")},
        {database + QStringLiteral(".t3"), QStringLiteral("check"), QStringLiteral("status"), QStringLiteral("OK")},
    };
    QCOMPARE(window.result_lines(), expected);
    // Rows count from 0, so 1 is the Error line and 2 the status line after it. Only the Error
    // line is red, although the status also tells of a failure.
    QVERIFY(window.is_red(1));
    QVERIFY(!window.is_red(2));
    // A table that the server answered with an error still counts as processed, unlike one cut off
    // by a lost connection.
    QCOMPARE(window.progress_bar()->value(), 100);
}

void TestFaults::a_database_dropped_after_the_listing_fails_the_run_at_connect()
{
    const QString database = QStringLiteral("belvorant_faults_gone");
    AdminSession admin;
    create_database(admin, database, {QStringLiteral("t1"), QStringLiteral("t2")});

    Window window;
    QTRY_COMPARE_WITH_TIMEOUT(window.table_names().size(), 2, 20000);
    admin.exec(QStringLiteral("DROP DATABASE ") + quoted(database));
    // Asked after the drop, so the raw client meets the same refusal as the run will. The
    // account's grant outlives the database, so what is refused is the missing database and not
    // the account's rights.
    const QString expected = connect_failure(account_settings(PrivateServer::port(), test_password), database);
    QVERIFY(!expected.isEmpty());
    QTest::mouseClick(window.execute_button(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window.recorder.messages.size(), 1, 20000);
    QCOMPARE(window.recorder.messages.first().kind, ui::MessageKind::critical);
    QCOMPARE(window.recorder.messages.first().title, QStringLiteral("Erro"));
    QCOMPARE(window.recorder.messages.first().text, expected);
    // The run failed while connecting, before its first statement, so there is neither a result
    // line nor any progress.
    QCOMPARE(window.result_lines(), QList<QStringList>());
    QCOMPARE(window.progress_bar()->value(), 0);
    QVERIFY(window.execute_button()->isEnabled());
    QVERIFY(!window.cancel_button()->isEnabled());
}

void TestFaults::hostile_names_are_listed_and_run_exactly_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("table");

    const QString names_db = QStringLiteral("belvorant_faults_names");
    const QString t = QStringLiteral("t");
    QTest::newRow("A table name with a backtick") << names_db << QStringLiteral("a`b``c");
    QTest::newRow("A table name with a single quote") << names_db << QStringLiteral("it's");
    QTest::newRow("A table name with a double quote") << names_db << QStringLiteral("say \"hi\"");
    QTest::newRow("A table name with spaces in front") << names_db << QStringLiteral("  lead");
    // The table bystander really exists beside each of these names, so a name that broke out of
    // its quotes would have something to hit.
    QTest::newRow("A table name with a semicolon") << names_db << QStringLiteral("x; DROP TABLE bystander");
    QTest::newRow("A table name with a line comment") << names_db << QStringLiteral("x -- bystander");
    QTest::newRow("A table name with a block comment") << names_db << QStringLiteral("x /* bystander");
    QTest::newRow("A table name in non-ASCII letters") << names_db << QStringLiteral("ação_Ωß_日本");
    // 64 characters is the longest name the server takes: 5 from "long_" and 59 more.
    QTest::newRow("A table name of 64 characters") << names_db << (QStringLiteral("long_") + QString(59, u'x'));
    // Each database name begins with "belvorant", because the window lists only names that match
    // 'belvorant%'.
    QTest::newRow("A database name with a backtick") << QStringLiteral("belvorant`b``c") << t;
    QTest::newRow("A database name with a single quote") << QStringLiteral("belvorant's") << t;
    QTest::newRow("A database name with a double quote") << QStringLiteral("belvorant \"hi\"") << t;
    QTest::newRow("A database name with inner spaces") << QStringLiteral("belvorant  two") << t;
    QTest::newRow("A database name with a semicolon") << QStringLiteral("belvorant; DROP DATABASE x") << t;
    QTest::newRow("A database name with a line comment") << QStringLiteral("belvorant -- x") << t;
    QTest::newRow("A database name with a block comment") << QStringLiteral("belvorant /* x") << t;
    QTest::newRow("A database name in non-ASCII letters") << QStringLiteral("belvorant_ação_Ωß") << t;
    // 9 letters from "belvorant" and 55 more make 64.
    QTest::newRow("A database name of 64 characters") << (QStringLiteral("belvorant") + QString(55, u'y')) << t;
}

void TestFaults::hostile_names_are_listed_and_run_exactly()
{
    QFETCH(QString, database);
    QFETCH(QString, table);
    const QString bystander = QStringLiteral("bystander");
    AdminSession admin;
    create_database(admin, database, {table, bystander});
    // After the set-up and before the window, so the log that is compared at the end starts with
    // the window's first connection.
    admin.clear_general_log();

    Window window;
    QTRY_COMPARE_WITH_TIMEOUT(window.db_combo()->count(), 1, 20000);
    QCOMPARE(window.db_combo()->itemText(0), database);
    QTRY_COMPARE_WITH_TIMEOUT(window.table_names().size(), 2, 20000);
    QStringList listed = window.table_names();
    // Both sides are sorted in the same way, since the server's order for such names need not be
    // Qt's.
    listed.sort();
    QStringList expected_tables = {table, bystander};
    expected_tables.sort();
    QCOMPARE(listed, expected_tables);
    // The kinds listing that follows the names has ended: the tooltips say what it found.
    QTRY_VERIFY_WITH_TIMEOUT(!window.table_grid()->item(0, 1)->toolTip().isEmpty(), 20000);

    // Only the row's own table is left to run, so any mention of bystander in the statements or
    // results would come from a name split apart.
    window.unmark(bystander);
    QTest::mouseClick(window.execute_button(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window.recorder.messages.size(), 1, 20000);
    QCOMPARE(window.recorder.messages.first().title, QStringLiteral("Conclusão"));
    const QList<QStringList> answer = {
        {database + u'.' + table, QStringLiteral("check"), QStringLiteral("status"), QStringLiteral("OK")}};
    QCOMPARE(window.result_lines(), answer);

    // Exactly these statements reached the server, and the three connections that use the database named it
    // exactly, right after connecting.
    const QStringList statements = {QStringLiteral("SHOW DATABASES LIKE 'belvorant%'"), QStringLiteral("SHOW TABLES"),
        QStringLiteral("SELECT TABLE_NAME, TABLE_TYPE, ENGINE FROM information_schema.TABLES"
                       " WHERE TABLE_SCHEMA = DATABASE() ORDER BY TABLE_NAME"),
        QStringLiteral("CHECK TABLE ") + quoted(table) + QStringLiteral(" Quick")};
    QCOMPARE(admin.logged_statements(), statements);
    // Four connections with one statement each: the databases, the table names, the table kinds
    // and the run. The first needs no database, which leaves three "Init DB" entries.
    QCOMPARE(admin.logged_statements(QStringLiteral("Connect")).size(), 4);
    QCOMPARE(admin.logged_statements(QStringLiteral("Init DB")), (QStringList {database, database, database}));
}

void TestFaults::hurried_database_changes_end_with_one_full_list()
{
    const QStringList databases = {QStringLiteral("belvorant_faults_q1"), QStringLiteral("belvorant_faults_q2"),
        QStringLiteral("belvorant_faults_q3")};
    // Lists of 4, 6 and 2 names with no name in common, so a partial list or a mix of two matches
    // none of them.
    const QList<QStringList> tables = {
        {QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3"), QStringLiteral("a4")},
        {QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("b3"), QStringLiteral("b4"), QStringLiteral("b5"),
            QStringLiteral("b6")},
        {QStringLiteral("c1"), QStringLiteral("c2")},
    };
    AdminSession admin;
    for (int i = 0; i < 3; ++i) {
        admin.recreate_database(databases[i], create_tables(tables[i]));
        created.append(databases[i]);
    }
    // All three in one call, because each call takes away what the one before it granted.
    grant_only(admin, databases);
    admin.clear_general_log();

    Window window;
    QTRY_COMPARE_WITH_TIMEOUT(window.table_names(), tables[0], 20000);
    QComboBox* box = window.db_combo();
    QCOMPARE(box->count(), 3);
    // The index starts at 0, so the choices go 1, 2, 0, 1 and so on: each step is a real change,
    // and since 90 % 3 is 0 the last choice is the first database. Every fifth step waits 2 ms,
    // which gives some listings time to get under way; the others only handle the events already
    // waiting.
    for (int change = 1; change <= 90; ++change) {
        box->setCurrentIndex(change % 3);
        if (change % 5 == 0)
            QTest::qWait(2);
        else
            QCoreApplication::processEvents();
    }
    QTRY_VERIFY_WITH_TIMEOUT(tables.contains(window.table_names()), 20000);
    QVERIFY(window.all_marked());
    QCOMPARE(window.recorder.messages.size(), 0);

    // The latest choice wins: a change abandons the listing at work, so listings may overlap for the moment an
    // abandoned one takes to end, but every change starts at most one, and the last one is the one shown.
    const auto listings = admin.query(QStringLiteral(
        "SELECT thread_id, MIN(event_time), MAX(event_time) FROM mysql.general_log WHERE thread_id IN (SELECT "
        "thread_id FROM mysql.general_log WHERE command_type = 'Query' AND CONVERT(argument USING utf8mb4) = "
        "'SHOW TABLES') GROUP BY thread_id ORDER BY MIN(event_time), thread_id"));
    QVERIFY(listings.size() >= 2);
    // At most one listing for the first database plus one for each of the 90 changes.
    QVERIFY(listings.size() <= 91);
    qInfo("%lld table listings ran for 90 changes", static_cast<long long>(listings.size()));
}

void TestFaults::a_database_name_ending_in_unicode_space_is_run_as_listed_data()
{
    QTest::addColumn<QChar>("space");
    // QString::trimmed() removes this character and the one below, so a name passed through it
    // would become that of the other database.
    QTest::newRow("A no-break space") << QChar(0x00A0);
    QTest::newRow("An ideographic space") << QChar(0x3000);
}

void TestFaults::a_database_name_ending_in_unicode_space_is_run_as_listed()
{
    QFETCH(QChar, space);
    // Two databases whose names differ only in the space at the end; both hold a table of the same name.
    const QString plain = QStringLiteral("belvorant_faults_space");
    const QString spaced = plain + space;
    AdminSession admin;
    for (const QString& database : {plain, spaced}) {
        // The common table alone could not tell the databases apart, since checking it works in
        // either; the second table shows which one was listed.
        const QString own = database == plain ? QStringLiteral("t_plain") : QStringLiteral("t_spaced");
        admin.recreate_database(database, create_tables({QStringLiteral("t_common"), own}));
        created.append(database);
    }
    grant_only(admin, {plain, spaced});

    Window window;
    QVERIFY(choose_database(window.app, spaced, {QStringLiteral("t_common"), QStringLiteral("t_spaced")}));
    // The window's own listings are over by now, so the one "Init DB" entry expected below belongs
    // to the run.
    admin.clear_general_log();
    QTest::mouseClick(window.execute_button(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window.recorder.messages.size(), 1, 20000);
    QCOMPARE(window.recorder.messages.first().title, QStringLiteral("Conclusão"));

    QCOMPARE(admin.logged_statements(QStringLiteral("Init DB")), QStringList {spaced});
    const QList<QStringList> answer = {
        {spaced + QStringLiteral(".t_common"), QStringLiteral("check"), QStringLiteral("status"), QStringLiteral("OK")},
        {spaced + QStringLiteral(".t_spaced"), QStringLiteral("check"), QStringLiteral("status"), QStringLiteral("OK")}};
    QCOMPARE(window.result_lines(), answer);
}

void TestFaults::an_option_file_character_set_keeps_names_exact()
{
    // A database with non-ASCII letters, and the one named by its UTF-8 bytes read as Latin-1.
    const QString real = QStringLiteral("belvorant_faults_ação");
    // For example ç is the bytes C3 A7 in UTF-8, which read as Latin-1 are the two letters Ã§. A
    // connection that sent UTF-8 while the server took it for Latin-1 would therefore open this
    // database without any error.
    const QString twin = QString::fromLatin1(real.toUtf8());
    AdminSession admin;
    admin.recreate_database(real, create_tables({QStringLiteral("t_real")}));
    admin.recreate_database(twin, create_tables({QStringLiteral("t_twin")}));
    created.append({real, twin});
    grant_only(admin, {real, twin});
    // Put in place only after the databases exist: the admin session is already connected and is
    // not touched by it, while the window's connections come later.
    const OptionFileHome home("[client]\ndefault-character-set=latin1\n");

    Window window;
    QVERIFY(choose_database(window.app, real, {QStringLiteral("t_real")}));
    // Both names must also arrive intact in the list; a wrong conversion on the way back would
    // change at least one of them.
    QStringList listed = window.database_names();
    listed.sort();
    QStringList both = {real, twin};
    both.sort();
    QCOMPARE(listed, both);

    admin.clear_general_log();
    QTest::mouseClick(window.execute_button(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window.recorder.messages.size(), 1, 20000);
    QCOMPARE(window.recorder.messages.first().title, QStringLiteral("Conclusão"));
    QCOMPARE(admin.logged_statements(QStringLiteral("Init DB")), QStringList {real});
    QCOMPARE(admin.logged_statements().filter(QStringLiteral("CHECK TABLE")),
        QStringList {QStringLiteral("CHECK TABLE `t_real` Quick")});
    const QList<QStringList> answer = {
        {real + QStringLiteral(".t_real"), QStringLiteral("check"), QStringLiteral("status"), QStringLiteral("OK")}};
    QCOMPARE(window.result_lines(), answer);
}

void TestFaults::the_program_never_prints_the_password_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::newRow("The right password") << PrivateServer::password();
    QTest::newRow("A wrong password") << wrong_password;
}

void TestFaults::the_program_never_prints_the_password()
{
    QFETCH(QByteArray, password);
    const bool right = password == PrivateServer::password();
    const QString database = QStringLiteral("belvorant_faults_program");
    AdminSession admin;
    // No grant is needed: the program logs in as the private server's ordinary user and not as the
    // test account.
    admin.recreate_database(database, create_tables({QStringLiteral("t1")}));
    created.append(database);
    // The evidence below is counted from here, so entries left by other tests must be gone.
    admin.clear_general_log();

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Lets the program run without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("DB_HOST"), QStringLiteral("127.0.0.1"));
    environment.insert(QStringLiteral("DB_PORT"), QString::fromLatin1(PrivateServer::port()));
    environment.insert(QStringLiteral("DB_USER"), QStringLiteral("belvorant"));
    environment.insert(QStringLiteral("DB_PASSWORD"), QString::fromLatin1(password));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(MAINTENANCE_EXE), QStringList());
    QVERIFY(program.waitForStarted(10000));
    // Covers the checks that leave the test early, so that no program is left running.
    const auto kill = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished(10000);
    });

    // Wait until the program has been through its paths: both listings, or the refused login.
    const QString evidence = right
        ? QStringLiteral("SELECT COUNT(*) FROM mysql.general_log WHERE command_type = 'Query' "
                         "AND CONVERT(argument USING utf8mb4) = 'SHOW TABLES'")
        : QStringLiteral("SELECT COUNT(*) FROM mysql.general_log WHERE command_type = 'Connect' "
                         "AND CONVERT(argument USING utf8mb4) LIKE 'Access denied%'");
    QTRY_COMPARE_WITH_TIMEOUT(admin.query(evidence).value(0).value(0), QStringLiteral("1"), 30000);
    // A timeout is the good outcome here: the program is still running. The 1.5 seconds also give
    // it time to print whatever follows the logged event.
    QVERIFY2(!program.waitForFinished(1500), "the program ended by itself");
    QCOMPARE(program.state(), QProcess::Running);
    program.kill();
    QVERIFY(program.waitForFinished(10000));

    // Read after the program has ended, so that both channels are complete. record_output() sees
    // only this process, so the child's output has to be searched here.
    const QByteArray output = program.readAllStandardOutput() + program.readAllStandardError();
    QVERIFY2(!output.contains(password), "the program printed the password");
}

void TestFaults::nothing_printed_holds_a_password()
{
    // With an empty list the loops below would pass without having compared anything.
    QVERIFY(!printed().isEmpty());
    for (const QByteArray& password : {test_password, wrong_password, PrivateServer::password()}) {
        for (const QString& text : std::as_const(printed()))
            QVERIFY2(!text.contains(QString::fromLatin1(password)), "a password was printed");
    }
}

BELVORANT_TEST_MAIN(TestFaults)
#include "tst_faults.moc"
