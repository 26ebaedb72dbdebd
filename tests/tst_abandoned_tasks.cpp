// What happens to a task nobody waits for any more, and to what it left on the server: the window never waits
// for a connect that nothing can cut, a run cancelled while it connects ends at once and sends nothing, an
// abandoned listing's statement is ended on the server, every connection a run opens ends with a quit, and
// answers no server sends (names, packets, row counts) are refused rather than taken whole.
#include "stand_ins.h"
#include "test_support.h"
#include "window_driver.h"

#include "tasks/maintenance_worker.h"
#include "tasks/retired_tasks.h"
#include "ui/caption_label.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QSet>
#include <QTimer>

#include <thread>

using namespace testing;

namespace {

const QString first_db = QStringLiteral("belvorant_abandon_a");
const QString second_db = QStringLiteral("belvorant_abandon_b");

// The longest stretch without a turn of the event loop while it lives: what the user feels as a frozen window.
class StallGauge final {
public:
    StallGauge()
    {
        last_.start();
        QObject::connect(&ticks_, &QTimer::timeout, &ticks_, [this] {
            longest_ = std::max(longest_, last_.restart());
        });
        ticks_.start(5);
    }
    qint64 longest() const { return std::max(longest_, last_.elapsed()); }

private:
    QTimer ticks_;
    QElapsedTimer last_;
    qint64 longest_ = 0;
};

// The threads of the tasks a window left behind end before the next test looks at the server.
bool retired_tasks_gone(int timeout_ms)
{
    return QTest::qWaitFor([] { return tasks::retired_count() == 0; }, timeout_ms);
}

// Connection ids of the belvorant account that logged in since the log was cleared, and those that quit.
QSet<QString> logged_threads(AdminSession& admin, const QString& command_type)
{
    // A login names its account in the argument, a quit in user_host.
    const QString account = command_type == u"Connect" ? QStringLiteral("CONVERT(argument USING utf8mb4) LIKE 'belvorant@%'")
                                                        : QStringLiteral("user_host LIKE 'belvorant[%'");
    QSet<QString> threads;
    for (const tasks::Row& row : admin.query(
             QStringLiteral("SELECT thread_id FROM mysql.general_log WHERE command_type = '%1' AND %2")
                 .arg(command_type, account)))
        threads.insert(row.value(0));
    return threads;
}

} // namespace

class TestAbandonedTasks final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void changing_the_database_never_waits_for_a_connect();
    void cancelling_a_run_that_connects_ends_it_at_once();
    void an_abandoned_listing_ends_its_statement_on_the_server();
    void every_connection_of_a_cancelled_lock_wait_ends_with_a_quit();
    void a_watch_that_cannot_connect_is_said_and_the_run_goes_on();
    void listings_refuse_what_no_server_sends_data();
    void listings_refuse_what_no_server_sends();
    void an_answer_beyond_the_row_limit_is_refused();
    void a_long_server_line_never_widens_the_window();
    void cleanup();
};

void TestAbandonedTasks::initTestCase()
{
    PrivateServer::use();
    AdminSession admin;
    admin.recreate_database(first_db, {QStringLiteral("CREATE TABLE a_um (id INT) ENGINE=MyISAM")});
    admin.recreate_database(second_db, {QStringLiteral("CREATE TABLE b_um (id INT) ENGINE=MyISAM")});
}

void TestAbandonedTasks::cleanup()
{
    QVERIFY(retired_tasks_gone(15000));
}

void TestAbandonedTasks::changing_the_database_never_waits_for_a_connect()
{
    Relay relay;
    const EnvOverride port("DB_PORT", QByteArray::number(relay.port()));
    const OptionFileHome home("[client]\nconnect-timeout=4\n");
    WindowDriver window;
    QVERIFY(window.choose_database(first_db, {QStringLiteral("a_um")}));
    // The kinds listing has ended; from now on the host never answers a connect, and reading the sizes (F6)
    // meets it.
    QTRY_VERIFY_WITH_TIMEOUT(!window.app.findChild<QLabel*>(QStringLiteral("marks_line"))->text().isEmpty(), 20000);
    QTest::qWait(500);
    relay.answer_only(relay.connections());
    QTest::qWait(100);
    window.app.findChild<QAction*>(QStringLiteral("read_sizes_action"))->trigger();
    QTest::qWait(300);

    const StallGauge gauge;
    auto* box = window.db_combo();
    box->setCurrentIndex(box->findData(second_db));
    QTest::qWait(500);
    box->setCurrentIndex(box->findData(first_db));
    QTest::qWait(500);
    qInfo("longest stall: %lld ms", static_cast<long long>(gauge.longest()));
    // Whatever the network does; a bound that holds on a loaded machine, far below the connect limit.
    QVERIFY2(gauge.longest() < 400, qPrintable(QString::number(gauge.longest())));
    QCOMPARE(window.recorder.messages.size(), 0);
}

void TestAbandonedTasks::cancelling_a_run_that_connects_ends_it_at_once()
{
    AdminSession admin;
    // The listings pass (databases, tables, kinds); the run's connect is never answered.
    Relay relay;
    relay.answer_only(3);
    const EnvOverride port("DB_PORT", QByteArray::number(relay.port()));
    const OptionFileHome home("[client]\nconnect-timeout=4\n");
    WindowDriver window;
    QVERIFY(window.choose_database(first_db, {QStringLiteral("a_um")}));
    QTRY_COMPARE_WITH_TIMEOUT(relay.connections(), 3, 20000);
    admin.clear_general_log();

    window.press(window.execute_button());
    QVERIFY(!window.execute_button()->isEnabled());
    QTest::qWait(300);
    QElapsedTimer since_cancel;
    since_cancel.start();
    window.press(window.cancel_button());
    QVERIFY(window.wait_for_messages(1, 2000));
    QVERIFY2(since_cancel.elapsed() < 1000, qPrintable(QString::number(since_cancel.elapsed())));
    QCOMPARE(window.recorder.messages.first().text, QStringLiteral("Execução cancelada após 0 de 1 tabela."));
    QVERIFY(window.execute_button()->isEnabled());
    QVERIFY(!window.cancel_button()->isEnabled());
    const QString caption = window.child<QLabel>("run_status_label")->text();
    QVERIFY2(!caption.contains(QStringLiteral("aguardando")), qPrintable(caption));

    // Its thread ends on its own with the connect limit, and sends nothing.
    QVERIFY(retired_tasks_gone(15000));
    QCOMPARE(maintenance_statements(admin), QStringList());
}

void TestAbandonedTasks::an_abandoned_listing_ends_its_statement_on_the_server()
{
    AdminSession admin;
    tasks::Canceller canceller;
    std::optional<QString> failure;
    std::thread listing([&] {
        failure = tasks::failure_of([&] {
            tasks::first_values(PrivateServer::user(), {}, QStringLiteral("SELECT SLEEP(30)"), &canceller);
        });
    });
    const std::optional<unsigned long> id = admin.wait_for_statement(QStringLiteral("SELECT SLEEP(30)"));
    QVERIFY(id);
    canceller.cancel();
    listing.join();
    QVERIFY(failure);
    // Ended on the server too, not left to sleep on with nobody to read its answer.
    QTRY_COMPARE_WITH_TIMEOUT(admin
                                  .query(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE "
                                                        "INFO = 'SELECT SLEEP(30)'"))
                                  .value(0)
                                  .value(0),
        QStringLiteral("0"), 3000);
}

void TestAbandonedTasks::every_connection_of_a_cancelled_lock_wait_ends_with_a_quit()
{
    const QString database = QStringLiteral("belvorant_quit");
    AdminSession admin;
    admin.recreate_database(database, {QStringLiteral("CREATE TABLE held (id INT) ENGINE=MyISAM")});
    admin.clear_general_log();
    // The run's, the watch's (which sends the KILL): each closes with a quit, so none counts as aborted.
    for (int round = 0; round < 8; ++round) {
        AdminSession locker(database);
        locker.exec(QStringLiteral("LOCK TABLES held WRITE"));
        tasks::MaintenanceWorker worker(database, QStringLiteral("Check"), QString(), {QStringLiteral("held")});
        bool waiting = false;
        bool ended = false;
        connect(&worker, &tasks::MaintenanceWorker::lock_wait_changed, this, [&waiting](bool on) { waiting = on; });
        connect(&worker, &tasks::MaintenanceWorker::finished_ok, this, [&ended] { ended = true; });
        connect(&worker, &tasks::MaintenanceWorker::error, this, [&ended] { ended = true; });
        worker.start();
        QVERIFY(QTest::qWaitFor([&waiting] { return waiting; }, 15000));
        worker.cancel();
        QVERIFY(QTest::qWaitFor([&ended] { return ended; }, 15000));
        QVERIFY(worker.wait(5000));
        locker.exec(QStringLiteral("UNLOCK TABLES"));
    }
    QCOMPARE(logged_threads(admin, QStringLiteral("Connect")).size(), 16);
    QTRY_COMPARE_WITH_TIMEOUT(admin.connections_without_quit(), QStringList(), 5000);
}

void TestAbandonedTasks::a_watch_that_cannot_connect_is_said_and_the_run_goes_on()
{
    const QString database = QStringLiteral("belvorant_one_connection");
    AdminSession admin;
    admin.recreate_database(database, {QStringLiteral("CREATE TABLE held (id INT) ENGINE=MyISAM")});
    tasks::ConnectionSettings single = PrivateServer::user();
    single.user = "belvorant_single";
    single.password = QByteArray("uma-so-conexao");
    admin.exec(QStringLiteral("DROP USER IF EXISTS 'belvorant_single'@'%'"));
    admin.exec(QStringLiteral("CREATE USER 'belvorant_single'@'%' IDENTIFIED BY 'uma-so-conexao' "
                              "WITH MAX_USER_CONNECTIONS 1"));
    admin.exec(QStringLiteral("GRANT SELECT, INSERT ON %1.* TO 'belvorant_single'@'%'").arg(quoted(database)));

    AdminSession locker(database);
    locker.exec(QStringLiteral("LOCK TABLES held WRITE"));
    tasks::MaintenanceWorker worker(database, QStringLiteral("Check"), QString(), {QStringLiteral("held")}, single);
    QStringList said;
    bool ended = false;
    connect(&worker, &tasks::MaintenanceWorker::lock_watch_failed, this,
        [&said](const QString& message) { said.append(message); });
    connect(&worker, &tasks::MaintenanceWorker::finished_ok, this, [&ended] { ended = true; });
    worker.start();
    QVERIFY(QTest::qWaitFor([&said] { return !said.isEmpty(); }, 15000));
    QVERIFY2(said.first().contains(QStringLiteral("max_user_connections")), qPrintable(said.first()));
    locker.exec(QStringLiteral("UNLOCK TABLES"));
    QVERIFY(QTest::qWaitFor([&ended] { return ended; }, 15000));
    QVERIFY(worker.wait(5000));
    QCOMPARE(said.size(), 1);
    admin.exec(QStringLiteral("DROP USER 'belvorant_single'@'%'"));
}

void TestAbandonedTasks::listings_refuse_what_no_server_sends_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("failure"); // empty: listed; "*": the client's own text, whatever it is

    QTest::newRow("a name of 64 characters is listed") << QStringLiteral("SELECT REPEAT('á', 64)") << QString();
    QTest::newRow("a name of 65 characters is refused")
        << QStringLiteral("SELECT REPEAT('á', 65)")
        << QStringLiteral("O servidor enviou um nome com mais de 64 caracteres, o limite dos nomes de bancos e "
                          "tabelas; a lista foi recusada.");
    QTest::newRow("a packet over 1 MiB is refused")
        << QStringLiteral("SELECT 'a' UNION ALL SELECT REPEAT('b', 2 * 1024 * 1024)") << QStringLiteral("*");
}

void TestAbandonedTasks::listings_refuse_what_no_server_sends()
{
    QFETCH(QString, statement);
    QFETCH(QString, failure);
    const std::optional<QString> got = tasks::failure_of(
        [&] { tasks::first_values(PrivateServer::user(), {}, statement); });
    if (failure.isEmpty())
        QVERIFY2(!got, qPrintable(got.value_or(QString())));
    else if (failure == u"*")
        QVERIFY(got && !got->isEmpty());
    else
        QCOMPARE(got.value_or(QString()), failure);
}

void TestAbandonedTasks::an_answer_beyond_the_row_limit_is_refused()
{
    tasks::Connection connection = tasks::Connection::open(PrivateServer::user(), first_db);
    tasks::Cursor cursor = connection.cursor();
    cursor.execute(QStringLiteral("SELECT seq FROM seq_1_to_100000"));
    QCOMPARE(cursor.fetch_all(tasks::answer_row_limit).size(), tasks::answer_row_limit);

    QElapsedTimer clock;
    clock.start();
    cursor.execute(QStringLiteral("SELECT seq FROM seq_1_to_2000000"));
    QString failure;
    try {
        cursor.fetch_all(tasks::answer_row_limit);
    } catch (const tasks::ClientError& error) {
        failure = error.text();
    }
    QCOMPARE(failure, QStringLiteral("O servidor enviou mais de 100.000 linhas em resposta a um só comando; a "
                                     "resposta foi recusada."));
    // Given up at the limit, not read to its end first.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
}

void TestAbandonedTasks::a_long_server_line_never_widens_the_window()
{
    // A 2,000-character account (a server's version string can be as long) in the line under the title.
    const QByteArray user(2000, 'u');
    const EnvOverride account("DB_USER", user);
    WindowDriver window;
    window.app.show();
    QVERIFY(window.wait_for_messages(1));
    auto* line = window.child<ui::CaptionLabel>("server_label");
    QTRY_VERIFY_WITH_TIMEOUT(line->caption().contains(QString::fromLatin1(user)), 5000);
    QVERIFY2(window.app.minimumSizeHint().width() < 1400, qPrintable(QString::number(window.app.minimumSizeHint().width())));
    QVERIFY(window.app.width() <= 1400);
    // Cut in the middle where it does not fit, whole in its tooltip.
    QVERIFY(line->text().contains(u'…'));
    QVERIFY(line->toolTip().contains(QString::fromLatin1(user)));
}

BELVORANT_TEST_MAIN(TestAbandonedTasks)
#include "tst_abandoned_tasks.moc"
