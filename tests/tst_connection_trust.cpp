// Whether the tool's connections can be trusted, against the private servers and the tests' own stand-ins: no
// credential before the encryption the option files ask for, time limits that hold in every phase over TCP and
// TLS, a lost connection never taken for an answer nor opened again, names that reach the server exactly,
// keepalive on a run's socket, and a window that reads its settings once and says which server it talks to.
#include "stand_ins.h"
#include "tasks/database_loader.h"
#include "tasks/maintenance_worker.h"
#include "tasks/option_files.h"
#include "tasks/table_loader.h"
#include "window_driver.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <thread>

using namespace testing;

Q_DECLARE_METATYPE(testing::ClearPasswordServer::Asks)

namespace {

const QString required_tls = QStringLiteral("TLS/SSL error: SSL is required, but the server does not support it");
const QString lost_during_query = QStringLiteral("Lost connection to server during query");
// Three small tables for the runs, in a database made once.
const QString run_db = QStringLiteral("belvorant_trust_run");
const QStringList run_tables {QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3")};

quint16 fixture_port()
{
    return static_cast<quint16>(PrivateServer::port().toUInt());
}

QStringList check_statements(const QStringList& tables, const QString& option = {})
{
    QStringList statements;
    for (const QString& table : tables)
        statements.append(
            QStringLiteral("CHECK TABLE ") + quoted(table) + (option.isEmpty() ? QString() : u' ' + option));
    return statements;
}

// How a blocking call of the client layer ended: its failure (none: an empty text) and the time it took.
struct Outcome {
    QString text;
    unsigned int code = 0;
    qint64 ms = 0;
};

Outcome outcome_of(const std::function<void()>& call)
{
    QElapsedTimer clock;
    clock.start();
    try {
        call();
    } catch (const tasks::ClientError& failure) {
        return {failure.text(), failure.code(), clock.elapsed()};
    }
    return {{}, 0, clock.elapsed()};
}

Outcome opening(const tasks::ConnectionSettings& settings, tasks::WaitPolicy waiting = {})
{
    return outcome_of([&] { tasks::Connection::open(settings, {}, waiting); });
}

Outcome listing(tasks::Connection& connection)
{
    return outcome_of([&connection] {
        tasks::Cursor cursor = connection.cursor();
        cursor.execute(QStringLiteral("SHOW DATABASES LIKE 'belvorant%'"));
        cursor.fetch_all();
    });
}

QByteArray with_ca(QByteArray my_cnf, const QByteArray& ca)
{
    return my_cnf.replace("@CA@", ca);
}

// Does `action` on a thread of its own as soon as `ready` holds (looked at every few milliseconds, for at most
// 20 s), while the test's thread is held in a blocking call; says when it acted.
class WhenReady final {
public:
    WhenReady(std::function<bool()> ready, std::function<void()> action)
        : thread([this, ready = std::move(ready), action = std::move(action)](std::stop_token stop) {
            while (!stop.stop_requested() && clock.elapsed() < 20000) {
                if (ready()) {
                    acted_at = clock.elapsed();
                    action();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        })
    {
    }
    Q_DISABLE_COPY_MOVE(WhenReady)

    // Milliseconds since it acted; -1 if it has not.
    qint64 since_action() const { return acted_at < 0 ? -1 : clock.elapsed() - acted_at; }

private:
    QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    std::atomic<qint64> acted_at {-1};
    std::jthread thread;
};

// One maintenance run (CHECK without option) and its signals in the order sent, such as "row t1 OK",
// "progress 33", "error <text>", "finished_ok".
struct Run {
    Run(const QString& database, const QStringList& tables, tasks::ConnectionSettings settings)
        : worker(database, QStringLiteral("Check"), QString(), tables, std::move(settings))
    {
        QObject::connect(&worker, &tasks::MaintenanceWorker::result_row, &context,
            [this](const QString& table, const QString&, const QString&, const QString& text) {
                events.append(QStringLiteral("row ") + table.section(u'.', 1) + u' ' + text);
            });
        QObject::connect(&worker, &tasks::MaintenanceWorker::progress, &context,
            [this](int value) { events.append(QStringLiteral("progress ") + QString::number(value)); });
        QObject::connect(&worker, &tasks::MaintenanceWorker::finished_ok, &context,
            [this] { events.append(QStringLiteral("finished_ok")); });
        QObject::connect(&worker, &tasks::MaintenanceWorker::error, &context,
            [this](const QString& message) { events.append(QStringLiteral("error ") + message); });
    }
    ~Run()
    {
        worker.cancel();
        worker.wait();
    }
    Q_DISABLE_COPY_MOVE(Run)

    // Waits (bounded) for the thread's end, then takes what it sent.
    bool wait_for_end(unsigned long timeout_ms = 30000)
    {
        if (!worker.wait(timeout_ms))
            return false;
        QCoreApplication::processEvents();
        return true;
    }

    QObject context;
    QStringList events;
    tasks::MaintenanceWorker worker;
};

// What one listing task sent: its list, or its failure.
template <class Task, class ResultSignal> QStringList listing_events(Task& task, ResultSignal result_signal)
{
    QSignalSpy loaded(&task, result_signal);
    QSignalSpy failed(&task, &Task::error);
    task.start();
    if (!task.wait(30000))
        return {QStringLiteral("the listing did not end within 30 s")};
    QStringList events;
    for (const auto& arguments : loaded)
        events.append(QStringLiteral("listed ") + arguments.first().toStringList().join(u','));
    for (const auto& arguments : failed)
        events.append(QStringLiteral("error ") + arguments.first().toString());
    return events;
}

} // namespace

class TestConnectionTrust final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void no_credential_goes_out_before_tls_data();
    void no_credential_goes_out_before_tls();
    void verification_off_still_checks_a_given_ca();
    void no_password_goes_out_in_clear_text_data();
    void no_password_goes_out_in_clear_text();

    void the_clear_text_method_answers_where_nothing_restricts_it();

    void opening_ends_within_the_connect_limit_data();
    void opening_ends_within_the_connect_limit();
    void a_listing_statement_ends_within_its_limit_data();
    void a_listing_statement_ends_within_its_limit();
    void a_cancel_ends_a_held_call_at_once_data();
    void a_cancel_ends_a_held_call_at_once();
    void cancelling_a_run_while_it_connects_runs_nothing_data();
    void cancelling_a_run_while_it_connects_runs_nothing();
    void cancelling_a_run_at_any_moment_of_connecting();

    void a_listing_cut_in_its_rows_is_an_error_data();
    void a_listing_cut_in_its_rows_is_an_error();
    void a_run_cut_in_a_tables_answer_fails_on_that_table_data();
    void a_run_cut_in_a_tables_answer_fails_on_that_table();
    void a_lost_connection_is_never_opened_again();
    void names_travel_in_utf8mb4_whatever_init_connect_says();

    void a_runs_connection_keeps_alive();

    void the_transport_is_the_clients_data();
    void the_transport_is_the_clients();

    void the_window_reads_its_settings_once_data();
    void the_window_reads_its_settings_once();
    void the_server_line_names_the_server_data();
    void the_server_line_names_the_server();
    void a_failed_listing_can_be_listed_again();

private:
    TlsPrivateServer& tls();
    std::unique_ptr<TlsPrivateServer> tls_server;
};

TlsPrivateServer& TestConnectionTrust::tls()
{
    if (!tls_server)
        tls_server = std::make_unique<TlsPrivateServer>();
    return *tls_server;
}

#define REQUIRE_TLS_SERVER() QVERIFY2(tls().started(), "the TLS server did not start")

void TestConnectionTrust::initTestCase()
{
    // As in the tool's own process, where the client library ignores SIGPIPE from its init on: a TLS connection
    // cut under the handshake writes its alert into a closed socket. Qt Test's crash handler took the signal over
    // and would spend seconds printing a stack each time.
    std::signal(SIGPIPE, SIG_IGN);
    QStringList creates;
    for (const QString& table : run_tables)
        creates.append(QStringLiteral("CREATE TABLE %1 (id INT) ENGINE=InnoDB").arg(table));
    AdminSession().recreate_database(run_db, creates);
}

void TestConnectionTrust::init()
{
    PrivateServer::use();
}

void TestConnectionTrust::cleanup()
{
    // The server's setting outlives the test that changed it, failed or not.
    AdminSession().exec(QStringLiteral("SET GLOBAL init_connect = ''"));
}

void TestConnectionTrust::cleanupTestCase()
{
    tls_server.reset();
    AdminSession().exec(QStringLiteral("DROP DATABASE IF EXISTS ") + quoted(run_db));
}

void TestConnectionTrust::no_credential_goes_out_before_tls_data()
{
    QTest::addColumn<QByteArray>("my_cnf"); // @CA@: the CA of the TLS server
    QTest::addColumn<int>("plain_handshakes");

    QTest::newRow("ssl alone") << QByteArray("[client]\nssl\n") << 0;
    QTest::newRow("a CA alone") << QByteArray("[client]\nssl-ca=@CA@\n") << 0;
    QTest::newRow("a cipher alone") << QByteArray("[client]\nssl-cipher=ECDHE-RSA-AES256-GCM-SHA384\n") << 0;
    QTest::newRow("a CA in [client-mariadb] with verification")
        << QByteArray("[client-mariadb]\nssl_ca=@CA@\nssl-verify-server-cert=ON\n") << 0;
    // Then the login has gone out in plain text, but not the password in clear (see the next test), and the
    // session is refused before it is used.
    QTest::newRow("verification turned off: refused after the login")
        << QByteArray("[client]\nssl\nssl-verify-server-cert=OFF\n") << 1;
}

void TestConnectionTrust::no_credential_goes_out_before_tls()
{
    QFETCH(QByteArray, my_cnf);
    QFETCH(int, plain_handshakes);
    REQUIRE_TLS_SERVER();

    Relay relay(tls().port);
    relay.strip_tls();
    const Outcome refused = opening(settings_with(relay.port(), tls().password, with_ca(my_cnf, tls().ca)));
    QCOMPARE(refused.text, required_tls);
    QVERIFY(relay.greeting_offered_tls());
    QCOMPARE(relay.plain_handshakes(), plain_handshakes);
    if (plain_handshakes == 0)
        QCOMPARE(relay.bytes_from_clients(), qint64(0));
}

// `ssl-verify-server-cert=OFF` drops the check of the host name only: a CA given is still checked, so a
// certificate that it did not sign is refused in the handshake, and no CA at all takes any certificate.
void TestConnectionTrust::verification_off_still_checks_a_given_ca()
{
    REQUIRE_TLS_SERVER();
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcess openssl;
    openssl.setWorkingDirectory(folder.path());
    openssl.start(QStringLiteral("timeout"),
        {QStringLiteral("60"), QStringLiteral("openssl"), QStringLiteral("req"), QStringLiteral("-x509"),
            QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
            QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=Another CA"), QStringLiteral("-keyout"),
            QStringLiteral("key.pem"), QStringLiteral("-out"), QStringLiteral("ca.pem")});
    QVERIFY(openssl.waitForFinished(70'000) && openssl.exitCode() == 0);
    const QByteArray other_ca = QFile::encodeName(folder.filePath(QStringLiteral("ca.pem")));

    const auto open_with = [this](const QByteArray& my_cnf) {
        return opening(settings_with(tls().port, tls().password, "[client]\nssl-verify-server-cert=OFF\n" + my_cnf));
    };
    QCOMPARE(open_with("ssl-ca=" + tls().ca + '\n').text, QString());
    QCOMPARE(open_with("ssl\n").text, QString());
    const Outcome refused = open_with("ssl-ca=" + other_ca + '\n');
    QVERIFY2(refused.text.startsWith(QLatin1String("TLS/SSL error:")), qPrintable(refused.text));
}

void TestConnectionTrust::no_password_goes_out_in_clear_text_data()
{
    QTest::addColumn<QByteArray>("my_cnf");
    QTest::addColumn<ClearPasswordServer::Asks>("asks");
    QTest::addColumn<unsigned int>("code");
    const auto clear = ClearPasswordServer::Asks::clear_password;

    QTest::newRow("no TLS settings") << QByteArray() << clear << 5010u;
    QTest::newRow("ssl with verification turned off")
        << QByteArray("[client]\nssl\nssl-verify-server-cert=OFF\n") << clear << 5010u;
    // The client library goes over TCP to any host but localhost, whatever the protocol says.
    QTest::newRow("protocol=socket with a host other than localhost")
        << QByteArray("[client]\nprotocol=socket\n") << clear << 5010u;
    QTest::newRow("protocol=s with a host in the file")
        << QByteArray("[client]\nhost=127.0.0.1\nprotocol=s\nssl\nssl-verify-server-cert=OFF\n") << clear << 5010u;
    // Refused too, but in the client's own words: the server asked for no clear-text password.
    QTest::newRow("another method refused: the client's text")
        << QByteArray() << ClearPasswordServer::Asks::another_plugin << 5010u;
    QTest::newRow("a greeting without capability flags: the client's text")
        << QByteArray() << ClearPasswordServer::Asks::nothing_in_the_greeting << 5010u;
    QTest::newRow("a truncated greeting: the client's text")
        << QByteArray() << ClearPasswordServer::Asks::a_truncated_greeting << 2013u;
}

void TestConnectionTrust::no_password_goes_out_in_clear_text()
{
    QFETCH(QByteArray, my_cnf);
    QFETCH(ClearPasswordServer::Asks, asks);
    QFETCH(unsigned int, code);
    const QByteArray secret("s3cret wörd");

    const ClearPasswordServer server(ClearPasswordServer::Offer::plain, ClearPasswordServer::Login::accepted, asks);
    const Outcome refused = opening(settings_with(server.port(), secret, my_cnf));
    QCOMPARE(refused.code, code); // 5010: CR_PLUGIN_NOT_ALLOWED
    const QString clear_text_refused = QString::fromUtf16(tasks::clear_password_refused);
    if (asks == ClearPasswordServer::Asks::clear_password) {
        QCOMPARE(refused.text, clear_text_refused);
        QVERIFY(server.handshake_seen());
    } else {
        QVERIFY(!refused.text.isEmpty());
        QVERIFY2(refused.text != clear_text_refused, qPrintable(refused.text));
    }
    QCOMPARE(server.received_password(), std::nullopt);
    QVERIFY(!server.all_received().contains(secret));
}

// The tool's clear-text method stands in for the client library's in the whole process: where no restriction
// applies (verified TLS, the local socket; here a bare handle) it must answer as the library's own would.
void TestConnectionTrust::the_clear_text_method_answers_where_nothing_restricts_it()
{
    const QByteArray secret("s3cret wörd");
    const ClearPasswordServer server;
    const std::unique_ptr<MYSQL, decltype(&mysql_close)> mysql(mysql_init(nullptr), &mysql_close);
    QVERIFY(mysql != nullptr);
    const unsigned int protocol = MYSQL_PROTOCOL_TCP;
    const unsigned int seconds = 10;
    mysql_optionsv(mysql.get(), MYSQL_OPT_PROTOCOL, &protocol);
    mysql_optionsv(mysql.get(), MYSQL_OPT_CONNECT_TIMEOUT, &seconds);
    mysql_optionsv(mysql.get(), MYSQL_OPT_READ_TIMEOUT, &seconds);
    QVERIFY2(mysql_real_connect(mysql.get(), "127.0.0.1", "belvorant", secret.constData(), nullptr, server.port(),
                 nullptr, 0)
            != nullptr,
        mysql_error(mysql.get()));
    QCOMPARE(server.received_password(), std::optional<QByteArray>(secret));
}

void TestConnectionTrust::opening_ends_within_the_connect_limit_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<bool>("greeted"); // the greeting passes whole, what follows trickles

    QTest::newRow("plain, trickled from the greeting on") << false << false;
    QTest::newRow("plain, trickled from the login on") << false << true;
    QTest::newRow("TLS, trickled from the greeting on") << true << false;
    QTest::newRow("TLS, trickled in the TLS handshake") << true << true;
}

void TestConnectionTrust::opening_ends_within_the_connect_limit()
{
    QFETCH(bool, encrypted);
    QFETCH(bool, greeted);
    if (encrypted)
        REQUIRE_TLS_SERVER();
    const quint16 server_port = encrypted ? tls().port : fixture_port();

    // One byte every 300 ms: every single wait is short, the whole would take minutes.
    Relay relay(server_port);
    const tasks::ConnectionSettings settings = encrypted
        ? settings_with(relay.port(), tls().password, "[client]\nconnect-timeout=2\nssl-ca=" + tls().ca + "\n")
        : settings_with(relay.port(), PrivateServer::password(), "[client]\nconnect-timeout=2\n");
    QCOMPARE(settings.connect_seconds, 2u);
    std::optional<WhenReady> trickling;
    if (greeted) {
        const qint64 greeting = greeting_size(server_port);
        relay.hold_after(greeting);
        trickling.emplace([&relay, greeting] { return relay.bytes_to_clients() >= greeting; },
            [&relay] {
                relay.trickle(300);
                relay.release();
            });
    } else {
        relay.trickle(300);
    }
    const Outcome failed = opening(settings);
    QVERIFY2(!failed.text.isEmpty(), "the connection opened");
    QVERIFY2(failed.ms >= 1900 && failed.ms < 4000, qPrintable(QString::number(failed.ms) + u' ' + failed.text));
    if (greeted)
        QVERIFY(trickling->since_action() >= 0);
}

void TestConnectionTrust::a_listing_statement_ends_within_its_limit_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<bool>("trickled"); // else held

    QTest::newRow("plain, the answer held") << false << false;
    QTest::newRow("plain, the answer trickled") << false << true;
    QTest::newRow("TLS, the answer held") << true << false;
    QTest::newRow("TLS, the answer trickled") << true << true;
}

void TestConnectionTrust::a_listing_statement_ends_within_its_limit()
{
    QFETCH(bool, encrypted);
    QFETCH(bool, trickled);
    if (encrypted)
        REQUIRE_TLS_SERVER();

    Relay relay(encrypted ? tls().port : fixture_port());
    const tasks::ConnectionSettings settings = encrypted
        ? settings_with(relay.port(), tls().password, "[client]\nssl-ca=" + tls().ca + "\n")
        : settings_with(relay.port(), PrivateServer::password());
    tasks::Connection connection = tasks::Connection::open(settings, {}, {1, nullptr});
    QCOMPARE(connection.encrypted(), encrypted);
    if (trickled)
        relay.trickle(300);
    else
        relay.hold();
    const Outcome failed = listing(connection);
    QVERIFY2(!failed.text.isEmpty(), "the listing ran through");
    QVERIFY2(failed.ms >= 900 && failed.ms < 2500, qPrintable(QString::number(failed.ms) + u' ' + failed.text));
}

void TestConnectionTrust::a_cancel_ends_a_held_call_at_once_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<bool>("connecting"); // held once greeted; else held in a listing statement

    QTest::newRow("plain, held at the login") << false << true;
    QTest::newRow("TLS, held in the TLS handshake") << true << true;
    QTest::newRow("TLS, held in a listing statement") << true << false;
}

void TestConnectionTrust::a_cancel_ends_a_held_call_at_once()
{
    QFETCH(bool, encrypted);
    QFETCH(bool, connecting);
    if (encrypted)
        REQUIRE_TLS_SERVER();
    const quint16 server_port = encrypted ? tls().port : fixture_port();

    Relay relay(server_port);
    const tasks::ConnectionSettings settings = encrypted
        ? settings_with(relay.port(), tls().password, "[client]\nssl-ca=" + tls().ca + "\n")
        : settings_with(relay.port(), PrivateServer::password());
    tasks::Canceller canceller;
    const tasks::WaitPolicy waiting {tasks::listing_time_limit, &canceller};
    const auto cancel = [&canceller] { canceller.cancel(); };
    Outcome cut;
    qint64 since_cancel = -1;
    if (connecting) {
        const qint64 greeting = greeting_size(server_port);
        relay.hold_after(greeting);
        const WhenReady cancelling([&relay, greeting] { return relay.bytes_to_clients() >= greeting; }, cancel);
        cut = opening(settings, waiting);
        since_cancel = cancelling.since_action();
    } else {
        tasks::Connection connection = tasks::Connection::open(settings, {}, waiting);
        relay.hold();
        const qint64 sent = relay.bytes_from_clients();
        const WhenReady cancelling([&relay, sent] { return relay.bytes_from_clients() > sent; }, cancel);
        cut = listing(connection);
        since_cancel = cancelling.since_action();
    }
    QVERIFY2(!cut.text.isEmpty(), "the call ran through");
    // A cut that meets the client library between two steps of its opening can go unnoticed by it (it keeps its
    // socket to itself until then); the opening's own limit ends the wait then. A statement's wait ends at once.
    const qint64 bound = connecting ? settings.connect_seconds * 1000 + 1500 : 1000;
    if (connecting && since_cancel >= 1000)
        qWarning("the cancel waited for the opening's limit: %lld ms", static_cast<long long>(since_cancel));
    QVERIFY2(since_cancel >= 0 && since_cancel < bound, qPrintable(QString::number(since_cancel) + u' ' + cut.text));
}

void TestConnectionTrust::cancelling_a_run_while_it_connects_runs_nothing_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<bool>("at_database"); // held at naming the database; else once greeted

    QTest::newRow("plain, held at the login") << false << false;
    QTest::newRow("plain, held at naming the database") << false << true;
    QTest::newRow("TLS, held in the TLS handshake") << true << false;
    QTest::newRow("TLS, held at naming the database") << true << true;
}

void TestConnectionTrust::cancelling_a_run_while_it_connects_runs_nothing()
{
    QFETCH(bool, encrypted);
    QFETCH(bool, at_database);
    if (encrypted)
        REQUIRE_TLS_SERVER();
    const quint16 server_port = encrypted ? tls().port : fixture_port();

    std::optional<Run> run;
    Relay relay(server_port);
    const tasks::ConnectionSettings settings = encrypted
        ? settings_with(relay.port(), tls().password, "[client]\nssl-ca=" + tls().ca + "\n")
        : settings_with(relay.port(), PrivateServer::password());
    // The TLS server has no such database; its answer is never let through.
    const qint64 held_at = at_database ? bytes_received(server_port, settings).first() : greeting_size(server_port);
    relay.hold_after(held_at);
    AdminSession admin;
    admin.clear_general_log();

    run.emplace(run_db, run_tables, settings);
    run->worker.start();
    QVERIFY(QTest::qWaitFor([&relay, held_at] { return relay.bytes_to_clients() >= held_at; }, 20000));
    QElapsedTimer since_cancel;
    since_cancel.start();
    run->worker.cancel();
    QVERIFY(run->wait_for_end(5000));
    QVERIFY2(since_cancel.elapsed() < 1000, qPrintable(QString::number(since_cancel.elapsed())));
    QCOMPARE(run->events, QStringList {QStringLiteral("finished_ok")});
    QCOMPARE(maintenance_statements(admin), QStringList());
    QCOMPARE(relay.connections(), 1);
}

void TestConnectionTrust::cancelling_a_run_at_any_moment_of_connecting()
{
    REQUIRE_TLS_SERVER();
    const qint64 tls_greeting = greeting_size(tls().port);
    AdminSession admin;
    admin.clear_general_log();

    // The cancel meets the connection at every moment from before it exists to the TLS handshake; a cancel
    // that comes while the TCP connect itself is in progress may have to wait out the connect limit.
    const unsigned int connect_seconds = 2;
    qint64 slowest = 0;
    QStringList waited_out;
    for (int i = 0; i < 20; ++i) {
        const bool encrypted = i % 2 == 1;
        std::optional<Run> run;
        Relay relay(encrypted ? tls().port : fixture_port());
        tasks::ConnectionSettings settings = encrypted
            ? settings_with(relay.port(), tls().password, "[client]\nssl-ca=" + tls().ca + "\n")
            : settings_with(relay.port(), PrivateServer::password());
        settings.connect_seconds = connect_seconds;
        relay.hold_after(encrypted ? tls_greeting : 0);

        run.emplace(run_db, run_tables, settings);
        QElapsedTimer clock;
        clock.start();
        run->worker.start();
        std::this_thread::sleep_for(std::chrono::microseconds(250 * (i / 2)));
        run->worker.cancel();
        const qint64 cancelled_at = clock.elapsed();
        QVERIFY2(run->wait_for_end(5000), qPrintable(QString::number(i)));
        const qint64 took = clock.elapsed() - cancelled_at;
        QVERIFY2(took < connect_seconds * 1000 + 1000, qPrintable(QStringLiteral("%1: %2 ms").arg(i).arg(took)));
        slowest = std::max(slowest, took);
        if (took >= 1000)
            waited_out.append(QStringLiteral("%1 (%2 us)").arg(i).arg(250 * (i / 2)));
        QVERIFY2(run->events == QStringList {QStringLiteral("finished_ok")},
            qPrintable(QString::number(i) + u' ' + run->events.join(u'|')));
    }
    qInfo("20 cancels while connecting: the slowest ended %lld ms after it; waited out the connect limit: %s",
        slowest, qPrintable(waited_out.join(QStringLiteral(", "))));
    QCOMPARE(maintenance_statements(admin), QStringList());
}

void TestConnectionTrust::a_listing_cut_in_its_rows_is_an_error_data()
{
    QTest::addColumn<QString>("database"); // empty: the database listing; else that database's tables
    QTest::newRow("the database listing") << QString();
    QTest::newRow("a table listing") << QStringLiteral("belvorant_trust_cut");
}

void TestConnectionTrust::a_listing_cut_in_its_rows_is_an_error()
{
    QFETCH(QString, database);
    // Enough long names that the answer is well over a kilobyte: cut in its middle, it is cut among its rows.
    const QString long_name = QStringLiteral("belvorant_trust_cut_%1_a_name_long_enough_to_fill_rows");
    AdminSession admin;
    QStringList made;
    if (database.isEmpty()) {
        for (int i = 0; i < 24; ++i) {
            made.append(long_name.arg(i, 2, 10, QLatin1Char('0')));
            admin.exec(QStringLiteral("CREATE DATABASE IF NOT EXISTS ") + quoted(made.last()));
        }
    } else {
        QStringList creates;
        for (int i = 0; i < 24; ++i)
            creates.append(QStringLiteral("CREATE TABLE %1 (id INT) ENGINE=MyISAM").arg(quoted(long_name.arg(i))));
        admin.recreate_database(database, creates);
        made.append(database);
    }
    const auto drop = qScopeGuard([&made] {
        AdminSession dropping;
        for (const QString& name : made)
            dropping.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + quoted(name));
    });

    const QString statement
        = database.isEmpty() ? QStringLiteral("SHOW DATABASES LIKE 'belvorant%'") : QStringLiteral("SHOW TABLES");
    tasks::ConnectionSettings settings = settings_with(fixture_port(), PrivateServer::password());
    const QList<qint64> counts = bytes_received(fixture_port(), settings, database, {statement});
    const qint64 answer = counts[1] - counts[0];
    QVERIFY2(answer > 1000, qPrintable(QString::number(answer)));
    Relay relay;
    relay.cut_after(counts[0] + answer / 2);
    settings.port = relay.port();

    QStringList events;
    if (database.isEmpty()) {
        tasks::DatabaseLoader loader(settings);
        events = listing_events(loader, &tasks::DatabaseLoader::databases_loaded);
    } else {
        tasks::TableLoader loader(database, settings);
        events = listing_events(loader, &tasks::TableLoader::tables_loaded);
    }
    QCOMPARE(events, QStringList {QStringLiteral("error ") + lost_during_query});
    QCOMPARE(relay.bytes_to_clients(), counts[0] + answer / 2);
}

void TestConnectionTrust::a_run_cut_in_a_tables_answer_fails_on_that_table_data()
{
    QTest::addColumn<int>("cut_table");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("the middle table") << 1
                                      << QStringList {QStringLiteral("row t1 OK"), QStringLiteral("progress 33"),
                                             QStringLiteral("error ") + lost_during_query};
    QTest::newRow("the last table") << 2
                                    << QStringList {QStringLiteral("row t1 OK"), QStringLiteral("progress 33"),
                                           QStringLiteral("row t2 OK"), QStringLiteral("progress 66"),
                                           QStringLiteral("error ") + lost_during_query};
}

void TestConnectionTrust::a_run_cut_in_a_tables_answer_fails_on_that_table()
{
    QFETCH(int, cut_table);
    QFETCH(QStringList, events);

    tasks::ConnectionSettings settings = settings_with(fixture_port(), PrivateServer::password());
    const QStringList statements = check_statements(run_tables);
    // Where each table's answer ends, counted from the start of the connection.
    const QList<qint64> ends = bytes_received(fixture_port(), settings, run_db, statements);
    AdminSession admin;
    admin.clear_general_log();

    std::optional<Run> run;
    Relay relay;
    // In the answer's one row: the statement and the column definitions have passed, the rows are fetched.
    // The row is some 40 bytes, and only a closing packet of 9 follows it.
    relay.cut_after(ends[cut_table + 1] - 30);
    settings.port = relay.port();
    run.emplace(run_db, run_tables, settings);
    run->worker.start();
    QVERIFY(run->wait_for_end());

    QCOMPARE(run->events, events);
    QCOMPARE(maintenance_statements(admin), statements.mid(0, cut_table + 1));
}

void TestConnectionTrust::a_lost_connection_is_never_opened_again()
{
    // Asked to reconnect by the option file, the client library would open a new connection after the cut and
    // go on with the next table there.
    tasks::ConnectionSettings settings
        = settings_with(fixture_port(), PrivateServer::password(), "[client]\nreconnect=1\n");
    const QStringList statements = check_statements(run_tables);
    const QList<qint64> ends = bytes_received(fixture_port(), settings, run_db, statements.mid(0, 1));
    AdminSession admin;
    admin.clear_general_log();

    std::optional<Run> run;
    Relay relay;
    relay.cut_after(ends[1]); // right after the first table's answer
    settings.port = relay.port();
    run.emplace(run_db, run_tables, settings);
    run->worker.start();
    QVERIFY(run->wait_for_end());

    QCOMPARE(run->events.mid(0, 2), (QStringList {QStringLiteral("row t1 OK"), QStringLiteral("progress 33")}));
    QCOMPARE(run->events.size(), 3);
    QVERIFY2(run->events.last().startsWith(QStringLiteral("error ")), qPrintable(run->events.last()));
    QCOMPARE(maintenance_statements(admin), statements.mid(0, 1));
    QCOMPARE(relay.connections(), 1);

    // Nor on a connection that a statement found lost: the next one fails too, where the client library would
    // open it again.
    Relay direct;
    settings.port = direct.port();
    tasks::Connection connection = tasks::Connection::open(settings);
    tasks::Cursor cursor = connection.cursor();
    direct.cut_after(1);
    for (const char* attempt : {"the statement that finds the cut", "the statement after it"}) {
        const Outcome failed = outcome_of([&cursor] {
            cursor.execute(QStringLiteral("SELECT 1"));
            cursor.fetch_all();
        });
        QVERIFY2(!failed.text.isEmpty(), attempt);
    }
    QCOMPARE(direct.connections(), 1);
}

void TestConnectionTrust::names_travel_in_utf8mb4_whatever_init_connect_says()
{
    // A database with accents, and its twin named by its UTF-8 bytes read as Latin-1.
    const QString real = QStringLiteral("belvorant_ação");
    const QString twin = QString::fromLatin1(real.toUtf8());
    QCOMPARE(twin, QStringLiteral("belvorant_aÃ§Ã£o"));
    AdminSession admin;
    admin.recreate_database(real, {QStringLiteral("CREATE TABLE t_real (id INT)")});
    admin.recreate_database(twin, {QStringLiteral("CREATE TABLE t_twin (id INT)")});
    const auto drop = qScopeGuard([&] {
        AdminSession dropping;
        for (const QString& name : {real, twin})
            dropping.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + quoted(name));
    });
    // It applies to accounts without SUPER, such as the tool's; cleanup() puts it back.
    admin.exec(QStringLiteral("SET GLOBAL init_connect = 'SET NAMES latin1'"));
    admin.clear_general_log();

    const tasks::ConnectionSettings settings = settings_with(fixture_port(), PrivateServer::password());
    tasks::TableLoader loader(real, settings);
    QCOMPARE(listing_events(loader, &tasks::TableLoader::tables_loaded), QStringList {QStringLiteral("listed t_real")});
    {
        Run run(real, {QStringLiteral("t_real")}, settings);
        run.worker.start();
        QVERIFY(run.wait_for_end());
        QCOMPARE(run.events,
            (QStringList {
                QStringLiteral("row t_real OK"), QStringLiteral("progress 100"), QStringLiteral("finished_ok")}));
    }

    QCOMPARE(admin.logged_statements(QStringLiteral("Init DB")), (QStringList {real, real}));
    // Each connection set utf8mb4 itself before it named the database.
    const auto rows = admin.query(
        QStringLiteral("SELECT thread_id, command_type, CONVERT(argument USING utf8mb4) FROM mysql.general_log "
                       "WHERE thread_id <> %1 AND command_type IN ('Connect', 'Query', 'Init DB') ORDER BY event_time")
            .arg(admin.id()));
    QHash<QString, QStringList> sessions;
    for (const auto& row : rows)
        sessions[row.value(0)].append(row.value(1) + QStringLiteral(": ") + row.value(2));
    QCOMPARE(sessions.size(), qsizetype(2));
    for (const QStringList& session : std::as_const(sessions)) {
        const qsizetype names = session.indexOf(QStringLiteral("Query: SET NAMES utf8mb4"));
        const qsizetype database = session.indexOf(QStringLiteral("Init DB: ") + real);
        QVERIFY2(names > 0 && database > names, qPrintable(session.join(u'|')));
    }
}

void TestConnectionTrust::a_runs_connection_keeps_alive()
{
    AdminSession admin;
    std::optional<Run> run;
    AdminSession locker(run_db);
    locker.exec(QStringLiteral("LOCK TABLES t2 WRITE"));
    const auto unlock = qScopeGuard([&locker] { locker.exec(QStringLiteral("UNLOCK TABLES")); });
    run.emplace(run_db, run_tables, settings_with(fixture_port(), PrivateServer::password()));
    run->worker.start();
    const auto waiting = admin.wait_for_statement(QStringLiteral("CHECK TABLE `t2`"));
    QVERIFY(waiting);

    // The server names the client by address and port.
    const QString host = admin.query(QStringLiteral("SELECT host FROM information_schema.processlist WHERE id = %1")
                                         .arg(*waiting))
                             .value(0)
                             .value(0);
    const QString client_port = host.section(u':', -1);
    QVERIFY2(client_port.toUInt() > 0, qPrintable(host));
    // The socket shows its keepalive timer once nothing of the statement waits to be acknowledged.
    const QStringList filter {QStringLiteral("-tnoH"), QStringLiteral("state"), QStringLiteral("established"),
        QStringLiteral("( sport = :%1 and dport = :%2 )").arg(client_port, QString::fromLatin1(PrivateServer::port()))};
    QString socket;
    const bool shown = QTest::qWaitFor(
        [&] {
            QProcess ss;
            ss.start(QStringLiteral("ss"), filter);
            ss.waitForFinished(10000);
            socket = QString::fromUtf8(ss.readAllStandardOutput()).trimmed();
            return socket.contains(QLatin1String("timer:(keepalive,"));
        },
        5000);
    QVERIFY2(shown && !socket.contains(u'\n'), qPrintable(socket));
    // Its first probe is due within a minute of silence, not the system's two hours.
    const QRegularExpression keepalive(QStringLiteral("timer:\\(keepalive,(?:(\\d+)min)?(?:(\\d+)sec)?"));
    const auto timer = keepalive.match(socket);
    QVERIFY2(timer.hasMatch(), qPrintable(socket));
    QVERIFY2(timer.captured(1).toInt() * 60 + timer.captured(2).toInt() <= 60, qPrintable(socket));

    locker.exec(QStringLiteral("UNLOCK TABLES"));
    QVERIFY(run->wait_for_end());
    QCOMPARE(run->events.last(), QStringLiteral("finished_ok"));
}

// Each row's lines follow the account in a [client] group (@PORT@ and @SOCKET@ are the private server's), with at
// most one of the client library's variables set: the tool must go the way a real login of `mariadb` goes with
// the same file, and its line must name the port or socket that login used.
void TestConnectionTrust::the_transport_is_the_clients_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QByteArray>("variable"); // NAME=value, or empty

    const QList<QPair<const char*, const char*>> hosts = {{"no host", ""}, {"host=localhost", "host=localhost\n"},
        {"an empty host", "host=\n"}, {"host=127.0.0.1", "host=127.0.0.1\n"}};
    const QList<QPair<const char*, const char*>> protocols = {{"no protocol", ""}, {"protocol=tcp", "protocol=tcp\n"},
        {"protocol=socket", "protocol=socket\n"}, {"protocol=s", "protocol=s\n"}, {"protocol=T", "protocol=T\n"}};
    for (const auto& [host_name, host] : hosts) {
        for (const auto& [protocol_name, protocol] : protocols)
            QTest::addRow("%s, %s", host_name, protocol_name)
                << QByteArray(host) + protocol + "port=@PORT@\nsocket=@SOCKET@\n" << QByteArray();
    }
    QTest::newRow("MYSQL_UNIX_PORT when the file names no socket")
        << QByteArray("port=@PORT@\n") << QByteArray("MYSQL_UNIX_PORT=@SOCKET@");
    QTest::newRow("MARIADB_UNIX_PORT when the file names no socket")
        << QByteArray("port=@PORT@\n") << QByteArray("MARIADB_UNIX_PORT=@SOCKET@");
    QTest::newRow("MYSQL_TCP_PORT when the file names no port")
        << QByteArray("host=127.0.0.1\nsocket=@SOCKET@\n") << QByteArray("MYSQL_TCP_PORT=@PORT@");
    QTest::newRow("MYSQL_TCP_PORT does not take localhost off its socket")
        << QByteArray("socket=@SOCKET@\n") << QByteArray("MYSQL_TCP_PORT=@PORT@");
}

void TestConnectionTrust::the_transport_is_the_clients()
{
    QFETCH(QByteArray, lines);
    QFETCH(QByteArray, variable);
    const auto filled = [](QByteArray text) {
        return text.replace("@PORT@", PrivateServer::port()).replace("@SOCKET@", PrivateServer::socket());
    };
    const QString client = QStandardPaths::findExecutable(QStringLiteral("mariadb"));
    QVERIFY2(!client.isEmpty(), "mariadb is missing (scripts/setup installs it)");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("client.cnf"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("[client]\nuser=belvorant\npassword=" + PrivateServer::password() + '\n' + filled(lines));
    }

    // Only what the row sets, for the tool and the client alike.
    std::list<EnvOverride> unset;
    for (const char* name : {"DB_HOST", "DB_PORT", "DB_USER", "DB_PASSWORD", "MYSQL_PWD", "MYSQL_UNIX_PORT",
             "MARIADB_UNIX_PORT", "MYSQL_TCP_PORT"})
        unset.emplace_back(name, std::nullopt);
    const qsizetype equals = variable.indexOf('=');
    const QByteArray name = variable.left(equals);
    std::optional<EnvOverride> set;
    if (!variable.isEmpty())
        set.emplace(name.constData(), filled(variable.mid(equals + 1)));

    QProcess login;
    login.start(QStringLiteral("timeout"), {QStringLiteral("10"), client, QStringLiteral("--defaults-file=") + file,
                                               QStringLiteral("-e"), QStringLiteral("status")});
    login.closeWriteChannel();
    QVERIFY(login.waitForFinished(15'000));
    const QByteArray status = login.readAllStandardOutput();
    QVERIFY2(login.exitCode() == 0, login.readAllStandardError().constData());
    const bool client_tcp = status.contains("via TCP/IP");
    QVERIFY2(client_tcp || status.contains("via UNIX socket"), status.constData());

    const tasks::ConnectionSettings settings = tasks::ConnectionSettings::from(
        tasks::client_options_from(tasks::read_option_files({file}, folder.path())));
    QCOMPARE(settings.problem, QString());
    tasks::ServerInfo server;
    const Outcome listed = outcome_of(
        [&] { tasks::first_values(settings, {}, QStringLiteral("SELECT 1"), nullptr, &server); });
    QCOMPARE(listed.text, QString());
    QCOMPARE(server.over_tcp, client_tcp);
    QCOMPARE(settings.tcp, client_tcp);
    // The line names the port or the socket that the login used.
    const QString line = settings.account_line_over(server.over_tcp);
    const QRegularExpression used(client_tcp ? QStringLiteral("TCP port:\\s*(\\d+)")
                                             : QStringLiteral("UNIX socket:\\s*(\\S+)"));
    const QString where = used.match(QString::fromLocal8Bit(status)).captured(1);
    QVERIFY2(!where.isEmpty(), status.constData());
    const QString named = client_tcp ? QString(u':' + where) : QString(QStringLiteral("(socket ") + where + u')');
    QVERIFY2(line.contains(named), qPrintable(line));
}

void TestConnectionTrust::the_window_reads_its_settings_once_data()
{
    QTest::addColumn<bool>("from_file"); // the port from ~/.my.cnf; else from DB_PORT
    QTest::newRow("DB_PORT changed") << false;
    QTest::newRow("~/.my.cnf changed") << true;
}

void TestConnectionTrust::the_window_reads_its_settings_once()
{
    QFETCH(bool, from_file);
    const QByteArray account = "[client]\nhost=127.0.0.1\nuser=belvorant\npassword=" + PrivateServer::password() + "\n";
    std::optional<OptionFileHome> home;
    std::optional<EnvOverride> port;
    std::optional<EnvOverride> host;
    if (from_file) {
        home.emplace(account + "port=" + PrivateServer::port() + "\n");
        port.emplace("DB_PORT", std::nullopt);
        host.emplace("DB_HOST", std::nullopt);
    }
    AdminSession admin;

    WindowDriver window;
    QVERIFY(window.choose_database(run_db, run_tables));
    // From here on the settings name a port where nothing listens.
    const QByteArray closed = QByteArray::number(closed_port());
    if (from_file) {
        QFile file(home->path() + QStringLiteral("/.my.cnf"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write(account + "port=" + closed + "\n") > 0);
    } else {
        port.emplace("DB_PORT", closed);
    }
    admin.clear_general_log();

    window.press(window.execute_button());
    QVERIFY(window.wait_for_messages(1));
    QCOMPARE(window.recorder.messages.first().title, QStringLiteral("Conclusão"));
    QCOMPARE(maintenance_statements(admin), check_statements(run_tables, QStringLiteral("Quick")));
}

void TestConnectionTrust::the_server_line_names_the_server_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<QByteArray>("my_cnf"); // @CA@: the CA of the TLS server
    QTest::addColumn<QString>("transport");

    QTest::newRow("plain") << false << QByteArray() << QStringLiteral("sem TLS");
    QTest::newRow("TLS with the server's CA") << true << QByteArray("[client]\nssl-ca=@CA@\n")
                                              << QStringLiteral("TLS, certificado verificado");
    QTest::newRow("TLS with verification turned off") << true
                                                      << QByteArray("[client]\nssl\nssl-verify-server-cert=OFF\n")
                                                      << QStringLiteral("TLS, certificado não verificado");
}

void TestConnectionTrust::the_server_line_names_the_server()
{
    QFETCH(bool, encrypted);
    QFETCH(QByteArray, my_cnf);
    QFETCH(QString, transport);
    if (encrypted)
        REQUIRE_TLS_SERVER();
    const QByteArray port = encrypted ? QByteArray::number(tls().port) : PrivateServer::port();
    const QByteArray password = encrypted ? tls().password : PrivateServer::password();
    my_cnf = with_ca(my_cnf, tls_server ? tls_server->ca : QByteArray());
    const QString version = tasks::first_values(settings_with(port.toUShort(), password, my_cnf), {},
        QStringLiteral("SELECT VERSION()"))
                                .value(0);
    QVERIFY(!version.isEmpty());

    const OptionFileHome home(my_cnf);
    const EnvOverride port_setting("DB_PORT", port);
    const EnvOverride password_setting("DB_PASSWORD", password);
    WindowDriver window;
    auto* line = window.child<QLabel>("server_label");
    QCOMPARE(line->textFormat(), Qt::PlainText);
    QTRY_VERIFY_WITH_TIMEOUT(!line->text().isEmpty(), 20000);
    QCOMPARE(line->text(),
        QStringLiteral("belvorant@127.0.0.1:") + QString::fromLatin1(port) + QStringLiteral(" — ") + version
            + QStringLiteral(" — ") + transport);
    QCOMPARE(window.recorder.messages.size(), 0);
}

void TestConnectionTrust::a_failed_listing_can_be_listed_again()
{
    const QByteArray closed = QByteArray::number(closed_port());
    tasks::ConnectionSettings nowhere = PrivateServer::user();
    nowhere.port = closed.toUInt();
    const QString refused = connect_failure(nowhere);
    QVERIFY(!refused.isEmpty());
    std::optional<EnvOverride> port(std::in_place, "DB_PORT", closed);

    WindowDriver window;
    window.app.show();
    window.app.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window.app));
    auto* action = window.app.findChild<QAction*>(QStringLiteral("reconnect_action"));
    QVERIFY(action != nullptr);
    QCOMPARE(action->shortcut(), QKeySequence(Qt::Key_F5));
    QPushButton* button = window.child<QPushButton>("reconnect_button");
    QCOMPARE(button->text(), QStringLiteral("Conectar novamente"));

    QVERIFY(window.wait_for_messages(1));
    const RecordedMessage failure = window.recorder.messages.first();
    QCOMPARE(failure.title, QStringLiteral("Erro"));
    QCOMPARE(failure.text, refused);
    // The server asked, and where the settings came from: the files actually read, the groups, the password's
    // source (never the password).
    const QStringList origin = failure.informative_text.split(u'\n');
    QCOMPARE(origin.value(0), QStringLiteral("Servidor: belvorant@127.0.0.1:") + QString::fromLatin1(closed));
    QVERIFY2(origin.value(1).startsWith(QStringLiteral("Variáveis: DB_HOST, DB_PORT")), qPrintable(origin.value(1)));
    QVERIFY(origin.value(2).startsWith(QStringLiteral("Arquivos de opções lidos: ")));
    QCOMPARE(origin.value(3), QStringLiteral("Grupos: [client], [client-server], [client-mariadb]"));
    QCOMPARE(origin.value(4), QStringLiteral("Senha: DB_PASSWORD"));
    QVERIFY(!failure.informative_text.contains(QString::fromLatin1(PrivateServer::password())));
    QVERIFY(action->isEnabled());
    QVERIFY(button->isEnabled());

    // F5 reads the settings again and lists again: still nowhere.
    QTest::keyClick(&window.app, Qt::Key_F5);
    QVERIFY(window.wait_for_messages(2));
    QCOMPARE(window.recorder.messages.last().text, refused);
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 5000);

    // The settings mended, the button lists the databases; the way back is closed while the list stands.
    port.reset();
    window.press(button);
    QTRY_VERIFY_WITH_TIMEOUT(window.db_combo()->count() > 0, 20000);
    QCOMPARE(window.database_names(),
        first_column(AdminSession().query(QStringLiteral("SHOW DATABASES LIKE 'belvorant%'"))));
    QVERIFY(!action->isEnabled());
    QVERIFY(!button->isEnabled());
    QCOMPARE(window.recorder.messages.size(), 2);

    // The table grid's own listing of kinds and engines connects with the mended settings too.
    QVERIFY(window.choose_database(run_db, run_tables));
    QVERIFY(window.wait_for_background_listings());
}

BELVORANT_TEST_MAIN(TestConnectionTrust)
#include "tst_connection_trust.moc"
