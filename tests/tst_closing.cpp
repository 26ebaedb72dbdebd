// Closing the window while tasks still work, in a real process: the window goes at once, no statement is
// cut off, a listing is abandoned (also one held over TLS), and the process ends with the event loop's value once
// its tasks have ended.
// Also the time limit that keeps a server that never answers from holding the window forever.
#include "stand_ins.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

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
    void closing_during_a_listing_abandons_it_data();
    void closing_during_a_listing_abandons_it();
    void a_silent_server_fails_within_the_connect_time_limit();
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

    // Asked whether to cancel and close once the table in hand is done, the probe says yes: the window stays in
    // sight while the statement runs, and the process with it.
    probe.close_window();
    QVERIFY2(probe.wait_for_line(QStringLiteral("message Manutenção em Bancos de Dados: Uma execução está em "
                                                "andamento. Cancelar e fechar quando a tabela em curso terminar?")),
        qPrintable(probe.output));
    QVERIFY2(probe.wait_for_line(QStringLiteral("window closed, visible=1")), qPrintable(probe.output));
    QVERIFY(!probe.process.waitForFinished(300));
    // The statement is still there, waiting on the lock: an OPTIMIZE is never killed.
    QVERIFY(admin.wait_for_statement(QStringLiteral("OPTIMIZE TABLE `a_fragmentada`"), 100));

    QElapsedTimer since_release;
    since_release.start();
    locker.exec(QStringLiteral("UNLOCK TABLES"));
    QVERIFY2(probe.wait_for_line(QStringLiteral("event loop ended 0"), 20000), qPrintable(probe.output));
    QVERIFY(probe.process.state() == QProcess::NotRunning || probe.process.waitForFinished(5000));
    QVERIFY2(since_release.elapsed() < 2000, qPrintable(QString::number(since_release.elapsed())));
    QCOMPARE(probe.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.process.exitCode(), 0);
    probe.output += QString::fromUtf8(probe.process.readAllStandardOutput());
    QVERIFY(probe.output.contains(QLatin1String("tasks ended")));
    // No other box but the question before the OPTIMIZE: the run's end shows none when the window closes after it.
    QCOMPARE(probe.output.count(QLatin1String("message Confirmar: ")), 1);
    QCOMPARE(probe.output.count(QLatin1String("message ")), 2);

    QCOMPARE(data_free(), 0);
    // Every connection of the process said goodbye: none counts as aborted. The server logs a quit when its thread
    // reads it, which on a busy machine may come after the process has ended.
    QTRY_COMPARE_WITH_TIMEOUT(admin.connections_without_quit(), QStringList(), 5000);
    QCOMPARE(maintenance_statements(admin), QStringList{QStringLiteral("OPTIMIZE TABLE `a_fragmentada`")});
}

void TestClosing::closing_during_a_listing_abandons_it_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<bool>("unanswered"); // the listing's connect is never answered
    QTest::newRow("a server that never greets") << false << false;
    QTest::newRow("a connect that is never answered") << false << true;
    QTest::newRow("a TLS listing whose answer is held after the login") << true << false;
}

void TestClosing::closing_during_a_listing_abandons_it()
{
    QFETCH(bool, encrypted);
    QFETCH(bool, unanswered);
    QProcessEnvironment environment = probe_environment();
    environment.insert(QStringLiteral("DB_HOST"), QStringLiteral("127.0.0.1"));
    // The server accepts the listing's connection and never says a word, and goes on so after the close; or it
    // never answers the connect.
    std::optional<SilentListener> listener;
    // Or a TLS server's answers pass up to the end of the login and no further.
    std::unique_ptr<TlsPrivateServer> server;
    std::optional<Relay> relay;
    QTemporaryDir home;
    qint64 opened = 0;
    std::function<bool()> listing_held;
    if (encrypted) {
        server = std::make_unique<TlsPrivateServer>();
        QVERIFY2(server->started(), "the TLS server did not start");
        const QByteArray my_cnf = "[client]\nssl-ca=" + server->ca + "\n";
        opened = bytes_received(server->port, settings_with(server->port, server->password, my_cnf)).first();
        relay.emplace(server->port);
        relay->hold_after(opened);
        QFile file(QDir(home.path()).filePath(QStringLiteral(".my.cnf")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(my_cnf) == my_cnf.size());
        file.close();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.remove(QStringLiteral("MYSQL_HOME"));
        environment.remove(QStringLiteral("MARIADB_HOME"));
        environment.insert(QStringLiteral("DB_PORT"), QString::number(relay->port()));
        environment.insert(QStringLiteral("DB_PASSWORD"), QString::fromLatin1(server->password));
        listing_held = [&] { return relay->bytes_to_clients() == opened; };
    } else if (unanswered) {
        relay.emplace();
        relay->answer_only(0);
        environment.insert(QStringLiteral("DB_PORT"), QString::number(relay->port()));
        // Nothing tells when the connect has begun: the window's start, then a moment.
        listing_held = [since_start = std::make_shared<QElapsedTimer>()] {
            if (!since_start->isValid())
                since_start->start();
            return since_start->elapsed() > 1500;
        };
    } else {
        listener.emplace();
        environment.insert(QStringLiteral("DB_PORT"), QString::number(listener->port()));
        listing_held = [&] { return listener->connections() == 1; };
    }
    Probe probe(environment);
    QVERIFY(QTest::qWaitFor(listing_held, 20000));

    QElapsedTimer since_close;
    since_close.start();
    probe.close_window();
    QVERIFY2(probe.wait_for_line(QStringLiteral("event loop ended 0")), qPrintable(probe.output));
    QVERIFY2(since_close.elapsed() < 2000, qPrintable(QString::number(since_close.elapsed())));
    // A listing that got as far as its statement has it ended on the server from a connection of its own, which
    // here meets the same held relay: the process waits for it at most the connect limit. One that never got
    // that far has sent nothing, and the process ends without it.
    const int process_bound = encrypted ? int(tasks::connect_time_limit) * 1000 + 3000 : 2000;
    // It may have ended already while its last line was read.
    QVERIFY(probe.process.state() == QProcess::NotRunning || probe.process.waitForFinished(process_bound));
    QVERIFY2(since_close.elapsed() < process_bound, qPrintable(QString::number(since_close.elapsed())));
    QCOMPARE(probe.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.process.exitCode(), 0);
    probe.output += QString::fromUtf8(probe.process.readAllStandardOutput());
    QVERIFY(probe.output.contains(QLatin1String("tasks ended")));
    QVERIFY2(!probe.output.contains(QLatin1String("message ")), qPrintable(probe.output));
}

void TestClosing::a_silent_server_fails_within_the_connect_time_limit()
{
    SilentListener listener;
    tasks::ConnectionSettings silent = PrivateServer::user();
    silent.port = listener.port();
    // The client's own text for the same wait, with a shorter limit: the text does not name the limit.
    const QString expected = connect_failure(silent, {}, 1);
    QVERIFY(!expected.isEmpty());

    QProcessEnvironment environment = probe_environment();
    environment.insert(QStringLiteral("DB_HOST"), QStringLiteral("127.0.0.1"));
    environment.insert(QStringLiteral("DB_PORT"), QString::number(listener.port()));
    QElapsedTimer since_start;
    since_start.start();
    Probe probe(environment);
    const QString box = QStringLiteral("message Erro: ") + expected;
    QVERIFY2(probe.wait_for_line(box, 30000), qPrintable(probe.output));
    const qint64 waited = since_start.elapsed();
    QVERIFY2(waited >= 9000 && waited < 15000, qPrintable(QString::number(waited)));
    QCOMPARE(listener.connections(), 2);
}

BELVORANT_TEST_MAIN(TestClosing)
#include "tst_closing.moc"
