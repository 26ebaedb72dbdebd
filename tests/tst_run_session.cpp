// The run session against the private server, as every face drives it: how a run ends and what its summary
// says after a complete run, a statement the server refused, a lost connection and a cancel, and what an
// OPTIMIZE gave back measured against the table files on the server's disk.
#include "run/run_session.h"
#include "tasks/table_details.h"
#include "tasks/maintenance_worker.h"
#include "tasks/retired_tasks.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <functional>
#include <optional>

using namespace testing;

namespace {

// What one run of a session told, in order.
class SessionRecorder final : public QObject {
public:
    explicit SessionRecorder(run::RunSession& session)
    {
        connect(&session, &run::RunSession::row, this,
            [this](const QString& table, const QString& op, const QString& type, const QString& text) {
                rows.append({table, op, type, text});
            });
        connect(&session, &run::RunSession::table_ended, this,
            [this](qsizetype index, run::TableOutcome outcome, qint64) { ended_tables.append({index, outcome}); });
        connect(&session, &run::RunSession::ended, this, [this](const run::RunSummary& ended) {
            summary = ended;
            ++ends;
        });
    }

    QList<QStringList> rows;
    QList<std::pair<qsizetype, run::TableOutcome>> ended_tables;
    std::optional<run::RunSummary> summary;
    int ends = 0;
};


// Whether some connection runs a statement that begins so, as the server lists it; the event loop turns while
// the test waits, so that a relay in between keeps relaying.
bool statement_runs(AdminSession& admin, const QString& start)
{
    return admin
               .query(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE '")
                   + start + QStringLiteral("%'"))
               .value(0)
               .value(0)
               .toInt()
        > 0;
}

QStringList names(std::initializer_list<const char*> list)
{
    QStringList found;
    for (const char* name : list)
        found.append(QString::fromUtf8(name));
    return found;
}

// The bytes a table's files take in the server's data folder (MyISAM .MYD/.MYI, Aria .MAD/.MAI, InnoDB .ibd).
qint64 bytes_on_disk(const QString& database, const QString& table)
{
    const QDir folder(PrivateServer::folder() + QStringLiteral("/data/") + database);
    qint64 bytes = 0;
    for (const QString& suffix : names({".MYD", ".MYI", ".MAD", ".MAI", ".ibd"})) {
        const QFileInfo file(folder.filePath(table + suffix));
        if (file.exists())
            bytes += file.size();
    }
    return bytes;
}

} // namespace

class TestRunSession final : public QObject {
    Q_OBJECT

private slots:
    void a_complete_run_counts_every_table();
    void a_refused_statement_is_its_tables_error();
    void a_lost_connection_leaves_the_table_unprocessed();
    void cancel_ends_a_waiting_check_and_leaves_the_rest();
    void optimize_gives_back_what_the_files_shrank_data();
    void optimize_gives_back_what_the_files_shrank();
    void a_report_queued_before_cancel_is_dropped_data();
    void a_report_queued_before_cancel_is_dropped();
};

void TestRunSession::a_complete_run_counts_every_table()
{
    const QString database = QStringLiteral("belvorant_session");
    AdminSession admin;
    admin.recreate_database(database,
        {QStringLiteral("CREATE TABLE t1 (id INT) ENGINE=MyISAM"), QStringLiteral("CREATE TABLE t2 (id INT) ENGINE=MEMORY")});
    run::RunSession session;
    SessionRecorder recorder(session);
    const QDateTime before = QDateTime::currentDateTimeUtc();
    session.start(database, QStringLiteral("Check"), QStringLiteral("Quick"), names({"t1", "t2"}), PrivateServer::user());
    QVERIFY(session.running());
    QTRY_VERIFY_WITH_TIMEOUT(recorder.summary.has_value(), 20000);
    QVERIFY(!session.running());

    const run::RunSummary& summary = *recorder.summary;
    QCOMPARE(summary.end, run::RunEnd::complete);
    QCOMPARE(summary.function_name, QStringLiteral("CHECK"));
    QCOMPARE(summary.option, QStringLiteral("Quick"));
    QCOMPARE(summary.done, 2);
    QCOMPARE(summary.count(run::TableOutcome::ok), 1);
    QCOMPARE(summary.count(run::TableOutcome::unsupported), 1);
    QVERIFY(summary.not_processed.isEmpty());
    QCOMPARE(summary.started.timeSpec(), Qt::UTC);
    QVERIFY(summary.started >= before.addSecs(-1) && summary.started <= QDateTime::currentDateTimeUtc());
    QVERIFY(!summary.freed_bytes.has_value());
    QCOMPARE(recorder.ended_tables,
        (QList<std::pair<qsizetype, run::TableOutcome>>{{0, run::TableOutcome::ok}, {1, run::TableOutcome::unsupported}}));
    QCOMPARE(recorder.rows.size(), 2);
}

// The server refuses the second table's statement: its red line comes as a row, it counts "com erro", and only
// the third is left unprocessed.
void TestRunSession::a_refused_statement_is_its_tables_error()
{
    const QString database = QStringLiteral("belvorant_session_refused");
    const QString too_long = QString(70, u'x');
    AdminSession admin;
    admin.recreate_database(
        database, {QStringLiteral("CREATE TABLE t1 (id INT)"), QStringLiteral("CREATE TABLE t3 (id INT)")});
    run::RunSession session;
    SessionRecorder recorder(session);
    session.start(database, QStringLiteral("Optimize"), {}, {QStringLiteral("t1"), too_long, QStringLiteral("t3")},
        PrivateServer::user());
    QTRY_VERIFY_WITH_TIMEOUT(recorder.summary.has_value(), 20000);

    const run::RunSummary& summary = *recorder.summary;
    QCOMPARE(summary.end, run::RunEnd::failed);
    QVERIFY2(summary.failure.startsWith(QStringLiteral("Incorrect table name")), qPrintable(summary.failure));
    QCOMPARE(summary.table_in_hand, too_long);
    QCOMPARE(summary.done, 1);
    QCOMPARE(summary.count(run::TableOutcome::error), 1);
    QCOMPARE(summary.not_processed, QStringList{QStringLiteral("t3")});
    QVERIFY(!recorder.rows.isEmpty());
    QCOMPARE(recorder.rows.last(),
        (QStringList{database + u'.' + too_long, QStringLiteral("optimize"), QStringLiteral("error"), summary.failure}));
    // The one table done was measured; an empty InnoDB table gives nothing back.
    QCOMPARE(summary.freed_bytes, std::optional<qint64>(0));
}

namespace {

// t1, t2 and t3, and a session that holds t2 locked for writing for as long as it lives.
std::unique_ptr<AdminSession> three_tables_the_second_locked(AdminSession& admin, const QString& database)
{
    admin.recreate_database(database,
        {QStringLiteral("CREATE TABLE t1 (id INT)"), QStringLiteral("CREATE TABLE t2 (id INT)"),
            QStringLiteral("CREATE TABLE t3 (id INT)")});
    auto locker = std::make_unique<AdminSession>(database);
    locker->exec(QStringLiteral("LOCK TABLES t2 WRITE"));
    return locker;
}

} // namespace

// The connection drops while the second table's CHECK waits for a lock: the failure is the run's, the table in
// hand has no red line and stays unprocessed with the rest.
void TestRunSession::a_lost_connection_leaves_the_table_unprocessed()
{
    const QString database = QStringLiteral("belvorant_session_lost");
    AdminSession admin;
    const auto locker = three_tables_the_second_locked(admin, database);
    GateProxy proxy;
    tasks::ConnectionSettings through_proxy = PrivateServer::user();
    through_proxy.host = QByteArrayLiteral("127.0.0.1");
    through_proxy.port = proxy.port();

    run::RunSession session;
    SessionRecorder recorder(session);
    session.start(database, QStringLiteral("Check"), {}, names({"t1", "t2", "t3"}), through_proxy);
    QTRY_VERIFY_WITH_TIMEOUT(statement_runs(admin, QStringLiteral("CHECK TABLE `t2`")), 20000);
    proxy.drop_all();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.summary.has_value(), 20000);
    locker->exec(QStringLiteral("UNLOCK TABLES"));

    const run::RunSummary& summary = *recorder.summary;
    QCOMPARE(summary.end, run::RunEnd::failed);
    QVERIFY(!summary.failure.isEmpty());
    QCOMPARE(summary.done, 1);
    QCOMPARE(summary.count(run::TableOutcome::error), 0);
    QCOMPARE(summary.not_processed, names({"t2", "t3"}));
    for (const QStringList& row : recorder.rows)
        QVERIFY2(!row[0].endsWith(QStringLiteral(".t2")), qPrintable(row.join(u' ')));
}

// "Cancelar" while a CHECK waits for a lock ends that CHECK: its table is not processed, nor the one after.
void TestRunSession::cancel_ends_a_waiting_check_and_leaves_the_rest()
{
    const QString database = QStringLiteral("belvorant_session_cancel");
    AdminSession admin;
    const auto locker = three_tables_the_second_locked(admin, database);
    admin.clear_general_log();

    run::RunSession session;
    SessionRecorder recorder(session);
    session.start(database, QStringLiteral("Check"), {}, names({"t1", "t2", "t3"}), PrivateServer::user());
    QTRY_VERIFY_WITH_TIMEOUT(statement_runs(admin, QStringLiteral("CHECK TABLE `t2`")), 20000);
    session.cancel();
    QCOMPARE(session.state(), run::RunSession::State::cancelling);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.summary.has_value(), 20000);
    locker->exec(QStringLiteral("UNLOCK TABLES"));

    const run::RunSummary& summary = *recorder.summary;
    QCOMPARE(summary.end, run::RunEnd::cancelled);
    QCOMPARE(summary.done, 1);
    QCOMPARE(summary.count(run::TableOutcome::ok), 1);
    QCOMPARE(summary.not_processed, names({"t2", "t3"}));
    QCOMPARE(maintenance_statements(admin), (QStringList{QStringLiteral("CHECK TABLE `t1`"), QStringLiteral("CHECK TABLE `t2`")}));
}

void TestRunSession::optimize_gives_back_what_the_files_shrank_data()
{
    QTest::addColumn<bool>("reads_dictionary");
    QTest::newRow("the engines' figures (an account without PROCESS)") << false;
    QTest::newRow("InnoDB's own tablespace file (an account with PROCESS)") << true;
}

// Fragmented MyISAM, Aria and InnoDB tables (every other row deleted) and one that grew after F6 would have read
// its sizes: what the session says the OPTIMIZE gave back is what their files shrank on disk, within what each
// engine's figures can tell, and the table that grew counts 0. The run reads each table's sizes alone, just before
// and after its statement, on its own connection.
void TestRunSession::optimize_gives_back_what_the_files_shrank()
{
    QFETCH(bool, reads_dictionary);
    const QString database = QStringLiteral("belvorant_session_space");
    const QStringList fragmented = names({"frag_myisam", "frag_aria", "frag_innodb"});
    const QStringList engines = names({"MyISAM", "Aria", "InnoDB"});
    QStringList statements;
    for (qsizetype i = 0; i < fragmented.size(); ++i) {
        statements << QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, texto VARCHAR(1000)) ENGINE=%2")
                          .arg(fragmented[i], engines[i])
                   << QStringLiteral("INSERT INTO %1 SELECT seq, REPEAT('x', 1000) FROM seq_1_to_8000").arg(fragmented[i])
                   << QStringLiteral("DELETE FROM %1 WHERE id % 2 = 0").arg(fragmented[i]);
    }
    statements << QStringLiteral("CREATE TABLE cresce (id INT PRIMARY KEY, texto VARCHAR(1000)) ENGINE=MyISAM")
               << QStringLiteral("INSERT INTO cresce SELECT seq, REPEAT('x', 1000) FROM seq_1_to_100")
               << QStringLiteral("CREATE TABLE outra (id INT) ENGINE=MyISAM");

    AdminSession admin;
    admin.recreate_database(database, statements);
    // InnoDB's statistics (and so its free space) follow deletes only in the background.
    admin.exec(QStringLiteral("ANALYZE TABLE frag_innodb"));
    tasks::ConnectionSettings settings = PrivateServer::user();
    if (reads_dictionary) {
        const QString account = QStringLiteral("'belvorant_dicionario'@'%'");
        admin.exec(QStringLiteral("DROP USER IF EXISTS ") + account);
        admin.exec(QStringLiteral("CREATE USER ") + account + QStringLiteral(" IDENTIFIED BY '")
            + QString::fromUtf8(PrivateServer::password()) + u'\'');
        admin.exec(QStringLiteral("GRANT ALL PRIVILEGES ON ") + quoted(database) + QStringLiteral(".* TO ") + account);
        admin.exec(QStringLiteral("GRANT PROCESS ON *.* TO ") + account);
        settings.user = "belvorant_dicionario";
    }
    admin.exec(QStringLiteral("FLUSH TABLES"));

    QHash<QString, qint64> disk_before;
    for (const QString& table : fragmented)
        disk_before.insert(table, bytes_on_disk(database, table));
    const qint64 small_before = bytes_on_disk(database, QStringLiteral("cresce"));
    admin.exec(QStringLiteral("INSERT INTO cresce SELECT seq, REPEAT('y', 1000) FROM seq_101_to_2000"));
    admin.exec(QStringLiteral("FLUSH TABLES"));
    admin.clear_general_log();

    run::RunSession session;
    SessionRecorder recorder(session);
    std::optional<tasks::TableSizes> told_after;
    QObject::connect(&session, &run::RunSession::sizes_after, &recorder,
        [&told_after](const tasks::TableSizes& sizes) { told_after = sizes; });
    session.start(database, QStringLiteral("Optimize"), {}, fragmented + QStringList{QStringLiteral("cresce")}, settings);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.summary.has_value(), 60000);
    const run::RunSummary& summary = *recorder.summary;
    QCOMPARE(summary.end, run::RunEnd::complete);
    QCOMPARE(summary.count(run::TableOutcome::ok), 4);
    QVERIFY(summary.freed_bytes.has_value());

    // The sizes and the statements on one connection (the lock watch has its own), and no reading of the whole
    // database's sizes: each table's own, by name, as a literal with its character set, which the server looks
    // up directly (EXPLAIN: "Scanned 0 databases"); a name it had to convert first made it open every table of
    // the database to compare names.
    QCOMPARE(admin
                 .query(QStringLiteral("SELECT COUNT(DISTINCT thread_id) FROM mysql.general_log WHERE command_type = "
                                       "'Query' AND thread_id <> CONNECTION_ID() AND (argument LIKE '%information_schema.TABLES%' OR argument LIKE "
                                       "'OPTIMIZE%')"))
                 .value(0)
                 .value(0),
        QStringLiteral("1"));
    for (const QString& statement : admin.logged_statements()) {
        if (statement.contains(QStringLiteral("information_schema.TABLES")))
            QVERIFY2(statement.contains(QStringLiteral("TABLE_NAME = _utf8mb4 X'")), qPrintable(statement));
    }
    QVERIFY(told_after.has_value());
    QCOMPARE(told_after->size(), 4);
    QVERIFY(std::none_of(told_after->cbegin(), told_after->cend(),
        [](const tasks::TableSize& size) { return size.name == u"outra"; }));

    admin.exec(QStringLiteral("FLUSH TABLES"));
    qint64 shrank = 0;
    for (qsizetype i = 0; i < fragmented.size(); ++i) {
        const QString& table = fragmented[i];
        const qint64 shrink = disk_before[table] - bytes_on_disk(database, table);
        QVERIFY2(shrink > 2 * 1024 * 1024, qPrintable(table));
        shrank += shrink;
    }
    QVERIFY(bytes_on_disk(database, QStringLiteral("cresce")) > small_before);
    qInfo("files shrank %lld bytes, counted %lld", static_cast<long long>(shrank),
        static_cast<long long>(*summary.freed_bytes));
    // MyISAM and Aria tell their files to the byte but for a block or two, and so does InnoDB's own tablespace
    // file where the account may read it. Without that, an InnoDB file grows by whole extents, up to 4 MiB at a
    // time, ahead of what its pages and free extents account for.
    const qint64 tolerance = (reads_dictionary ? 0 : 4 * 1024 * 1024) + 3 * 64 * 1024;
    QVERIFY2(qAbs(*summary.freed_bytes - shrank) <= tolerance,
        qPrintable(QString::number(*summary.freed_bytes) + QStringLiteral(" against ") + QString::number(shrank)));
    if (reads_dictionary)
        admin.exec(QStringLiteral("DROP USER 'belvorant_dicionario'@'%'"));
}

// "Cancelar" is handled while the answer of the run's task is already queued: the run ends once, as cancelled,
// and that answer is dropped (no statement follows it, nothing reads an empty slot).
void TestRunSession::a_report_queued_before_cancel_is_dropped_data()
{
    QTest::addColumn<bool>("choosing");
    QTest::newRow("a run over the given tables") << false;
    QTest::newRow("a run that lists its own") << true;
}

void TestRunSession::a_report_queued_before_cancel_is_dropped()
{
    QFETCH(bool, choosing);
    const QString database = QStringLiteral("belvorant_session_queued");
    AdminSession admin;
    admin.recreate_database(database, {QStringLiteral("CREATE TABLE t1 (id INT) ENGINE=MyISAM")});
    admin.clear_general_log();

    // The connection is refused at once: the run's thread ends with its end queued, while the main thread is held.
    tasks::ConnectionSettings refused = PrivateServer::user();
    refused.host = "127.0.0.1";
    refused.port = closed_port();
    refused.tcp = true;
    run::RunSession session;
    SessionRecorder recorder(session);
    if (choosing) {
        session.start_choosing(database, QStringLiteral("Optimize"), {},
            [](tasks::Connection&) { return std::optional<tasks::ChosenTables>(tasks::ChosenTables{names({"t1"}), {}}); },
            refused);
    } else {
        session.start(database, QStringLiteral("Optimize"), {}, names({"t1"}), refused);
    }
    QVERIFY(session.worker() != nullptr);
    QVERIFY(hold_main_thread_until([&session] { return session.worker()->isFinished(); }));
    session.cancel();
    QCOMPARE(recorder.ends, 1);
    QCOMPARE(recorder.summary->end, run::RunEnd::cancelled);
    QCOMPARE(recorder.summary->stage, run::RunStage::connecting);
    QVERIFY(!session.running());

    // Every queued report is delivered, and every retired task gone.
    QTRY_VERIFY_WITH_TIMEOUT(tasks::retired_count() == 0, 20000);
    QTest::qWait(100);
    QCOMPARE(recorder.ends, 1);
    QVERIFY(!session.running());
    QCOMPARE(maintenance_statements(admin), QStringList());
}

BELVORANT_TEST_MAIN(TestRunSession)
#include "tst_run_session.moc"
