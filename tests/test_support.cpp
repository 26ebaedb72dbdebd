/*
 * Reads the private server's settings file once and builds the rest of the fixture on it:
 * connection settings for the ordinary and the administrative account, and an admin session that
 * rebuilds databases, reads the general log and watches the process list. Two loopback listeners
 * stand between a client and an answer: one accepts and writes nothing, the other relays to the
 * private server and can keep its answers back. Both work through Qt signals, so their thread must
 * run its event loop. The guards at the end change a server variable or the environment and put
 * the old value back when they go.
 */
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <mysql.h>

#include <poll.h>

namespace testing {

namespace {

// The file is parsed on the first call and kept for the life of the process, so a server restarted
// with other settings is not noticed. A key that is absent yields an empty value, not an error.
QHash<QByteArray, QByteArray> server_values()
{
    static const QHash<QByteArray, QByteArray> values = [] {
        QHash<QByteArray, QByteArray> read;
        QFile file(QStringLiteral(SERVER_ENV_FILE));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("The private server's settings are missing (%s); start it with scripts/private-server.",
                SERVER_ENV_FILE);
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            // Splits at the first equals sign only, so KEY=a=b gives KEY the value a=b. A line
            // without one (-1) or starting with one (0) is skipped, and a repeated key keeps its
            // last value.
            const qsizetype equals = line.indexOf('=');
            if (equals > 0)
                read.insert(line.left(equals), line.mid(equals + 1));
        }
        return read;
    }();
    return values;
}

tasks::ConnectionSettings settings_for(const QByteArray& user, const QByteArray& password)
{
    tasks::ConnectionSettings settings;
    settings.host = server_values().value("DB_HOST");
    settings.port = server_values().value("DB_PORT").toUInt();
    settings.user = user;
    settings.password = password;
    return settings;
}

} // namespace

// Puts the account into this process's environment, for code that reads its settings there. A
// later EnvOverride can replace single values on top of it.
void PrivateServer::use()
{
    for (const char* name : {"DB_HOST", "DB_PORT", "DB_USER", "DB_PASSWORD"})
        qputenv(name, server_values().value(name));
}

tasks::ConnectionSettings PrivateServer::user()
{
    return settings_for(server_values().value("DB_USER"), server_values().value("DB_PASSWORD"));
}

tasks::ConnectionSettings PrivateServer::admin()
{
    return settings_for(server_values().value("ADMIN_USER"), server_values().value("ADMIN_PASSWORD"));
}

QByteArray PrivateServer::port()
{
    return server_values().value("DB_PORT");
}

QByteArray PrivateServer::password()
{
    return server_values().value("DB_PASSWORD");
}

QByteArray PrivateServer::socket()
{
    return server_values().value("SERVER_SOCKET");
}

QString PrivateServer::folder()
{
    return QFileInfo(QStringLiteral(SERVER_ENV_FILE)).absolutePath();
}

// The cursor is taken from the connection, so the connection has to be constructed first. All
// helpers of a session share this one cursor, one statement at a time.
AdminSession::AdminSession(const QString& database)
    : connection(tasks::Connection::open(PrivateServer::admin(), database))
    , cursor(connection.cursor())
{
}

QList<tasks::Row> AdminSession::query(const QString& statement)
{
    cursor.execute(statement);
    return cursor.fetch_all();
}

// Goes through query() so that whatever rows a statement yields are fetched too, not left waiting
// on the shared cursor.
void AdminSession::exec(const QString& statement)
{
    query(statement);
}

// Destroys whatever the database held. The USE lets the statements name their tables without a
// prefix, and it leaves the session in the new database afterwards.
void AdminSession::recreate_database(const QString& name, const QStringList& statements)
{
    exec(QStringLiteral("DROP DATABASE IF EXISTS ") + quoted(name));
    exec(QStringLiteral("CREATE DATABASE ") + quoted(name) + QStringLiteral(" CHARACTER SET utf8mb4"));
    exec(QStringLiteral("USE ") + quoted(name));
    for (const QString& statement : statements)
        exec(statement);
}

// Logging is switched on before the table is emptied, so what a test does next is recorded and
// entries from earlier tests are gone.
void AdminSession::clear_general_log()
{
    exec(QStringLiteral("SET GLOBAL general_log = 1"));
    exec(QStringLiteral("TRUNCATE TABLE mysql.general_log"));
}

// Leaves out the admin account's own statements, which would otherwise include this very query:
// user_host begins with the account name and a bracket, hence the pattern. The character set
// statement is dropped as well. Both values go into one arg() call, so a percent sign in the first
// is not taken for a placeholder.
QStringList AdminSession::logged_statements(const QString& command_type)
{
    QStringList statements;
    const auto rows = query(QStringLiteral(
        "SELECT CONVERT(argument USING utf8mb4) FROM mysql.general_log WHERE command_type = '%1' "
        "AND user_host NOT LIKE '%2[%' AND CONVERT(argument USING utf8mb4) <> 'SET NAMES utf8mb4' "
        "ORDER BY event_time")
                                .arg(command_type, QString::fromUtf8(server_values().value("ADMIN_USER"))));
    for (const auto& row : rows)
        statements.append(row.value(0));
    return statements;
}

// Pairs logins and quits by thread id and returns the ids left over; an empty list means that each
// logged login of the account has its quit. Clear the log before the connections of interest open,
// not between a login and its quit.
QStringList AdminSession::connections_without_quit()
{
    // A login names its account in the argument, a quit in user_host.
    const auto rows = query(QStringLiteral(
        "SELECT DISTINCT l.thread_id FROM mysql.general_log l WHERE l.command_type = 'Connect' "
        "AND CONVERT(l.argument USING utf8mb4) LIKE 'belvorant@%' AND NOT EXISTS (SELECT 1 FROM mysql.general_log q "
        "WHERE q.command_type = 'Quit' AND q.thread_id = l.thread_id) ORDER BY l.thread_id"));
    return first_column(rows);
}

// Returns the connection id of the first match, or nullopt once the time is up. The list is
// queried at least once, even with a timeout of 0.
std::optional<unsigned long> AdminSession::wait_for_statement(const QString& like_pattern, int timeout_ms)
{
    QElapsedTimer clock;
    clock.start();
    do {
        // This session is excluded because its own query contains the pattern and would match
        // itself. The id is filled in first and the pattern last, so that the pattern's percent
        // signs are not read as placeholders.
        const auto rows = query(QStringLiteral("SELECT id FROM information_schema.processlist WHERE id <> %1 "
                                               "AND info LIKE '%2'")
                                    .arg(id())
                                    .arg(QString(like_pattern).replace(u'\'', QStringLiteral("''"))));
        if (!rows.isEmpty())
            return rows.first().value(0).toULong();
        // Waits with the event loop running, so signals and timers of this thread go on meanwhile.
        QTest::qWait(20);
    } while (clock.elapsed() < timeout_ms);
    return std::nullopt;
}

// Overwrites the first 64 bytes of the table's index file in place and leaves the rest. The names
// go into the path as they are, so they must be ones the server does not encode in file names:
// plain ASCII letters, digits and underscores.
bool break_myisam_index(AdminSession& admin, const QString& database, const QString& table)
{
    // Closed first, so that the server reads the file afresh and writes nothing over the garbage.
    admin.exec(QStringLiteral("FLUSH TABLES"));
    QFile index(PrivateServer::folder() + QStringLiteral("/data/") + database + u'/' + table + QStringLiteral(".MYI"));
    if (!index.open(QIODevice::ReadWrite) || index.write(QByteArray(64, '\xa5')) != 64) {
        qWarning("cannot write %s", qPrintable(index.fileName()));
        return false;
    }
    // QFile buffers writes, so the file is closed to hand the bytes over before the second flush
    // makes the server open the table again.
    index.close();
    admin.exec(QStringLiteral("FLUSH TABLES"));
    return true;
}

// Keeps the order of the log. The match is case-sensitive and at the very start, so a statement in
// lower case or behind a comment is not found.
QStringList maintenance_statements(AdminSession& admin)
{
    QStringList found;
    for (const QString& statement : admin.logged_statements()) {
        if (statement.startsWith(QLatin1String("CHECK")) || statement.startsWith(QLatin1String("OPTIMIZE"))
            || statement.startsWith(QLatin1String("REPAIR")))
            found.append(statement);
    }
    return found;
}

// Tables of three engines, a view and a name outside ASCII, to be run in this order since the view
// needs clientes. The last statement keeps only ids divisible by 10: of 20000 rows 2000 stay, and
// the 18000 deleted ones leave free space inside the MyISAM data file. The seq_ tables come from
// MariaDB's Sequence engine.
QStringList mixed_tables()
{
    return {QStringLiteral("CREATE TABLE pedidos (id INT PRIMARY KEY, nota VARCHAR(40)) ENGINE=InnoDB"),
        QStringLiteral("INSERT INTO pedidos SELECT seq, 'n' FROM seq_1_to_500"),
        QStringLiteral("CREATE TABLE clientes (id INT PRIMARY KEY, nome VARCHAR(40)) ENGINE=MyISAM"),
        QStringLiteral("INSERT INTO clientes VALUES (1, 'Ana'), (2, 'Rui')"),
        QStringLiteral("CREATE TABLE `histórico` (id INT PRIMARY KEY, quando DATETIME) ENGINE=Aria"),
        QStringLiteral("INSERT INTO `histórico` VALUES (1, NOW())"),
        QStringLiteral("CREATE VIEW resumo AS SELECT id FROM clientes"),
        QStringLiteral("CREATE TABLE retalhos (id INT PRIMARY KEY, texto CHAR(200)) ENGINE=MyISAM"),
        QStringLiteral("INSERT INTO retalhos SELECT seq, REPEAT('x', 200) FROM seq_1_to_20000"),
        QStringLiteral("DELETE FROM retalhos WHERE id % 10 <> 0")};
}

QStringList first_column(const QList<tasks::Row>& rows)
{
    QStringList values;
    for (const auto& row : rows)
        values.append(row.value(0));
    return values;
}

// Doubles backticks inside the name, so a`b becomes `a``b` and stays one identifier.
QString quoted(const QString& name)
{
    return u'`' + QString(name).replace(u'`', QStringLiteral("``")) + u'`';
}

// The returned function refers to this recorder, which must outlive it. It answers at once without
// showing anything: questions get the preset answer, other messages get true.
ui::MessagePresenter MessageRecorder::presenter()
{
    return [this](QWidget*, const ui::Message& message) {
        // The question about sizes has its own list and its own answer, so a test can refuse it
        // and still accept the confirmations that follow.
        if (message.kind == ui::MessageKind::question && message.title == u"Ler tamanhos e espaço livre") {
            size_questions.append({message.kind, message.title, message.text, message.informative_text});
            return size_answer;
        }
        const bool confirmation = message.kind == ui::MessageKind::question && message.title == u"Confirmar";
        (confirmation ? confirmations : messages)
            .append({message.kind, message.title, message.text, message.informative_text});

        return message.kind == ui::MessageKind::question ? answer : true;
    };
}

// Accepts clients and sends them nothing, so a client that expects a greeting is left waiting
// until drop_all().
SilentListener::SilentListener()
{
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
        while (QTcpSocket* socket = server.nextPendingConnection())
            sockets.append(socket);
    });
    if (!server.listen(QHostAddress::LocalHost))
        qFatal("cannot listen on loopback");
}

SilentListener::~SilentListener()
{
    drop_all();
}

// Dropped sockets stay in the list, so this counts the connections accepted so far, not those
// still open.
int SilentListener::connections() const
{
    return static_cast<int>(sockets.size());
}

void SilentListener::drop_all()
{
    for (const auto& socket : sockets) {
        if (socket)
            socket->abort();
    }
    server.close();
}

// Each accepted client gets its own socket to the private server, made its child so that both are
// deleted together. Client bytes pass at once; server bytes go through relay(), which the gate can
// stop. When one side disconnects, the other is closed too.
GateProxy::GateProxy()
{
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
        while (QTcpSocket* client = server.nextPendingConnection()) {
            auto* upstream = new QTcpSocket(client);
            const Link link{client, upstream};
            links.append(link);
            QObject::connect(client, &QTcpSocket::readyRead, upstream, [link] {
                if (link.client && link.upstream)
                    link.upstream->write(link.client->readAll());
            });
            QObject::connect(upstream, &QTcpSocket::readyRead, client, [this, link] { relay(link); });
            QObject::connect(client, &QTcpSocket::disconnected, upstream, [link] {
                if (link.upstream)
                    link.upstream->disconnectFromHost();
            });
            QObject::connect(upstream, &QTcpSocket::disconnected, client, [link] {
                if (link.client)
                    link.client->disconnectFromHost();
            });
            upstream->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(PrivateServer::port().toUInt()));
        }
    });
    if (!server.listen(QHostAddress::LocalHost))
        qFatal("cannot listen on loopback");
}

GateProxy::~GateProxy()
{
    drop_all();
}

// While the gate is held the bytes are left unread in the upstream socket, so nothing is lost and
// their order is kept.
void GateProxy::relay(const Link& link)
{
    if (!held && link.client && link.upstream)
        link.client->write(link.upstream->readAll());
}

void GateProxy::release()
{
    held = false;
    // Kept bytes have already been announced by readyRead, which does not repeat for them, so each
    // link is relayed here by hand.
    for (const Link& link : links)
        relay(link);
}

// Aborts both ends, discarding what was still kept back, and opens the gate. The listener goes on,
// so a client can connect again and is relayed freely.
void GateProxy::drop_links()
{
    held = false;
    for (const Link& link : links) {
        if (link.client)
            link.client->abort();
        if (link.upstream)
            link.upstream->abort();
    }
}

void GateProxy::drop_all()
{
    drop_links();
    server.close();
}

// Sleeps without running the event loop, to imitate a busy main thread. The condition must
// therefore come true through another thread or process, not through an event of this one.
bool hold_main_thread_until(const std::function<bool()>& done, int limit_ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit_ms)
            return false;
        QThread::msleep(10);
    }
    return true;
}

// The system picks a free port, and the probe stops listening when it goes out of scope, so a
// connection to the returned port is refused as long as nothing else takes it.
quint16 closed_port()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        qFatal("cannot listen on loopback");
    return probe.serverPort();
}

// Returns the client library's own error text for a failed opening, or an empty string if it
// succeeds, for comparison with what the tool reports.
QString connect_failure(const tasks::ConnectionSettings& settings, const QString& database,
    unsigned int connect_timeout)
{
    // The raw client, driven as the tool drives its opening: without blocking, over TCP.
    MYSQL* mysql = mysql_init(nullptr);
    const unsigned int tcp = MYSQL_PROTOCOL_TCP;
    mysql_optionsv(mysql, MYSQL_OPT_PROTOCOL, &tcp);
    mysql_optionsv(mysql, MYSQL_OPT_NONBLOCK, nullptr);
    if (connect_timeout > 0)
        mysql_optionsv(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &connect_timeout);
    const QByteArray db = database.toUtf8();
    MYSQL* connected = nullptr;
    // An absent password and an empty database name are passed as null, so no default database is
    // asked for. A nonzero status names the events the library waits for; 0 means it has finished,
    // with success or failure.
    int status = mysql_real_connect_start(&connected, mysql, settings.host.constData(), settings.user.constData(),
        settings.password ? settings.password->constData() : nullptr, database.isEmpty() ? nullptr : db.constData(),
        settings.port, nullptr, 0);
    while (status != 0) {
        pollfd watched{static_cast<int>(mysql_get_socket(mysql)), 0, 0};
        watched.events = static_cast<short>(((status & MYSQL_WAIT_READ) != 0 ? POLLIN : 0)
            | ((status & MYSQL_WAIT_WRITE) != 0 ? POLLOUT : 0));
        // Without a timeout requested by the library, -1 lets poll wait indefinitely.
        const int timeout = (status & MYSQL_WAIT_TIMEOUT) != 0 ? static_cast<int>(mysql_get_timeout_value_ms(mysql)) : -1;
        const int ready = ::poll(&watched, 1, timeout);
        int events = ready == 0 ? MYSQL_WAIT_TIMEOUT : 0;
        // Reports the awaited direction whatever poll returned, so an error or hang-up also
        // reaches the library, which then meets it on the socket. If it waits for reading or a
        // timeout, readiness gives MYSQL_WAIT_READ and an expired poll gives MYSQL_WAIT_TIMEOUT.
        if (ready > 0)
            events = status & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE);
        status = mysql_real_connect_cont(&connected, mysql, events);
    }
    // Copied before mysql_close, since the error text lives in the handle.
    const QString text = connected == nullptr ? QString::fromUtf8(mysql_error(mysql)) : QString();
    mysql_close(mysql);
    return text;
}

// Reads the old value before setting the new one, so admin must be constructed ahead of previous.
// A global value is taken over by sessions opened afterwards; those already open keep theirs.
FrequentReports::FrequentReports()
    : previous(admin.query(QStringLiteral("SELECT @@GLOBAL.progress_report_time")).value(0).value(0))
{
    admin.exec(QStringLiteral("SET GLOBAL progress_report_time = 1"));
}

FrequentReports::~FrequentReports()
{
    // An exception leaving a destructor would end the test program, so a failure to restore is
    // only logged.
    try {
        admin.exec(QStringLiteral("SET GLOBAL progress_report_time = %1").arg(previous));
    } catch (const tasks::ClientError& failure) {
        qWarning("progress_report_time not put back: %s", failure.what());
    }
}

// No value means that the variable is removed, which differs from setting it to an empty one. The
// earlier state is remembered with the same distinction. Overrides of one variable must end in
// reverse order to restore it properly.
EnvOverride::EnvOverride(const char* variable, const std::optional<QByteArray>& value)
    : name(variable)
{
    if (qEnvironmentVariableIsSet(name))
        previous = qgetenv(name);
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

EnvOverride::~EnvOverride()
{
    if (previous)
        qputenv(name, *previous);
    else
        qunsetenv(name);
}

OptionFileHome::OptionFileHome(const QByteArray& my_cnf)
{
    QFile file(QDir(folder.path()).filePath(QStringLiteral(".my.cnf")));
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write(my_cnf) != my_cnf.size())
        qFatal("cannot write an option file under %s", qPrintable(folder.path()));
    file.close();
    // HOME is redirected only after the file is written and closed, so whoever looks up ~/.my.cnf
    // from then on finds the whole content.
    home.emplace("HOME", folder.path().toLocal8Bit());
}

} // namespace testing
