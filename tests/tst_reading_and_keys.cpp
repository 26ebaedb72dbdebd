// Reading, copying and driving the window from the keyboard, on real widgets against the private server:
// the result grid's context menu copies exactly the server's answer rows, its filter and F8 find the errors
// and warnings, tooltips hold whole texts, a column the user widened stays so, and the keys run the window.
#include "tasks/mysql_client.h"
#include "ui/result_model.h"
#include "window_driver.h"

#include <QAction>
#include <QBrush>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QSet>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>

#include <memory>

using namespace testing;

namespace {

const QString reading_db = QStringLiteral("belvorant_reading");

// A table whose CHECK answers with a warning, a view whose CHECK answers with three error lines, then enough
// plain tables that the lines do not all fit in the grid.
QStringList reading_tables()
{
    QStringList names = {QStringLiteral("a_contador"), QStringLiteral("b_visao_quebrada")};
    for (int i = 0; i < 30; ++i)
        names.append(QStringLiteral("c_tabela_%1").arg(i, 2, 10, QLatin1Char('0')));
    return names;
}

const QString titles = QStringLiteral("Tabela\tOperação\tTipo de Mensagem\tTexto da Mensagem\n");

// The lines that the filter and "Copiar erros e avisos" take: every line of a table that answered with an
// error or a warning (each table here ends its answer with a status line or an error).
QList<bool> problem_lines(const QList<tasks::Row>& rows)
{
    QSet<QString> tables;
    for (const tasks::Row& row : rows) {
        if (run::is_error_type(row.value(2)) || run::is_warning_type(row.value(2)))
            tables.insert(row.value(0));
    }
    QList<bool> problems;
    for (const tasks::Row& row : rows)
        problems.append(tables.contains(row.value(0)));
    return problems;
}

QString as_copied(const QList<tasks::Row>& rows)
{
    QString text = titles;
    for (const tasks::Row& row : rows)
        text += row.mid(0, 4).join(u'\t') + u'\n';
    return text;
}

struct Window final : WindowDriver {
    Window()
    {
        app.show();
        app.activateWindow();
    }

    bool ready()
    {
        return QTest::qWaitForWindowActive(&app) && choose_database(reading_db, reading_tables());
    }
    // CHECK over every table, through "Executar", to the completion box.
    bool run_check() const
    {
        child<QComboBox>("func_combo")->setCurrentText(QStringLiteral("Check"));
        const qsizetype before = recorder.messages.size();
        QTest::mouseClick(execute_button(), Qt::LeftButton);
        return QTest::qWaitFor([&] { return recorder.messages.size() > before; }, 30000)
            && recorder.messages.last().title == u"Conclusão";
    }
    // Where the user points at a line: the middle of its message cell, in the viewport.
    QPoint line_position(int row) const
    {
        return result_grid()->visualRect(result_grid()->model()->index(row, 3)).center();
    }
    // Right-clicks the result grid at `position` (viewport coordinates) and picks `text` from the menu that
    // opens. False when no menu came up or it had no such entry.
    bool choose_from_menu(const QPoint& position, const QString& text)
    {
        bool chosen = false;
        QTimer pick;
        pick.setInterval(10);
        QObject::connect(&pick, &QTimer::timeout, result_grid(), [&] {
            // The offscreen platform activates the menu's window a little after showing it; picking before
            // that would leave the activation to land on the closed menu later.
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || QGuiApplication::focusWindow() != menu->windowHandle())
                return;
            pick.stop();
            for (QAction* action : menu->actions()) {
                if (action->text() == text && action->isEnabled()) {
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                    chosen = true;
                    return;
                }
            }
            menu->close();
        });
        // Bounds the wait: a menu still open by then is closed.
        QTimer give_up;
        give_up.setSingleShot(true);
        QObject::connect(&give_up, &QTimer::timeout, result_grid(), [] {
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        });
        pick.start();
        give_up.start(10000);
        QContextMenuEvent event(QContextMenuEvent::Mouse, position, result_grid()->viewport()->mapToGlobal(position));
        QApplication::sendEvent(result_grid()->viewport(), &event);
        // The menu gone, the window takes the keys again, as a desktop would give them back to it.
        app.activateWindow();
        return chosen && QTest::qWaitFor([this] {
            return QApplication::activeWindow() == &app && QGuiApplication::focusWindow() == app.windowHandle();
        }, 5000);
    }
    QString clipboard() const { return QGuiApplication::clipboard()->text(); }
};

} // namespace

class TestReadingAndKeys final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void menu_copies_the_servers_own_rows_data();
    void menu_copies_the_servers_own_rows();
    void filter_and_f8_find_the_errors_and_warnings();
    void an_engine_that_cannot_do_the_statement_is_counted_apart();
    void tooltips_hold_the_whole_text();
    void a_dragged_column_keeps_its_width();
    void tab_leaves_the_grids_and_arrows_move_inside();
    void space_toggles_the_mark_from_either_column_data();
    void space_toggles_the_mark_from_either_column();
    void ctrl_return_starts_a_run_and_esc_cancels_it_data();
    void ctrl_return_starts_a_run_and_esc_cancels_it();
    void return_presses_the_focused_button();

private:
    // What the server answers to the CHECK of every table, asked directly.
    QList<tasks::Row> server_rows();

    std::unique_ptr<AdminSession> admin;
};

void TestReadingAndKeys::initTestCase()
{
    PrivateServer::use();
    admin = std::make_unique<AdminSession>();
    QStringList statements = {
        // A row whose auto-increment column holds 0: CHECK answers with a warning, then OK.
        QStringLiteral("SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO'"),
        QStringLiteral("CREATE TABLE a_contador (id INT AUTO_INCREMENT PRIMARY KEY) ENGINE=MyISAM"),
        QStringLiteral("INSERT INTO a_contador VALUES (0), (1)"),
        QStringLiteral("SET SESSION sql_mode = DEFAULT"),
        QStringLiteral("CREATE TABLE rascunho (id INT)"),
        QStringLiteral("CREATE VIEW b_visao_quebrada AS SELECT id FROM rascunho"),
        QStringLiteral("DROP TABLE rascunho"),
    };
    for (const QString& table : reading_tables().mid(2))
        statements.append(QStringLiteral("CREATE TABLE ") + quoted(table) + QStringLiteral(" (id INT) ENGINE=MyISAM"));
    admin->recreate_database(reading_db, statements);
    admin->exec(QStringLiteral("USE mysql"));
}

void TestReadingAndKeys::cleanupTestCase()
{
    if (admin)
        admin->exec(QStringLiteral("DROP DATABASE IF EXISTS ") + quoted(reading_db));
}

void TestReadingAndKeys::init()
{
    QGuiApplication::clipboard()->clear();
}

QList<tasks::Row> TestReadingAndKeys::server_rows()
{
    AdminSession direct(reading_db);
    QList<tasks::Row> rows;
    for (const QString& table : reading_tables())
        rows += direct.query(QStringLiteral("CHECK TABLE ") + quoted(table) + QStringLiteral(" Quick"));
    return rows;
}

void TestReadingAndKeys::menu_copies_the_servers_own_rows_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("line_under_mouse");
    QTest::addColumn<bool>("problems_only");
    QTest::newRow("\"Copiar tudo\"") << QStringLiteral("Copiar tudo") << -1 << false;
    QTest::newRow("\"Copiar erros e avisos\"") << QStringLiteral("Copiar erros e avisos") << -1 << true;
    QTest::newRow("\"Copiar linha\" on the broken view's first line") << QStringLiteral("Copiar linha") << 2 << false;
    QTest::newRow("\"Copiar linha\" on the last line") << QStringLiteral("Copiar linha") << 34 << false;
}

void TestReadingAndKeys::menu_copies_the_servers_own_rows()
{
    QFETCH(QString, entry);
    QFETCH(int, line_under_mouse);
    QFETCH(bool, problems_only);

    Window window;
    QVERIFY(window.ready());
    QVERIFY(window.run_check());
    const QList<tasks::Row> rows = server_rows();
    QCOMPARE(rows.size(), 35);

    const QList<bool> problems = problem_lines(rows);
    QList<tasks::Row> expected;
    for (qsizetype at = 0; at < rows.size(); ++at) {
        if (line_under_mouse >= 0 ? at == line_under_mouse : !problems_only || problems[at])
            expected.append(rows[at]);
    }
    // The counter's warning and its OK, the view's three errors.
    if (problems_only)
        QCOMPARE(expected.size(), 5);
    // The line under the mouse, wherever the view stands and whichever line is current.
    if (line_under_mouse >= 0) {
        window.result_grid()->scrollTo(window.result_grid()->model()->index(line_under_mouse, 0));
        window.result_grid()->setCurrentIndex(window.result_grid()->model()->index(line_under_mouse == 2 ? 5 : 2, 0));
    }
    const QPoint position = window.line_position(line_under_mouse >= 0 ? line_under_mouse : 0);
    QVERIFY(window.choose_from_menu(position, entry));
    QCOMPARE(window.clipboard(), as_copied(expected));
    QCOMPARE(window.result_grid()->selectionMode(), QAbstractItemView::NoSelection);

    // Ctrl+C copies the current line, whole.
    if (line_under_mouse >= 0) {
        const int current = window.result_grid()->currentIndex().row();
        window.result_grid()->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(window.result_grid(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(window.clipboard(), as_copied({rows[current]}));
    }
}

void TestReadingAndKeys::filter_and_f8_find_the_errors_and_warnings()
{
    Window window;
    QVERIFY(window.ready());
    QVERIFY(window.run_check());
    const QList<tasks::Row> rows = server_rows();
    const QList<bool> problem = problem_lines(rows);
    QList<ShownLine> all;
    QList<ShownLine> problems;
    QList<int> error_lines;
    QList<int> amber_lines;
    for (qsizetype at = 0; at < rows.size(); ++at) {
        const bool error = rows[at].value(2).compare(QLatin1String("error"), Qt::CaseInsensitive) == 0;
        all.append({rows[at].mid(0, 4), error});
        if (problem[at])
            problems.append(all.last());
        if (error)
            error_lines.append(static_cast<int>(at));
        if (run::is_warning_type(rows[at].value(2)))
            amber_lines.append(static_cast<int>(at));
    }
    QCOMPARE(error_lines, QList<int>({2, 3, 4}));
    QCOMPARE(amber_lines, QList<int>({0}));
    QTableView* grid = window.result_grid();
    auto current_line_in_sight = [grid] {
        return grid->viewport()->rect().contains(grid->visualRect(grid->currentIndex()));
    };

    // The run left the view at its last line; F8 goes up to the first warning or error line, through each in
    // grid order, and round past the end.
    QVERIFY(!grid->viewport()->rect().contains(grid->visualRect(grid->model()->index(2, 0))));
    window.table_grid()->setFocus();
    for (int expected_line : {0, 2, 3, 4, 0}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8);
        QCOMPARE(grid->currentIndex().row(), expected_line);
        QVERIFY(current_line_in_sight());
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8, Qt::ShiftModifier);
    QCOMPARE(grid->currentIndex().row(), 4);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8, Qt::ShiftModifier);
    QCOMPARE(grid->currentIndex().row(), 3);

    auto* note = window.child<QLabel>("result_filter_note");
    QVERIFY(!note->isVisible());
    QVERIFY(window.choose_from_menu(window.line_position(0), QStringLiteral("Mostrar somente erros e avisos")));
    QCOMPARE(shown_lines(window.app), problems);
    QVERIFY(note->isVisible());
    QCOMPARE(note->text(), QStringLiteral("Mostrando somente erros e avisos: 5 de 35 linhas"));
    // The warning stands out in dark amber, the errors in red; the counter's OK line as any other.
    QCOMPARE(grid->model()->index(0, 3).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0x9a, 0x67, 0x00));
    QVERIFY(!grid->model()->index(1, 3).data(Qt::ForegroundRole).isValid());
    // The current line stays current; F8 passes over the OK line, never over the warning.
    QCOMPARE(grid->currentIndex().row(), 3);
    QTest::keyClick(grid, Qt::Key_F8);
    QCOMPARE(grid->currentIndex().row(), 4);
    QTest::keyClick(grid, Qt::Key_F8);
    QCOMPARE(grid->currentIndex().row(), 0);
    QTest::keyClick(grid, Qt::Key_F8);
    QCOMPARE(grid->currentIndex().row(), 2);

    // A new run under the filter shows its problems only, the lines arriving as they pass.
    QVERIFY(window.run_check());
    QCOMPARE(shown_lines(window.app), problems);
    QVERIFY(window.choose_from_menu(window.line_position(0), QStringLiteral("Mostrar somente erros e avisos")));
    QCOMPARE(shown_lines(window.app), all);
    QVERIFY(!note->isVisible());
}

// A table whose engine cannot do the statement answers with one note; it is counted apart ("sem suporte"),
// named apart in the box, which gets no warning icon for it alone, and left out of the filter, "Copiar erros e
// avisos" and "Marcar somente tabelas com erro ou aviso". MEMORY and SEQUENCE (BLACKHOLE is not built into
// Debian's server) for CHECK, CSV for OPTIMIZE; InnoDB's OPTIMIZE note before its OK is no such answer.
void TestReadingAndKeys::an_engine_that_cannot_do_the_statement_is_counted_apart()
{
    const QString database = QStringLiteral("belvorant_reading_unsupported");
    admin->recreate_database(database,
        {QStringLiteral("SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO'"),
            QStringLiteral("CREATE TABLE a_contador (id INT AUTO_INCREMENT PRIMARY KEY) ENGINE=MyISAM"),
            QStringLiteral("INSERT INTO a_contador VALUES (0), (1)"),
            QStringLiteral("SET SESSION sql_mode = DEFAULT"),
            QStringLiteral("CREATE TABLE b_memoria (id INT) ENGINE=MEMORY"),
            QStringLiteral("CREATE TABLE c_csv (id INT NOT NULL) ENGINE=CSV"),
            QStringLiteral("CREATE TABLE d_inno (id INT PRIMARY KEY) ENGINE=InnoDB")});
    admin->exec(QStringLiteral("USE mysql"));
    const auto drop = qScopeGuard([&] { admin->exec(QStringLiteral("DROP DATABASE IF EXISTS ") + quoted(database)); });
    const QStringList listed = {QStringLiteral("a_contador"), QStringLiteral("b_memoria"), QStringLiteral("c_csv"),
        QStringLiteral("d_inno")};
    // The server's own answers, asked directly: the engines' one note, InnoDB's note and OK.
    AdminSession direct(database);
    const tasks::Row cannot_check = {database + QStringLiteral(".b_memoria"), QStringLiteral("check"),
        QStringLiteral("note"), QStringLiteral("The storage engine for the table doesn't support check")};
    QCOMPARE(direct.query(QStringLiteral("CHECK TABLE b_memoria")), QList<tasks::Row>{cannot_check});
    QCOMPARE(direct.query(QStringLiteral("CHECK TABLE seq_1_to_3")).size(), 1);
    QCOMPARE(direct.query(QStringLiteral("CHECK TABLE seq_1_to_3")).first().value(3), cannot_check[3]);
    QCOMPARE(direct.query(QStringLiteral("OPTIMIZE TABLE c_csv")).size(), 1);
    QCOMPARE(direct.query(QStringLiteral("OPTIMIZE TABLE c_csv")).first().value(3),
        QStringLiteral("The storage engine for the table doesn't support optimize"));
    QCOMPARE(direct.query(QStringLiteral("OPTIMIZE TABLE d_inno")).size(), 2);

    Window window;
    QVERIFY(QTest::qWaitForWindowActive(&window.app));
    QVERIFY(window.choose_database(database, listed));
    QVERIFY(window.wait_for_background_listings());
    // The sequence engine's tables are there to be named, never listed.
    window.app.on_tables_loaded(listed + QStringList{QStringLiteral("seq_1_to_3")});
    QVERIFY(window.wait_for_background_listings());
    auto* caption = window.child<QLabel>("run_status_label");
    auto* filter = window.child<QAction>("problems_only_action");
    auto* note = window.child<QLabel>("result_filter_note");

    window.func_combo()->setCurrentText(QStringLiteral("Check"));
    window.execute_button()->click();
    QVERIFY(window.wait_for_messages(1));
    QCOMPARE(window.recorder.messages.last().text,
        QStringLiteral("Execução finalizada: 1 de 5 tabelas com aviso; 2 não suportam CHECK."));
    QCOMPARE(window.recorder.messages.last().kind, ui::MessageKind::warning);
    QVERIFY2(caption->text().endsWith(QStringLiteral(": 5 tabelas — 2 OK, 1 com aviso, 0 com erro, 2 sem suporte")),
        qPrintable(caption->text()));
    // Only the counter's two lines: its warning and its OK.
    filter->trigger();
    QCOMPARE(window.result_count(), 2);
    QCOMPARE(note->text(), QStringLiteral("Mostrando somente erros e avisos: 2 de 6 linhas"));
    window.child<QAction>("copy_problems_action")->trigger();
    QCOMPARE(window.clipboard().count(u'\n'), 3);
    QVERIFY(window.clipboard().contains(QStringLiteral("a_contador")));
    window.child<QAction>("mark_errors_and_warnings_action")->trigger();
    QCOMPARE(window.marks(), (QList<Qt::CheckState>{Qt::Checked, Qt::Unchecked, Qt::Unchecked, Qt::Unchecked,
                                 Qt::Unchecked}));

    // CSV cannot optimize; InnoDB's recreate is done and OK. Nothing to warn of, so no warning icon.
    window.mark_only({QStringLiteral("c_csv"), QStringLiteral("d_inno")});
    window.func_combo()->setCurrentText(QStringLiteral("Optimize"));
    window.execute_button()->click();
    QVERIFY(window.wait_for_messages(2));
    QCOMPARE(window.recorder.messages.last().text,
        QStringLiteral("Execução finalizada: 1 de 2 tabelas não suporta OPTIMIZE."));
    QCOMPARE(window.recorder.messages.last().kind, ui::MessageKind::information);
    QVERIFY2(caption->text().endsWith(QStringLiteral(": 2 tabelas — 1 OK, 0 com aviso, 0 com erro, 1 sem suporte")),
        qPrintable(caption->text()));
    QCOMPARE(window.result_count(), 0);
    QCOMPARE(note->text(),
        QStringLiteral("Mostrando somente erros e avisos: 0 de 3 linhas — nenhuma tabela com erro ou aviso"));
    window.child<QAction>("copy_problems_action")->trigger();
    QCOMPARE(window.clipboard(), titles);
    filter->trigger();
    QCOMPARE(window.result_count(), 3);
}

void TestReadingAndKeys::tooltips_hold_the_whole_text()
{
    Window window;
    QVERIFY(window.ready());
    const QString long_name = QStringLiteral("tabela_de_nome_muito_comprido_") + QString(60, u'x') + QStringLiteral("_fim");
    QStringList names = reading_tables();
    names.insert(1, long_name);
    window.app.on_tables_loaded(names);
    const QString long_table = reading_db + u'.' + long_name;
    const QString long_text = QStringLiteral("View 'belvorant_reading.b_visao_quebrada' references invalid table(s) or "
                                             "column(s) or function(s) or definer/invoker of view lack rights to use them ")
        + QString(300, u'y');
    window.app.add_result_row(long_table, QStringLiteral("check"), QStringLiteral("Error"), long_text);
    window.flush_rows();
    QCoreApplication::processEvents();

    auto tooltip_at = [](QAbstractItemView* view, const QModelIndex& index) {
        QToolTip::hideText();
        const QPoint position = view->visualRect(index).center();
        QHelpEvent event(QEvent::ToolTip, position, view->viewport()->mapToGlobal(position));
        QApplication::sendEvent(view->viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QTableView* results = window.result_grid();
    const QStringList texts = {long_table, QStringLiteral("check"), QStringLiteral("Error"), long_text};
    for (int column = 0; column < 4; ++column)
        QCOMPARE(tooltip_at(results, results->model()->index(0, column)), texts[column]);
    // The cut cells really are cut: the tooltip is the only place for the whole text.
    QVERIFY(results->columnWidth(0) <= results->width() / 3);
    QTableWidget* tables = window.table_grid();
    QCOMPARE(tooltip_at(tables, tables->model()->index(1, 1)), long_name);
    QCOMPARE(tooltip_at(tables, tables->model()->index(2, 1)), names[2]);
    QToolTip::hideText();
}

void TestReadingAndKeys::a_dragged_column_keeps_its_width()
{
    Window window;
    QVERIFY(window.ready());
    QTableView* grid = window.result_grid();
    QHeaderView* header = grid->horizontalHeader();
    window.app.add_result_row(reading_db + QStringLiteral(".a"), QStringLiteral("check"), QStringLiteral("status"),
        QStringLiteral("OK"));
    window.flush_rows();
    QCoreApplication::processEvents();

    // The user drags the right edge of "Operação" 90 pixels to the right.
    const int fitted = header->sectionSize(1);
    const QPoint edge(header->sectionViewportPosition(1) + fitted - 2, header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(header->viewport(), edge + QPoint(45, 0));
    QTest::mouseMove(header->viewport(), edge + QPoint(90, 0));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, edge + QPoint(90, 0));
    const int dragged = header->sectionSize(1);
    QCOMPARE(dragged, fitted + 90);

    // Lines keep streaming in, one with an operation far wider than the dragged column; the untouched
    // columns still follow their texts.
    const int type_width = header->sectionSize(2);
    for (int batch = 0; batch < 5; ++batch) {
        for (int i = 0; i < 200; ++i)
            window.app.add_result_row(reading_db + QStringLiteral(".t"),
                i == 100 ? QStringLiteral("uma_operacao_de_nome_bem_mais_largo_que_a_coluna_arrastada") : QStringLiteral("check"),
                batch == 3 ? QStringLiteral("um_tipo_de_mensagem_bem_largo") : QStringLiteral("status"), QStringLiteral("OK"));
        QTest::qWait(20);
    }
    window.flush_rows();
    QCOMPARE(grid->model()->rowCount(), 1001);
    QCOMPARE(header->sectionSize(1), dragged);
    QVERIFY(header->sectionSize(2) > type_width);

    // Neither the filter nor a new run takes the user's width away.
    QVERIFY(window.choose_from_menu(window.line_position(0), QStringLiteral("Mostrar somente erros e avisos")));
    QCOMPARE(header->sectionSize(1), dragged);
    QVERIFY(window.run_check());
    QCOMPARE(header->sectionSize(1), dragged);
}

void TestReadingAndKeys::tab_leaves_the_grids_and_arrows_move_inside()
{
    Window window;
    QVERIFY(window.ready());
    QTableWidget* tables = window.table_grid();
    tables->setFocus(Qt::OtherFocusReason);
    tables->setCurrentCell(0, 1);
    QTest::keyClick(tables, Qt::Key_Down);
    QTest::keyClick(tables, Qt::Key_Down);
    QCOMPARE(tables->currentRow(), 2);
    QCOMPARE(QApplication::focusWidget(), tables);

    QTest::keyClick(tables, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window.execute_button());
    QTest::keyClick(window.execute_button(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), tables);
    QCOMPARE(tables->currentRow(), 2);

    QVERIFY(window.run_check());
    QTableView* results = window.result_grid();
    results->setFocus(Qt::OtherFocusReason);
    results->setCurrentIndex(results->model()->index(0, 0));
    QTest::keyClick(results, Qt::Key_Down);
    QCOMPARE(results->currentIndex().row(), 1);
    QTest::keyClick(results, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != results);
    results->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(results, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), window.execute_button());
}

void TestReadingAndKeys::space_toggles_the_mark_from_either_column_data()
{
    QTest::addColumn<int>("column");
    QTest::newRow("on the check box") << 0;
    QTest::newRow("on the name") << 1;
}

void TestReadingAndKeys::space_toggles_the_mark_from_either_column()
{
    QFETCH(int, column);

    Window window;
    QVERIFY(window.ready());
    QTableWidget* tables = window.table_grid();
    tables->setFocus(Qt::OtherFocusReason);
    tables->setCurrentCell(3, column);
    auto marks = [tables] {
        QList<bool> marked;
        for (int row = 0; row < tables->rowCount(); ++row)
            marked.append(tables->item(row, 0)->checkState() == Qt::Checked);
        return marked;
    };
    QList<bool> expected(tables->rowCount(), true);
    QCOMPARE(marks(), expected);
    QTest::keyClick(tables, Qt::Key_Space);
    expected[3] = false;
    QCOMPARE(marks(), expected);
    QTest::keyClick(tables, Qt::Key_Down);
    QTest::keyClick(tables, Qt::Key_Space);
    expected[4] = false;
    QCOMPARE(marks(), expected);
    QTest::keyClick(tables, Qt::Key_Space);
    expected[4] = true;
    QCOMPARE(marks(), expected);
}

void TestReadingAndKeys::ctrl_return_starts_a_run_and_esc_cancels_it_data()
{
    QTest::addColumn<int>("key"); // 0: the window's "Executar" and "Cancelar" actions triggered instead
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Ctrl+Enter on the keypad") << int(Qt::Key_Enter)
                                              << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::KeypadModifier);
    QTest::newRow("the actions themselves") << 0 << Qt::KeyboardModifiers();
}

void TestReadingAndKeys::ctrl_return_starts_a_run_and_esc_cancels_it()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);

    Window window;
    QVERIFY(window.ready());
    window.child<QComboBox>("func_combo")->setCurrentText(QStringLiteral("Check"));
    QTableWidget* tables = window.table_grid();
    tables->setFocus(Qt::OtherFocusReason);
    auto* execute = window.child<QAction>("execute_action");
    auto* cancel = window.child<QAction>("cancel_action");
    // The keys are the actions' own.
    QCOMPARE(execute->shortcuts(),
        QList<QKeySequence>({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}));
    QCOMPARE(cancel->shortcuts(), QList<QKeySequence>({QKeySequence(Qt::Key_Escape)}));
    const auto run_key = [&] {
        if (key == 0)
            execute->trigger();
        else
            QTest::keyClick(tables, Qt::Key(key), modifiers);
    };
    const auto cancel_key = [&] {
        if (key == 0)
            cancel->trigger();
        else
            QTest::keyClick(tables, Qt::Key_Escape);
    };

    // Esc with no run going does nothing.
    cancel_key();
    QVERIFY(!window.cancel_button()->isEnabled());
    QVERIFY(!cancel->isEnabled());
    QVERIFY(window.recorder.messages.isEmpty());

    AdminSession locker(reading_db);
    locker.exec(QStringLiteral("LOCK TABLES c_tabela_02 WRITE"));
    admin->clear_general_log();
    run_key();
    QVERIFY(!window.execute_button()->isEnabled());
    QVERIFY(!execute->isEnabled());
    QVERIFY(window.cancel_button()->isEnabled());
    QVERIFY(admin->wait_for_statement(QStringLiteral("CHECK TABLE `c_tabela_02`%")));

    // While the run goes on, "Executar" is disabled and so is its key; Esc cancels after the table in hand.
    run_key();
    cancel_key();
    QVERIFY(!window.cancel_button()->isEnabled());
    QVERIFY(!cancel->isEnabled());
    locker.exec(QStringLiteral("UNLOCK TABLES"));
    QTRY_COMPARE_WITH_TIMEOUT(window.recorder.messages.size(), 1, 30000);
    // The box names what the tables done found: the view's error and the counter's warning.
    QCOMPARE(window.recorder.messages.first().text,
        QStringLiteral("Execução cancelada após 5 de 32 tabelas: 1 com erro e 1 com aviso."));
    QCOMPARE(window.recorder.messages.first().kind, ui::MessageKind::warning);
    QVERIFY(window.execute_button()->isEnabled());
    QVERIFY(execute->isEnabled());

    QStringList checked;
    for (const QString& statement : admin->logged_statements()) {
        if (statement.startsWith(QLatin1String("CHECK")))
            checked.append(statement);
    }
    QCOMPARE(checked, QStringList({QStringLiteral("CHECK TABLE `a_contador` Quick"),
                          QStringLiteral("CHECK TABLE `b_visao_quebrada` Quick"),
                          QStringLiteral("CHECK TABLE `c_tabela_00` Quick"), QStringLiteral("CHECK TABLE `c_tabela_01` Quick"),
                          QStringLiteral("CHECK TABLE `c_tabela_02` Quick")}));
}

void TestReadingAndKeys::return_presses_the_focused_button()
{
    Window window;
    QVERIFY(window.ready());
    QTableWidget* tables = window.table_grid();
    auto marked = [tables] {
        int count = 0;
        for (int row = 0; row < tables->rowCount(); ++row)
            count += tables->item(row, 0)->checkState() == Qt::Checked ? 1 : 0;
        return count;
    };
    auto* uncheck_all = window.child<QPushButton>("btn_uncheck_all");
    auto* check_all = window.child<QPushButton>("btn_check_all");
    uncheck_all->setFocus(Qt::TabFocusReason);
    QTest::keyClick(uncheck_all, Qt::Key_Return);
    QCOMPARE(marked(), 0);
    check_all->setFocus(Qt::TabFocusReason);
    QTest::keyClick(check_all, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(marked(), tables->rowCount());

    window.execute_button()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window.execute_button(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(window.recorder.messages.size(), 1, 30000);
    QCOMPARE(window.recorder.messages.first().title, QStringLiteral("Conclusão"));
    // No mnemonic crept into a button's text.
    QCOMPARE(window.execute_button()->text(), QStringLiteral("Executar"));
    QCOMPARE(window.cancel_button()->text(), QStringLiteral("Cancelar"));
}

BELVORANT_TEST_MAIN(TestReadingAndKeys)
#include "tst_reading_and_keys.moc"
