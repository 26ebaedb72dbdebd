// What the tests share: the private server's settings, a direct administrator session on it and readers of
// its answers, a recorder for the window's message boxes, loopback listeners, and the test entry point. It
// knows the tasks, not the window: the GUI tests add window_driver.h.
#pragma once

#include "tasks/connection_settings.h"
#include "tasks/mysql_client.h"
#include "ui/message_presenter.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

namespace testing {

// The private server the test fixture started: its DB_* values and its administrator account.
struct PrivateServer {
    // Points DB_HOST, DB_PORT, DB_USER and DB_PASSWORD at the private server; the tasks read them there.
    static void use();
    static tasks::ConnectionSettings user();
    static tasks::ConnectionSettings admin();
    static QByteArray port();
    static QByteArray password();
    // Its Unix socket.
    static QByteArray socket();
    // The server's own folder (data, socket, logs).
    static QString folder();
};

// A direct connection as the server's administrator, for preparing data and watching what the tool does.
class AdminSession final {
public:
    explicit AdminSession(const QString& database = {});
    QList<tasks::Row> query(const QString& statement);
    void exec(const QString& statement);
    unsigned long id() const { return connection.id(); }

    // Drops and creates a database and runs the statements in it.
    void recreate_database(const QString& name, const QStringList& statements = {});
    // Empties the server's general log, so that logged_statements() sees only what follows.
    void clear_general_log();
    // Every query (or every command of another type, such as "Init DB") that accounts other than the
    // administrator's sent since clear_general_log(), in order.
    // Every connection's own "SET NAMES utf8mb4" is left out: it is how a session starts, not what a test asks.
    QStringList logged_statements(const QString& command_type = QStringLiteral("Query"));
    // Waits (at most timeout_ms) until some other connection's statement matches the LIKE pattern; returns
    // that connection's id.
    std::optional<unsigned long> wait_for_statement(const QString& like_pattern, int timeout_ms = 20000);
    // The ids of the connections of the tool's account that logged in since clear_general_log() and have not
    // said goodbye with a quit: each one counts as aborted on the server once it goes. Read connection by
    // connection, so that no other test's leftovers count.
    QStringList connections_without_quit();

private:
    tasks::Connection connection;
    tasks::Cursor cursor;
};

// The maintenance statements (CHECK, OPTIMIZE, REPAIR) among admin.logged_statements(), in order.
QStringList maintenance_statements(AdminSession& admin);

// Writes garbage over the header of a MyISAM table's index file (the database and table names plain ASCII), so
// that the server can no longer open it ("Incorrect file format") and no automatic repair brings it back.
// False, with a warning, when the file cannot be written.
bool break_myisam_index(AdminSession& admin, const QString& database, const QString& table);

// The statements that make a database of mixed tables: InnoDB `pedidos` (500 rows), MyISAM `clientes`, Aria
// `histórico`, the view `resumo`, and the MyISAM `retalhos` with about 4 MB of rows, nine in ten of them
// deleted, so that the space stays in its data file.
QStringList mixed_tables();

// The first value of every row, in order.
QStringList first_column(const QList<tasks::Row>& rows);

// A database, table or view name as a quoted identifier.
QString quoted(const QString& name);

// Stands in for the window's message boxes: records each one and lets the handler go on at once.
// A question is answered with `answer`.
struct RecordedMessage {
    ui::MessageKind kind;
    QString title;
    QString text;
    QString informative_text;
};
class MessageRecorder final {
public:
    ui::MessagePresenter presenter();
    QList<RecordedMessage> messages;
    // The questions asked before an OPTIMIZE or REPAIR starts ("Confirmar"), kept apart so that `messages` holds
    // what a run tells, whatever function it runs.
    QList<RecordedMessage> confirmations;
    bool answer = true;
    // With a window under test (window_driver), a question that can be taken back is left unanswered until it
    // is (at most a minute), then counts here.
    bool leave_questions_open = false;
    int withdrawn = 0;
    // The question before a window's first reading of the sizes (F6), kept apart and answered on its own, so
    // that a test that reads sizes sees its run's boxes as before.
    QList<RecordedMessage> size_questions;
    bool size_answer = true;
};

// A loopback TCP listener that accepts connections and never says a word: a client waiting for the
// server's greeting waits for as long as this lives.
class SilentListener final {
public:
    SilentListener();
    ~SilentListener();
    quint16 port() const { return server.serverPort(); }
    int connections() const;
    // Drops every accepted connection: the waiting clients then fail.
    void drop_all();

private:
    QTcpServer server;
    QList<QPointer<QTcpSocket>> sockets;
};

// A loopback TCP relay to the private server that can hold back the server's side: while held, a client
// waits for the server's greeting as at a SilentListener; released, it goes through; dropped, it fails.
class GateProxy final {
public:
    GateProxy();
    ~GateProxy();
    quint16 port() const { return server.serverPort(); }
    int connections() const { return static_cast<int>(links.size()); }
    void hold() { held = true; }
    // Lets everything the server sent, and all that follows, through to the clients.
    void release();
    // Drops every relayed connection and stops accepting: the clients then fail.
    void drop_all();
    // Drops every relayed connection so far and lets the next ones through.
    void drop_links();

private:
    struct Link {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> upstream;
    };
    void relay(const Link& link);

    QTcpServer server;
    QList<Link> links;
    bool held = false;
};

// Holds the main thread, its event loop still, until `done` or `limit_ms` have passed: whatever the tasks send
// meanwhile waits in the queue, so that the next step meets it queued. False when the limit passed.
bool hold_main_thread_until(const std::function<bool()>& done, int limit_ms = 20000);

// A loopback port on which nothing listens.
quint16 closed_port();

// What the client library itself says when a connection with these settings cannot be opened: the reference
// for the failure text a task must pass on unchanged. Empty if the connection opens. Without a connect timeout
// it waits for as long as the server takes.
QString connect_failure(const tasks::ConnectionSettings& settings, const QString& database = {},
    unsigned int connect_timeout = 0);

// Has the server report progress every second (five by default) to the connections opened while this lives,
// so that a statement of a few seconds reports; then puts the server's own value back.
class FrequentReports final {
public:
    FrequentReports();
    ~FrequentReports();
    Q_DISABLE_COPY_MOVE(FrequentReports)

private:
    AdminSession admin;
    QString previous;
};

// Sets (or unsets) an environment variable for one scope and puts back what was there.
class EnvOverride final {
public:
    EnvOverride(const char* name, const std::optional<QByteArray>& value);
    ~EnvOverride();
    Q_DISABLE_COPY_MOVE(EnvOverride)

private:
    const char* name;
    std::optional<QByteArray> previous;
};

// A home folder of its own holding this ~/.my.cnf, for one scope, with MYSQL_HOME and MARIADB_HOME unset: the
// option files the client library reads are then the machine's and this one.
class OptionFileHome final {
public:
    explicit OptionFileHome(const QByteArray& my_cnf);
    Q_DISABLE_COPY_MOVE(OptionFileHome)
    QString path() const { return folder.path(); }

private:
    QTemporaryDir folder;
    std::optional<EnvOverride> home;
    EnvOverride mysql_home{"MYSQL_HOME", std::nullopt};
    EnvOverride mariadb_home{"MARIADB_HOME", std::nullopt};
};

} // namespace testing

// The test entry point: the client library before any thread, then the application and the tests. A program
// that links the window gets a QApplication, any other a QCoreApplication (as QTEST_MAIN chooses).
#ifdef QT_WIDGETS_LIB
#include <QApplication>
#define BELVORANT_TEST_APPLICATION QApplication
#else
#include <QCoreApplication>
#define BELVORANT_TEST_APPLICATION QCoreApplication
#endif
#define BELVORANT_TEST_MAIN(TestObject)                                                                        \
    int main(int argc, char* argv[])                                                                           \
    {                                                                                                          \
        const tasks::ClientLibrary client_library;                                                             \
        BELVORANT_TEST_APPLICATION app(argc, argv);                                                            \
        TestObject test_object;                                                                                \
        return QTest::qExec(&test_object, argc, argv);                                                         \
    }
