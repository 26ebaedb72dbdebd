// The caption beside the bar and the table grid's marking menu, through the window against the private
// server: what the caption says while the databases are listed, while a run goes and when it ends complete,
// cancelled or failed, and how marking the faulty tables of one run steers the next.
#include "window_driver.h"

#include "run/function_catalogue.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTableWidget>

#include <memory>

using namespace testing;

namespace {

const QString outcome_db = QStringLiteral("belvorant_run_outcome");
const QString other_db = QStringLiteral("belvorant_run_outcome_outro");

// MyISAM tables answer OK to all three functions; InnoDB answers OPTIMIZE with a note and OK, and REPAIR with
// a note alone; the view over a dropped table and a table dropped after the listing answer with errors.
const QStringList outcome_tables = {QStringLiteral("a_clientes"), QStringLiteral("b_historico"),
    QStringLiteral("c_pedidos"), QStringLiteral("d_visao_quebrada"), QStringLiteral("e_sumida")};

const QString mark_errors = QStringLiteral("Marcar somente tabelas com erro");
const QString mark_errors_and_warnings = QStringLiteral("Marcar somente tabelas com erro ou aviso");
const QString mark_not_processed = QStringLiteral("Marcar somente tabelas não processadas");

// The forms a run's length takes at its end, and the running clock.
const QString any_duration = QStringLiteral("(< 0,1 s|\\d,\\d s|\\d+ s|\\d+:\\d\\d(:\\d\\d)?)");
const QString any_clock = QStringLiteral("\\d+:\\d\\d(:\\d\\d)?");

struct Window final : WindowDriver {
    QString caption() const { return child<QLabel>("run_status_label")->text(); }
    void run(const QString& function)
    {
        func_combo()->setCurrentText(function);
        press(execute_button());
    }
    QStringList marked() const
    {
        QStringList names;
        for (int row = 0; row < table_grid()->rowCount(); ++row) {
            if (table_grid()->item(row, 0)->checkState() == Qt::Checked)
                names.append(table_grid()->item(row, 1)->text());
        }
        return names;
    }

    // Opens the table grid's context menu as a right click on its first row does.
    QMenu* open_table_menu() const
    {
        QWidget* viewport = table_grid()->viewport();
        const QPoint at(20, table_grid()->rowCount() > 0 ? table_grid()->rowViewportPosition(0) + 5 : 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    // Whether each of the three marking actions could be chosen now, in menu order.
    QList<bool> marking_enabled() const
    {
        QMenu* menu = open_table_menu();
        if (menu == nullptr)
            return {};
        QList<bool> enabled;
        for (const QString& text : {mark_errors, mark_errors_and_warnings, mark_not_processed}) {
            for (QAction* action : menu->actions()) {
                if (action->text() == text)
                    enabled.append(action->isEnabled());
            }
        }
        menu->close();
        return enabled;
    }
    bool choose_from_table_menu(const QString& text) const
    {
        QMenu* menu = open_table_menu();
        if (menu == nullptr)
            return false;
        for (QAction* action : menu->actions()) {
            if (action->text() == text && action->isEnabled()) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return QTest::qWaitFor([menu] { return !menu->isVisible(); }, 5000);
            }
        }
        menu->close();
        return false;
    }
};

bool matches(const QString& text, const QString& pattern)
{
    return QRegularExpression(u'^' + pattern + u'$').match(text).hasMatch();
}

// The REPAIR statements that the tool sent since the general log was cleared.
QStringList repairs_sent(AdminSession& admin)
{
    return admin.logged_statements().filter(QRegularExpression(QStringLiteral("^REPAIR ")));
}

} // namespace

Q_DECLARE_METATYPE(ui::MessageKind)

class TestRunOutcome final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void caption_follows_the_database_listing_data();
    void caption_follows_the_database_listing();
    void end_caption_and_box_count_each_table_by_its_answer_data();
    void end_caption_and_box_count_each_table_by_its_answer();
    void cancelled_run_names_the_table_in_hand_and_what_was_done();
    void a_cancelled_run_names_the_corrupt_table_it_found();
    void failed_run_names_the_refused_table();
    void marking_the_faulty_tables_steers_the_next_repair();
    void a_refused_table_is_a_red_line_and_the_rest_can_follow();
    void caption_shows_the_servers_report_on_a_long_statement();
    void analyze_asks_nothing_and_each_engine_answers_as_the_catalogue_says();

private:
    // Drops the table that the grid still lists, so that the run finds it missing.
    void drop_listed_table();
    std::unique_ptr<AdminSession> admin;
};

void TestRunOutcome::initTestCase()
{
    PrivateServer::use();
    admin = std::make_unique<AdminSession>();
    admin->exec(QStringLiteral("CREATE USER IF NOT EXISTS 'outsider'@'127.0.0.1' IDENTIFIED BY 'outsider'"));
}

void TestRunOutcome::init()
{
    admin->recreate_database(outcome_db,
        {
            QStringLiteral("CREATE TABLE a_clientes (id INT PRIMARY KEY, nome VARCHAR(40)) ENGINE=MyISAM"),
            QStringLiteral("INSERT INTO a_clientes VALUES (1, 'Ana'), (2, 'Bruno')"),
            QStringLiteral("CREATE TABLE b_historico (id INT PRIMARY KEY) ENGINE=MyISAM"),
            QStringLiteral("CREATE TABLE c_pedidos (id INT PRIMARY KEY, total DECIMAL(8,2)) ENGINE=InnoDB"),
            QStringLiteral("INSERT INTO c_pedidos VALUES (1, 10.50)"),
            QStringLiteral("CREATE TABLE rascunho (id INT)"),
            QStringLiteral("CREATE VIEW d_visao_quebrada AS SELECT id FROM rascunho"),
            QStringLiteral("DROP TABLE rascunho"),
            QStringLiteral("CREATE TABLE e_sumida (id INT) ENGINE=MyISAM"),
        });
    admin->recreate_database(other_db, {QStringLiteral("CREATE TABLE x1 (id INT)")});
    admin->exec(QStringLiteral("USE mysql"));
}

void TestRunOutcome::drop_listed_table()
{
    admin->exec(QStringLiteral("DROP TABLE ") + quoted(outcome_db) + QStringLiteral(".e_sumida"));
}

void TestRunOutcome::caption_follows_the_database_listing_data()
{
    QTest::addColumn<bool>("outsider");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("after");
    QTest::newRow("names arrive: no caption") << false << true << QString();
    QTest::newRow("no database with the prefix")
        << true << true << QStringLiteral("Nenhum banco de dados belvorant encontrado.");
    QTest::newRow("the listing fails: the box says it, the caption no longer says connecting")
        << false << false << QString();
}

void TestRunOutcome::caption_follows_the_database_listing()
{
    QFETCH(bool, outsider);
    QFETCH(bool, answered);
    QFETCH(QString, after);

    const EnvOverride user("DB_USER", outsider ? QByteArrayLiteral("outsider") : qgetenv("DB_USER"));
    const EnvOverride password("DB_PASSWORD", outsider ? QByteArrayLiteral("outsider") : qgetenv("DB_PASSWORD"));
    MessageRecorder recorder;
    std::unique_ptr<ui::MaintenanceApp> app;
    // Goes before the window, so that it frees a listing still held before the window waits for it.
    GateProxy proxy;
    proxy.hold();
    const EnvOverride port("DB_PORT", QByteArray::number(proxy.port()));
    app = std::make_unique<ui::MaintenanceApp>();
    app->set_message_presenter(recorder.presenter());
    const auto caption = [&] { return app->findChild<QLabel*>(QStringLiteral("run_status_label"))->text(); };

    QCOMPARE(caption(), QStringLiteral("Conectando ao servidor…"));
    QTRY_COMPARE_WITH_TIMEOUT(proxy.connections(), 1, 10000);
    QCOMPARE(caption(), QStringLiteral("Conectando ao servidor…"));

    if (answered)
        proxy.release();
    else
        proxy.drop_all();
    QVERIFY(QTest::qWaitFor([&] { return caption() != QStringLiteral("Conectando ao servidor…"); }, 20000));
    QCOMPARE(caption(), after);
    if (answered) {
        QCOMPARE(app->findChild<QComboBox*>(QStringLiteral("db_combo"))->count() > 0, !outsider);
        QVERIFY(recorder.messages.isEmpty());
    } else {
        QVERIFY(QTest::qWaitFor([&] { return !recorder.messages.isEmpty(); }, 20000));
        QCOMPARE(recorder.messages.first().title, QStringLiteral("Erro"));
    }
}

void TestRunOutcome::end_caption_and_box_count_each_table_by_its_answer_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QStringList>("marked");
    QTest::addColumn<QString>("counts");
    QTest::addColumn<QString>("box");
    QTest::addColumn<ui::MessageKind>("icon");
    const QStringList clean = outcome_tables.mid(0, 3);
    QTest::newRow("CHECK: MyISAM and InnoDB OK, the view and the missing table with errors")
        << QStringLiteral("Check") << outcome_tables << QStringLiteral("5 tabelas — 3 OK, 0 com aviso, 2 com erro")
        << QStringLiteral("Execução finalizada: 2 de 5 tabelas com erro.") << ui::MessageKind::warning;
    QTest::newRow("OPTIMIZE: InnoDB's note before OK is still OK, a view is no table")
        << QStringLiteral("Optimize") << outcome_tables
        << QStringLiteral("5 tabelas — 3 OK, 0 com aviso, 1 com erro, 1 sem suporte")
        << QStringLiteral("Execução finalizada: 1 de 5 tabelas com erro; 1 não suporta OPTIMIZE.")
        << ui::MessageKind::warning;
    QTest::newRow("REPAIR: InnoDB's note alone and the view are counted apart")
        << QStringLiteral("Repair") << outcome_tables
        << QStringLiteral("5 tabelas — 2 OK, 0 com aviso, 1 com erro, 2 sem suporte")
        << QStringLiteral("Execução finalizada: 1 de 5 tabelas com erro; 2 não suportam REPAIR.")
        << ui::MessageKind::warning;
    QTest::newRow("REPAIR without the faulty tables: unsupported alone is no warning")
        << QStringLiteral("Repair") << clean << QStringLiteral("3 tabelas — 2 OK, 0 com aviso, 0 com erro, 1 sem suporte")
        << QStringLiteral("Execução finalizada: 1 de 3 tabelas não suporta REPAIR.") << ui::MessageKind::information;
    QTest::newRow("CHECK without the faulty tables: the one clean text")
        << QStringLiteral("Check") << clean << QStringLiteral("3 tabelas — 3 OK, 0 com aviso, 0 com erro")
        << QStringLiteral("Execução finalizada com sucesso.") << ui::MessageKind::information;
}

void TestRunOutcome::end_caption_and_box_count_each_table_by_its_answer()
{
    QFETCH(QString, function);
    QFETCH(QStringList, marked);
    QFETCH(QString, counts);
    QFETCH(QString, box);
    QFETCH(ui::MessageKind, icon);

    Window window;
    QVERIFY(window.choose_database(outcome_db, outcome_tables));
    drop_listed_table();
    window.mark_only(marked);
    window.run(function);
    QVERIFY(window.wait_for_messages(1));
    const RecordedMessage shown = window.recorder.messages.first();
    QCOMPARE(shown.title, QStringLiteral("Conclusão"));
    QCOMPARE(shown.text, box);
    QCOMPARE(shown.kind, icon);
    const QString expected = QStringLiteral("Concluído em ") + any_duration + QStringLiteral(": ") + counts;
    QVERIFY2(matches(window.caption(), expected), qPrintable(window.caption()));
    QCOMPARE(window.progress_bar()->value(), 100);
}

void TestRunOutcome::cancelled_run_names_the_table_in_hand_and_what_was_done()
{
    Window window;
    QVERIFY(window.choose_database(outcome_db, outcome_tables));
    window.app.show();
    AdminSession locker(outcome_db);
    locker.exec(QStringLiteral("LOCK TABLES c_pedidos WRITE"));

    window.run(QStringLiteral("Check"));
    QVERIFY(admin->wait_for_statement(QStringLiteral("CHECK TABLE `c_pedidos`%")));
    const QString in_hand = QStringLiteral("Verificando c_pedidos — 3 de 5 — ") + any_clock;
    QVERIFY(QTest::qWaitFor([&] { return matches(window.caption(), in_hand); }, 5000));
    QCOMPARE(window.marking_enabled(), QList<bool>({false, false, false}));

    // No row arrives while the statement waits for the lock, yet the clock goes on, a second at a time.
    const auto seconds_shown = [&] {
        const QString clock = window.caption().section(QStringLiteral(" — "), 2, 2);
        return clock.section(u':', 0, 0).toInt() * 60 + clock.section(u':', 1, 1).toInt();
    };
    const int first = seconds_shown();
    QTRY_COMPARE_WITH_TIMEOUT(seconds_shown(), first + 1, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(seconds_shown(), first + 2, 3000);

    // The CHECK waits for the lock, and says so; "Cancelar" ends it there, and the table counts as not done.
    QVERIFY2(window.caption().endsWith(QStringLiteral(" — aguardando bloqueio da tabela")), qPrintable(window.caption()));
    window.press(window.cancel_button());
    QVERIFY2(window.caption().startsWith(QStringLiteral("Cancelando: aguardando o fim de c_pedidos…")),
        qPrintable(window.caption()));

    QVERIFY(window.wait_for_messages(1));
    locker.exec(QStringLiteral("UNLOCK TABLES"));
    // Cancelled says so, whatever its tables' outcomes; the bar stays where the tables done put it.
    QCOMPARE(window.recorder.messages.first().text, QStringLiteral("Execução cancelada após 2 de 5 tabelas."));
    QCOMPARE(window.recorder.messages.first().kind, ui::MessageKind::information);
    QCOMPARE(window.progress_bar()->value(), 40);
    const QString expected = QStringLiteral("Cancelado após 2 de 5 tabelas \\(") + any_clock
        + QStringLiteral("\\): 2 OK, 0 com aviso, 0 com erro");
    QVERIFY2(matches(window.caption(), expected), qPrintable(window.caption()));
    // The run's length, not the time since the cancel: at least the two seconds watched above.
    const QString length = window.caption().section(u'(', 1).section(u')', 0, 0);
    QVERIFY2(length.section(u':', 0, 0).toInt() * 60 + length.section(u':', 1, 1).toInt() >= first + 2,
        qPrintable(window.caption()));
}

// A MyISAM table whose index file was written over answers CHECK with errors; a run cancelled after it says so
// in its box, with the warning icon, where the red lines may have scrolled out of sight.
void TestRunOutcome::a_cancelled_run_names_the_corrupt_table_it_found()
{
    const QString database = QStringLiteral("belvorant_run_outcome_corrupt");
    QStringList statements = {QStringLiteral("CREATE TABLE a_corrompida (id INT PRIMARY KEY, nome VARCHAR(40)) "
                                             "ENGINE=MyISAM"),
        QStringLiteral("CREATE TABLE b_espera (id INT) ENGINE=MyISAM"),
        QStringLiteral("CREATE TABLE c_depois (id INT) ENGINE=MyISAM")};
    for (int i = 0; i < 20; ++i)
        statements.append(QStringLiteral("INSERT INTO a_corrompida VALUES (%1, 'nome %1')").arg(i));
    admin->recreate_database(database, statements);
    admin->exec(QStringLiteral("FLUSH TABLES"));
    QFile index(PrivateServer::folder() + QStringLiteral("/data/") + database + QStringLiteral("/a_corrompida.MYI"));
    QVERIFY2(index.open(QIODevice::ReadWrite), qPrintable(index.fileName()));
    QVERIFY(index.seek(1024));
    QVERIFY(index.write(QByteArray(1024, '\xa5')) == 1024);
    index.close();
    admin->exec(QStringLiteral("FLUSH TABLES"));
    const auto drop = qScopeGuard([&] { admin->exec(QStringLiteral("DROP DATABASE IF EXISTS ") + quoted(database)); });
    const QStringList tables = {QStringLiteral("a_corrompida"), QStringLiteral("b_espera"), QStringLiteral("c_depois")};

    Window window;
    QVERIFY(window.choose_database(database, tables));
    QVERIFY(window.wait_for_background_listings());
    AdminSession locker(database);
    locker.exec(QStringLiteral("LOCK TABLES b_espera WRITE"));
    auto unlock = qScopeGuard([&] { locker.exec(QStringLiteral("UNLOCK TABLES")); });
    window.run(QStringLiteral("Check"));
    QVERIFY(admin->wait_for_statement(QStringLiteral("CHECK TABLE `b_espera`%")));
    // "Cancelar" ends the wait for the lock: the locked table is not done.
    window.press(window.cancel_button());
    QVERIFY(window.wait_for_messages(1));
    unlock.dismiss();
    locker.exec(QStringLiteral("UNLOCK TABLES"));
    QVERIFY2(window.is_red(0), "the corrupt table's CHECK has an error line");
    QCOMPARE(window.recorder.messages.first().text,
        QStringLiteral("Execução cancelada após 1 de 3 tabelas: 1 com erro."));
    QCOMPARE(window.recorder.messages.first().kind, ui::MessageKind::warning);
}

void TestRunOutcome::failed_run_names_the_refused_table()
{
    Window window;
    QVERIFY(window.choose_database(outcome_db, outcome_tables));
    // A name longer than the server allows: it refuses the statement for the second table.
    const QString too_long(70, u'x');
    window.app.on_tables_loaded({outcome_tables[0], too_long, outcome_tables[2]});

    window.run(QStringLiteral("Optimize"));
    QVERIFY(window.wait_for_messages(1));
    QCOMPARE(window.recorder.messages.first().title, QStringLiteral("Erro"));
    // The refused table counts with errors, though not among the tables done.
    const QString expected = QStringLiteral("Falhou em ") + too_long + QStringLiteral(" após 1 de 3 tabelas \\(")
        + any_clock + QStringLiteral("\\): 1 OK, 0 com aviso, 1 com erro");
    QVERIFY2(matches(window.caption(), expected), qPrintable(window.caption()));
}

void TestRunOutcome::marking_the_faulty_tables_steers_the_next_repair()
{
    Window window;
    window.app.show();
    QVERIFY(window.choose_database(outcome_db, outcome_tables));
    drop_listed_table();
    QCOMPARE(window.marking_enabled(), QList<bool>({false, false, false}));

    // CHECK finds the broken view and the missing table.
    window.run(QStringLiteral("Check"));
    QVERIFY(window.wait_for_messages(1));
    QVERIFY2(window.caption().endsWith(QStringLiteral("3 OK, 0 com aviso, 2 com erro")), qPrintable(window.caption()));
    QCOMPARE(window.marking_enabled(), QList<bool>({true, true, true}));

    // Only the faulty tables are repaired.
    QVERIFY(window.choose_from_table_menu(mark_errors_and_warnings));
    QCOMPARE(window.marked(), QStringList({outcome_tables[3], outcome_tables[4]}));
    admin->clear_general_log();
    window.run(QStringLiteral("Repair"));
    QVERIFY(window.wait_for_messages(2));
    QCOMPARE(repairs_sent(*admin),
        QStringList({QStringLiteral("REPAIR TABLE `d_visao_quebrada` Quick"), QStringLiteral("REPAIR TABLE `e_sumida` Quick")}));

    // The marks come from the run just ended: only its tables with errors, all others unmarked. The view is no
    // table to REPAIR: that run counted it apart.
    window.app.check_all_tables();
    QVERIFY(window.choose_from_table_menu(mark_errors));
    QCOMPARE(window.marked(), QStringList({outcome_tables[4]}));
    admin->clear_general_log();
    window.run(QStringLiteral("Repair"));
    QVERIFY(window.wait_for_messages(3));
    QCOMPARE(repairs_sent(*admin), QStringList({QStringLiteral("REPAIR TABLE `e_sumida` Quick")}));
    window.app.check_all_tables();
    window.run(QStringLiteral("Check"));
    QVERIFY(window.wait_for_messages(4));

    // Another database's tables are no business of the last run; listed again, its own are.
    QVERIFY(window.choose_database(other_db, {QStringLiteral("x1")}));
    QCOMPARE(window.marking_enabled(), QList<bool>({false, false, false}));
    QVERIFY(window.choose_database(outcome_db, outcome_tables.mid(0, 4)));
    QVERIFY(window.choose_from_table_menu(mark_errors));
    QCOMPARE(window.marked(), QStringList({outcome_tables[3]}));
}

// An account that may read every table but write only some: OPTIMIZE needs both rights, so the server refuses
// it for the second table and the run ends there, as a checker without --force would.
void TestRunOutcome::a_refused_table_is_a_red_line_and_the_rest_can_follow()
{
    admin->exec(QStringLiteral("CREATE USER IF NOT EXISTS 'so_leitura'@'127.0.0.1' IDENTIFIED BY 'so_leitura'"));
    const QString account = QStringLiteral(" TO 'so_leitura'@'127.0.0.1'");
    admin->exec(QStringLiteral("GRANT SELECT ON ") + quoted(outcome_db) + QStringLiteral(".*") + account);
    admin->exec(QStringLiteral("GRANT INSERT ON ") + quoted(outcome_db) + QStringLiteral(".a_clientes") + account);
    const EnvOverride user("DB_USER", QByteArrayLiteral("so_leitura"));
    const EnvOverride password("DB_PASSWORD", QByteArrayLiteral("so_leitura"));

    Window window;
    window.app.show();
    QVERIFY(window.choose_database(outcome_db, outcome_tables));
    admin->clear_general_log();
    window.run(QStringLiteral("Optimize"));
    QVERIFY(window.wait_for_messages(1));
    const RecordedMessage failure = window.recorder.messages.first();
    QCOMPARE(failure.title, QStringLiteral("Erro"));
    QVERIFY2(failure.text.contains(QStringLiteral("INSERT command denied")), qPrintable(failure.text));
    QCOMPARE(failure.kind, ui::MessageKind::critical);
    QCOMPARE(failure.informative_text, QStringLiteral("Execução interrompida após 1 de 5 tabelas: 1 com erro."));

    // The refusal is the refused table's line, red, counted with errors, in the copy of errors and warnings.
    const QList<ShownLine> lines = window.lines();
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.last(), (ShownLine{{outcome_db + QStringLiteral(".b_historico"), QStringLiteral("optimize"),
                                          QStringLiteral("error"), failure.text},
                               true}));
    const QString expected = QStringLiteral("Falhou em b_historico após 1 de 5 tabelas \\(") + any_clock
        + QStringLiteral("\\): 1 OK, 0 com aviso, 1 com erro");
    QVERIFY2(matches(window.caption(), expected), qPrintable(window.caption()));
    window.child<QAction>("copy_problems_action")->trigger();
    const QString copied = QGuiApplication::clipboard()->text();
    QVERIFY2(copied.endsWith(outcome_db + QStringLiteral(".b_historico\toptimize\terror\t") + failure.text + u'\n'),
        qPrintable(copied));

    // "With errors" is the refused table; "not processed" the ones after it, never the refused one.
    QCOMPARE(window.marking_enabled(), QList<bool>({true, true, true}));
    QVERIFY(window.choose_from_table_menu(mark_errors));
    QCOMPARE(window.marked(), QStringList({outcome_tables[1]}));
    QVERIFY(window.choose_from_table_menu(mark_not_processed));
    QCOMPARE(window.marked(), outcome_tables.mid(2));

    // One more Ctrl+Return goes on over the rest (a CHECK, which reading allows).
    admin->clear_general_log();
    window.func_combo()->setCurrentText(QStringLiteral("Check"));
    QVERIFY(QTest::qWaitForWindowActive(&window.app));
    QTest::keyClick(&window.app, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(window.wait_for_messages(2));
    QCOMPARE(maintenance_statements(*admin),
        QStringList({QStringLiteral("CHECK TABLE `c_pedidos` Quick"),
            QStringLiteral("CHECK TABLE `d_visao_quebrada` Quick"), QStringLiteral("CHECK TABLE `e_sumida` Quick")}));
    QCOMPARE(window.recorder.messages.last().text, QStringLiteral("Execução finalizada: 1 de 3 tabelas com erro."));
    admin->exec(QStringLiteral("DROP USER 'so_leitura'@'127.0.0.1'"));
}

void TestRunOutcome::caption_shows_the_servers_report_on_a_long_statement()
{
    // CHECK ... EXTENDED on an Aria table of this size takes a few seconds and reports on the way; InnoDB
    // reports nothing, so the last table shows the caption without a report.
    const QString database = QStringLiteral("belvorant_run_stage");
    const QStringList tables = {QStringLiteral("a_pequena"), QStringLiteral("b_grande"), QStringLiteral("c_inno")};
    admin->recreate_database(database,
        {QStringLiteral("CREATE TABLE a_pequena (id INT PRIMARY KEY) ENGINE=Aria"),
            QStringLiteral("INSERT INTO a_pequena VALUES (1)"),
            QStringLiteral("CREATE TABLE b_grande (id INT PRIMARY KEY, v CHAR(32), KEY (v)) ENGINE=Aria"),
            QStringLiteral("INSERT INTO b_grande SELECT seq, MD5(seq) FROM seq_1_to_300000"),
            QStringLiteral("CREATE TABLE c_inno (id INT PRIMARY KEY) ENGINE=InnoDB")});
    admin->exec(QStringLiteral("USE mysql"));
    const FrequentReports reports;

    Window window;
    QVERIFY(window.choose_database(database, tables));
    AdminSession locker(database);
    locker.exec(QStringLiteral("LOCK TABLES c_inno WRITE"));
    admin->clear_general_log();
    window.func_combo()->setCurrentText(QStringLiteral("Check"));
    window.opt_combo()->setCurrentText(QStringLiteral("Extended"));
    window.press(window.execute_button());

    const QString reporting = QStringLiteral("Verificando b_grande — 2 de 3 — ") + any_clock
        + QStringLiteral(" — [A-Z][^,]*, etapa [1-9] de [1-9], (\\d|[1-9]\\d|100)%");
    // Bounds for a loaded machine, where the big table's CHECK alone can take half a minute.
    QVERIFY2(QTest::qWaitFor([&] { return matches(window.caption(), reporting); }, 60000), qPrintable(window.caption()));

    // The next table drops the report, and it stays dropped while the clock ticks on.
    QVERIFY(admin->wait_for_statement(QStringLiteral("CHECK TABLE `c_inno`%"), 120000));
    const QString next = QStringLiteral("Verificando c_inno — 3 de 3 — ") + any_clock;
    QVERIFY2(QTest::qWaitFor([&] { return matches(window.caption(), next); }, 10000), qPrintable(window.caption()));
    const QString before_tick = window.caption();
    QVERIFY(QTest::qWaitFor([&] { return window.caption() != before_tick; }, 5000));
    QVERIFY2(matches(window.caption(), next), qPrintable(window.caption()));

    locker.exec(QStringLiteral("UNLOCK TABLES"));
    QVERIFY(window.wait_for_messages(1));
    QVERIFY2(window.caption().startsWith(QStringLiteral("Concluído em ")), qPrintable(window.caption()));
    // Asking for reports adds nothing to what the tool sends.
    QCOMPARE(maintenance_statements(*admin),
        QStringList({QStringLiteral("CHECK TABLE `a_pequena` Extended"), QStringLiteral("CHECK TABLE `b_grande` Extended"),
            QStringLiteral("CHECK TABLE `c_inno` Extended")}));
}

// ANALYZE from the function box: no option, no question, "Analisando" in the caption, and each table counted by
// its answer. Whether an engine does the work is the catalogue's word, checked here against the server's own.
void TestRunOutcome::analyze_asks_nothing_and_each_engine_answers_as_the_catalogue_says()
{
    const QString database = QStringLiteral("belvorant_run_outcome_analyze");
    admin->recreate_database(database,
        {QStringLiteral("CREATE TABLE a_myisam (id INT PRIMARY KEY) ENGINE=MyISAM"),
            QStringLiteral("INSERT INTO a_myisam VALUES (1), (2)"),
            // Nothing changed since it was made: "already up to date", which is done.
            QStringLiteral("CREATE TABLE b_aria (id INT PRIMARY KEY) ENGINE=Aria"),
            QStringLiteral("CREATE TABLE c_innodb (id INT PRIMARY KEY) ENGINE=InnoDB"),
            QStringLiteral("CREATE VIEW d_visao AS SELECT id FROM c_innodb"),
            QStringLiteral("CREATE TABLE e_memoria (id INT PRIMARY KEY) ENGINE=MEMORY")});
    const QStringList tables = {QStringLiteral("a_myisam"), QStringLiteral("b_aria"), QStringLiteral("c_innodb"),
        QStringLiteral("d_visao"), QStringLiteral("e_memoria")};
    const QStringList engines = {QStringLiteral("MyISAM"), QStringLiteral("Aria"), QStringLiteral("InnoDB"),
        QString(), QStringLiteral("MEMORY")};

    Window window;
    QVERIFY(window.choose_database(database, tables));
    AdminSession locker(database);
    locker.exec(QStringLiteral("LOCK TABLES c_innodb WRITE"));
    window.run(QStringLiteral("Analyze"));
    QCOMPARE(window.options(), QStringList{QString()});
    const bool waiting = admin->wait_for_statement(QStringLiteral("ANALYZE TABLE `c_innodb`")).has_value();
    const QString in_hand
        = QStringLiteral("Analisando c_innodb — 3 de 5 — ") + any_clock + QStringLiteral("( — .*)?");
    const bool shown = QTest::qWaitFor([&] { return matches(window.caption(), in_hand); }, 5000);
    const QString caption_in_hand = window.caption();
    locker.exec(QStringLiteral("UNLOCK TABLES"));
    QVERIFY(waiting);
    QVERIFY2(shown, qPrintable(caption_in_hand));

    // The one box is the end's: nothing was asked before the run.
    QVERIFY(window.wait_for_messages(1));
    QCOMPARE(window.recorder.messages.size(), 1);
    QCOMPARE(window.recorder.messages.first().title, QStringLiteral("Conclusão"));
    QCOMPARE(window.recorder.messages.first().text,
        QStringLiteral("Execução finalizada: 2 de 5 tabelas não suportam ANALYZE."));
    QCOMPARE(window.recorder.messages.first().kind, ui::MessageKind::information);
    const QString end = QStringLiteral("Concluído em ") + any_duration
        + QStringLiteral(": 5 tabelas — 3 OK, 0 com aviso, 0 com erro, 2 sem suporte");
    QVERIFY2(matches(window.caption(), end), qPrintable(window.caption()));

    const auto line = [&](const QString& table, const char* type, const QString& text) {
        return QStringList{database + u'.' + table, QStringLiteral("analyze"), QString::fromLatin1(type), text};
    };
    const QString unsupported = QStringLiteral("The storage engine for the table doesn't support analyze");
    const QList<QStringList> lines = window.result_lines();
    QCOMPARE(lines,
        (QList<QStringList>{line(tables[0], "status", QStringLiteral("OK")),
            line(tables[1], "status", QStringLiteral("Table is already up to date")),
            line(tables[2], "status", QStringLiteral("OK")),
            line(tables[3], "Error", u'\'' + database + QStringLiteral(".d_visao' is not of type 'BASE TABLE'")),
            line(tables[3], "status", QStringLiteral("Operation failed")), line(tables[4], "note", unsupported)}));
    QVERIFY(window.is_red(3));
    QVERIFY(!window.is_red(5));
    for (qsizetype i = 0; i < tables.size(); ++i) {
        if (engines[i].isEmpty())
            continue;
        bool unsupported_said = false;
        for (const QStringList& shown_line : lines)
            unsupported_said = unsupported_said || (shown_line[0].endsWith(tables[i]) && shown_line[3] == unsupported);
        QVERIFY2(run::accepts(QStringLiteral("Analyze"), engines[i]) != unsupported_said, qPrintable(engines[i]));
    }
}

BELVORANT_TEST_MAIN(TestRunOutcome)
#include "tst_run_outcome.moc"
