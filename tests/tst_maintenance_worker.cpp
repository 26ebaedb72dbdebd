// The maintenance run against the private server: what it sends, in what order, how it stops and fails.
#include "tasks/maintenance_worker.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <algorithm>
#include <optional>

using namespace testing;

namespace {

// Everything one run sent, in the order the test thread received it (queued, so in the order sent).
class RunRecorder final : public QObject {
public:
    explicit RunRecorder(tasks::MaintenanceWorker& worker)
    {
        connect(&worker, &tasks::MaintenanceWorker::result_row, this,
            [this](const QString& table, const QString& op, const QString& type, const QString& text) {
                rows.append({table, op, type, text});
                events.append(QStringLiteral("row"));
            });
        connect(&worker, &tasks::MaintenanceWorker::progress, this, [this](int value) {
            progress.append(value);
            events.append(QStringLiteral("progress"));
        });
        connect(&worker, &tasks::MaintenanceWorker::finished_ok, this,
            [this] { events.append(QStringLiteral("finished_ok")); });
        connect(&worker, &tasks::MaintenanceWorker::error, this, [this](const QString& message) {
            errors.append(message);
            events.append(QStringLiteral("error"));
        });
        connect(&worker, &tasks::MaintenanceWorker::statement_progress, this,
            [this](int stage, int max_stage, int percent, const QString& stage_name) {
                reports.append({{stage, max_stage, percent, stage_name}, progress.size()});
                events.append(QStringLiteral("report"));
            });
    }

    // True once the run's one end signal has arrived.
    bool ended() const
    {
        return events.contains(QStringLiteral("finished_ok")) || events.contains(QStringLiteral("error"));
    }
    // The end signals received: exactly one, and the last event.
    QStringList ends() const
    {
        QStringList found;
        for (const QString& event : events) {
            if (event == u"finished_ok" || event == u"error")
                found.append(event);
        }
        return found;
    }

    // The events of each table in turn, up to and including its progress value, then those after the last
    // one. Reports in a row count as one: the server's clock decides how many a statement gets.
    QList<QStringList> per_table() const
    {
        QList<QStringList> found {{}};
        for (const QString& event : events) {
            if (event != u"report" || found.last().isEmpty() || found.last().last() != u"report")
                found.last().append(event);
            if (event == u"progress")
                found.append(QStringList());
        }
        return found;
    }
    QList<tasks::ProgressReport> reports_for(qsizetype table) const
    {
        QList<tasks::ProgressReport> found;
        for (const auto& received : reports) {
            if (received.table == table)
                found.append(received.report);
        }
        return found;
    }

    QList<QStringList> rows;
    QList<int> progress;
    QStringList errors;
    struct Received {
        tasks::ProgressReport report;
        qsizetype table; // the position of the table in hand: the number of progress values before it
    };
    QList<Received> reports;
    QStringList events;
};

// One worker and what it sent. Declare it before whatever holds the worker back (a table lock, a proxy), so
// that on an early return those go first and the worker can end before it is destroyed.
struct Run {
    Run(const QString& database, const QString& function_name, const QString& option, const QStringList& tables)
        : worker(database, function_name, option, tables)
        , recorder(worker)
    {
    }
    ~Run()
    {
        worker.cancel();
        worker.wait();
    }
    Q_DISABLE_COPY_MOVE(Run)

    // Waits (bounded, with the event loop running) until the end signal has arrived and the thread has ended.
    bool wait_for_end()
    {
        if (!QTest::qWaitFor([this] { return recorder.ended(); }, 60000) || !worker.wait(5000))
            return false;
        // Nothing may follow the end signal; anything sent after it would be queued by now.
        QCoreApplication::processEvents();
        return true;
    }

    tasks::MaintenanceWorker worker;
    RunRecorder recorder;
};

QList<QStringList> as_lists(const QList<tasks::Row>& rows)
{
    QList<QStringList> lists;
    for (const auto& row : rows)
        lists.append(row);
    return lists;
}

QStringList ok_row(const QString& database, const QString& table)
{
    return {database + u'.' + table, QStringLiteral("check"), QStringLiteral("status"), QStringLiteral("OK")};
}

// An Aria table on which CHECK TABLE ... EXTENDED takes a few seconds, between two small ones; made once and
// shared by the tests that need a statement long enough to report.
const QString& long_statement_database()
{
    static const QString name = [] {
        const QString database = QStringLiteral("belvorant_long");
        AdminSession().recreate_database(database,
            {QStringLiteral("CREATE TABLE small1 (id INT PRIMARY KEY) ENGINE=Aria"),
                QStringLiteral("INSERT INTO small1 VALUES (1), (2)"),
                QStringLiteral("CREATE TABLE big (id INT PRIMARY KEY, v CHAR(32), KEY (v)) ENGINE=Aria"),
                QStringLiteral("INSERT INTO big SELECT seq, MD5(seq) FROM seq_1_to_300000"),
                QStringLiteral("CREATE TABLE small2 (id INT PRIMARY KEY) ENGINE=Aria"),
                QStringLiteral("INSERT INTO small2 VALUES (1), (2)")});
        return database;
    }();
    return name;
}

// Tables whose CHECK EXTENDED scans for a few seconds (two keys over 300,000 rows, several seconds here under
// load), and an InnoDB one whose OPTIMIZE rebuilds it for as long, between two small ones; made once.
const QString& scanned_database()
{
    static const QString name = [] {
        const QString database = QStringLiteral("belvorant_scanned");
        QStringList statements {QStringLiteral("CREATE TABLE small1 (id INT PRIMARY KEY) ENGINE=MyISAM"),
            QStringLiteral("INSERT INTO small1 VALUES (1), (2)"),
            QStringLiteral("CREATE TABLE small2 (id INT PRIMARY KEY) ENGINE=MyISAM")};
        for (const char* engine : {"MyISAM", "Aria", "InnoDB"}) {
            const QString table = QStringLiteral("big_") + QString::fromLatin1(engine).toLower();
            statements << QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, v CHAR(32), w CHAR(40), KEY (v), "
                                         "KEY (w)) ENGINE=%2")
                              .arg(table, QString::fromLatin1(engine))
                       << QStringLiteral("INSERT INTO %1 SELECT seq, MD5(seq), SHA1(seq) FROM seq_1_to_300000")
                              .arg(table);
        }
        AdminSession().recreate_database(database, statements);
        return database;
    }();
    return name;
}

// What a table holds, read afresh from its files: its row count and a checksum of every value.
QStringList contents(AdminSession& admin, const QString& table)
{
    admin.exec(QStringLiteral("FLUSH TABLES"));
    return admin.query(QStringLiteral("SELECT COUNT(*), SUM(CRC32(CONCAT(id, v, w))) FROM %1").arg(quoted(table)))
        .value(0);
}

const QStringList long_statement_tables {QStringLiteral("small1"), QStringLiteral("big"), QStringLiteral("small2")};

const QStringList table_events {QStringLiteral("row"), QStringLiteral("progress")};
const QStringList reported_table_events {QStringLiteral("report"), QStringLiteral("row"), QStringLiteral("progress")};

// A report the server could have sent: a stage within its count, a whole percent, a name.
bool in_range(const tasks::ProgressReport& report)
{
    return report.stage >= 1 && report.stage <= report.max_stage && report.percent >= 0 && report.percent <= 100
        && !report.stage_name.isEmpty();
}

// The server reports as each stage begins, at 0 %, whatever its clock says; a report past that shows the
// clock's reports coming through while a stage runs.
bool reported_within_a_stage(const QList<tasks::ProgressReport>& reports)
{
    return std::any_of(reports.begin(), reports.end(), [](const auto& report) { return report.percent > 0; });
}

} // namespace

class TestMaintenanceWorker final : public QObject {
    Q_OBJECT

private slots:
    void init();

    void answers_pass_through_unchanged_data();
    void answers_pass_through_unchanged();
    void answers_wait_together_until_taken_data();
    void answers_wait_together_until_taken();
    void cancel_lets_the_table_in_hand_finish();
    void cancel_before_the_first_statement_runs_nothing_data();
    void cancel_before_the_first_statement_runs_nothing();
    void empty_table_list_opens_and_closes_the_connection();
    void refused_statement_ends_the_run();
    void lost_connection_ends_the_run();
    void unopenable_connection_sends_only_the_error_data();
    void unopenable_connection_sends_only_the_error();

    void long_statement_reports_before_its_rows_data();
    void long_statement_reports_before_its_rows();
    void two_runs_at_once_each_get_their_own_reports();

    void a_lock_wait_is_named_and_only_a_check_in_it_is_ended_data();
    void a_lock_wait_is_named_and_only_a_check_in_it_is_ended();
    void a_cancelled_check_is_ended_mid_scan_data();
    void a_cancelled_check_is_ended_mid_scan();
    void a_cancelled_optimize_runs_to_its_end();
};

void TestMaintenanceWorker::init()
{
    PrivateServer::use();
}

void TestMaintenanceWorker::answers_pass_through_unchanged_data()
{
    QTest::addColumn<QString>("function_name");
    QTest::addColumn<QString>("option");

    QTest::newRow("check with the option Extended") << QStringLiteral("Check") << QStringLiteral("Extended");
    QTest::newRow("check with the option Changed") << QStringLiteral("Check") << QStringLiteral("Changed");
    QTest::newRow("optimize") << QStringLiteral("Optimize") << QString();
    QTest::newRow("repair with the option Quick") << QStringLiteral("Repair") << QStringLiteral("Quick");
    QTest::newRow("repair with the option Use_FRM") << QStringLiteral("Repair") << QStringLiteral("Use_FRM");
}

void TestMaintenanceWorker::answers_pass_through_unchanged()
{
    QFETCH(QString, function_name);
    QFETCH(QString, option);

    const QString database = QStringLiteral("belvorant_answers");
    AdminSession().recreate_database(database,
        {QStringLiteral("CREATE TABLE innodb_t (id INT PRIMARY KEY, v VARCHAR(10)) ENGINE=InnoDB"),
            QStringLiteral("INSERT INTO innodb_t VALUES (1, 'a'), (2, 'b')"),
            QStringLiteral("CREATE TABLE myisam_t (id INT PRIMARY KEY, v VARCHAR(10)) ENGINE=MyISAM"),
            QStringLiteral("INSERT INTO myisam_t VALUES (1, 'a'), (2, 'b')"),
            QStringLiteral("CREATE TABLE aria_t (id INT PRIMARY KEY, v VARCHAR(10)) ENGINE=Aria"),
            QStringLiteral("INSERT INTO aria_t VALUES (1, 'a'), (2, 'b')"),
            QStringLiteral("CREATE VIEW a_view AS SELECT * FROM innodb_t"),
            QStringLiteral("CREATE TABLE gone (id INT)"),
            QStringLiteral("CREATE VIEW broken_view AS SELECT * FROM gone"), QStringLiteral("DROP TABLE gone"),
            QStringLiteral("CREATE TABLE `we``ird` (id INT) ENGINE=MyISAM"),
            QStringLiteral("CREATE TABLE `tãbela_Ção` (id INT) ENGINE=InnoDB")});
    const QStringList tables {QStringLiteral("innodb_t"), QStringLiteral("myisam_t"), QStringLiteral("aria_t"),
        QStringLiteral("a_view"), QStringLiteral("broken_view"), QStringLiteral("missing"), QStringLiteral("we`ird"),
        QStringLiteral("tãbela_Ção")};

    // The server's answers to the same statements on the same connection settings, as the administrator sees
    // them. A first round brings every table to the state in which a second one answers the same again
    // (a fresh MyISAM table's first OPTIMIZE works, the next one finds it up to date).
    AdminSession admin(database);
    const QString statement_form
        = function_name.toUpper() + QStringLiteral(" TABLE %1") + (option.isEmpty() ? QString() : u' ' + option);
    const auto answers = [&] {
        QList<QStringList> rows;
        for (const QString& table : tables)
            rows += as_lists(admin.query(statement_form.arg(quoted(table))));
        return rows;
    };
    answers();

    Run run(database, function_name, option, tables);
    run.worker.start();
    QVERIFY(run.wait_for_end());
    QCOMPARE(run.recorder.errors, QStringList());

    const QList<QStringList> expected = answers();
    QVERIFY(expected.size() > tables.size()); // the error tables answer with more than one row
    QCOMPARE(run.recorder.rows, expected);
    QCOMPARE(run.recorder.progress, (QList<int> {12, 25, 37, 50, 62, 75, 87, 100}));
    QCOMPARE(run.recorder.ends(), QStringList {QStringLiteral("finished_ok")});
    QCOMPARE(run.recorder.events.last(), QStringLiteral("finished_ok"));
}

void TestMaintenanceWorker::answers_wait_together_until_taken_data()
{
    QTest::addColumn<bool>("rows_heard");

    QTest::newRow("beside listeners of each row and each progress value") << true;
    QTest::newRow("with nobody listening to each row and each progress value") << false;
}

void TestMaintenanceWorker::answers_wait_together_until_taken()
{
    QFETCH(bool, rows_heard);

    const QString database = QStringLiteral("belvorant_batches");
    AdminSession admin;
    admin.recreate_database(database,
        {QStringLiteral("CREATE TABLE t1 (id INT) ENGINE=InnoDB"), QStringLiteral("CREATE TABLE gone (id INT)"),
            QStringLiteral("CREATE VIEW broken_view AS SELECT * FROM gone"), QStringLiteral("DROP TABLE gone"),
            QStringLiteral("CREATE TABLE t2 (id INT) ENGINE=MyISAM")});
    // Tables answered with one row, with several (the broken view, the missing table) and with one again.
    const QStringList tables {
        QStringLiteral("t1"), QStringLiteral("broken_view"), QStringLiteral("missing"), QStringLiteral("t2")};
    AdminSession reader(database);
    QList<QList<QStringList>> expected;
    for (const QString& table : tables)
        expected.append(as_lists(reader.query(QStringLiteral("CHECK TABLE %1 Quick").arg(quoted(table)))));
    QVERIFY(expected[1].size() > 1 && expected[2].size() > 1);

    tasks::MaintenanceWorker worker(database, QStringLiteral("Check"), QStringLiteral("Quick"), tables);
    const auto stop = qScopeGuard([&worker] {
        worker.cancel();
        worker.wait();
    });
    std::optional<RunRecorder> recorder;
    if (rows_heard)
        recorder.emplace(worker);
    QObject context;
    int waiting = 0;
    QObject::connect(&worker, &tasks::MaintenanceWorker::answers_waiting, &context, [&] { ++waiting; });
    worker.start();
    const bool ended = worker.wait(60000);
    QCoreApplication::processEvents();
    QVERIFY(ended);

    // Nobody took them meanwhile: the first answer said so, the other three joined it without a word.
    QCOMPARE(waiting, 1);
    QList<QList<QStringList>> handed;
    QList<int> progress;
    for (const tasks::MaintenanceWorker::TableAnswer& answer : worker.take_answers()) {
        handed.append(answer.rows);
        progress.append(answer.progress);
        QVERIFY(answer.duration_ms >= 0);
    }
    QVERIFY(worker.take_answers().isEmpty());
    QCOMPARE(handed, expected);
    QCOMPARE(progress, (QList<int> {25, 50, 75, 100}));
    if (rows_heard) {
        // The single signals still tell the same, in the same order.
        QCOMPARE(recorder->rows, expected[0] + expected[1] + expected[2] + expected[3]);
        QCOMPARE(recorder->progress, progress);
    }
}

void TestMaintenanceWorker::cancel_lets_the_table_in_hand_finish()
{
    const QString database = QStringLiteral("belvorant_cancel");
    const QStringList tables {
        QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3"), QStringLiteral("t4"), QStringLiteral("t5")};
    AdminSession admin;
    QStringList creates;
    for (const QString& table : tables)
        creates.append(QStringLiteral("CREATE TABLE %1 (id INT) ENGINE=InnoDB").arg(table));
    admin.recreate_database(database, creates);
    Run run(database, QStringLiteral("Check"), QStringLiteral("Quick"), tables);
    AdminSession locker(database);
    locker.exec(QStringLiteral("LOCK TABLES t3 WRITE"));
    admin.clear_general_log();

    run.worker.start();
    const bool blocked = admin.wait_for_statement(QStringLiteral("CHECK TABLE `t3`%")).has_value();
    run.worker.cancel();
    locker.exec(QStringLiteral("UNLOCK TABLES"));
    QVERIFY(blocked);
    QVERIFY(run.wait_for_end());

    QCOMPARE(run.recorder.rows,
        (QList<QStringList> {ok_row(database, QStringLiteral("t1")), ok_row(database, QStringLiteral("t2")),
            ok_row(database, QStringLiteral("t3"))}));
    QCOMPARE(run.recorder.progress, (QList<int> {20, 40, 60}));
    QCOMPARE(run.recorder.ends(), QStringList {QStringLiteral("finished_ok")});
    QCOMPARE(run.recorder.events.last(), QStringLiteral("finished_ok"));
    QCOMPARE(maintenance_statements(admin),
        (QStringList {QStringLiteral("CHECK TABLE `t1` Quick"), QStringLiteral("CHECK TABLE `t2` Quick"),
            QStringLiteral("CHECK TABLE `t3` Quick")}));
}

void TestMaintenanceWorker::cancel_before_the_first_statement_runs_nothing_data()
{
    QTest::addColumn<bool>("while_connecting");
    QTest::newRow("cancel before the start") << false;
    QTest::newRow("cancel while the server's greeting is held back") << true;
}

void TestMaintenanceWorker::cancel_before_the_first_statement_runs_nothing()
{
    QFETCH(bool, while_connecting);
    const QString database = QStringLiteral("belvorant_cancel_early");
    AdminSession admin;
    admin.recreate_database(
        database, {QStringLiteral("CREATE TABLE t1 (id INT)"), QStringLiteral("CREATE TABLE t2 (id INT)")});
    admin.clear_general_log();

    GateProxy proxy;
    proxy.hold();
    const EnvOverride port("DB_PORT", while_connecting ? QByteArray::number(proxy.port()) : PrivateServer::port());
    Run run(database, QStringLiteral("Check"), QString(), {QStringLiteral("t1"), QStringLiteral("t2")});
    if (while_connecting) {
        run.worker.start();
        QTRY_COMPARE_WITH_TIMEOUT(proxy.connections(), 1, 10000);
        run.worker.cancel();
        proxy.release();
    } else {
        run.worker.cancel();
        run.worker.start();
    }
    QVERIFY(run.wait_for_end());

    QCOMPARE(run.recorder.events, QStringList {QStringLiteral("finished_ok")});
    QCOMPARE(maintenance_statements(admin), QStringList());
}

void TestMaintenanceWorker::empty_table_list_opens_and_closes_the_connection()
{
    const QString database = QStringLiteral("belvorant_no_tables");
    AdminSession admin;
    admin.recreate_database(database, {QStringLiteral("CREATE TABLE t1 (id INT)")});
    admin.clear_general_log();

    Run run(database, QStringLiteral("Check"), QStringLiteral("Quick"), {});
    run.worker.start();
    QVERIFY(run.wait_for_end());
    QCOMPARE(run.recorder.events, QStringList {QStringLiteral("finished_ok")});
    QCOMPARE(maintenance_statements(admin), QStringList());

    // The connection was opened in the database and then closed, not dropped.
    const QString sessions = QStringLiteral(
        "SELECT command_type FROM mysql.general_log WHERE thread_id <> %1 AND command_type IN ('Connect', 'Quit') "
        "ORDER BY event_time")
                                 .arg(admin.id());
    QTRY_COMPARE_WITH_TIMEOUT(as_lists(admin.query(sessions)).size(), 2, 5000);
    QCOMPARE(
        as_lists(admin.query(sessions)), (QList<QStringList> {{QStringLiteral("Connect")}, {QStringLiteral("Quit")}}));
}

void TestMaintenanceWorker::refused_statement_ends_the_run()
{
    const QString database = QStringLiteral("belvorant_refused");
    const QString too_long = QString(70, u'x');
    AdminSession admin;
    admin.recreate_database(
        database, {QStringLiteral("CREATE TABLE t1 (id INT)"), QStringLiteral("CREATE TABLE t3 (id INT)")});
    QString refusal;
    try {
        AdminSession(database).exec(QStringLiteral("CHECK TABLE %1 Quick").arg(quoted(too_long)));
    } catch (const tasks::ClientError& failure) {
        refusal = failure.text();
    }
    QVERIFY2(refusal.startsWith(QStringLiteral("Incorrect table name")), qPrintable(refusal));
    admin.clear_general_log();

    Run run(database, QStringLiteral("Check"), QStringLiteral("Quick"),
        {QStringLiteral("t1"), too_long, QStringLiteral("t3")});
    run.worker.start();
    QVERIFY(run.wait_for_end());

    QCOMPARE(run.recorder.rows, QList<QStringList> {ok_row(database, QStringLiteral("t1"))});
    QCOMPARE(run.recorder.progress, QList<int> {33});
    QCOMPARE(run.recorder.errors, QStringList {refusal});
    QCOMPARE(run.recorder.ends(), QStringList {QStringLiteral("error")});
    QCOMPARE(run.recorder.events.last(), QStringLiteral("error"));
    QCOMPARE(maintenance_statements(admin),
        (QStringList {
            QStringLiteral("CHECK TABLE `t1` Quick"), QStringLiteral("CHECK TABLE `%1` Quick").arg(too_long)}));
}

void TestMaintenanceWorker::lost_connection_ends_the_run()
{
    const QString database = QStringLiteral("belvorant_lost");
    AdminSession admin;
    admin.recreate_database(database,
        {QStringLiteral("CREATE TABLE t1 (id INT)"), QStringLiteral("CREATE TABLE t2 (id INT)"),
            QStringLiteral("CREATE TABLE t3 (id INT)")});
    Run run(database, QStringLiteral("Check"), QString(),
        {QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3")});
    AdminSession locker(database);
    locker.exec(QStringLiteral("LOCK TABLES t2 WRITE"));
    admin.clear_general_log();

    run.worker.start();
    const auto waiting = admin.wait_for_statement(QStringLiteral("CHECK TABLE `t2`"));
    if (waiting)
        admin.exec(QStringLiteral("KILL CONNECTION %1").arg(*waiting));
    const bool ended = run.wait_for_end();
    locker.exec(QStringLiteral("UNLOCK TABLES"));
    QVERIFY(waiting.has_value());
    QVERIFY(ended);

    QCOMPARE(run.recorder.rows, QList<QStringList> {ok_row(database, QStringLiteral("t1"))});
    QCOMPARE(run.recorder.progress, QList<int> {33});
    QCOMPARE(run.recorder.ends(), QStringList {QStringLiteral("error")});
    QCOMPARE(run.recorder.events.last(), QStringLiteral("error"));
    // The client's own words, nothing added.
    const QString text = run.recorder.errors.first();
    QVERIFY2(
        text == QStringLiteral("Connection was killed") || text.startsWith(QStringLiteral("Lost connection to server")),
        qPrintable(text));
    QCOMPARE(maintenance_statements(admin),
        (QStringList {QStringLiteral("CHECK TABLE `t1`"), QStringLiteral("CHECK TABLE `t2`")}));
}

void TestMaintenanceWorker::unopenable_connection_sends_only_the_error_data()
{
    QTest::addColumn<QByteArray>("variable"); // the setting changed from the private server's, if any
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("expected");

    const QString existing = QStringLiteral("belvorant_unopenable");
    const tasks::ConnectionSettings settings = PrivateServer::user();

    tasks::ConnectionSettings wrong_password = settings;
    wrong_password.password = QByteArrayLiteral("not the password");
    QTest::newRow("a wrong password is refused")
        << QByteArrayLiteral("DB_PASSWORD") << QByteArrayLiteral("not the password") << existing
        << connect_failure(wrong_password, existing);

    QTest::newRow("the database does not exist")
        << QByteArray() << QByteArray() << QStringLiteral("belvorant_does_not_exist")
        << connect_failure(settings, QStringLiteral("belvorant_does_not_exist"));

    const quint16 port = closed_port();
    tasks::ConnectionSettings nobody_listens = settings;
    nobody_listens.port = port;
    QTest::newRow("nothing listens on the port") << QByteArrayLiteral("DB_PORT") << QByteArray::number(port) << existing
                                                 << connect_failure(nobody_listens, existing);
}

void TestMaintenanceWorker::unopenable_connection_sends_only_the_error()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(QString, database);
    QFETCH(QString, expected);
    QVERIFY(!expected.isEmpty());
    AdminSession admin;
    admin.recreate_database(QStringLiteral("belvorant_unopenable"), {QStringLiteral("CREATE TABLE t1 (id INT)")});
    admin.exec(QStringLiteral("DROP DATABASE IF EXISTS `belvorant_does_not_exist`"));

    std::optional<EnvOverride> override;
    if (!variable.isEmpty())
        override.emplace(variable.constData(), value);
    Run run(database, QStringLiteral("Check"), QString(), {QStringLiteral("t1")});
    run.worker.start();
    QVERIFY(run.wait_for_end());
    QCOMPARE(run.recorder.events, QStringList {QStringLiteral("error")});
    QCOMPARE(run.recorder.errors, QStringList {expected});
}

void TestMaintenanceWorker::long_statement_reports_before_its_rows_data()
{
    QTest::addColumn<QString>("function_name");
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("cancel_at_first_report");
    QTest::addColumn<QList<int>>("progress");
    QTest::addColumn<QStringList>("run_tables");

    QTest::newRow("the big table's reports fall between the small tables' results")
        << QStringLiteral("Check") << QStringLiteral("Extended") << false << QList<int> {33, 66, 100}
        << long_statement_tables;
    // A REPAIR, since a cancel ends a CHECK in its midst.
    QTest::newRow("a cancel at the big table's first report still waits for its statement")
        << QStringLiteral("Repair") << QString() << true << QList<int> {33, 66} << long_statement_tables.mid(0, 2);
}

void TestMaintenanceWorker::long_statement_reports_before_its_rows()
{
    QFETCH(QString, function_name);
    QFETCH(QString, option);
    QFETCH(bool, cancel_at_first_report);
    QFETCH(QList<int>, progress);
    QFETCH(QStringList, run_tables);
    const qsizetype big = 1;
    const QString statement_form
        = function_name.toUpper() + QStringLiteral(" TABLE `%1`") + (option.isEmpty() ? QString() : u' ' + option);

    const QString database = long_statement_database();
    const FrequentReports frequent;
    AdminSession admin;
    admin.clear_general_log();

    Run run(database, function_name, option, long_statement_tables);
    run.worker.start();
    if (cancel_at_first_report) {
        QTRY_VERIFY_WITH_TIMEOUT(!run.recorder.reports_for(big).isEmpty(), 30000);
        run.worker.cancel();
        // Otherwise the statement ended before the cancel and this case would prove nothing.
        QVERIFY(admin.wait_for_statement(statement_form.arg(QStringLiteral("big")), 0).has_value());
    }
    QVERIFY(run.wait_for_end());

    QCOMPARE(run.recorder.errors, QStringList());
    QCOMPARE(run.recorder.progress, progress);
    // Each table's reports, if the server sent any, come after the previous table's progress value and
    // before the table's own rows; the big table's statement reports.
    const QList<QStringList> per_table = run.recorder.per_table();
    QCOMPARE(per_table.size(), run_tables.size() + 1);
    for (qsizetype i = 0; i < run_tables.size(); ++i) {
        QVERIFY2(per_table[i] == reported_table_events || (i != big && per_table[i] == table_events),
            qPrintable(run_tables[i] + u": " + per_table[i].join(u' ')));
    }
    QCOMPARE(per_table.last(), QStringList {QStringLiteral("finished_ok")});
    QVERIFY(reported_within_a_stage(run.recorder.reports_for(big)));
    for (const auto& received : run.recorder.reports) {
        QVERIFY2(in_range(received.report),
            qPrintable(QStringLiteral("%1: stage %2 of %3, %4%, \"%5\"")
                           .arg(run_tables.value(received.table))
                           .arg(received.report.stage)
                           .arg(received.report.max_stage)
                           .arg(received.report.percent)
                           .arg(received.report.stage_name)));
    }

    QList<QStringList> rows;
    QStringList statements;
    for (const QString& table : run_tables) {
        rows.append({database + u'.' + table, function_name.toLower(), QStringLiteral("status"), QStringLiteral("OK")});
        statements.append(statement_form.arg(table));
    }
    QCOMPARE(run.recorder.rows, rows);
    // Asking for reports sends nothing of its own: the log holds the maintenance statements and no more, beside
    // the second connection's look, once a second, at what the server has the long statement doing.
    QStringList logged = admin.logged_statements();
    logged.removeIf([](const QString& statement) {
        return statement.startsWith(QStringLiteral("SELECT STATE, QUERY_ID FROM information_schema.PROCESSLIST"));
    });
    QCOMPARE(logged, statements);
}

void TestMaintenanceWorker::two_runs_at_once_each_get_their_own_reports()
{
    const QString database = long_statement_database();
    const FrequentReports frequent;

    const QStringList big {QStringLiteral("big")};
    Run first(database, QStringLiteral("Check"), QStringLiteral("Extended"), big);
    Run second(database, QStringLiteral("Check"), QStringLiteral("Extended"), big);
    first.worker.start();
    second.worker.start();
    QVERIFY(first.wait_for_end());
    QVERIFY(second.wait_for_end());

    const QList<QStringList> per_table {reported_table_events, {QStringLiteral("finished_ok")}};
    QCOMPARE(first.recorder.per_table(), per_table);
    QCOMPARE(second.recorder.per_table(), per_table);
    for (const Run* run : {&first, &second}) {
        const QList<tasks::ProgressReport> reports = run->recorder.reports_for(0);
        QVERIFY(reported_within_a_stage(reports));
        QVERIFY(std::all_of(reports.begin(), reports.end(), in_range));
    }
}


void TestMaintenanceWorker::a_lock_wait_is_named_and_only_a_check_in_it_is_ended_data()
{
    QTest::addColumn<QString>("function_name");
    QTest::addColumn<bool>("ended_at_once");
    QTest::newRow("A CHECK waiting for the lock is ended by the cancel") << QStringLiteral("Check") << true;
    QTest::newRow("A REPAIR waiting for the lock runs once the lock goes") << QStringLiteral("Repair") << false;
}

void TestMaintenanceWorker::a_lock_wait_is_named_and_only_a_check_in_it_is_ended()
{
    QFETCH(QString, function_name);
    QFETCH(bool, ended_at_once);
    const QString database = QStringLiteral("belvorant_lock_wait");
    AdminSession admin;
    admin.recreate_database(database,
        {QStringLiteral("CREATE TABLE held (id INT) ENGINE=MyISAM"), QStringLiteral("CREATE TABLE t2 (id INT)")});
    AdminSession locker(database);
    locker.exec(QStringLiteral("LOCK TABLES held WRITE"));
    admin.clear_general_log();

    Run run(database, function_name, QString(), {QStringLiteral("held"), QStringLiteral("t2")});
    QList<bool> waits;
    connect(&run.worker, &tasks::MaintenanceWorker::lock_wait_changed, &run.recorder,
        [&waits](bool waiting) { waits.append(waiting); });
    run.worker.start();
    QTRY_COMPARE_WITH_TIMEOUT(waits, QList<bool> {true}, 10000);

    QElapsedTimer since_cancel;
    since_cancel.start();
    run.worker.cancel();
    if (ended_at_once) {
        QVERIFY(run.wait_for_end());
        QVERIFY2(since_cancel.elapsed() < 2000, qPrintable(QString::number(since_cancel.elapsed())));
        // The killed CHECK's answer ("interrupted", "Corrupt") is not the table's: no line, no progress.
        QCOMPARE(run.recorder.events, QStringList {QStringLiteral("finished_ok")});
        const QStringList logged = admin.logged_statements();
        QVERIFY2(logged.size() >= 2 && logged.last().startsWith(QStringLiteral("KILL QUERY ID ")),
            qPrintable(logged.join(u'|')));
        QCOMPARE(maintenance_statements(admin), QStringList {QStringLiteral("CHECK TABLE `held`")});
        locker.exec(QStringLiteral("UNLOCK TABLES"));
        // The table is whole.
        QCOMPARE(admin.query(QStringLiteral("CHECK TABLE `%1`.`held`").arg(database)).last().value(3),
            QStringLiteral("OK"));
    } else {
        QVERIFY(!QTest::qWaitFor([&run] { return run.recorder.ended(); }, 2500));
        locker.exec(QStringLiteral("UNLOCK TABLES"));
        QVERIFY(run.wait_for_end());
        QCOMPARE(run.recorder.progress, QList<int> {50});
        QCOMPARE(run.recorder.ends(), QStringList {QStringLiteral("finished_ok")});
        for (const QString& statement : admin.logged_statements())
            QVERIFY2(!statement.startsWith(QStringLiteral("KILL")), qPrintable(statement));
    }
    QCOMPARE(waits, (QList<bool> {true, false}));
}

void TestMaintenanceWorker::a_cancelled_check_is_ended_mid_scan_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("MyISAM, whose killed CHECK answers Corrupt") << QStringLiteral("big_myisam");
    QTest::newRow("Aria, whose killed CHECK answers Corrupt") << QStringLiteral("big_aria");
}

// "Cancelar" during a long CHECK ends it with a KILL, drops its answer (which would say Corrupt), and leaves
// the table as it was.
void TestMaintenanceWorker::a_cancelled_check_is_ended_mid_scan()
{
    QFETCH(QString, table);
    const QString& database = scanned_database();
    AdminSession admin(database);
    const QStringList before = contents(admin, table);
    QCOMPARE(before.value(0), QStringLiteral("300000"));
    admin.clear_general_log();

    Run run(database, QStringLiteral("Check"), QStringLiteral("Extended"),
        {QStringLiteral("small1"), table, QStringLiteral("small2")});
    run.worker.start();
    QVERIFY(admin.wait_for_statement(QStringLiteral("CHECK TABLE `%1`%").arg(table)).has_value());
    QElapsedTimer since_cancel;
    since_cancel.start();
    run.worker.cancel();
    QVERIFY(run.wait_for_end());
    // The kill goes once the statement has run a second; the whole scan takes several.
    QVERIFY2(since_cancel.elapsed() < 3000, qPrintable(QString::number(since_cancel.elapsed())));

    QCOMPARE(run.recorder.rows, QList<QStringList> {ok_row(database, QStringLiteral("small1"))});
    QCOMPARE(run.recorder.progress, QList<int> {33});
    QCOMPARE(run.recorder.ends(), QStringList {QStringLiteral("finished_ok")});
    QCOMPARE(run.recorder.events.last(), QStringLiteral("finished_ok"));
    const QStringList logged = admin.logged_statements();
    QVERIFY2(!logged.isEmpty() && logged.last().startsWith(QStringLiteral("KILL QUERY ID ")),
        qPrintable(logged.join(u'|')));
    QCOMPARE(maintenance_statements(admin),
        (QStringList {QStringLiteral("CHECK TABLE `small1` Extended"),
            QStringLiteral("CHECK TABLE `%1` Extended").arg(table)}));

    // Unharmed: the same rows from its files, and a whole CHECK finds it sound.
    QCOMPARE(contents(admin, table), before);
    const QList<tasks::Row> checked = admin.query(QStringLiteral("CHECK TABLE %1 EXTENDED").arg(quoted(table)));
    QCOMPARE(as_lists(checked), QList<QStringList> {ok_row(database, table)});
}

// An OPTIMIZE is never cut: "Cancelar" while it waits (past the second after which a CHECK is ended) lets it
// run, its answer arrives, and the run stops after it.
void TestMaintenanceWorker::a_cancelled_optimize_runs_to_its_end()
{
    const QString& database = scanned_database();
    const QString table = QStringLiteral("big_innodb");
    AdminSession admin(database);
    admin.clear_general_log();
    // A lock holds the OPTIMIZE for as long as the test needs, whatever the machine's speed.
    AdminSession locker(database);
    locker.exec(QStringLiteral("LOCK TABLES %1 READ").arg(quoted(table)));
    Run run(database, QStringLiteral("Optimize"), QString(), {table, QStringLiteral("small2")});
    run.worker.start();
    QVERIFY(admin.wait_for_statement(QStringLiteral("OPTIMIZE TABLE `%1`%").arg(table)).has_value());
    run.worker.cancel();
    // Held by the lock well past the second after which a CHECK would have been killed: still there.
    QVERIFY(!QTest::qWaitFor([&run] { return run.recorder.ended(); }, 2000));
    QVERIFY(admin.wait_for_statement(QStringLiteral("OPTIMIZE TABLE `%1`%").arg(table), 100).has_value());
    locker.exec(QStringLiteral("UNLOCK TABLES"));
    QVERIFY(run.wait_for_end());

    QCOMPARE(run.recorder.rows,
        (QList<QStringList> {{database + u'.' + table, QStringLiteral("optimize"), QStringLiteral("note"),
                                 QStringLiteral("Table does not support optimize, doing recreate + analyze instead")},
            {database + u'.' + table, QStringLiteral("optimize"), QStringLiteral("status"), QStringLiteral("OK")}}));
    QCOMPARE(run.recorder.progress, QList<int> {50});
    QCOMPARE(run.recorder.ends(), QStringList {QStringLiteral("finished_ok")});
    for (const QString& statement : admin.logged_statements())
        QVERIFY2(!statement.startsWith(QStringLiteral("KILL")), qPrintable(statement));
}

BELVORANT_TEST_MAIN(TestMaintenanceWorker)
#include "tst_maintenance_worker.moc"
