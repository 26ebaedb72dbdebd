// Closing the window while tasks still work, in a real process: the window goes at once, no statement is
// cut off, and the process ends with the event loop's value once its tasks have ended.
#include "test_support.h"

#include <QProcess>

#include <memory>

using namespace testing;

namespace {

const QString close_db = QStringLiteral("belvorant_closing");

class Probe final {
public:
    explicit Probe(const QProcessEnvironment& environment)
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(WINDOW_PROBE), {});
    }
    ~Probe()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    bool wait_for_line(const QString& line, int timeout_ms = 20000)
    {
        return QTest::qWaitFor(
            [&] {
                output += QString::fromUtf8(process.readAllStandardOutput());
                return output.split(u'\n').contains(line);
            },
            timeout_ms);
    }
    void close_window() { process.write("close\n"); }

    QProcess process;
    QString output;
};

QProcessEnvironment probe_environment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

} // namespace

class TestClosing final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void closing_during_a_run_lets_the_statement_finish();
    void closing_during_a_listing_waits_for_it();
};

void TestClosing::initTestCase()
{
    PrivateServer::use();
}

void TestClosing::closing_during_a_run_lets_the_statement_finish()
{
    AdminSession admin;
    // A MyISAM table with holes: OPTIMIZE leaves it without free space only if it runs to its end.
    admin.recreate_database(close_db,
        {
            QStringLiteral("CREATE TABLE a_fragmentada (id INT PRIMARY KEY, texto VARCHAR(200)) ENGINE=MyISAM"),
            QStringLiteral("INSERT INTO a_fragmentada SELECT seq, REPEAT('x', 150) FROM seq_1_to_2000"),
            QStringLiteral("DELETE FROM a_fragmentada WHERE id % 2 = 0"),
            QStringLiteral("CREATE TABLE b_seguinte (id INT PRIMARY KEY) ENGINE=MyISAM"),
        });
    const auto data_free = [&admin] {
        return admin
            .query(QStringLiteral("SELECT data_free FROM information_schema.tables WHERE table_schema = '%1' "
                                  "AND table_name = 'a_fragmentada'")
                       .arg(close_db))
            .value(0)
            .value(0)
            .toLongLong();
    };
    QVERIFY(data_free() > 0);
    const auto aborted = [&admin] {
        return admin.query(QStringLiteral("SHOW GLOBAL STATUS LIKE 'Aborted_clients'")).value(0).value(1).toInt();
    };
    const int aborted_before = aborted();

    AdminSession locker(close_db);
    locker.exec(QStringLiteral("LOCK TABLES a_fragmentada WRITE"));
    admin.clear_general_log();

    QProcessEnvironment environment = probe_environment();
    environment.insert(QStringLiteral("PROBE_DATABASE"), close_db);
    environment.insert(QStringLiteral("PROBE_FUNCTION"), QStringLiteral("Optimize"));
    Probe probe(environment);
    QVERIFY2(probe.wait_for_line(QStringLiteral("run started")), qPrintable(probe.output));
    const auto worker = admin.wait_for_statement(QStringLiteral("OPTIMIZE TABLE `a_fragmentada`"));
    QVERIFY(worker);

    probe.close_window();
    QVERIFY2(probe.wait_for_line(QStringLiteral("window closed, visible=0")), qPrintable(probe.output));
    QVERIFY2(probe.wait_for_line(QStringLiteral("event loop ended 0")), qPrintable(probe.output));
    // The process stays for its run, and the statement is still there, waiting on the lock: not killed.
    QVERIFY(!probe.process.waitForFinished(300));
    QVERIFY(admin.wait_for_statement(QStringLiteral("OPTIMIZE TABLE `a_fragmentada`"), 100));

    locker.exec(QStringLiteral("UNLOCK TABLES"));
    QVERIFY(probe.process.waitForFinished(20000));
    QCOMPARE(probe.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.process.exitCode(), 0);
    probe.output += QString::fromUtf8(probe.process.readAllStandardOutput());
    QVERIFY(probe.output.contains(QLatin1String("tasks ended")));
    QVERIFY2(!probe.output.contains(QLatin1String("message ")), qPrintable(probe.output));

    QCOMPARE(data_free(), 0);
    QCOMPARE(aborted(), aborted_before);
    QCOMPARE(maintenance_statements(admin), QStringList{QStringLiteral("OPTIMIZE TABLE `a_fragmentada`")});
}

void TestClosing::closing_during_a_listing_waits_for_it()
{
    auto listener = std::make_unique<SilentListener>();
    QProcessEnvironment environment = probe_environment();
    environment.insert(QStringLiteral("DB_HOST"), QStringLiteral("127.0.0.1"));
    environment.insert(QStringLiteral("DB_PORT"), QString::number(listener->port()));
    Probe probe(environment);
    QVERIFY(QTest::qWaitFor([&] { return listener->connections() == 1; }, 20000));

    probe.close_window();
    QVERIFY2(probe.wait_for_line(QStringLiteral("event loop ended 0")), qPrintable(probe.output));
    QVERIFY(!probe.process.waitForFinished(300));

    // The server side goes away; the listing fails, nobody is left to be told, and the process ends.
    listener->drop_all();
    QVERIFY(probe.process.waitForFinished(20000));
    QCOMPARE(probe.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.process.exitCode(), 0);
    probe.output += QString::fromUtf8(probe.process.readAllStandardOutput());
    QVERIFY2(!probe.output.contains(QLatin1String("message ")), qPrintable(probe.output));
}

BELVORANT_TEST_MAIN(TestClosing)
#include "tst_closing.moc"
