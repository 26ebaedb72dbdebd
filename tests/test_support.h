// What the tests share: the private server's settings, a direct administrator session on it, a recorder
// for the window's message boxes, a loopback listener that never answers, and the test entry point.
#pragma once

#include "tasks/connection_settings.h"
#include "tasks/mysql_client.h"
#include "ui/message_presenter.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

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
    QStringList logged_statements(const QString& command_type = QStringLiteral("Query"));
    // Waits (at most timeout_ms) until some other connection's statement matches the LIKE pattern; returns
    // that connection's id.
    std::optional<unsigned long> wait_for_statement(const QString& like_pattern, int timeout_ms = 20000);

private:
    tasks::Connection connection;
    tasks::Cursor cursor;
};

// A database, table or view name as a quoted identifier.
QString quoted(const QString& name);

// Stands in for the window's message boxes: records each one and lets the handler go on at once.
struct RecordedMessage {
    ui::MessageKind kind;
    QString title;
    QString text;
};
class MessageRecorder final {
public:
    ui::MessagePresenter presenter();
    QList<RecordedMessage> messages;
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

// A loopback port on which nothing listens.
quint16 closed_port();

// What the client library itself says when a connection with these settings cannot be opened: the reference
// for the failure text a task must pass on unchanged. Empty if the connection opens. Without a connect timeout
// it waits for as long as the server takes.
QString connect_failure(const tasks::ConnectionSettings& settings, const QString& database = {},
    unsigned int connect_timeout = 0);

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

// The test entry point: the client library before any thread, then the application and the tests.
#define BELVORANT_TEST_MAIN(TestObject)                                                                        \
    int main(int argc, char* argv[])                                                                           \
    {                                                                                                          \
        const tasks::ClientLibrary client_library;                                                             \
        QApplication app(argc, argv);                                                                          \
        TestObject test_object;                                                                                \
        return QTest::qExec(&test_object, argc, argv);                                                         \
    }

namespace ui {
class MaintenanceApp;
}

namespace testing {

// One line of the window's result grid as shown: its four texts, and whether all four cells are red (a line
// whose cells differ in colour gets a fifth text saying so, so that no comparison passes over it).
struct ShownLine {
    QStringList texts;
    bool red = false;
    bool operator==(const ShownLine&) const = default;
};
QList<ShownLine> shown_lines(ui::MaintenanceApp& app);

// The names in the window's table grid, top to bottom.
QStringList grid_tables(ui::MaintenanceApp& app);
// Makes `database` the window's current database and waits (bounded) until its table grid shows exactly
// `tables`. A request that comes while another table listing runs is dropped by the window, so this moves
// away and back until the listing it wants has run.
bool choose_database(ui::MaintenanceApp& app, const QString& database, const QStringList& tables,
    int timeout_ms = 20000);

} // namespace testing
