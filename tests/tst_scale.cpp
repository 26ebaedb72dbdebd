// The window at scale: thousands of answer rows and a catalogue of ten thousand tables show completely, in
// order and as they should, whether the rows come one or two per pass of the event loop (a worker waiting on
// the server) or thousands at once (a sender faster than the window).
#include "window_driver.h"
#include "ui/result_model.h"

#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTableView>
#include <QTableWidget>
#include <QThread>

#include <algorithm>
#include <memory>
#include <utility>

using namespace testing;

namespace {

const QString scale_db = QStringLiteral("belvorant_scale");

// A few real tables, so that default-coloured lines lie between the red ones.
QStringList real_tables()
{
    QStringList names;
    for (int i = 0; i < 20; ++i)
        names.append(QStringLiteral("real_%1").arg(i, 2, 10, QLatin1Char('0')));
    return names;
}

using Line = ShownLine;

// Sends answer rows from a thread of its own through a signal shaped like the worker's, as fast as it can.
class RowFlood final : public QThread {
    Q_OBJECT

public:
    explicit RowFlood(QList<Line> rows)
        : lines(std::move(rows))
    {
    }

signals:
    void result_row(const QString& tabela, const QString& operacao, const QString& tipo_msg,
        const QString& texto_msg);

protected:
    void run() override
    {
        for (const Line& line : lines)
            emit result_row(line.texts[0], line.texts[1], line.texts[2], line.texts[3]);
    }

private:
    const QList<Line> lines;
};

// Rows as the server writes them, every type spelled in several ways, and one table name far longer than the
// rest in the middle, after thousands of others: the first column must still fit it at the end.
QList<Line> flood_rows(int count)
{
    const QStringList types = {QStringLiteral("status"), QStringLiteral("Error"), QStringLiteral("note"),
        QStringLiteral("error"), QStringLiteral("warning"), QStringLiteral("ERROR"), QString(), QStringLiteral("info")};
    QList<Line> rows;
    for (int i = 0; i < count; ++i) {
        QString table = scale_db + QStringLiteral(".t_%1").arg(i / 2, 5, 10, QLatin1Char('0'));
        if (i == count / 2)
            table = scale_db + QStringLiteral(".uma_tabela_de_nome_bem_mais_comprido_que_todas_as_outras");
        const QString type = types[i % types.size()];
        rows.append({{table, QStringLiteral("optimize"), type, QStringLiteral("Mensagem %1").arg(i)},
            run::is_error_type(type)});
    }
    return rows;
}

using Window = WindowDriver;

} // namespace

class TestScale final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void result_rows_show_complete_in_order_data();
    void result_rows_show_complete_in_order();
    void table_grid_holds_ten_thousand_marked_tables();

private:
    // Whatever the flush does, the view ends at the last line and the first three columns fit their widest
    // text as the item view itself measures it, the table column up to a third of the grid.
    void verify_view_at_the_end_and_columns_fitted(const Window& window);

    std::unique_ptr<AdminSession> admin;
};

void TestScale::initTestCase()
{
    PrivateServer::use();
    admin = std::make_unique<AdminSession>();
    QStringList statements;
    for (const QString& table : real_tables())
        statements.append(QStringLiteral("CREATE TABLE ") + quoted(table) + QStringLiteral(" (id INT PRIMARY KEY)"));
    admin->recreate_database(scale_db, statements);
}

void TestScale::cleanupTestCase()
{
    if (admin)
        admin->exec(QStringLiteral("DROP DATABASE IF EXISTS ") + quoted(scale_db));
}

void TestScale::result_rows_show_complete_in_order_data()
{
    QTest::addColumn<bool>("real_worker");
    QTest::newRow("a real worker over 2,520 tables: a row or two per pass, 5,020 lines") << true;
    QTest::newRow("a sender faster than the window: thousands of rows per pass, 20,000 lines") << false;
}

void TestScale::result_rows_show_complete_in_order()
{
    QFETCH(bool, real_worker);

    Window window;
    window.app.show();
    QVERIFY(window.choose_database(scale_db, real_tables()));
    QList<Line> expected;
    if (real_worker) {
        // Missing tables make the server answer two lines each, the first an error; a real table now and
        // then answers one line in the default colour.
        QStringList names;
        for (int i = 0; i < 2500; ++i) {
            if (i % 125 == 0)
                names.append(real_tables()[i / 125]);
            names.append(QStringLiteral("ausente_%1").arg(i, 4, 10, QLatin1Char('0')));
        }
        window.app.on_tables_loaded(names);
        AdminSession direct(scale_db);
        for (const QString& name : names) {
            const QString statement = QStringLiteral("CHECK TABLE ") + quoted(name) + QStringLiteral(" Quick");
            for (const tasks::Row& row : direct.query(statement))
                expected.append(
                    {row.mid(0, ui::result_column::count), run::is_error_type(row.value(ui::result_column::message_type))});
        }
        QCOMPARE(expected.size(), 5020);

        QTest::mouseClick(window.execute_button(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(window.recorder.messages.size(), 1, 120000);
        QCOMPARE(window.recorder.messages.first().title, QStringLiteral("Conclusão"));
    } else {
        expected = flood_rows(20000);
        RowFlood flood(expected);
        connect(&flood, &RowFlood::result_row, &window.app, &ui::MaintenanceApp::add_result_row);
        flood.start();
        QVERIFY(flood.wait(60000));
        // Only the window's own flushes, no forced one: they must leave nothing behind.
        QTRY_COMPARE_WITH_TIMEOUT(window.result_count(), static_cast<int>(expected.size()), 60000);
        QTest::qWait(50);
    }

    const QList<Line> shown = window.lines();
    QCOMPARE(shown.size(), expected.size());
    for (qsizetype row = 0; row < shown.size(); ++row) {
        if (shown[row] != expected[row]) {
            QFAIL(qPrintable(QStringLiteral("line %1 shows [%2]%3 instead of [%4]%5")
                                 .arg(row)
                                 .arg(shown[row].texts.join(QStringLiteral(" | ")))
                                 .arg(shown[row].red ? QStringLiteral(" in red") : QString())
                                 .arg(expected[row].texts.join(QStringLiteral(" | ")))
                                 .arg(expected[row].red ? QStringLiteral(" in red") : QString())));
        }
    }
    verify_view_at_the_end_and_columns_fitted(window);
}

void TestScale::verify_view_at_the_end_and_columns_fitted(const Window& window)
{
    QTableView* grid = window.result_grid();
    QAbstractItemModel* model = grid->model();
    QScrollBar* bar = grid->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    const QRect last = grid->visualRect(model->index(model->rowCount() - 1, 0));
    QVERIFY(grid->viewport()->rect().contains(last));

    // The cell's size hint depends on its text alone: one row per distinct text is enough.
    QStyleOptionViewItem option;
    option.initFrom(grid);
    option.font = grid->font();
    option.fontMetrics = QFontMetrics(grid->font());
    for (int column = 0; column < ui::result_column::message_text; ++column) {
        int widest = grid->horizontalHeader()->sectionSizeHint(column);
        QSet<QString> seen;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, column);
            if (seen.contains(index.data().toString()))
                continue;
            seen.insert(index.data().toString());
            widest = std::max(widest, grid->itemDelegate()->sizeHint(option, index).width() + 1);
        }
        // The flood's long name would take more than a third of the grid: the table column stops there.
        if (column == 0)
            widest = std::min(widest, grid->width() / 3);
        QCOMPARE(grid->columnWidth(column), widest);
    }
    QCOMPARE(grid->horizontalHeader()->sectionResizeMode(ui::result_column::message_text), QHeaderView::Stretch);
}

void TestScale::table_grid_holds_ten_thousand_marked_tables()
{
    // No server: the window's own listing fails at once and leaves the grid to the list below.
    const EnvOverride port("DB_PORT", QByteArray::number(closed_port()));
    Window window;
    window.app.show();
    QTRY_COMPARE_WITH_TIMEOUT(window.recorder.messages.size(), 1, 20000);

    QStringList names;
    for (int i = 0; i < 10000; ++i)
        names.append(QStringLiteral("tabela_%1").arg(i, 5, 10, QLatin1Char('0')));
    names[17] = QStringLiteral(" com espaços ");
    names[9999] = QStringLiteral("configuração");
    window.app.on_tables_loaded(names);
    QCoreApplication::processEvents();

    QTableWidget* grid = window.table_grid();
    auto states = [grid](Qt::CheckState state) {
        for (int row = 0; row < grid->rowCount(); ++row) {
            if (grid->item(row, 0)->checkState() != state)
                return row;
        }
        return -1;
    };
    QCOMPARE(grid->rowCount(), names.size());
    for (int row = 0; row < grid->rowCount(); ++row) {
        const QTableWidgetItem* check = grid->item(row, 0);
        const QTableWidgetItem* name = grid->item(row, 1);
        QVERIFY(check && name);
        QCOMPARE(check->flags(), Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        QVERIFY(check->text().isEmpty());
        QCOMPARE(name->text(), names[row]);
        QVERIFY(!name->data(Qt::CheckStateRole).isValid());
    }
    QCOMPARE(states(Qt::Checked), -1);

    QTest::mouseClick(window.btn_uncheck_all(), Qt::LeftButton);
    QCOMPARE(states(Qt::Unchecked), -1);
    grid->item(5000, 0)->setCheckState(Qt::Checked);
    QTest::mouseClick(window.btn_check_all(), Qt::LeftButton);
    QCOMPARE(states(Qt::Checked), -1);

    // A shorter listing leaves exactly its own rows, marked again.
    QTest::mouseClick(window.btn_uncheck_all(), Qt::LeftButton);
    window.app.on_tables_loaded(names.mid(0, 3));
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(states(Qt::Checked), -1);
    QCOMPARE(grid->item(2, 1)->text(), names[2]);
}

BELVORANT_TEST_MAIN(TestScale)
#include "tst_scale.moc"
