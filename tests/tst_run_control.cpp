// "Executar" and "Cancelar" through the window against the private server: what the result grid, the bar,
// the buttons and the message boxes show for complete, refused, cancelled and failed runs.
#include "tasks/mysql_client.h"
#include "ui/result_model.h"
#include "window_driver.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <memory>

using namespace testing;

namespace {

// Drives the application window as a user would and compares what it shows with two outside
// sources: the server's general log and the server's direct answers. The window's run goes on in
// the background, so a test that needs it halfway holds it there with a table lock from a second
// session, acts on the window, then unlocks. Where a test counts statements, the log is cleared
// just before the press and read after the end box. The tables are rebuilt before each test, so a
// test can lock or fail a run without leaving traces for the next.
const QString run_db = QStringLiteral("belvorant_run_control");

// The first tables hold data of three engines; the view over a dropped table and the missing table make the
// server answer with "Error" and "error" lines.
const QStringList run_tables = {
    QStringLiteral("a_clientes"), QStringLiteral("b_historico"), QStringLiteral("c_sessoes"),
    QStringLiteral("d_pedidos"), QStringLiteral("e_visao_quebrada"),
};

using Line = ShownLine;
using Window = WindowDriver;

} // namespace

class TestRunControl final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void shows_every_answer_line_of_the_marked_tables();
    void warnings_leave_the_previous_run_on_show_data();
    void warnings_leave_the_previous_run_on_show();
    void cancel_stops_after_the_table_in_hand();
    void failure_mid_run_keeps_lines_and_bar();
    void press_while_running_is_ignored_and_next_run_starts_clean();
    void first_three_columns_fit_their_widest_text();
    void a_lock_wait_is_named_and_a_check_in_it_can_be_cancelled();
    void closing_during_a_run_asks_and_waits_for_the_statement();
    void a_close_question_left_open_goes_with_the_run();

private:
    // A pointer, because the test object exists before initTestCase() has switched to the private
    // server, and the session must not be opened earlier than that.
    std::unique_ptr<AdminSession> admin;
};

void TestRunControl::initTestCase()
{
    PrivateServer::use();
    admin = std::make_unique<AdminSession>();
}

// Qt Test calls this before each test function, and before each row of the data-driven one, so
// four times for the warnings test.
void TestRunControl::init()
{
    // The view has to be created while rascunho still exists, since the server checks a view's
    // tables on creation; dropping rascunho afterwards is what breaks it.
    admin->recreate_database(run_db,
        {
            QStringLiteral("CREATE TABLE a_clientes (id INT PRIMARY KEY, nome VARCHAR(40)) ENGINE=InnoDB"),
            QStringLiteral("INSERT INTO a_clientes VALUES (1, 'Ana'), (2, 'Bruno')"),
            QStringLiteral("CREATE TABLE b_historico (id INT PRIMARY KEY, evento VARCHAR(40)) ENGINE=MyISAM"),
            QStringLiteral("INSERT INTO b_historico VALUES (1, 'criado')"),
            QStringLiteral("CREATE TABLE c_sessoes (id INT PRIMARY KEY) ENGINE=Aria"),
            QStringLiteral("CREATE TABLE d_pedidos (id INT PRIMARY KEY, total DECIMAL(8,2)) ENGINE=InnoDB"),
            QStringLiteral("CREATE TABLE rascunho (id INT)"),
            QStringLiteral("CREATE VIEW e_visao_quebrada AS SELECT id FROM rascunho"),
            QStringLiteral("DROP TABLE rascunho"),
        });
    admin->exec(QStringLiteral("USE mysql"));
}

// d_pedidos stays unmarked, so the test also shows that the run sends marked tables only. The
// broken view answers with several lines but counts as one table, hence "1 de 4".
void TestRunControl::shows_every_answer_line_of_the_marked_tables()
{
    Window window;
    QVERIFY(window.choose_database(run_db, run_tables));
    window.mark_only({run_tables[0], run_tables[1], run_tables[2], run_tables[4]});
    window.func_combo()->setCurrentText(QStringLiteral("Check"));
    admin->clear_general_log();

    // The press returns while the run is still going, so the two button checks that follow see the
    // state during the run, and the ones at the end of the test see it restored.
    window.press(window.execute_button());
    QVERIFY(!window.execute_button()->isEnabled());
    QVERIFY(window.cancel_button()->isEnabled());
    QVERIFY(window.wait_for_messages(1));
    QCOMPARE(window.recorder.messages.first().title, QStringLiteral("Conclusão"));
    QCOMPARE(window.recorder.messages.first().text, QStringLiteral("Execução finalizada: 1 de 4 tabelas com erro."));
    QCOMPARE(window.recorder.messages.first().kind, ui::MessageKind::warning);

    // Read before the direct queries below: they send the same CHECK statements to the same
    // server, and the log would then hold both sets.
    const QStringList sent = maintenance_statements(*admin);

    // What the server answers to the same statements, asked directly.
    AdminSession direct(run_db);
    QList<Line> expected;
    QStringList expected_statements;
    for (const QString& table : {run_tables[0], run_tables[1], run_tables[2], run_tables[4]}) {
        // Quick is the option the window sends for Check when the test leaves the option box
        // alone.
        const QString statement = QStringLiteral("CHECK TABLE ") + quoted(table) + QStringLiteral(" Quick");
        expected_statements.append(statement);
        // An answer may have several rows, and each becomes one expected line: cut to the columns
        // the grid shows, and red when its message type counts as an error.
        for (const tasks::Row& row : direct.query(statement))
            expected.append(
                {row.mid(0, ui::result_column::count), run::is_error_type(row.value(ui::result_column::message_type))});
    }
    const QList<Line> shown = window.lines();
    QCOMPARE(shown.size(), expected.size());
    bool saw_error = false;
    bool saw_capital_error = false;
    for (int i = 0; i < shown.size(); ++i) {
        QCOMPARE(shown[i].texts, expected[i].texts);
        QCOMPARE(shown[i].red, expected[i].red);
        saw_error = saw_error || shown[i].texts[ui::result_column::message_type] == u"error";
        saw_capital_error = saw_capital_error || shown[i].texts[ui::result_column::message_type] == u"Error";
    }
    // The colour comparison proves nothing about upper and lower case unless both spellings really
    // came, so the fixture itself is checked here.
    QVERIFY2(saw_error && saw_capital_error, "the fixture should make the server send both spellings");
    QCOMPARE(sent, expected_statements);
    QCOMPARE(window.progress_bar()->value(), 100);
    QVERIFY(window.execute_button()->isEnabled());
    QVERIFY(!window.cancel_button()->isEnabled());
}

void TestRunControl::warnings_leave_the_previous_run_on_show_data()
{
    // Names and types must match the QFETCH calls in the test function, which look the values up
    // by column name.
    QTest::addColumn<QString>("database");
    QTest::addColumn<bool>("tables_marked");
    QTest::addColumn<QString>("warning");
    QTest::newRow("no database, tables marked: only the database warning")
        << QString() << true << QStringLiteral("Selecione um banco de dados.");
    QTest::newRow("white space only counts as no database")
        << QStringLiteral("  \t ") << true << QStringLiteral("Selecione um banco de dados.");
    QTest::newRow("neither a database nor a marked table: the database warning first")
        << QString() << false << QStringLiteral("Selecione um banco de dados.");
    QTest::newRow("a database but no marked table")
        << run_db << false << QStringLiteral("Selecione pelo menos uma tabela.");
}

// A refused press must change nothing: the old line, the bar and the buttons stay as they were,
// and no statement leaves for the server.
void TestRunControl::warnings_leave_the_previous_run_on_show()
{
    QFETCH(QString, database);
    QFETCH(bool, tables_marked);
    QFETCH(QString, warning);

    Window window;
    QVERIFY(window.choose_database(run_db, run_tables));
    // What a previous run left on show.
    window.app.add_result_row(QStringLiteral("t"), QStringLiteral("check"), QStringLiteral("status"), QStringLiteral("OK"));
    // With five listed tables a run moves the bar in steps of 20, so 42 can't be mistaken for the
    // progress of a run.
    window.app.update_progress(42);
    window.flush_rows();

    {
        // With the signals blocked the window doesn't hear of the change, so the tables listed for
        // run_db stay in the grid and can be marked even beside a blank database.
        const QSignalBlocker quiet(window.db_combo());
        // A combo box that isn't editable ignores setCurrentText for a text it doesn't hold, so
        // the text is added first. For run_db this only makes a duplicate entry.
        window.db_combo()->addItem(database);
        window.db_combo()->setCurrentText(database);
    }
    QCOMPARE(window.db_combo()->currentText(), database);
    if (tables_marked)
        window.app.check_all_tables();
    else
        window.app.uncheck_all_tables();
    admin->clear_general_log();

    window.press(window.execute_button());
    // Exactly one box, also when both the database and the marks are missing: the first warning
    // ends the attempt.
    QCOMPARE(window.recorder.messages.size(), 1);
    QCOMPARE(window.recorder.messages.first().kind, ui::MessageKind::warning);
    QCOMPARE(window.recorder.messages.first().title, QStringLiteral("Aviso"));
    QCOMPARE(window.recorder.messages.first().text, warning);
    QCOMPARE(window.lines().size(), 1);
    QCOMPARE(window.progress_bar()->value(), 42);
    QVERIFY(window.execute_button()->isEnabled());
    QVERIFY(!window.cancel_button()->isEnabled());
    // Gives a run started by mistake time to reach the server; without the pause the log could be
    // empty merely because it was read too early.
    QTest::qWait(100);
    QVERIFY(maintenance_statements(*admin).isEmpty());
}

// The lock stops the run at the third of five tables. It is released right after the cancel, so
// that statement finishes and its table counts as done: 3 of 5, which puts the bar at 60.
void TestRunControl::cancel_stops_after_the_table_in_hand()
{
    Window window;
    QVERIFY(window.choose_database(run_db, run_tables));
    window.app.check_all_tables();
    AdminSession locker(run_db);
    locker.exec(QStringLiteral("LOCK TABLES c_sessoes WRITE"));
    admin->clear_general_log();

    window.press(window.execute_button());
    // Cancelling before this statement has reached the server could end the run after fewer than
    // three tables.
    const auto worker = admin->wait_for_statement(QStringLiteral("CHECK TABLE `c_sessoes`%"));
    QVERIFY(worker);
    window.press(window.cancel_button());
    QVERIFY(!window.cancel_button()->isEnabled());
    QVERIFY(!window.execute_button()->isEnabled());
    locker.exec(QStringLiteral("UNLOCK TABLES"));

    QVERIFY(window.wait_for_messages(1));
    QCOMPARE(window.recorder.messages.first().text, QStringLiteral("Execução cancelada após 3 de 5 tabelas."));
    QCOMPARE(window.recorder.messages.first().kind, ui::MessageKind::information);
    // Where the tables done put it, not at the end.
    QCOMPARE(window.progress_bar()->value(), 60);
    QStringList tables_shown;
    for (const Line& line : window.lines())
        tables_shown.append(line.texts[ui::result_column::table]);
    // A table may answer with more than one line. Removing duplicates keeps the first of each in
    // place, so the comparison also checks the order of the tables.
    tables_shown.removeDuplicates();
    QCOMPARE(tables_shown,
        QStringList({run_db + QStringLiteral(".a_clientes"), run_db + QStringLiteral(".b_historico"),
            run_db + QStringLiteral(".c_sessoes")}));
    // The log proves that the last two tables were not sent at all, which the grid alone could not
    // tell from answers that were dropped.
    QCOMPARE(maintenance_statements(*admin),
        QStringList({QStringLiteral("CHECK TABLE `a_clientes` Quick"), QStringLiteral("CHECK TABLE `b_historico` Quick"),
            QStringLiteral("CHECK TABLE `c_sessoes` Quick")}));
    QVERIFY(window.execute_button()->isEnabled());
    QVERIFY(!window.cancel_button()->isEnabled());
}

void TestRunControl::failure_mid_run_keeps_lines_and_bar()
{
    Window window;
    QVERIFY(window.choose_database(run_db, run_tables));
    // A name longer than the server allows: it refuses the statement for the second table.
    const QString too_long(70, u'x');
    // Hands the window a listing directly, because no table with a 70-character name can exist on
    // the server, whose limit is 64.
    window.app.on_tables_loaded({run_tables[0], too_long, run_tables[3]});
    admin->clear_general_log();

    window.press(window.execute_button());
    QVERIFY(window.wait_for_messages(1));
    const RecordedMessage failure = window.recorder.messages.first();
    QCOMPARE(failure.kind, ui::MessageKind::critical);
    QCOMPARE(failure.title, QStringLiteral("Erro"));
    QCOMPARE(failure.text, QStringLiteral("Incorrect table name '") + too_long + u'\'');
    // The failure is the refused table's answer, in red, as the server would write it.
    QCOMPARE(window.lines().size(), 2);
    QCOMPARE(window.lines().first().texts[ui::result_column::table], run_db + QStringLiteral(".a_clientes"));
    // The extra parentheses keep the commas inside the braces from being taken as separate macro
    // arguments.
    QCOMPARE(window.lines().last(),
        (Line{{run_db + u'.' + too_long, QStringLiteral("check"), QStringLiteral("error"), failure.text}, true}));
    // One of three tables is done, 100 / 3 cut to 33; the refused table doesn't move the bar.
    QCOMPARE(window.progress_bar()->value(), 33);
    QVERIFY(window.execute_button()->isEnabled());
    QVERIFY(!window.cancel_button()->isEnabled());
    // The first table's statement and the refused one. The third table is not tried after a
    // failure.
    QCOMPARE(maintenance_statements(*admin).size(), 2);
}

// The first run is there to leave lines and a full bar, so that the reset at the start of the
// second one can be seen.
void TestRunControl::press_while_running_is_ignored_and_next_run_starts_clean()
{
    Window window;
    QVERIFY(window.choose_database(run_db, run_tables));
    window.mark_only({run_tables[0], run_tables[1]});
    window.press(window.execute_button());
    QVERIFY(window.wait_for_messages(1));
    QVERIFY(!window.lines().isEmpty());
    QCOMPARE(window.progress_bar()->value(), 100);

    AdminSession locker(run_db);
    locker.exec(QStringLiteral("LOCK TABLES b_historico WRITE"));
    admin->clear_general_log();
    window.press(window.execute_button());
    // The display is reset before the worker can send anything.
    QCOMPARE(window.lines().size(), 0);
    QCOMPARE(window.progress_bar()->value(), 0);
    QVERIFY(admin->wait_for_statement(QStringLiteral("CHECK TABLE `b_historico`%")));
    // The first of two tables is done and the second waits for the lock, so the bar rests at 50.
    // It is polled because progress reaches the window through the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(window.progress_bar()->value(), 50, 5000);

    // A press while the worker runs is ignored, silently, whatever the window shows.
    window.execute_button()->setEnabled(true);
    const int lines_before = static_cast<int>(window.lines().size());
    window.press(window.execute_button());
    // Still the first run's end box only: the ignored press brings no warning of its own.
    QCOMPARE(window.recorder.messages.size(), 1);
    QCOMPARE(static_cast<int>(window.lines().size()), lines_before);
    locker.exec(QStringLiteral("UNLOCK TABLES"));
    QVERIFY(window.wait_for_messages(2));
    QCOMPARE(window.recorder.messages.size(), 2);
    // One statement for each of the two tables; a second run started by the extra press would have
    // added more.
    QCOMPARE(maintenance_statements(*admin).size(), 2);
}

void TestRunControl::first_three_columns_fit_their_widest_text()
{
    Window window;
    window.app.show();
    const QStringList types = {QStringLiteral("status"), QStringLiteral("Error"), QStringLiteral("note")};
    // The texts differ in length and in glyph width: "belvorant.WWWW" has 14 characters,
    // "belvorant.relatorio_antigo" has 26, so a width guessed from the character count would not
    // match the measured one.
    const QStringList names = {QStringLiteral("belvorant.relatorio_antigo"), QStringLiteral("belvorant.resumo_pedidos"),
        QStringLiteral("belvorant.WWWW"), QStringLiteral("belvorant.configuração")};
    for (const QString& name : names) {
        for (const QString& type : types)
            window.app.add_result_row(name, QStringLiteral("optimize"), type, QStringLiteral("OK"));
    }
    window.flush_rows();

    // As wide as the item view itself would make them: the widest cell's size hint, plus the grid line.
    QTableView* grid = window.result_grid();
    for (int column = 0; column < ui::result_column::message_text; ++column) {
        // The heading sets the minimum, for a column whose cells are all narrower than its title.
        int widest = grid->horizontalHeader()->sectionSizeHint(column);
        for (int row = 0; row < grid->model()->rowCount(); ++row) {
            QStyleOptionViewItem option;
            option.initFrom(grid);
            option.font = grid->font();
            option.fontMetrics = QFontMetrics(grid->font());
            widest = std::max(widest, grid->itemDelegate()->sizeHint(option, grid->model()->index(row, column)).width() + 1);
        }
        QCOMPARE(grid->columnWidth(column), widest);
    }
    // The message column takes whatever width is left, so it has no widest text to be compared
    // with.
    QCOMPARE(grid->horizontalHeader()->sectionResizeMode(ui::result_column::message_text), QHeaderView::Stretch);
}

namespace {

// Returns the name it was given so that a member initializer can create the database and store its
// name in one step, before the next member connects to it.
QString with_two_tables(AdminSession& admin, const QString& database)
{
    admin.recreate_database(database, {QStringLiteral("CREATE TABLE a_pedidos (id INT) ENGINE=MyISAM"),
                                          QStringLiteral("CREATE TABLE b_itens (id INT) ENGINE=MyISAM")});
    return database;
}

// A shown window whose run over two tables waits, from the first, for a lock another session holds.
struct RunInLockWait {
    RunInLockWait(AdminSession& admin, const QString& database)
        : name(with_two_tables(admin, database))
        , locker(name)
    {
        // Taken before the run can start, so the run stops at its first table and has no table
        // done while the lock is held.
        locker.exec(QStringLiteral("LOCK TABLES a_pedidos WRITE"));
        window.app.show();
        window.app.activateWindow();
    }

    // Starts the run and waits (bounded) until the caption names the lock wait.
    bool start(AdminSession& admin, const QString& function_name)
    {
        // Reports failure through the return value, since QVERIFY returns without a value and
        // can't be used in a function that returns bool. Callers wrap the call in QVERIFY.
        if (!QTest::qWaitForWindowActive(&window.app)
            || !window.choose_database(name, {QStringLiteral("a_pedidos"), QStringLiteral("b_itens")}))
            return false;
        window.func_combo()->setCurrentText(function_name);
        admin.clear_general_log();
        window.press(window.execute_button());
        // Once this succeeds the window itself has noticed the lock wait, which is more than the
        // statement having been sent: a cancel or close that follows meets a run known to be
        // waiting.
        return QTest::qWaitFor(
            [this] { return caption()->text().endsWith(QStringLiteral(" — aguardando bloqueio da tabela")); }, 10000);
    }

    QLabel* caption() const { return window.child<QLabel>("run_status_label"); }

    // Must stay the first member: its initializer creates the database that locker then opens.
    const QString name;
    // Declared first, so that the lock goes after the window, which waits for its run.
    AdminSession locker;
    Window window;
};

} // namespace

void TestRunControl::a_lock_wait_is_named_and_a_check_in_it_can_be_cancelled()
{
    RunInLockWait held(*admin, QStringLiteral("belvorant_lock_window"));
    QVERIFY(held.start(*admin, QStringLiteral("Check")));
    QVERIFY2(held.caption()->text().startsWith(QStringLiteral("Verificando a_pedidos — 1 de 2")),
        qPrintable(held.caption()->text()));

    // Esc is "Cancelar": the CHECK in its lock wait ends at once, and the table counts as not done.
    QElapsedTimer since_cancel;
    since_cancel.start();
    QTest::keyClick(held.window.table_grid(), Qt::Key_Escape);
    // Allows far more than the two seconds checked next, so that a slow cancel fails with its
    // measured time and not just with a missing box.
    QVERIFY(held.window.wait_for_messages(1, 10000));
    QVERIFY2(since_cancel.elapsed() < 2000, qPrintable(QString::number(since_cancel.elapsed())));
    QCOMPARE(held.window.result_count(), 0);
    // The lock is still held here, so only the kill can have ended the CHECK. KILL QUERY ID names
    // one statement, not the connection, so it can't hit a later statement sent over the same
    // connection.
    const QStringList logged = admin->logged_statements();
    QVERIFY2(!logged.isEmpty() && logged.last().startsWith(QStringLiteral("KILL QUERY ID ")),
        qPrintable(logged.join(u'|')));
    QCOMPARE(maintenance_statements(*admin), QStringList {QStringLiteral("CHECK TABLE `a_pedidos` Quick")});
    // Released only after the checks; an earlier unlock would let the CHECK finish by itself and
    // hide a cancel that did nothing.
    held.locker.exec(QStringLiteral("UNLOCK TABLES"));
}

// A REPAIR, unlike the CHECK in the test before, is left to finish when the run is cancelled, so
// closing has to be put off until the lock is gone and the statement has ended.
void TestRunControl::closing_during_a_run_asks_and_waits_for_the_statement()
{
    RunInLockWait held(*admin, QStringLiteral("belvorant_lock_close"));
    QVERIFY(held.start(*admin, QStringLiteral("Repair")));
    Window& window = held.window;

    // "Não": nothing happens.
    window.recorder.answer = false;
    window.app.close();
    QCOMPARE(window.recorder.messages.size(), 1);
    QCOMPARE(window.recorder.messages.first().kind, ui::MessageKind::question);
    QCOMPARE(window.recorder.messages.first().text,
        QStringLiteral("Uma execução está em andamento. Cancelar e fechar quando a tabela em curso terminar?"));
    QVERIFY(window.app.isVisible());
    QVERIFY(window.cancel_button()->isEnabled());

    // "Sim": the run is cancelled, the REPAIR in its lock wait is not killed, and the window stays in sight until
    // it has ended.
    window.recorder.answer = true;
    window.app.close();
    QCOMPARE(window.recorder.messages.size(), 2);
    QVERIFY(window.app.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(held.caption()->text().startsWith(QStringLiteral("Cancelando")), 5000);
    // Time enough for a window that closes too early, or a REPAIR that was killed, to show itself
    // while the lock is still held.
    QTest::qWait(1500);
    QVERIFY(window.app.isVisible());
    held.locker.exec(QStringLiteral("UNLOCK TABLES"));
    QTRY_VERIFY_WITH_TIMEOUT(!window.app.isVisible(), 10000);
    // The two messages are the two questions. The cancelled run adds no end box, which would stand
    // in the way of the closing window.
    QCOMPARE(window.recorder.messages.size(), 2);
    // b_itens is missing from the log: the cancel took effect once the table in hand had ended.
    QCOMPARE(maintenance_statements(*admin), QStringList {QStringLiteral("REPAIR TABLE `a_pedidos` Quick")});
    for (const QString& statement : admin->logged_statements())
        QVERIFY2(!statement.startsWith(QStringLiteral("KILL")), qPrintable(statement));
}

// The question asked on closing is left open until the run ends by itself: it goes away, no end box opens over
// it, and the window closes as asked.
void TestRunControl::a_close_question_left_open_goes_with_the_run()
{
    RunInLockWait held(*admin, QStringLiteral("belvorant_lock_close_open"));
    QVERIFY(held.start(*admin, QStringLiteral("Repair")));
    Window& window = held.window;

    window.recorder.leave_questions_open = true;
    // Set up before close(), which doesn't return while the question is open; the unlock can
    // therefore only come from the event loop that runs meanwhile.
    QTimer::singleShot(300, &window.app, [&held] { held.locker.exec(QStringLiteral("UNLOCK TABLES")); });
    window.app.close();
    // The question was taken back by the window and not answered, and that is what lets close()
    // return.
    QCOMPARE(window.recorder.withdrawn, 1);
    QCOMPARE(window.recorder.messages.size(), 1);
    QCOMPARE(window.recorder.messages.first().kind, ui::MessageKind::question);
    QTRY_VERIFY_WITH_TIMEOUT(!window.app.isVisible(), 10000);
    QCOMPARE(window.recorder.messages.size(), 1);
    // Both tables were repaired: a question left unanswered doesn't cancel the run. The
    // parentheses again guard the commas from the macro.
    QCOMPARE(maintenance_statements(*admin),
        (QStringList {QStringLiteral("REPAIR TABLE `a_pedidos` Quick"), QStringLiteral("REPAIR TABLE `b_itens` Quick")}));
}

// The class with Q_OBJECT is defined in this .cpp, so its generated .moc has to be included here
// for the slots to be found and linked.
BELVORANT_TEST_MAIN(TestRunControl)
#include "tst_run_control.moc"
