// The window under test, shared by the GUI test programs: a MaintenanceApp whose message boxes are recorded,
// its widgets by name, what it shows (the grids' lines and names) and what a user does to it.
// To adopt it: `belvorant_test(tst_name server window_driver)` in tests/CMakeLists.txt, then `WindowDriver window;`
// and e.g. `window.choose_database(db, tables)`, `window.press(window.execute_button())`, `window.lines()`.
#pragma once

#include "test_support.h"
#include "ui/maintenance_app.h"

#include <QComboBox>
#include <QList>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QTableWidget>

namespace testing {

// One line of the window's result grid as shown: its four texts, and whether all four cells are red (a line
// whose cells differ in colour gets a fifth text saying so, so that no comparison passes over it).
struct ShownLine {
    QStringList texts;
    bool red = false;
    bool operator==(const ShownLine&) const = default;
};

// The lines of the result grid, top to bottom, as they are on show now (nothing queued is flushed).
QList<ShownLine> shown_lines(const ui::MaintenanceApp& app);

// The items of a box, in order.
QStringList items(const QComboBox& box);

// Waits (bounded) until the window's own background work on the listed tables is over: their kinds have arrived
// and no abandoned listing is still at work, so that what the server logs next is the test's doing.
bool wait_for_background_listings(const ui::MaintenanceApp& app, int timeout_ms = 20000);

// Makes `database` the window's current database and waits (bounded) until its table grid shows exactly
// `tables`, then (briefly) for the window's background listings. Should a request not take, this moves away
// and back until the listing it wants has run.
bool choose_database(ui::MaintenanceApp& app, const QString& database, const QStringList& tables,
    int timeout_ms = 20000);

struct WindowDriver {
    // The recorder takes the window's boxes at once: a failed listing reports through a queued signal, so
    // nothing has been shown yet.
    WindowDriver();
    Q_DISABLE_COPY_MOVE(WindowDriver)

    // The window's widget of that name; a missing one ends the test program.
    template <class Widget> Widget* child(const char* name) const
    {
        auto* widget = app.findChild<Widget*>(QLatin1String(name));
        if (widget == nullptr)
            qFatal("no widget named %s", name);
        return widget;
    }
    QComboBox* db_combo() const { return child<QComboBox>("db_combo"); }
    QComboBox* func_combo() const { return child<QComboBox>("func_combo"); }
    QComboBox* opt_combo() const { return child<QComboBox>("opt_combo"); }
    QPushButton* execute_button() const { return child<QPushButton>("execute_button"); }
    QPushButton* btn_check_all() const { return child<QPushButton>("btn_check_all"); }
    QPushButton* btn_uncheck_all() const { return child<QPushButton>("btn_uncheck_all"); }
    QTableWidget* table_grid() const { return child<QTableWidget>("table_grid"); }
    QTableView* result_grid() const { return child<QTableView>("result_grid"); }
    QPushButton* cancel_button() const { return child<QPushButton>("cancel_button"); }
    QProgressBar* progress_bar() const { return child<QProgressBar>("progress_bar"); }

    // The items of the database box and of the option box, in order.
    QStringList database_names() const;
    QStringList options() const;
    // The names in the table grid, top to bottom ("<none>" for a row without a name).
    QStringList table_names() const;
    // The check cells of the table grid, top to bottom (Qt::PartiallyChecked, which the window never sets, for
    // a row without a check cell).
    QList<Qt::CheckState> marks() const;
    bool all_marked() const;
    // Marks exactly the named tables.
    void mark_only(const QStringList& names) const;
    void unmark(const QString& name) const;

    QList<ShownLine> lines() const { return shown_lines(app); }
    int result_count() const;
    // The texts of every result line once all that arrived is on show.
    QList<QStringList> result_lines();
    // Whether all four cells of that result line are red.
    bool is_red(int row) const;

    bool choose_database(const QString& database, const QStringList& tables, int timeout_ms = 20000)
    {
        return testing::choose_database(app, database, tables, timeout_ms);
    }
    void press(QPushButton* button) const;
    // Puts the rows the run panel holds back for its next batch on show now.
    void flush_rows() const;
    // As the free function above.
    bool wait_for_background_listings(int timeout_ms = 20000) const;
    // Waits (bounded, with the event loop running) until at least `count` boxes have been shown.
    bool wait_for_messages(int count, int timeout_ms = 30000) const;

    // When the window has gone, waits (bounded) for the tasks it abandoned to end, so that nothing of this test
    // reaches the server while the next one watches it.
    struct AbandonedTasksEnd {
        AbandonedTasksEnd() = default;
        Q_DISABLE_COPY_MOVE(AbandonedTasksEnd)
        ~AbandonedTasksEnd();
    } abandoned_tasks_end;
    // Declared before the window, so that it outlives it.
    MessageRecorder recorder;
    ui::MaintenanceApp app;
};

} // namespace testing
