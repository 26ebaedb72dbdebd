// The table grid of the window: the listed database's tables with their marks, the marks line, and the grid's
// menu (marking by the last run's outcomes, by engine, fragmentation and kind, and F6). The window places the
// widgets; this keeps what they show.
#pragma once

#include "ui/message_presenter.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QFont;
class QLabel;
class QTableWidget;
class QWidget;

namespace run {
class RunTally;
}

namespace ui {

class OutcomeMarks;
class TableDetailsView;

class TablePanel final : public QObject {
    Q_OBJECT

public:
    // Makes the grid, in `grid_font`, and the marks line; `window` gets the F6 command, and its boxes' parent.
    TablePanel(const QFont& grid_font, QWidget* window);
    Q_DISABLE_COPY_MOVE(TablePanel)

    QTableWidget* grid() const { return grid_; }
    QLabel* marks_line() const { return marks_line_; }
    // What the grid knows of each listed table (kinds, sizes), for the question before a run and the run; it
    // asks the catalogue for them.
    TableDetailsView& details() const { return *details_; }

    // The database whose tables the grid lists; empty while it lists none.
    const QString& listed_database() const { return listed_database_; }
    // Shows `tables` of `database`, every one marked.
    void show_tables(const QString& database, const QStringList& tables);
    void clear();
    void set_all_marks(Qt::CheckState state);
    // The marked tables' names, in the grid's order.
    QStringList marked_tables() const;

    void set_message_presenter(MessagePresenter presenter);
    // While a run goes, its outcomes mark nothing; once it ends, `tally` (the session's) holds them.
    void run_started();
    void run_ended(const run::RunTally& tally);

private:
    QTableWidget* grid_;
    QLabel* marks_line_;
    QString listed_database_;
    OutcomeMarks* outcome_marks_;
    TableDetailsView* details_;
};

} // namespace ui
