// What the table grid shows of each listed table beyond its name: kind and engine (asked for after every
// listing) and sizes on request (F6), kept in a run::TableIndex; the names' tooltips and colours, the marks line,
// and the grid menu's actions that mark by engine, fragmentation and kind. The catalogue reads them.
#pragma once

#include "run/table_index.h"
#include "tasks/table_details.h"
#include "ui/message_presenter.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

namespace ui {

class TableDetailsView final : public QObject {
    Q_OBJECT

public:
    // `listed_database` names the database whose tables the grid lists, or is empty while it lists none. The
    // actions go to `menu`, the F6 one also to `window`, over which its question shows.
    TableDetailsView(QTableWidget* grid, QLabel* marks_line, QMenu* menu, QWidget* window,
        std::function<QString()> listed_database, QObject* parent);
    Q_DISABLE_COPY_MOVE(TableDetailsView)

    // The grid has just shown a listing's names, every one marked, or has been emptied: forget what was known
    // and ask for the kinds of what it lists now.
    void listing_changed();
    // Asks for the sizes of the listed database's tables; the answer comes through take_sizes.
    void read_sizes();
    // The kinds or sizes of `database`'s tables, read: shown when they are the listed database's.
    void take_kinds(const QString& database, const tasks::TableKinds& kinds);
    void take_sizes(const QString& database, const tasks::TableSizes& sizes);
    // Some tables' sizes read again after a run; the others stay as F6 read them.
    void update_sizes(const QString& database, const tasks::TableSizes& sizes);
    // The reading of sizes asked for has ended, answered or not: F6 may ask again.
    void sizes_reading_ended();
    // How the window shows its boxes; F6 asks through it once before its first reading.
    void set_message_presenter(MessagePresenter presenter) { present_ = std::move(presenter); }
    // The question F6 asks, once in a window, before it first reads the sizes.
    static Message read_sizes_question();

    // What is known of the listed tables (kinds, sizes), for the question before a run and the run.
    const run::TableIndex& index() const { return index_; }

signals:
    // Asks for the kinds of `database`'s tables, or with an empty name for none (what was asked is abandoned).
    void kinds_wanted(const QString& database);
    // Asks for the sizes of `database`'s tables.
    void sizes_wanted(const QString& database);
    // The sizes of the listed database have been read (again).
    void sizes_read();

private:
    // F6 and the menu's action: reading opens every table, and may make the server repair a damaged one, so the
    // window's first reading asks first.
    void ask_then_read_sizes();
    // Red for the tables the server could not open, as a faulty answer line is red; the grid's colour otherwise.
    void show_faults();
    void take_mark_change(QTableWidgetItem* item);
    void recount();
    void schedule_marks_line();
    void show_marks_line();
    void show_tooltip(int row);
    // Shows the sizes now known: tooltips, faults, the marks line and the actions.
    void show_sizes();
    void refresh_actions();
    // Marks exactly the rows `keep` accepts (by the row's name), or with `only_unmark`, unmarks those it does
    // not accept and leaves the others as they are.
    void mark_where(const std::function<bool(const QString&)>& keep, bool only_unmark = false);
    qint64 bytes_of_row(int row) const;

    QTableWidget* grid_;
    QLabel* marks_line_;
    QWidget* window_;
    std::function<QString()> listed_database_;

    run::TableIndex index_;
    bool sizes_reading_ = false;
    MessagePresenter present_ = &show_message_box;
    // Whether the user has let sizes be read in this window.
    bool sizes_question_answered_ = false;

    // Each row's mark as last counted, so a change is counted without scanning the grid.
    std::vector<char> marked_rows_;
    qsizetype marked_ = 0;
    qint64 marked_bytes_ = 0;
    bool marks_line_due_ = false;

    QAction* read_sizes_action_;
    QAction* mark_repairable_;
    QAction* mark_fragmented_;
    QAction* unmark_views_;
};

} // namespace ui
