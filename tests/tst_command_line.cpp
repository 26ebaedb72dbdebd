// The run without a window, as a scheduler or a check plugin starts it: the real program against the private
// server, with no display; its exit status, its lines (the JSON ones read by jq), what it sends (general log),
// and how it stops on a closed pipe, a signal or a lost server.
#include "test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace testing;

namespace {

const QString cli_db = QStringLiteral("belvorant_linha_de_comando");

struct Finished {
    int code = -1;
    QString out;
    QString err;
};

QProcessEnvironment run_environment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No display of any kind: the run needs none.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

void start(QProcess& process, const QStringList& arguments)
{
    process.setProcessEnvironment(run_environment());
    process.start(QStringLiteral(MAINTENANCE_EXE), arguments);
}

Finished run_program(const QStringList& arguments, int timeout_ms = 60000)
{
    QProcess process;
    start(process, arguments);
    Finished finished;
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished(5000);
        finished.err = QStringLiteral("did not end within the bound");
        return finished;
    }
    finished.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    finished.out = QString::fromUtf8(process.readAllStandardOutput());
    finished.err = QString::fromUtf8(process.readAllStandardError());
    return finished;
}

QStringList check_of(const QString& database, const QStringList& more = {})
{
    return QStringList{QStringLiteral("--run"), QStringLiteral("check"), QStringLiteral("--database"), database}
        + more;
}

QStringList lines_of(const QString& text)
{
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// How a run that ends before its first table is brought to that end.
enum class Hold : std::uint8_t {
    // Nothing: it ends on its own (settings, connection, a name not listed).
    none,
    // A loopback port that accepts and never greets: SIGTERM once the run has connected there.
    greeting,
    // The size listing waits for a table being created under a row lock: SIGTERM once it waits.
    size_listing,
};

bool private_server(const QString& command)
{
    QProcess script;
    script.start(QStringLiteral(PRIVATE_SERVER_SCRIPT), {command, QFileInfo(PrivateServer::folder()).absolutePath()});
    return script.waitForFinished(90000) && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
}

} // namespace

Q_DECLARE_METATYPE(Hold)

class TestCommandLine final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void exit_status_tells_what_the_run_found_data();
    void exit_status_tells_what_the_run_found();
    void json_lines_read_by_jq();
    void usage_errors_exit_3_and_send_nothing_data();
    void usage_errors_exit_3_and_send_nothing();
    void dry_run_sends_only_listings();
    void a_closed_pipe_stops_the_run();
    void a_terminal_shows_the_progress_line_with_the_time_left();
    void sigterm_ends_a_waiting_check_but_lets_repair_finish();
    void a_refused_optimize_exits_2();
    void a_lost_server_exits_3();
    void every_end_before_the_first_table_is_told_data();
    void every_end_before_the_first_table_is_told();

private:
    std::unique_ptr<AdminSession> admin;
};

void TestCommandLine::initTestCase()
{
    PrivateServer::use();
    admin = std::make_unique<AdminSession>();
    admin->recreate_database(cli_db,
        {
            QStringLiteral("CREATE TABLE a_limpa (id INT PRIMARY KEY) ENGINE=InnoDB"),
            QStringLiteral("CREATE TABLE b_limpa (id INT PRIMARY KEY) ENGINE=MyISAM"),
            QStringLiteral("CREATE TABLE c_memoria (id INT) ENGINE=MEMORY"),
            QStringLiteral("SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO'"),
            QStringLiteral("CREATE TABLE d_contador (id INT AUTO_INCREMENT PRIMARY KEY) ENGINE=MyISAM"),
            QStringLiteral("INSERT INTO d_contador VALUES (0), (1)"),
            QStringLiteral("SET SESSION sql_mode = DEFAULT"),
            QStringLiteral("CREATE TABLE e_quebrada (id INT PRIMARY KEY) ENGINE=MyISAM"),
            QStringLiteral("INSERT INTO e_quebrada SELECT seq FROM seq_1_to_100"),
            QStringLiteral("CREATE TABLE `f tabela, com vírgula` (id INT) ENGINE=Aria"),
        });
    QVERIFY(break_myisam_index(*admin, cli_db, QStringLiteral("e_quebrada")));
}

void TestCommandLine::exit_status_tells_what_the_run_found_data()
{
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("end");
    // An engine that cannot do CHECK is neither a warning nor an error.
    QTest::newRow("clean, and a MEMORY table") << QStringList{QStringLiteral("a_limpa"), QStringLiteral("b_limpa"),
        QStringLiteral("c_memoria")} << 0
                                       << QStringLiteral("Execução finalizada: 1 de 3 tabelas não suporta CHECK.");
    QTest::newRow("a warning") << QStringList{QStringLiteral("a_limpa"), QStringLiteral("d_contador")} << 1
                               << QStringLiteral("Execução finalizada: 1 de 2 tabelas com aviso.");
    QTest::newRow("a crashed MyISAM table")
        << QStringList{QStringLiteral("d_contador"), QStringLiteral("e_quebrada")} << 2
        << QStringLiteral("Execução finalizada: 1 de 2 tabelas com erro e 1 com aviso.");
}

void TestCommandLine::exit_status_tells_what_the_run_found()
{
    QFETCH(QStringList, tables);
    QFETCH(int, code);
    QFETCH(QString, end);
    QStringList arguments = check_of(cli_db);
    for (const QString& table : tables)
        arguments << QStringLiteral("--table") << table;
    const Finished finished = run_program(arguments);
    QVERIFY2(finished.code == code, qPrintable(QString::number(finished.code) + u'\n' + finished.out + finished.err));
    const QStringList lines = lines_of(finished.out);
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.last(), end);
    // Every other line is an answer row as "Copiar tudo" gives it, the first column the qualified name.
    for (const QString& line : lines.mid(0, lines.size() - 1))
        QVERIFY2(line.startsWith(cli_db + u'.'), qPrintable(line));
}

void TestCommandLine::json_lines_read_by_jq()
{
    QTemporaryDir folder;
    const QString out = folder.filePath(QStringLiteral("out.jsonl"));
    const QString metrics = folder.filePath(QStringLiteral("run.prom"));
    QProcess process;
    process.setStandardOutputFile(out);
    start(process,
        check_of(cli_db,
            {QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--metrics-file"), metrics,
                QStringLiteral("--table"), QStringLiteral("d_contador"), QStringLiteral("--table"),
                QStringLiteral("f tabela, com vírgula")}));
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 1);

    QProcess jq;
    jq.start(QStringLiteral("jq"), {QStringLiteral("-c"), QStringLiteral("-s"),
                                       QStringLiteral("{types: map(.type), tables: map(select(.type == \"table\") | "
                                                      "[.table, .outcome]), summary: .[-1]}"),
                                       out});
    QVERIFY(jq.waitForFinished(10000));
    QCOMPARE(jq.exitCode(), 0);
    const QJsonObject read = QJsonDocument::fromJson(jq.readAllStandardOutput()).object();
    const QStringList types = read[QStringLiteral("types")].toVariant().toStringList();
    QCOMPARE(types.count(QStringLiteral("table")), 2);
    QCOMPARE(types.last(), QStringLiteral("summary"));
    QVERIFY(types.count(QStringLiteral("row")) >= 2);
    QCOMPARE(read[QStringLiteral("tables")].toVariant().toList(),
        (QVariantList{QVariantList{QStringLiteral("d_contador"), QStringLiteral("warning")},
            QVariantList{QStringLiteral("f tabela, com vírgula"), QStringLiteral("ok")}}));
    const QJsonObject summary = read[QStringLiteral("summary")].toObject();
    QCOMPARE(summary[QStringLiteral("database")].toString(), cli_db);
    QCOMPARE(summary[QStringLiteral("tables")].toInt(), 2);
    QCOMPARE(summary[QStringLiteral("warning")].toInt(), 1);
    QCOMPARE(summary[QStringLiteral("ended")].toString(), QStringLiteral("complete"));
    QVERIFY(summary[QStringLiteral("failure")].isNull());
    QVERIFY(summary[QStringLiteral("freed_bytes")].isNull());
    QCOMPARE(summary[QStringLiteral("exit_code")].toInt(), 1);

    QFile file(metrics);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.contains(QStringLiteral("outcome=\"warning\"} 1")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("belvorant_maintenance_last_run_exit_code{")), qPrintable(text));
}

void TestCommandLine::usage_errors_exit_3_and_send_nothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("said");
    // What reaches the server: the listings on one connection, up to the name it does not list; never a change
    // to a database it did not list.
    QTest::addColumn<QStringList>("queries");
    QTest::addColumn<QStringList>("databases_used");
    const QStringList to_the_databases {QStringLiteral("SHOW DATABASES LIKE 'belvorant%'")};
    QTest::newRow("a database not listed") << check_of(QStringLiteral("belvorant_nao_existe"))
                                           << QStringLiteral("belvorant_nao_existe") << to_the_databases
                                           << QStringList();
    QTest::newRow("a database by another case") << check_of(cli_db.toUpper()) << cli_db.toUpper() << to_the_databases
                                                << QStringList();
    QTest::newRow("a table not listed") << check_of(cli_db, {QStringLiteral("--table"), QStringLiteral("z_nenhuma")})
                                        << QStringLiteral("z_nenhuma")
                                        << to_the_databases + QStringList {QStringLiteral("SHOW TABLES")}
                                        << QStringList {cli_db};
    QTest::newRow("an option the function lacks")
        << check_of(cli_db, {QStringLiteral("--option"), QStringLiteral("USE_FRM")}) << QStringLiteral("Quick")
        << QStringList() << QStringList();
    QTest::newRow("an unknown option") << check_of(cli_db, {QStringLiteral("--depressa")})
                                       << QStringLiteral("depressa") << QStringList() << QStringList();
}

void TestCommandLine::usage_errors_exit_3_and_send_nothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    QFETCH(QStringList, queries);
    QFETCH(QStringList, databases_used);
    admin->clear_general_log();
    const Finished finished = run_program(arguments);
    QCOMPARE(finished.code, 3);
    QVERIFY2(finished.err.contains(said), qPrintable(finished.err));
    QCOMPARE(maintenance_statements(*admin), QStringList());
    QCOMPARE(admin->logged_statements(), queries);
    QCOMPARE(admin->logged_statements(QStringLiteral("Init DB")), databases_used);
}

void TestCommandLine::dry_run_sends_only_listings()
{
    admin->clear_general_log();
    const Finished finished = run_program({QStringLiteral("--run"), QStringLiteral("optimize"),
        QStringLiteral("--database"), cli_db, QStringLiteral("--dry-run"), QStringLiteral("--skip-views")});
    QCOMPARE(finished.code, 0);
    QVERIFY2(finished.out.contains(QStringLiteral("Comando: OPTIMIZE TABLE")), qPrintable(finished.out));
    QVERIFY2(finished.out.contains(QStringLiteral("OPTIMIZE TABLE `f tabela, com vírgula`;")), qPrintable(finished.out));
    QCOMPARE(maintenance_statements(*admin), QStringList());
    // Every listing (the databases, the tables, their kinds and their sizes) went over one login.
    QCOMPARE(admin->logged_statements(QStringLiteral("Connect")).size(), 1);
}

void TestCommandLine::a_closed_pipe_stops_the_run()
{
    const QString database = QStringLiteral("belvorant_linha_cano");
    QStringList statements;
    for (int i = 0; i < 60; ++i)
        statements.append(QStringLiteral("CREATE TABLE t%1 (id INT) ENGINE=MyISAM").arg(i, 2, 10, QLatin1Char('0')));
    admin->recreate_database(database, statements);
    admin->clear_general_log();
    // The run is held at t30 by a lock until head has read its line and nothing reads the pipe any more (the
    // marker file says so); t30's line then cannot be written. t31 is held too, so that the worker cannot run
    // ahead of that failed write whatever the machine's pace: the cancel ends its waiting CHECK, and the run
    // stops there. The shell gives the program's own status.
    AdminSession locker(database);
    locker.exec(QStringLiteral("LOCK TABLES t30 WRITE"));
    auto unlock = qScopeGuard([&locker] { locker.exec(QStringLiteral("UNLOCK TABLES")); });
    AdminSession next_locker(database);
    next_locker.exec(QStringLiteral("LOCK TABLES t31 WRITE"));
    const auto unlock_next = qScopeGuard([&next_locker] { next_locker.exec(QStringLiteral("UNLOCK TABLES")); });
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString reader_gone = folder.filePath(QStringLiteral("reader-gone"));
    QProcess shell;
    shell.setProcessEnvironment(run_environment());
    shell.start(QStringLiteral("bash"),
        {QStringLiteral("-c"),
            QStringLiteral("\"$0\" --run check --database \"$1\" | { head -1 >/dev/null; exec 0<&-; : >\"$2\"; }; "
                           "exit \"${PIPESTATUS[0]}\""),
            QStringLiteral(MAINTENANCE_EXE), database, reader_gone});
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(reader_gone), 30000);
    unlock.dismiss();
    locker.exec(QStringLiteral("UNLOCK TABLES"));
    QVERIFY(shell.waitForFinished(60000));
    QCOMPARE(shell.exitCode(), 3);
    // It stopped before its next table once a line could not be written: far from all sixty were checked.
    QVERIFY2(maintenance_statements(*admin).size() < 60, qPrintable(QString::number(maintenance_statements(*admin).size())));

    // A full disk: the first line fails, and the run stops before the worker's next table (it may be a few tables
    // ahead of the lines written).
    admin->clear_general_log();
    QProcess full;
    full.setStandardOutputFile(QStringLiteral("/dev/full"));
    start(full, check_of(database));
    QVERIFY(full.waitForFinished(60000));
    QCOMPARE(full.exitCode(), 3);
    const QString said = QString::fromUtf8(full.readAllStandardError());
    QVERIFY2(said.contains(QStringLiteral("could not be written")), qPrintable(said));
    QVERIFY2(maintenance_statements(*admin).size() < 60, qPrintable(QString::number(maintenance_statements(*admin).size())));
}

// On a terminal (script's), stderr keeps the progress line; with the sizes read (--select fragmented) it adds the
// window's time left once a table is done and 5 s have passed. The second table is held by a lock until it does.
// Stdout, a file here, gets the rows and the end and nothing of the line.
void TestCommandLine::a_terminal_shows_the_progress_line_with_the_time_left()
{
    const QString database = QStringLiteral("belvorant_linha_progresso");
    QStringList statements;
    for (const QString& table : {QStringLiteral("a_primeira"), QStringLiteral("b_presa")}) {
        // About 2.5 MB with half of it free: fragmented, and of the same size, so the time left is the time so far.
        statements << QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, pad CHAR(120) NOT NULL) ENGINE=MyISAM")
                          .arg(table)
                   << QStringLiteral("INSERT INTO %1 SELECT seq, 'x' FROM seq_1_to_20000").arg(table)
                   << QStringLiteral("DELETE FROM %1 WHERE id % 2 = 0").arg(table);
    }
    admin->recreate_database(database, statements);
    AdminSession locker(database);
    locker.exec(QStringLiteral("LOCK TABLES b_presa WRITE"));
    auto unlock = qScopeGuard([&locker] { locker.exec(QStringLiteral("UNLOCK TABLES")); });

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcessEnvironment environment = run_environment();
    environment.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/sh"));
    environment.insert(QStringLiteral("RUN_EXE"), QStringLiteral(MAINTENANCE_EXE));
    environment.insert(QStringLiteral("RUN_DATABASE"), database);
    environment.insert(QStringLiteral("RUN_OUT"), folder.filePath(QStringLiteral("out")));
    QProcess terminal;
    terminal.setProcessEnvironment(environment);
    terminal.start(QStringLiteral("script"),
        {QStringLiteral("-qec"),
            QStringLiteral("\"$RUN_EXE\" --run check --select fragmented --database \"$RUN_DATABASE\" >\"$RUN_OUT\""),
            QStringLiteral("/dev/null")});
    QByteArray shown;
    const auto estimated = [&] {
        shown += terminal.readAllStandardOutput();
        return shown.contains("restantes");
    };
    QVERIFY2(QTest::qWaitFor(estimated, 30000), shown.constData());
    unlock.dismiss();
    locker.exec(QStringLiteral("UNLOCK TABLES"));
    QVERIFY(terminal.waitForFinished(30000));
    shown += terminal.readAllStandardOutput();
    QCOMPARE(terminal.exitCode(), 0);

    const QString said = QString::fromUtf8(shown);
    static const QRegularExpression with_estimate(
        QStringLiteral("\r\\[2/2\\] Verificando b_presa — 0:\\d\\d — menos de 1 min restantes"));
    QVERIFY2(said.contains(with_estimate), qPrintable(said));
    QFile out(folder.filePath(QStringLiteral("out")));
    QVERIFY(out.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(out.readAll());
    QVERIFY2(lines.endsWith(QStringLiteral("Execução finalizada com sucesso.\n")), qPrintable(lines));
    QVERIFY2(!lines.contains(QStringLiteral("Verificando")), qPrintable(lines));
}

void TestCommandLine::sigterm_ends_a_waiting_check_but_lets_repair_finish()
{
    const QString database = QStringLiteral("belvorant_linha_sinal");
    admin->recreate_database(database,
        {QStringLiteral("CREATE TABLE a_presa (id INT) ENGINE=MyISAM"),
            QStringLiteral("CREATE TABLE b_seguinte (id INT) ENGINE=MyISAM")});
    for (const QString& function : {QStringLiteral("check"), QStringLiteral("repair")}) {
        AdminSession locker(database);
        locker.exec(QStringLiteral("LOCK TABLES a_presa WRITE"));
        admin->clear_general_log();
        QProcess process;
        start(process, {QStringLiteral("--run"), function, QStringLiteral("--database"), database});
        QVERIFY(admin->wait_for_statement(function.toUpper() + QStringLiteral(" TABLE `a_presa`%")));
        QTest::qWait(1200); // past the second after which a waiting statement is watched
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        if (function == u"check") {
            // The CHECK is ended on the server; nothing is said of the table, and the next is not run.
            QVERIFY(process.waitForFinished(10000));
        } else {
            // A REPAIR in flight always finishes: the process waits for it.
            QVERIFY(!process.waitForFinished(1500));
            locker.exec(QStringLiteral("UNLOCK TABLES"));
            QVERIFY(process.waitForFinished(20000));
        }
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 3);
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(out.contains(QStringLiteral("Execução cancelada após")), qPrintable(out));
        QCOMPARE(out.contains(QStringLiteral("repair")), function == u"repair");
        QVERIFY2(maintenance_statements(*admin).size() < 60, qPrintable(QString::number(maintenance_statements(*admin).size())));
    }
}

// An account that may read but not write: the server refuses OPTIMIZE for the first table, which is an error
// found (2), not a run that could not tell (3).
void TestCommandLine::a_refused_optimize_exits_2()
{
    admin->exec(QStringLiteral("CREATE USER IF NOT EXISTS 'so_leitura_cli'@'%' IDENTIFIED BY 'so_leitura_cli'"));
    admin->exec(QStringLiteral("GRANT SELECT ON ") + quoted(cli_db) + QStringLiteral(".* TO 'so_leitura_cli'@'%'"));
    QProcess process;
    QProcessEnvironment environment = run_environment();
    environment.insert(QStringLiteral("DB_USER"), QStringLiteral("so_leitura_cli"));
    environment.insert(QStringLiteral("DB_PASSWORD"), QStringLiteral("so_leitura_cli"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(MAINTENANCE_EXE), {QStringLiteral("--run"), QStringLiteral("optimize"),
                                                       QStringLiteral("--database"), cli_db, QStringLiteral("--table"),
                                                       QStringLiteral("b_limpa")});
    QVERIFY(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitCode(), 2);
    QVERIFY2(err.contains(QStringLiteral("INSERT command denied")), qPrintable(err));
    const QStringList lines = lines_of(QString::fromUtf8(process.readAllStandardOutput()));
    QVERIFY(lines.size() >= 2);
    QVERIFY2(lines.first().contains(QStringLiteral("\toptimize\terror\t")), qPrintable(lines.first()));
    QCOMPARE(lines.last(), QStringLiteral("Execução interrompida após 0 de 1 tabela: 1 com erro."));
}

void TestCommandLine::a_lost_server_exits_3()
{
    const QString database = QStringLiteral("belvorant_linha_perdida");
    admin->recreate_database(database,
        {QStringLiteral("CREATE TABLE t1 (id INT) ENGINE=MyISAM"), QStringLiteral("CREATE TABLE t2 (id INT) ENGINE=MyISAM")});
    auto locker = std::make_unique<AdminSession>(database);
    locker->exec(QStringLiteral("LOCK TABLES t2 WRITE"));
    QProcess process;
    start(process, check_of(database));
    QVERIFY(locker->wait_for_statement(QStringLiteral("CHECK TABLE `t2`%")));
    // The lock stays held while the server goes: the CHECK in hand never gets its answer.
    bool stopped = true;
    const auto restart = qScopeGuard([&stopped] {
        if (stopped)
            private_server(QStringLiteral("start"));
    });
    QVERIFY(private_server(QStringLiteral("stop")));
    locker.reset();
    admin.reset();
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 3);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(!err.trimmed().isEmpty(), "the client's text goes to stderr");
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(out.endsWith(QStringLiteral("Execução interrompida após 1 de 2 tabelas.\n")), qPrintable(out));
    QVERIFY(private_server(QStringLiteral("start")));
    stopped = false;
    admin = std::make_unique<AdminSession>();
}

void TestCommandLine::every_end_before_the_first_table_is_told_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<Hold>("hold");
    // The reason the metrics and the JSON summary give, the end sentence, and what stderr says.
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("said");
    const QString interrupted = QStringLiteral("Execução interrompida antes da primeira tabela.");
    const QString cancelled = QStringLiteral("Execução cancelada antes da primeira tabela.");
    const QString held_db = QStringLiteral("belvorant_linha_listagem");
    const QString port = QString::number(closed_port());
    QTest::newRow("a port that is no port") << check_of(cli_db) << QStringList {QStringLiteral("DB_PORT=abc")}
                                            << Hold::none << QStringLiteral("settings") << interrupted
                                            << QStringLiteral("abc");
    QTest::newRow("a refused connection")
        << check_of(cli_db) << QStringList {QStringLiteral("DB_HOST=127.0.0.1"), QStringLiteral("DB_PORT=") + port}
        << Hold::none << QStringLiteral("connect") << interrupted << QStringLiteral("Can't connect");
    QTest::newRow("a wrong password") << check_of(cli_db) << QStringList {QStringLiteral("DB_PASSWORD=nao-e-esta")}
                                      << Hold::none << QStringLiteral("connect") << interrupted
                                      << QStringLiteral("Access denied");
    QTest::newRow("a database not listed")
        << check_of(QStringLiteral("belvorant_nao_existe")) << QStringList() << Hold::none
        << QStringLiteral("listing") << interrupted << QStringLiteral("belvorant_nao_existe");
    QTest::newRow("a table not listed") << check_of(cli_db, {QStringLiteral("--table"), QStringLiteral("z_nenhuma")})
                                        << QStringList() << Hold::none << QStringLiteral("listing") << interrupted
                                        << QStringLiteral("z_nenhuma");
    QTest::newRow("SIGTERM while the connection opens")
        << check_of(cli_db) << QStringList {QStringLiteral("DB_HOST=127.0.0.1")} << Hold::greeting
        << QStringLiteral("signal") << cancelled << QStringLiteral("signal");
    // The fragmented tables are chosen by their sizes; the run once fell through to the dry run's text here.
    QTest::newRow("SIGTERM while the sizes are listed")
        << QStringList {QStringLiteral("--run"), QStringLiteral("optimize"), QStringLiteral("--select"),
               QStringLiteral("fragmented"), QStringLiteral("--database"), held_db}
        << QStringList() << Hold::size_listing << QStringLiteral("signal") << cancelled << QStringLiteral("signal");
}

// Each way a run can end before its first table, told in text and in quiet JSON alike: exit status 3, the end
// sentence or the JSON summary on stdout and nothing else, the failure on stderr, and the metrics file that said
// the last run was fine replaced by one that says this one was not, and why.
void TestCommandLine::every_end_before_the_first_table_is_told()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(Hold, hold);
    QFETCH(QString, reason);
    QFETCH(QString, sentence);
    QFETCH(QString, said);
    const QString database = arguments.value(arguments.indexOf(QStringLiteral("--database")) + 1);
    const QString function = arguments.value(1).toUpper();
    if (hold == Hold::size_listing) {
        admin->recreate_database(database,
            {QStringLiteral("CREATE TABLE a_bloqueada (id INT PRIMARY KEY) ENGINE=InnoDB"),
                QStringLiteral("INSERT INTO a_bloqueada VALUES (1)")});
    }
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString metrics = folder.filePath(QStringLiteral("run.prom"));
    for (const bool json : {false, true}) {
        const QString previous = QStringLiteral("belvorant_maintenance_last_run_exit_code{server=\"x\",database=\"")
            + database + QStringLiteral("\",function=\"") + function + QStringLiteral("\",reason=\"ok\"} 0\n");
        {
            QFile file(metrics);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(previous.toUtf8());
        }
        QProcessEnvironment variables = run_environment();
        for (const QString& variable : environment)
            variables.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        std::optional<SilentListener> listener;
        if (hold == Hold::greeting) {
            listener.emplace();
            variables.insert(QStringLiteral("DB_PORT"), QString::number(listener->port()));
        }
        // The size listing reads every table of the database: one being created, its row lock held, stops it.
        std::optional<AdminSession> locker;
        QProcess creator;
        auto let_go = qScopeGuard([&] {
            locker.reset();
            if (creator.state() != QProcess::NotRunning && !creator.waitForFinished(30000))
                creator.kill();
        });
        if (hold == Hold::size_listing) {
            admin->exec(QStringLiteral("DROP TABLE IF EXISTS ") + quoted(database) + QStringLiteral(".b_criada"));
            locker.emplace(database);
            locker->exec(QStringLiteral("BEGIN"));
            locker->query(QStringLiteral("SELECT id FROM a_bloqueada FOR UPDATE"));
            creator.start(QStringLiteral(PRIVATE_SERVER_SCRIPT),
                {QStringLiteral("sql"), QFileInfo(PrivateServer::folder()).absolutePath()});
            creator.write(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 300; CREATE TABLE %1.b_criada "
                                         "ENGINE=InnoDB SELECT id FROM %1.a_bloqueada;\n")
                              .arg(quoted(database))
                              .toUtf8());
            creator.closeWriteChannel();
            // Held once a size listing of the database no longer answers: it waits for the table being created.
            const QString sizes = QStringLiteral("SET STATEMENT max_statement_time = 0.2 FOR SELECT COUNT(DATA_LENGTH) "
                                                 "FROM information_schema.TABLES WHERE TABLE_SCHEMA = '%1'")
                                      .arg(database);
            const auto held = [this, &sizes] {
                try {
                    admin->query(sizes);
                    return false;
                } catch (const tasks::ClientError& error) {
                    // Interrupted at its time limit.
                    return error.code() == 1969;
                }
            };
            QVERIFY2(QTest::qWaitFor(held, 20000), "the size listing was never held");
        }

        QProcess process;
        process.setProcessEnvironment(variables);
        process.start(QStringLiteral(MAINTENANCE_EXE),
            arguments
                + (json ? QStringList {QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--quiet")}
                        : QStringList())
                + QStringList {QStringLiteral("--metrics-file"), metrics});
        QVERIFY(process.waitForStarted(10000));
        if (hold == Hold::greeting)
            QTRY_VERIFY_WITH_TIMEOUT(listener->connections() > 0, 20000);
        if (hold == Hold::size_listing)
            QVERIFY(admin->wait_for_statement(QStringLiteral("SELECT TABLE_NAME, ENGINE, TABLE_ROWS%")));
        if (hold != Hold::none) {
            QCOMPARE(process.state(), QProcess::Running);
            ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        }
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(5000);
            QFAIL("the run did not end");
        }
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        const QString told = out + QStringLiteral("--- stderr:\n") + err;
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == 3, qPrintable(QString::number(process.exitCode()) + u'\n' + told));
        QVERIFY2(err.contains(said), qPrintable(told));
        const QStringList lines = lines_of(out);
        QVERIFY2(lines.size() == 1, qPrintable(told));
        if (json) {
            const QJsonObject summary = QJsonDocument::fromJson(lines.first().toUtf8()).object();
            QCOMPARE(summary[QStringLiteral("type")].toString(), QStringLiteral("summary"));
            QCOMPARE(summary[QStringLiteral("ended")].toString(),
                reason == u"signal" ? QStringLiteral("cancelled") : QStringLiteral("failed"));
            QCOMPARE(summary[QStringLiteral("reason")].toString(), reason);
            QCOMPARE(summary[QStringLiteral("exit_code")].toInt(), 3);
            QCOMPARE(summary[QStringLiteral("database")].toString(), database);
            QCOMPARE(summary[QStringLiteral("tables")].toInt(), 0);
            // The client's text, or the name not listed, as stderr has it.
            QCOMPARE(summary[QStringLiteral("failure")].isNull(), reason == u"signal");
            if (reason != u"signal")
                QVERIFY2(err.contains(summary[QStringLiteral("failure")].toString()), qPrintable(told));
        } else {
            QCOMPARE(lines.first(), sentence);
        }

        QFile file(metrics);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        const QRegularExpression exit_code(QStringLiteral("\n[^\n]*_last_run_exit_code\\{[^\n]*database=\"")
            + QRegularExpression::escape(database) + QStringLiteral("\",function=\"") + function
            + QStringLiteral("\",reason=\"") + reason + QStringLiteral("\"\\} 3\n"));
        QVERIFY2(text.contains(exit_code), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("_last_run_timestamp_seconds{")), qPrintable(text));
    }
}

BELVORANT_TEST_MAIN(TestCommandLine)
#include "tst_command_line.moc"
