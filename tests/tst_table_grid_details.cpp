// The table grid's details on the real window against the private server: kinds and engines in the tooltips
// with no table opened, sizes on F6, the marks line, the marking actions, the question before OPTIMIZE and
// REPAIR, the time left and the space an OPTIMIZE gave back.
#include "ui/caption_label.h"
#include "ui/message_presenter.h"
#include "run/number_format.h"
#include "run/table_facts.h"
#include "window_driver.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <optional>

using namespace testing;

namespace {

// Drives a real window through WindowDriver and compares what it shows with what an AdminSession
// reads straight from the server. initTestCase builds one database that most tests share, and Qt
// Test runs the slots in the order they are declared, so the OPTIMIZE that makes retalhos whole
// has to stay last. A typical test calls list_fixture, then read_sizes on the same window if it
// needs sizes, then sets marks and starts a run. Messages usually end in the window's recorder;
// two tests put in a presenter that shows the real box instead. Tests that need a damaged or
// freshly fragmented table build a database of their own.
const QString database = QStringLiteral("belvorant_grade_detalhes");
// As the grid lists them.
const QStringList all_tables{QStringLiteral("clientes"), QStringLiteral("histórico"), QStringLiteral("pedidos"),
    QStringLiteral("resumo"), QStringLiteral("retalhos")};

// SHOW STATUS returns name and value, hence column 1 of the only row. The counter is cumulative
// and server-wide, so only two readings compared with each other mean anything, and a table opened
// by another session would count too.
qint64 opened_tables(AdminSession& admin)
{
    return admin.query(QStringLiteral("SHOW GLOBAL STATUS LIKE 'Opened_tables'")).value(0).value(1).toLongLong();
}

// The column is pasted in as it stands, so an expression such as DATA_LENGTH + INDEX_LENGTH works
// as well as a name. Table names are not escaped and must hold no quote. Text that is no number
// becomes 0, so a 0 alone does not prove that a size was read.
qint64 schema_value(AdminSession& admin, const QString& column, const QString& table)
{
    return admin
        .query(QStringLiteral("SELECT ") + column
            + QStringLiteral(" FROM information_schema.TABLES WHERE TABLE_SCHEMA = '") + database
            + QStringLiteral("' AND TABLE_NAME = '") + table + u'\'')
        .value(0)
        .value(0)
        .toLongLong();
}

// Finds the row by the name in column 1, not by position. The text for a missing row holds none of
// the words the waiting helpers look for, so they keep polling while the grid is still being
// filled.
QString tooltip_of(const WindowDriver& window, const QString& table)
{
    for (int row = 0; row < window.table_grid()->rowCount(); ++row) {
        const QTableWidgetItem* name = window.table_grid()->item(row, 1);
        if (name != nullptr && name->text() == table)
            return name->toolTip();
    }
    return QStringLiteral("<no row>");
}

// Relies on marks() and table_names() running in step, row by row. The result is in grid order, so
// expected lists must be written in that order too.
QStringList marked_names(const WindowDriver& window)
{
    QStringList names;
    const QList<Qt::CheckState> marks = window.marks();
    const QStringList tables = window.table_names();
    for (qsizetype i = 0; i < marks.size(); ++i)
        if (marks[i] == Qt::Checked)
            names.append(tables[i]);
    return names;
}

QLabel* marks_line(const WindowDriver& window)
{
    return window.child<QLabel>("marks_line");
}

// The caption's whole text, however much of it fits.
QString caption(const WindowDriver& window)
{
    return window.child<ui::CaptionLabel>("run_status_label")->caption();
}

// The window listing the fixture database with its kinds known (the view's tooltip says so).
bool list_fixture(WindowDriver& window)
{
    // Shown and active, so that F6 reaches it.
    window.app.show();
    if (!QTest::qWaitForWindowActive(&window.app))
        return false;
    if (!window.choose_database(database, all_tables)) {
        // A bare false would only say that the listing failed; printing the names that did arrive
        // shows which table is missing or out of place.
        qWarning("listed: %s", qPrintable(window.table_names().join(u',')));

        return false;
    }
    // The names are there before the kinds, so choosing the database is not enough. The view's
    // tooltip stands for the whole grid here: the first test compares the five tooltips right
    // afterwards without waiting again.
    return QTest::qWaitFor([&] { return tooltip_of(window, QStringLiteral("resumo")).endsWith(u"visão"); }, 20000);
}

// F6, then until the sizes are on show (the fragmented table's tooltip names its rows).
bool read_sizes(WindowDriver& window)
{
    // Needs list_fixture first, for the active window and the rows. A window's first F6 asks
    // whether to read, and nothing here answers: the presenter in place has to say yes, or the
    // wait below runs its 20 s and returns false.
    QTest::keyClick(&window.app, Qt::Key_F6);
    // Before the sizes the tooltip is just "retalhos — MyISAM", so the word for rows can come only
    // from a finished reading.
    return QTest::qWaitFor(
        [&] { return tooltip_of(window, QStringLiteral("retalhos")).contains(QStringLiteral("linhas")); }, 20000);
}

// Shows the real box and answers it with a key, as a person would, keeping the text of its default button. Each
// pass of the box's own event loop looks for it; at most 10 s, then it is closed unanswered.
bool answer_real_box(QWidget* parent, const ui::Message& message, int key, Qt::KeyboardModifiers modifiers,
    QString& default_text)
{
    QElapsedTimer waited;
    waited.start();
    // The box blocks the caller until it is answered, so the key has to come from a timer that is
    // set up beforehand and fires inside the box's event loop.
    auto* press = new QTimer(parent);
    press->setInterval(20);
    // press is captured by value; the stopwatch, the key and default_text are references into this
    // call, which stays on the stack while show_message_box has not returned.
    QObject::connect(press, &QTimer::timeout, parent, [&, press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No box yet: try again in 20 ms. Once 10 s are over the handler goes on without one, so
        // that the timer ends itself.
        if (box == nullptr && waited.elapsed() < 10000)
            return;
        // Scheduled before the key is sent, so that this timer answers one box and does not stay
        // to press a key in a later one. deleteLater lets the running handler finish first.
        press->deleteLater();
        if (box == nullptr)
            return;
        // Read before the key, which closes the box. Without a default button the caller's string
        // stays as it was, and its comparison with "Cancelar" fails.
        if (box->defaultButton() != nullptr)
            default_text = box->defaultButton()->text();
        // A box found after 9 990 ms still gets its key; from 10 000 ms on it is rejected, so that
        // the blocking call below returns and the test does not hang.
        if (waited.elapsed() >= 10000)
            box->reject();
        else
            QTest::keyClick(box, Qt::Key(key), modifiers);
    });
    press->start();
    // Returns only when the box has closed, so the answer and default_text are both set when the
    // caller goes on.
    return ui::show_message_box(parent, message);
}

// Two tests tell the sizes question from other messages by this title, so it must match the
// window's wording to the letter.
const QString sizes_question_title = QStringLiteral("Ler tamanhos e espaço livre");

} // namespace

// Qt Test takes the rows for a slot from the slot of the same name ending in _data and calls the
// test once per row, so each row starts with a new window and recorder.
class TableGridDetailsTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Comes before the first AdminSession; the sessions and windows of the later tests count
        // on this choice and do not repeat it.
        PrivateServer::use();
        AdminSession admin;
        admin.recreate_database(database,
            mixed_tables());
    }

    // IF EXISTS lets the cleanup pass even when initTestCase failed before the database was made.
    void cleanupTestCase() { AdminSession().exec(QStringLiteral("DROP DATABASE IF EXISTS ") + quoted(database)); }

    // Engines and the view, from the table definitions alone: the server's counter of opened tables stands still
    // from before the window starts until every tooltip is there.
    void kinds_in_tooltips_with_no_table_opened()
    {
        AdminSession admin;
        // Empties the table cache. A table still open from building the fixture could be used
        // without raising the counter, and the test would then pass although the window had opened
        // it.
        admin.exec(QStringLiteral("FLUSH TABLES"));
        const qint64 before = opened_tables(admin);
        WindowDriver window;
        QVERIFY(list_fixture(window));
        // Compared before anything else is asked of the server, so a difference can be put down to
        // the listing.
        QCOMPARE(opened_tables(admin), before);

        // Same order as all_tables, since the two lists are compared element by element.
        const QStringList expected{QStringLiteral("clientes — MyISAM"), QStringLiteral("histórico — Aria"),
            QStringLiteral("pedidos — InnoDB"), QStringLiteral("resumo — visão"), QStringLiteral("retalhos — MyISAM")};
        QStringList tooltips;
        for (const QString& table : all_tables)
            tooltips.append(tooltip_of(window, table));
        QCOMPARE(tooltips, expected);

        // Checks both ways: the view's name is italic and coloured, and the names of real tables
        // are neither.
        for (int row = 0; row < window.table_grid()->rowCount(); ++row) {
            const QTableWidgetItem* name = window.table_grid()->item(row, 1);
            const bool view = name->text() == u"resumo";
            QCOMPARE(name->font().italic(), view);
            QCOMPARE(name->foreground().style() != Qt::NoBrush, view);
        }
        // Tables are marked as soon as they are listed. With no sizes read the line ends after the
        // count, while sizes_after_f6 expects a size behind it.
        QCOMPARE(marks_line(window)->text(), QStringLiteral("5 de 5 tabelas marcadas"));
        // Free space is known only once sizes have been read, so until F6 there is nothing to
        // judge fragmentation by.
        QVERIFY(!window.child<QAction>("mark_fragmented_action")->isEnabled());
    }

    // F6 reads what information_schema says; the marks line then adds the marked tables' size, and follows the
    // marks as they change.
    void sizes_after_f6()
    {
        AdminSession admin;
        WindowDriver window;
        QVERIFY(list_fixture(window));
        QVERIFY(read_sizes(window));

        // Read after the window's own reading. The two agree because nothing writes to the fixture
        // in between.
        const qint64 rows = schema_value(admin, QStringLiteral("TABLE_ROWS"), QStringLiteral("retalhos"));
        const qint64 bytes =
            schema_value(admin, QStringLiteral("DATA_LENGTH + INDEX_LENGTH"), QStringLiteral("retalhos"));
        const qint64 free = schema_value(admin, QStringLiteral("DATA_FREE"), QStringLiteral("retalhos"));
        // Only the start is compared, so the tooltip may carry more after the free space.
        QVERIFY(tooltip_of(window, QStringLiteral("retalhos"))
                    .startsWith(QStringLiteral("retalhos — MyISAM — ") + run::number(rows)
                        + QStringLiteral(" linhas — ") + run::facts::size_text(bytes) + QStringLiteral(", ")
                        + run::facts::size_text(free) + QStringLiteral(" livres")));
        // A view has no files of its own: F6 leaves its tooltip as it was after the listing.
        QCOMPARE(tooltip_of(window, QStringLiteral("resumo")), QStringLiteral("resumo — visão"));

        // The view is left out of the sum but still counted in "5 de 5", so the line's count
        // covers one name more than its size does.
        qint64 all_bytes = 0;
        for (const QString& table : all_tables)
            if (table != u"resumo")
                all_bytes += schema_value(admin, QStringLiteral("DATA_LENGTH + INDEX_LENGTH"), table);
        QCOMPARE(marks_line(window)->text(),
            QStringLiteral("5 de 5 tabelas marcadas — ") + run::facts::size_text(all_bytes));
        window.unmark(QStringLiteral("pedidos"));
        const qint64 pedidos =
            schema_value(admin, QStringLiteral("DATA_LENGTH + INDEX_LENGTH"), QStringLiteral("pedidos"));
        // One mark fewer takes exactly that table's bytes off the total. The label is polled
        // because it may follow the marks a moment later.
        QTRY_COMPARE(marks_line(window)->text(),
            QStringLiteral("4 de 5 tabelas marcadas — ") + run::facts::size_text(all_bytes - pedidos));
        window.press(window.btn_uncheck_all());
        // Once sizes are known, an empty selection shows a size of zero; the size part does not
        // disappear again.
        QTRY_COMPARE(
            marks_line(window)->text(), QStringLiteral("0 de 5 tabelas marcadas — ") + run::facts::size_text(0));
    }

    // The marks beforehand matter as much as the action. Starting from all five shows that an
    // action clears marks, starting from none that it sets them, and starting from two that
    // unmarking views leaves the unmarked tables unmarked.
    void marking_actions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("marked_before");
        QTest::addColumn<QStringList>("marked_after");
        const QStringList views_only{QStringLiteral("resumo")};
        QTest::newRow("REPAIR: MyISAM and Aria, not InnoDB nor the view")
            << QStringLiteral("mark_repairable_action") << all_tables
            << QStringList{QStringLiteral("clientes"), QStringLiteral("histórico"), QStringLiteral("retalhos")};
        QTest::newRow("fragmented: the MyISAM table with its rows deleted, from none marked")
            << QStringLiteral("mark_fragmented_action") << QStringList{} << QStringList{QStringLiteral("retalhos")};
        QTest::newRow("views unmarked, the rest as it was")
            << QStringLiteral("unmark_views_action")
            << QStringList{QStringLiteral("histórico"), QStringLiteral("resumo")}
            << QStringList{QStringLiteral("histórico")};
        QTest::newRow("views unmarked from all")
            << QStringLiteral("unmark_views_action") << all_tables
            << QStringList{QStringLiteral("clientes"), QStringLiteral("histórico"), QStringLiteral("pedidos"),
                   QStringLiteral("retalhos")};
    }

    void marking_actions()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, marked_before);
        QFETCH(QStringList, marked_after);
        WindowDriver window;
        QVERIFY(list_fixture(window));
        // Read for each row of the data, because the fragmented action stays disabled until sizes
        // are known.
        QVERIFY(read_sizes(window));
        window.mark_only(marked_before);
        // The actions are looked up by object name. The temporary byte array lives to the end of
        // this statement, which is long enough for the lookup.
        auto* command = window.child<QAction>(action.toLatin1().constData());
        QVERIFY(command->isEnabled());
        command->trigger();
        // The marks change at once, but the label below is polled. For the REPAIR row it must
        // begin "3 de 5 tabelas marcadas"; the size behind that is not compared.
        QCOMPARE(marked_names(window), marked_after);
        QTRY_VERIFY(marks_line(window)->text().startsWith(
            QString::number(marked_after.size()) + QStringLiteral(" de 5 tabelas marcadas")));
    }

    // An empty option means that the option box is left alone and the command line names no
    // option. The warnings are listed in the order the question must show them.
    void question_before_the_run_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QStringList>("warnings");
        QTest::newRow("OPTIMIZE: InnoDB rebuilt, the view fails")
            << QStringLiteral("Optimize") << QString()
            << QStringList{QStringLiteral("clientes"), QStringLiteral("pedidos"), QStringLiteral("resumo")}
            << QStringLiteral("clientes, pedidos e resumo")
            << QStringList{QStringLiteral("1 tabela InnoDB será recriada (OPTIMIZE recria a tabela e atualiza "
                                          "estatísticas)."),
                   QStringLiteral("1 visão não é tabela e terminará com erro.")};
        // The counterpart of the other rows: neither engine draws a warning, so the question must
        // end with the table names, without even a blank line.
        QTest::newRow("OPTIMIZE over MyISAM and Aria: nothing to warn of")
            << QStringLiteral("Optimize") << QString()
            << QStringList{QStringLiteral("clientes"), QStringLiteral("histórico")}
            << QStringLiteral("clientes e histórico") << QStringList{};
        QTest::newRow("REPAIR: InnoDB only reported")
            << QStringLiteral("Repair") << QStringLiteral("Quick")
            << QStringList{QStringLiteral("pedidos"), QStringLiteral("retalhos")}
            << QStringLiteral("pedidos e retalhos")
            << QStringList{QStringLiteral("1 tabela InnoDB não suporta REPAIR e será apenas relatada.")};
        // Two sources of warnings at once: the one about the marked view comes before the one
        // about the chosen option.
        QTest::newRow("REPAIR USE_FRM with a view")
            << QStringLiteral("Repair") << QStringLiteral("Use_FRM")
            << QStringList{QStringLiteral("clientes"), QStringLiteral("resumo")}
            << QStringLiteral("clientes e resumo")
            << QStringList{QStringLiteral("1 visão não é tabela e terminará com erro."),
                   QStringLiteral("USE_FRM recria o índice a partir da definição: use somente se REPAIR comum falhar; "
                                  "linhas podem ser perdidas.")};
    }

    // The question names what the run will touch; "Cancelar" starts nothing (the general log stays empty).
    void question_before_the_run()
    {
        QFETCH(QString, function);
        QFETCH(QString, option);
        QFETCH(QStringList, tables);
        QFETCH(QString, named);
        QFETCH(QStringList, warnings);
        AdminSession admin;
        WindowDriver window;
        QVERIFY(list_fixture(window));
        window.mark_only(tables);
        window.func_combo()->setCurrentText(function);
        if (!option.isEmpty())
            window.opt_combo()->setCurrentText(option);
        // Makes the recorder decline, and has to be set before the button is pressed, because the
        // question comes during the press.
        window.recorder.answer = false;
        // Cleared after the listing and just before the press, so that a maintenance statement
        // found later can only come from this press.
        admin.clear_general_log();
        window.press(window.execute_button());

        QCOMPARE(window.recorder.confirmations.size(), 1);
        const RecordedMessage& asked = window.recorder.confirmations.first();
        QCOMPARE(asked.kind, ui::MessageKind::question);
        QCOMPARE(asked.title, QStringLiteral("Confirmar"));
        // For Repair with Use_FRM over two tables the lines read "Comando: REPAIR TABLE USE_FRM"
        // and "Tabelas: 2 tabelas", followed by the names. The combo boxes' mixed case becomes
        // capitals.
        QStringList expected{QStringLiteral("Servidor: ") + tasks::ConnectionSettings::read().account_line(),
            QStringLiteral("Banco de dados: ") + database,
            QStringLiteral("Comando: ") + function.toUpper() + QStringLiteral(" TABLE")
                + (option.isEmpty() ? QString() : u' ' + option.toUpper()),
            QStringLiteral("Tabelas: ") + QString::number(tables.size()) + QStringLiteral(" tabelas"), named};
        // One empty line sets the warnings apart. It is expected only together with them, so a
        // stray blank line at the end fails the comparison.
        if (!warnings.isEmpty())
            expected << QString() << warnings;
        QCOMPARE(asked.text.split(u'\n'), expected);

        // That nothing happens gives no signal to wait for; 300 ms leave a run started by mistake
        // time to reach the log or disable the button.
        QTest::qWait(300);
        QVERIFY(window.execute_button()->isEnabled());
        QCOMPARE(window.recorder.messages.size(), 0);
        QCOMPARE(maintenance_statements(admin), QStringList{});
    }

    // Return tries the default button and Esc the escape button. The third row shows that the box
    // can be accepted by key at all; without it the first two would also pass if no key could ever
    // start the run.
    void the_real_question_needs_executar_itself_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("runs");
        QTest::newRow("a stray Return answers Cancelar") << int(Qt::Key_Return) << Qt::KeyboardModifiers{} << false;
        QTest::newRow("Esc answers Cancelar") << int(Qt::Key_Escape) << Qt::KeyboardModifiers{} << false;
        QTest::newRow("Alt+E, the mnemonic, answers Executar")
            << int(Qt::Key_E) << Qt::KeyboardModifiers{Qt::AltModifier} << true;
    }

    // The box itself, as the user meets it after Ctrl+Return over every table: Cancelar is its default and Esc
    // button, so only Executar's own key (or Tab, or the mouse) starts the OPTIMIZE.
    void the_real_question_needs_executar_itself()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, runs);
        AdminSession admin;
        WindowDriver window;
        QVERIFY(list_fixture(window));
        QVERIFY(window.wait_for_background_listings());
        QString default_text;
        bool asked = false;
        // Kept apart from asked, so that a box that never returned an answer differs from one
        // answered with no.
        std::optional<bool> answered;
        // Only the confirmation becomes a real box. Other messages still go to the recorder, where
        // wait_for_messages below looks for the end of the run.
        window.app.set_message_presenter([&](QWidget* parent, const ui::Message& message) {
            if (message.title != u"Confirmar")
                return window.recorder.presenter()(parent, message);
            asked = true;
            answered = answer_real_box(parent, message, key, modifiers, default_text);
            return *answered;
        });
        // Only the view, so that an OPTIMIZE that does run leaves the tables' sizes to the tests after this one.
        window.mark_only({QStringLiteral("resumo")});
        window.func_combo()->setCurrentText(QStringLiteral("Optimize"));
        admin.clear_general_log();
        // The presenter runs inside this call, so when it returns the box has been shown and
        // answered, and the checks below need no wait.
        QTest::keyClick(&window.app, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(asked);
        QVERIFY(answered.has_value());
        QCOMPARE(*answered, runs);
        QCOMPARE(default_text, QStringLiteral("Cancelar"));
        if (runs) {
            // The end message comes first, then the log is read: by then the statement has surely
            // been sent.
            QVERIFY(window.wait_for_messages(1));
            QCOMPARE(maintenance_statements(admin), QStringList{QStringLiteral("OPTIMIZE TABLE `resumo`")});
            return;
        }
        QTest::qWait(300);
        QVERIFY(window.execute_button()->isEnabled());
        QCOMPARE(maintenance_statements(admin), QStringList{});
    }

    // With sizes read the question adds the tables' size; CHECK asks nothing and runs.
    void sizes_in_the_question_and_check_asks_nothing()
    {
        AdminSession admin;
        WindowDriver window;
        QVERIFY(list_fixture(window));
        QVERIFY(read_sizes(window));
        window.mark_only({QStringLiteral("retalhos")});
        window.func_combo()->setCurrentText(QStringLiteral("Repair"));
        // The REPAIR is declined, so retalhos keeps its free space for the last test.
        window.recorder.answer = false;
        window.press(window.execute_button());
        QCOMPARE(window.recorder.confirmations.size(), 1);
        const qint64 bytes =
            schema_value(admin, QStringLiteral("DATA_LENGTH + INDEX_LENGTH"), QStringLiteral("retalhos"));
        // One marked table gives the singular "1 tabela", with the size behind a dash. Searching
        // the split lines ties the match to a whole line.
        QVERIFY(window.recorder.confirmations.first().text.split(u'\n').contains(
            QStringLiteral("Tabelas: 1 tabela — ") + run::facts::size_text(bytes)));

        window.func_combo()->setCurrentText(QStringLiteral("Check"));
        admin.clear_general_log();
        window.press(window.execute_button());
        QVERIFY(window.wait_for_messages(1));
        // Still 1, the question from the declined REPAIR: CHECK added none.
        QCOMPARE(window.recorder.confirmations.size(), 1);
        // The test chooses no option, so Quick is what the window itself uses for Check here.
        QCOMPARE(maintenance_statements(admin), QStringList{QStringLiteral("CHECK TABLE `retalhos` Quick")});
    }

    // A run held for a few seconds on its second table by another session's lock: with the sizes read, the
    // caption adds the time left once the first table is done and 5 s have passed.
    void time_left_in_the_caption()
    {
        WindowDriver window;
        QVERIFY(list_fixture(window));
        QVERIFY(read_sizes(window));
        // clientes stands before retalhos in the grid, so the run can finish one table, which
        // gives it a speed to estimate from, before it meets the lock.
        window.mark_only({QStringLiteral("clientes"), QStringLiteral("retalhos")});
        // The session starts in the fixture database, so the LOCK below can name the table alone.
        // The lock belongs to this session and holds until its UNLOCK TABLES.
        AdminSession locker(database);
        locker.exec(QStringLiteral("LOCK TABLES retalhos WRITE"));
        window.press(window.execute_button());
        QTRY_VERIFY_WITH_TIMEOUT(caption(window).contains(QStringLiteral("aguardando bloqueio")), 10000);
        // Checked as soon as the wait for the lock shows, while the run is still too young for an
        // estimate.
        QVERIFY(!caption(window).contains(QStringLiteral("restantes")));
        QTRY_VERIFY_WITH_TIMEOUT(caption(window).contains(QStringLiteral(" restantes")), 10000);
        locker.exec(QStringLiteral("UNLOCK TABLES"));
        // Releasing the lock lets the second table finish. The end message marks the point from
        // which the caption must no longer speak of time left.
        QVERIFY(window.wait_for_messages(1));
        QVERIFY(!caption(window).contains(QStringLiteral("restantes")));
    }

    // The same three keys as for the OPTIMIZE question, tried on the other box, so that neither
    // can be accepted by a stray key.
    void the_sizes_question_needs_executar_itself_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("reads");
        QTest::newRow("a stray Return answers Cancelar") << int(Qt::Key_Return) << Qt::KeyboardModifiers{} << false;
        QTest::newRow("Esc answers Cancelar") << int(Qt::Key_Escape) << Qt::KeyboardModifiers{} << false;
        QTest::newRow("Alt+E, the mnemonic, answers Executar")
            << int(Qt::Key_E) << Qt::KeyboardModifiers{Qt::AltModifier} << true;
    }

    // The first F6 of a window says what reading the sizes may do, in a real box whose default and Esc button is
    // Cancelar.
    void the_sizes_question_needs_executar_itself()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, reads);
        WindowDriver window;
        QVERIFY(list_fixture(window));
        QString default_text;
        // A list, so that the test can check that there was exactly one question and then its kind
        // and text.
        QList<ui::Message> asked;
        std::optional<bool> answered;
        window.app.set_message_presenter([&](QWidget* parent, const ui::Message& message) {
            if (message.title != sizes_question_title)
                return window.recorder.presenter()(parent, message);
            asked.append(message);
            answered = answer_real_box(parent, message, key, modifiers, default_text);
            return *answered;
        });
        QTest::keyClick(&window.app, Qt::Key_F6);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().kind, ui::MessageKind::question);
        QCOMPARE(asked.first().text,
            QStringLiteral("Ler tamanhos abre todas as tabelas; o servidor pode tentar reparar uma tabela MyISAM ou "
                           "Aria danificada ao abri-la. Continuar?"));
        QVERIFY(answered.has_value());
        QCOMPARE(*answered, reads);
        QCOMPARE(default_text, QStringLiteral("Cancelar"));
        const auto sizes_shown = [&] {
            return tooltip_of(window, QStringLiteral("retalhos")).contains(QStringLiteral("linhas"));
        };
        // A reading that should happen is polled for and ends early; one that should not happen
        // gets a fixed 500 ms in which to show itself.
        if (reads) {
            QVERIFY(QTest::qWaitFor(sizes_shown, 20000));
        } else {
            QTest::qWait(500);
            QVERIFY(!sizes_shown());
        }
        QCOMPARE(window.recorder.messages.size(), 0);
    }

    // A table the server cannot open: its tooltip gives the server's reason, its name is red, and "Marcar somente
    // tabelas com erro" marks it, with no run before. F6 asks until it is let read, then no more.
    void a_table_the_server_cannot_open_after_f6()
    {
        // A database of its own, so that the damaged table does not disturb the listings and sums
        // of the shared fixture.
        const QString damaged = QStringLiteral("belvorant_grade_danificada");
        const QString broken = QStringLiteral("historico_corrompido");
        const QStringList tables{broken, QStringLiteral("pedidos")};
        AdminSession admin;
        admin.recreate_database(damaged,
            {QStringLiteral(
                 "CREATE TABLE historico_corrompido (id INT PRIMARY KEY, v CHAR(20), KEY (v)) ENGINE=MyISAM"),
                QStringLiteral("INSERT INTO historico_corrompido SELECT seq, seq FROM seq_1_to_1000"),
                QStringLiteral("CREATE TABLE pedidos (id INT PRIMARY KEY) ENGINE=MyISAM"),
                QStringLiteral("INSERT INTO pedidos VALUES (1), (2)")});
        // Runs on every way out, including a failed check. Declared after admin, it still has the
        // session to work with; declared before the window, it drops the database only after the
        // window is gone.
        const auto drop =
            qScopeGuard([&] { admin.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + quoted(damaged)); });
        QVERIFY(break_myisam_index(admin, damaged, broken));
        // What the server says of it to anyone who asks for a column it must open the table for.
        const QString reason =
            admin
                .query(QStringLiteral("SELECT TABLE_COMMENT, DATA_LENGTH FROM information_schema.TABLES"
                                      " WHERE TABLE_SCHEMA = '%1' AND TABLE_NAME = '%2'")
                           .arg(damaged, broken))
                .value(0)
                .value(0);
        // Makes sure that the damage took effect before the window is tested, so a table that
        // still opens fails here and not at the tooltip.
        QCOMPARE(reason, QStringLiteral("Incorrect file format 'historico_corrompido'"));

        WindowDriver window;
        window.app.show();
        QVERIFY(QTest::qWaitForWindowActive(&window.app));
        QVERIFY(window.choose_database(damaged, tables));
        // The engine is known from the table's definition, so before F6 the damaged table looks
        // like a sound one.
        QVERIFY(QTest::qWaitFor([&] { return tooltip_of(window, broken) == broken + QStringLiteral(" — MyISAM"); },
            20000));
        // The table must be in the list: for an unknown name indexOf gives -1, and there is no
        // item at that row.
        const auto name_item = [&](const QString& table) {
            return window.table_grid()->item(static_cast<int>(window.table_names().indexOf(table)), 1);
        };

        // Declined: nothing is read, and the next F6 asks again.
        window.recorder.size_answer = false;
        QTest::keyClick(&window.app, Qt::Key_F6);
        QCOMPARE(window.recorder.size_questions.size(), 1);
        QCOMPARE(window.recorder.size_questions.first().title, sizes_question_title);
        QTest::qWait(500);
        QCOMPARE(tooltip_of(window, broken), broken + QStringLiteral(" — MyISAM"));
        QVERIFY(!window.child<QAction>("mark_fragmented_action")->isEnabled());

        window.recorder.size_answer = true;
        QTest::keyClick(&window.app, Qt::Key_F6);
        // The second question shows that a refusal is not remembered; only consent is, as the
        // third F6 below checks.
        QCOMPARE(window.recorder.size_questions.size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(tooltip_of(window, broken), broken + QStringLiteral(" — MyISAM — ") + reason, 20000);
        QCOMPARE(name_item(broken)->foreground().color(), QColor(Qt::red));
        // The sound table beside it keeps the default colour, so the red belongs to the error and
        // not to the reading.
        QCOMPARE(name_item(QStringLiteral("pedidos"))->foreground().style(), Qt::NoBrush);

        auto* mark_errors = window.child<QAction>("mark_errors_action");
        QVERIFY(mark_errors->isEnabled());
        // Being unprocessed is told from a run, and there has been none, whereas the error is
        // already known from F6.
        QVERIFY(!window.child<QAction>("mark_not_processed_action")->isEnabled());
        mark_errors->trigger();
        QCOMPARE(marked_names(window), QStringList{broken});

        // Let once, F6 reads again without asking.
        QTRY_VERIFY_WITH_TIMEOUT(window.child<QAction>("read_sizes_action")->isEnabled(), 20000);
        // Cleared only when the action is enabled again, that is, after the previous reading has
        // ended; otherwise its query could pass for the one the next F6 must send.
        admin.clear_general_log();
        QTest::keyClick(&window.app, Qt::Key_F6);
        // The tooltips already show the result and would not change, so the log is the evidence
        // that sizes were read again.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QStringList logged = admin.logged_statements();
                return std::any_of(logged.begin(), logged.end(),
                    [](const QString& statement) { return statement.contains(QStringLiteral("DATA_LENGTH")); });
            },
            20000));
        QCOMPARE(window.recorder.size_questions.size(), 2);
        QCOMPARE(window.recorder.messages.size(), 0);
    }

    // Without F6 the run reads the sizes itself, before its first statement and after its last: the caption still
    // tells by how much the table's files shrank.
    void space_freed_by_optimize_without_sizes_read()
    {
        // Built separately because the OPTIMIZE here would use up the free space that the last
        // test needs in retalhos.
        const QString own = QStringLiteral("belvorant_otimizar");
        AdminSession admin;
        admin.recreate_database(own,
            {QStringLiteral("CREATE TABLE frag (id INT PRIMARY KEY, texto CHAR(200)) ENGINE=MyISAM"),
                QStringLiteral("INSERT INTO frag SELECT seq, REPEAT('x', 200) FROM seq_1_to_20000"),
                QStringLiteral("DELETE FROM frag WHERE id % 10 <> 0")});
        // One query for both readings, so before and after count the same things. Deleted rows
        // still count until OPTIMIZE, as a MyISAM data file keeps their space.
        auto file_bytes = [&admin, &own] {
            return admin
                .query(QStringLiteral("SELECT DATA_LENGTH + INDEX_LENGTH FROM information_schema.TABLES"
                                      " WHERE TABLE_SCHEMA = '")
                    + own + QStringLiteral("' AND TABLE_NAME = 'frag'"))
                .value(0)
                .value(0)
                .toLongLong();
        };
        const qint64 before = file_bytes();
        {
            // The inner block destroys the window before the database it shows is dropped.
            WindowDriver window;
            QVERIFY(window.choose_database(own, {QStringLiteral("frag")}));
            window.func_combo()->setCurrentText(QStringLiteral("Optimize"));
            window.press(window.execute_button());
            QCOMPARE(window.recorder.confirmations.size(), 1);
            QVERIFY(window.wait_for_messages(1));
            QCOMPARE(window.recorder.messages.first().text, QStringLiteral("Execução finalizada com sucesso."));
            const qint64 after = file_bytes();
            // The DELETE keeps every tenth of 20 000 rows, so 18 000 go. At 200 bytes of text or
            // more each, that is at least 3 600 000 bytes, above the limit of 3 145 728.
            QVERIFY(before - after > 3 * 1024 * 1024);
            // On a failure the whole caption is printed, since a bare false would not show what it
            // ended with.
            QVERIFY2(caption(window).endsWith(run::facts::freed_text(before - after)), qPrintable(caption(window)));
        }
        admin.exec(QStringLiteral("DROP DATABASE ") + quoted(own));
    }

    // Last, since it leaves the fragmented table whole: the caption's end text tells by how much information_schema
    // says the table's files shrank.
    void space_freed_by_optimize()
    {
        AdminSession admin;
        WindowDriver window;
        QVERIFY(list_fixture(window));
        QVERIFY(read_sizes(window));
        // Makes sure that no earlier test has defragmented the table; without free space the
        // OPTIMIZE would have nothing to give back.
        QVERIFY(schema_value(admin, QStringLiteral("DATA_FREE"), QStringLiteral("retalhos")) > 3 * 1024 * 1024);
        // A MyISAM table's files hold its data (free space included) and its indexes.
        const QString file_bytes = QStringLiteral("DATA_LENGTH + INDEX_LENGTH");
        const qint64 before = schema_value(admin, file_bytes, QStringLiteral("retalhos"));
        window.mark_only({QStringLiteral("retalhos")});
        window.func_combo()->setCurrentText(QStringLiteral("Optimize"));
        window.press(window.execute_button());
        QCOMPARE(window.recorder.confirmations.size(), 1);
        QVERIFY(window.wait_for_messages(1));
        QCOMPARE(window.recorder.messages.first().text, QStringLiteral("Execução finalizada com sucesso."));
        const qint64 after = schema_value(admin, file_bytes, QStringLiteral("retalhos"));
        QVERIFY(after < before);
        // Polled, as the sizes after the run may reach the caption later than the end message
        // reaches the recorder.
        QTRY_VERIFY_WITH_TIMEOUT(
            caption(window).endsWith(run::facts::freed_text(before - after)), 20000);
        QVERIFY(caption(window).startsWith(QStringLiteral("Concluído em ")));
        // The space given back belongs in the caption alone; the end message keeps its plain text.
        QVERIFY(!window.recorder.messages.first().text.contains(QStringLiteral("liberados")));
    }
};

// The Q_OBJECT class stands in a source file and not in a header, so its moc output has to be
// included here, after the class.
BELVORANT_TEST_MAIN(TableGridDetailsTest)
#include "tst_table_grid_details.moc"
