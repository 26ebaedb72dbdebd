/*
 * Drives a maintenance window from a test: it finds widgets by object name or type, picks a
 * database, sets marks and reads the grids back as plain values. The free functions work on a
 * window or box passed in, and WindowDriver's methods apply them to its own app and recorder. The
 * waits turn the event loop until a condition holds or a timeout runs out, which they report as
 * false. result_lines() flushes the run panel before it reads, while result_count() and is_red()
 * read the model as it stands.
 */
#include "window_driver.h"

#include "tasks/retired_tasks.h"
#include "ui/result_model.h"
#include "ui/run_panel.h"

#include <QBrush>
#include <QElapsedTimer>

namespace testing {

namespace {

// Column 0 sets the line's colour. Each later cell that disagrees adds a marker text after its
// own, so a line of mixed colours has more texts than columns, which is how is_red() tells it
// apart.
ShownLine shown_line(const QAbstractItemModel& model, int row)
{
    ShownLine line;
    for (int column = 0; column < ui::result_column::count; ++column) {
        const QModelIndex index = model.index(row, column);
        line.texts.append(index.data().toString());
        // A cell with no foreground gives an invalid variant and counts as not red.
        const auto brush = index.data(Qt::ForegroundRole);
        const bool red = brush.isValid() && brush.value<QBrush>().color() == QColor(Qt::red);
        if (column == 0)
            line.red = red;
        else if (red != line.red)
            line.texts.append(QStringLiteral("<cells of one line differ in colour>"));
    }
    return line;
}

const QAbstractItemModel& result_model(const ui::MaintenanceApp& app)
{
    return *app.findChild<QTableView*>(QStringLiteral("result_grid"))->model();
}

// Names sit in column 1, beside the marks in column 0. A row without a name item still yields an
// entry, so the list stays one per row.
QStringList table_names(const ui::MaintenanceApp& app)
{
    const auto* grid = app.findChild<QTableWidget*>(QStringLiteral("table_grid"));
    QStringList names;
    for (int row = 0; row < grid->rowCount(); ++row)
        names.append(grid->item(row, 1) ? grid->item(row, 1)->text() : QStringLiteral("<none>"));
    return names;
}

} // namespace

// Done when the first row's tooltip holds the dash and no retired task remains. An empty grid has
// no kinds to wait for, so only the tasks count then.
bool wait_for_background_listings(const ui::MaintenanceApp& app, int timeout_ms)
{
    const auto* grid = app.findChild<QTableWidget*>(QStringLiteral("table_grid"));
    return QTest::qWaitFor(
        [grid] {
            const bool kinds_shown = grid->rowCount() == 0
                || (grid->item(0, 1) != nullptr && grid->item(0, 1)->toolTip().contains(QStringLiteral(" — ")));
            return kinds_shown && tasks::retired_count() == 0;
        },
        timeout_ms);
}

QStringList items(const QComboBox& box)
{
    QStringList texts;
    for (int i = 0; i < box.count(); ++i)
        texts.append(box.itemText(i));
    return texts;
}

QList<ShownLine> shown_lines(const ui::MaintenanceApp& app)
{
    const QAbstractItemModel& model = result_model(app);
    QList<ShownLine> shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown.append(shown_line(model, row));
    return shown;
}

// Succeeds once the database is current and the grid lists exactly these tables in this order. One
// clock covers both loops, but a round already begun is finished: with a timeout of 5000, a round
// started at 4900 may end near 6100.
bool choose_database(ui::MaintenanceApp& app, const QString& database, const QStringList& tables, int timeout_ms)
{
    // The box shows invisible characters written out; each item holds the exact name.
    auto* box = app.findChild<QComboBox*>(QStringLiteral("db_combo"));
    QElapsedTimer clock;
    clock.start();
    while (box->findData(database) < 0) {
        if (clock.elapsed() > timeout_ms)
            return false;
        QTest::qWait(20);
    }
    while (clock.elapsed() < timeout_ms) {
        if (box->currentData().toString() != database)
            box->setCurrentIndex(box->findData(database));
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 1000) {
            if (box->currentData().toString() == database && table_names(app) == tables) {
                // What the window then lists in the background should not reach the server while the test
                // watches it; a kinds listing that cannot be had (a held relay) is not waited for long.
                wait_for_background_listings(app, 5000);
                return true;
            }
            QTest::qWait(20);
        }
        // Dropped while another listing ran: leave and come back.
        const int other = box->findData(database) == 0 ? 1 : 0;
        // Selecting the index already current emits no change signal, so the box has to move away
        // before the next round can select the database afresh. With a single item there is
        // nowhere to go, and the next round just waits again.
        if (box->count() > 1)
            box->setCurrentIndex(other);
        QTest::qWait(200);
    }
    return false;
}

WindowDriver::WindowDriver()
{
    // The recorder sees every message first, and its answer stands unless questions are to be left
    // open and this one can be withdrawn.
    app.set_message_presenter([this, recorded = recorder.presenter()](QWidget* parent, const ui::Message& message) {
        const bool answer = recorded(parent, message);
        if (!recorder.leave_questions_open || !message.withdrawal)
            return answer;
        // Left open as a person might: the event loop turns until the question is taken back.
        const QPointer<ui::Withdrawal> withdrawal = message.withdrawal;
        // A destroyed withdrawal counts as taken back, hence the QPointer. After 60 seconds the
        // question is answered false without being counted.
        if (QTest::qWaitFor([&withdrawal] { return withdrawal.isNull() || withdrawal->was_withdrawn(); }, 60000))
            ++recorder.withdrawn;
        return false;
    });
}

QStringList WindowDriver::database_names() const
{
    return items(*db_combo());
}

QStringList WindowDriver::options() const
{
    return items(*opt_combo());
}

QStringList WindowDriver::table_names() const
{
    return testing::table_names(app);
}

// A row without a mark item reports PartiallyChecked, so all_marked() cannot take it for a marked
// one.
QList<Qt::CheckState> WindowDriver::marks() const
{
    QList<Qt::CheckState> states;
    for (int row = 0; row < table_grid()->rowCount(); ++row) {
        const QTableWidgetItem* check = table_grid()->item(row, 0);
        states.append(check ? check->checkState() : Qt::PartiallyChecked);
    }
    return states;
}

// True for an empty grid, where both counts are 0.
bool WindowDriver::all_marked() const
{
    const QList<Qt::CheckState> states = marks();
    return states.count(Qt::Checked) == states.size();
}

// Rows not named are unmarked, and names not in the grid are ignored. Both items must exist in
// each row.
void WindowDriver::mark_only(const QStringList& names) const
{
    QTableWidget* grid = table_grid();
    for (int row = 0; row < grid->rowCount(); ++row)
        grid->item(row, 0)->setCheckState(names.contains(grid->item(row, 1)->text()) ? Qt::Checked : Qt::Unchecked);
}

void WindowDriver::unmark(const QString& name) const
{
    QTableWidget* grid = table_grid();
    for (int row = 0; row < grid->rowCount(); ++row) {
        if (grid->item(row, 1)->text() == name)
            grid->item(row, 0)->setCheckState(Qt::Unchecked);
    }
}

int WindowDriver::result_count() const
{
    return result_model(app).rowCount();
}

void WindowDriver::flush_rows() const
{
    app.findChild<ui::RunPanel*>()->flush();
}

QList<QStringList> WindowDriver::result_lines()
{
    flush_rows();
    QList<QStringList> texts;
    for (const ShownLine& line : lines())
        texts.append(line.texts);
    return texts;
}

// True only if all cells of the row are red, since a differing cell makes the text list longer
// than the column count.
bool WindowDriver::is_red(int row) const
{
    const ShownLine line = shown_line(result_model(app), row);
    return line.red && line.texts.size() == ui::result_column::count;
}

// Running out of time here logs a warning and does not fail the test.
WindowDriver::AbandonedTasksEnd::~AbandonedTasksEnd()
{
    if (!QTest::qWaitFor([] { return tasks::retired_count() == 0; }, 15000))
        qWarning("%d abandoned tasks still at work after the window", tasks::retired_count());
}

bool WindowDriver::wait_for_background_listings(int timeout_ms) const
{
    return testing::wait_for_background_listings(app, timeout_ms);
}

void WindowDriver::press(QPushButton* button) const
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// The count is the total recorded so far, not the number arriving after the call.
bool WindowDriver::wait_for_messages(int count, int timeout_ms) const
{
    return QTest::qWaitFor([&] { return recorder.messages.size() >= count; }, timeout_ms);
}

} // namespace testing
