// The loopback stand-ins, driven with the client library's own blocking calls as the code under test makes
// them: what each does to a real client is what the tests built on them rely on.
#include "stand_ins.h"
#include "test_support.h"

#include <mysql.h>
#include <errmsg.h>

#include <QElapsedTimer>

#include <chrono>
#include <memory>
#include <thread>

using namespace testing;

namespace {

// One client handle of the library's own, closed when it goes.
class RawClient final {
public:
    // The library takes the read limit into the connection when it opens it, not later.
    explicit RawClient(unsigned int read_seconds = 0)
        : handle(mysql_init(nullptr), &mysql_close)
    {
        // Both limits are whole seconds handed over by pointer. A read limit of 0 sets nothing and
        // leaves the library's own default in place.
        const unsigned int seconds = 10;
        mysql_optionsv(mysql(), MYSQL_OPT_CONNECT_TIMEOUT, &seconds);
        if (read_seconds > 0)
            mysql_optionsv(mysql(), MYSQL_OPT_READ_TIMEOUT, &read_seconds);
    }
    MYSQL* mysql() const { return handle.get(); }
    bool connect(quint16 port, const QByteArray& user, const QByteArray& password, const char* database = nullptr) const
    {
        return mysql_real_connect(mysql(), "127.0.0.1", user.constData(), password.constData(), database, port,
                   nullptr, 0)
            != nullptr;
    }
    // The library's error, number and text, for a failure message.
    QByteArray error() const
    {
        return QByteArray::number(mysql_errno(mysql())) + ' ' + QByteArray(mysql_error(mysql()));
    }

private:
    // The handle is closed even when no connection came about; as the pointer cannot be copied, no
    // two clients close the same one.
    std::unique_ptr<MYSQL, decltype(&mysql_close)> handle;
};

// The first value of the statement's first row; nothing when it fails.
std::optional<QByteArray> first_value(const RawClient& client, const char* statement)
{
    if (mysql_query(client.mysql(), statement) != 0)
        return std::nullopt;
    // The whole result is fetched into memory here, which leaves the connection free for the next
    // statement. A read that fails gives null, for which the pointer calls no deleter.
    const std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> result(
        mysql_store_result(client.mysql()), &mysql_free_result);
    const MYSQL_ROW row = result ? mysql_fetch_row(result.get()) : nullptr;
    // An SQL NULL and an empty result also end as nothing, so a caller that expects a failure has
    // to look at mysql_errno as well.
    if (row == nullptr || row[0] == nullptr)
        return std::nullopt;
    // The row's memory belongs to the result and goes with it on return, hence the copy.
    return QByteArray(row[0]);
}

QByteArray user()
{
    return PrivateServer::user().user;
}

} // namespace

class TestStandIns final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void a_relay_passes_a_session_through();
    void a_cut_loses_the_server_in_the_middle_of_the_rows();
    void a_held_answer_comes_on_release_and_not_before();
    void a_trickled_answer_comes_whole_but_slowly();
    void a_cleared_tls_bit_makes_the_client_log_in_in_plain_text_data();
    void a_cleared_tls_bit_makes_the_client_log_in_in_plain_text();
    void the_clear_password_stand_in_gets_the_password_only_where_allowed_data();
    void the_clear_password_stand_in_gets_the_password_only_where_allowed();
    void a_client_that_wants_tls_asks_the_stand_in_for_it_first();
    void cleanupTestCase();

private:
    // Started by the first row that needs it, kept for the next and stopped in cleanupTestCase.
    std::unique_ptr<TlsPrivateServer> tls_server;
};

// The sequence engine's tables need a database to be named in.
constexpr auto database = "belvorant_stand_ins";

void TestStandIns::initTestCase()
{
    AdminSession().recreate_database(QString::fromLatin1(database));
}

void TestStandIns::a_relay_passes_a_session_through()
{
    const Relay relay;
    const RawClient client;
    QVERIFY2(client.connect(relay.port(), user(), PrivateServer::password()), client.error());
    QCOMPARE(first_value(client, "SELECT 6 * 7"), QByteArray("42"));
    QCOMPARE(relay.connections(), 1);
    QCOMPARE(relay.plain_handshakes(), 1);
}

void TestStandIns::a_cut_loses_the_server_in_the_middle_of_the_rows()
{
    Relay relay;
    const RawClient client;
    QVERIFY2(client.connect(relay.port(), user(), PrivateServer::password(), database), client.error());
    // Counted after the login, so that the difference at the end holds only what the query
    // brought.
    const qint64 before = relay.bytes_to_clients();
    relay.cut_after(50000);
    // The answer runs to over a million bytes. A row takes about 105 of them (100 of text, 5 of
    // framing), so the cut at 50,000 falls before row 480, long after the column description that
    // lets the query itself succeed.
    QCOMPARE(mysql_query(client.mysql(), "SELECT REPEAT('x', 100) FROM seq_1_to_10000"), 0);
    // Rows are read one by one off the connection; mysql_store_result would fail as a whole and
    // leave none to count. Declared after the client, the result is also freed before it.
    const std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> result(
        mysql_use_result(client.mysql()), &mysql_free_result);
    QVERIFY2(result, client.error());
    int rows = 0;
    while (mysql_fetch_row(result.get()) != nullptr)
        ++rows;
    QVERIFY2(rows > 0 && rows < 10000, qPrintable(QString::number(rows)));
    // mysql_fetch_row returns null at the regular end as well as on an error; only the error
    // number tells the two apart.
    QCOMPARE(mysql_errno(client.mysql()), static_cast<unsigned int>(CR_SERVER_LOST));
    QCOMPARE(relay.bytes_to_clients() - before, 50000);
}

void TestStandIns::a_held_answer_comes_on_release_and_not_before()
{
    Relay relay;
    // Two seconds outlast the half second of the first hold, yet keep the wait for an answer that
    // never comes short.
    const RawClient client(2);
    QVERIFY2(client.connect(relay.port(), user(), PrivateServer::password()), client.error());
    relay.hold();
    QElapsedTimer clock;
    clock.start();
    // The query blocks this thread, so the release has to come from another.
    std::thread releaser([&relay] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        relay.release();
    });
    // The outcome is only stored here and checked after the join: a failing QVERIFY2 returns at
    // once, and destroying a thread not yet joined would end the program.
    const bool answered = first_value(client, "SELECT 42") == "42";
    releaser.join();
    QVERIFY2(answered, client.error());
    QVERIFY2(clock.elapsed() >= 450, qPrintable(QString::number(clock.elapsed())));

    // Held for good, the client's own read limit ends the wait.
    relay.hold();
    clock.restart();
    QCOMPARE(first_value(client, "SELECT 42"), std::nullopt);
    QCOMPARE(mysql_errno(client.mysql()), static_cast<unsigned int>(CR_SERVER_LOST));
    QVERIFY2(clock.elapsed() >= 1900 && clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
}

void TestStandIns::a_trickled_answer_comes_whole_but_slowly()
{
    Relay relay;
    const RawClient client;
    QVERIFY2(client.connect(relay.port(), user(), PrivateServer::password()), client.error());
    // Set after the login, which would otherwise come just as slowly.
    relay.trickle(10);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(first_value(client, "SELECT REPEAT('x', 100)"), QByteArray(100, 'x'));
    // The answer is well over 100 bytes, each 10 ms after the one before.
    QVERIFY2(clock.elapsed() >= 1000, qPrintable(QString::number(clock.elapsed())));
}

void TestStandIns::a_cleared_tls_bit_makes_the_client_log_in_in_plain_text_data()
{
    QTest::addColumn<bool>("strip");
    QTest::newRow("relayed unchanged, the client takes TLS") << false;
    QTest::newRow("TLS bit cleared, the client logs in without it") << true;
}

void TestStandIns::a_cleared_tls_bit_makes_the_client_log_in_in_plain_text()
{
    QFETCH(bool, strip);
    if (!tls_server)
        tls_server = std::make_unique<TlsPrivateServer>();
    QVERIFY2(tls_server->started(), "the TLS server did not start");
    Relay relay(tls_server->port);
    relay.strip_tls(strip);
    const RawClient client;
    mysql_optionsv(client.mysql(), MYSQL_OPT_SSL_CA, tls_server->ca.constData());
    QVERIFY2(client.connect(relay.port(), "belvorant", tls_server->password), client.error());
    // Checked in both rows: the server did offer TLS, so a session without a cipher comes from the
    // cleared bit and not from a server lacking it.
    QVERIFY(relay.greeting_offered_tls());
    // The library names no cipher for a connection without TLS, so null is expected exactly when
    // the bit was cleared.
    QCOMPARE(mysql_get_ssl_cipher(client.mysql()) == nullptr, strip);
    QCOMPARE(relay.plain_handshakes(), strip ? 1 : 0);
}

void TestStandIns::the_clear_password_stand_in_gets_the_password_only_where_allowed_data()
{
    QTest::addColumn<bool>("restricted");
    QTest::newRow("clear text allowed") << false;
    QTest::newRow("plugins restricted to those that hide the password") << true;
}

void TestStandIns::the_clear_password_stand_in_gets_the_password_only_where_allowed()
{
    QFETCH(bool, restricted);
    const ClearPasswordServer server;
    const RawClient client;
    const my_bool on = 1;
    mysql_optionsv(client.mysql(), MYSQL_ENABLE_CLEARTEXT_PLUGIN, &on);
    // The list leaves out the clear text plugin, so the client refuses it by name even though the
    // option above enables it.
    if (restricted)
        mysql_optionsv(
            client.mysql(), MARIADB_OPT_RESTRICTED_AUTH, "mysql_native_password,client_ed25519,auth_gssapi_client");
    // The space and the non-ASCII letter show that the password arrives byte for byte.
    const QByteArray secret("s3cret wörd");
    const bool connected = client.connect(server.port(), "belvorant", secret);
    // Holds in both rows: the client gets as far as its login packet, so the refusal below
    // concerns the plugin and not the connection.
    QVERIFY(server.handshake_seen());
    if (restricted) {
        QVERIFY(!connected);
        QCOMPARE(mysql_errno(client.mysql()), static_cast<unsigned int>(CR_PLUGIN_NOT_ALLOWED));
        QCOMPARE(server.received_password(), std::nullopt);
        // Searches everything the client sent, not just the place where a password is expected.
        QVERIFY(!server.all_received().contains(secret));
    } else {
        QVERIFY2(connected, client.error());
        QCOMPARE(server.received_password(), secret);
    }
}

void TestStandIns::a_client_that_wants_tls_asks_the_stand_in_for_it_first()
{
    const ClearPasswordServer server(ClearPasswordServer::Offer::tls);
    const RawClient client;
    const my_bool on = 1;
    // Requiring a verified certificate makes TLS a condition, so the client may not fall back to a
    // plain login.
    mysql_optionsv(client.mysql(), MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
    QVERIFY(!client.connect(server.port(), "belvorant", "s3cret"));
    QVERIFY(server.ssl_request_seen());
    // The request for TLS goes out ahead of the login packet and carries no user name; as the
    // connection fails there, neither the packet nor the name is ever sent in the clear.
    QVERIFY(!server.handshake_seen());
    QVERIFY(!server.all_received().contains("belvorant"));
}

void TestStandIns::cleanupTestCase()
{
    tls_server.reset();
    // IF EXISTS lets this pass even when initTestCase failed before the database was made.
    AdminSession().exec(QStringLiteral("DROP DATABASE IF EXISTS ") + quoted(QString::fromLatin1(database)));
}

BELVORANT_TEST_MAIN(TestStandIns)
#include "tst_stand_ins.moc"
