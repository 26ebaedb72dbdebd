// The table grid's context menu that marks just the tables the last run found faulty, so that the next run
// (a REPAIR, say) takes only those: the explicit form of a checker's automatic repair; or those it did not
// reach, so that a run stopped by one refused table goes on over the rest.
#pragma once

#include "run/run_tally.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <initializer_list>

class QAction;
class QMenu;
class QPoint;
class QTableWidget;

namespace ui {

class OutcomeMarks final : public QObject {
    Q_OBJECT

public:
    // `listed_database` names the database whose tables the grid lists, or is empty while it lists none.
    OutcomeMarks(QTableWidget* grid, std::function<QString()> listed_database, QObject* parent);
    Q_DISABLE_COPY_MOVE(OutcomeMarks)

    // A run has started: until it ends, no outcome applies.
    void run_started();
    // The run has ended with the outcomes `tally` counted (the session's, taken as it stands now).
    void run_ended(const run::RunTally& tally);

    // Enables the actions when they apply: no run going, and the grid listing the last run's database; or, for
    // the two that mark faulty tables, no run going and some listed table known to be faulty.
    void refresh();
    // The listed tables known to be faulty apart from any run (those the server could not open as it listed their
    // sizes): "Marcar somente tabelas com erro" and "… com erro ou aviso" mark them too.
    void set_known_faults(const QSet<QString>& faults);
    // The table grid's menu, where other marking actions go beside these.
    QMenu* menu() const { return menu_; }

private:
    void show_menu(const QPoint& position);
    // Marks the grid's tables named in `chosen` and unmarks all others, if `action` applies now.
    void mark_only(const QAction* action, const QSet<QString>& chosen);
    // Whether the last run's outcomes apply to the listed tables.
    bool run_applies() const;
    // The tables with one of `outcomes` in the last run, where it applies, and those known faulty.
    QSet<QString> faulty(std::initializer_list<run::TableOutcome> outcomes) const;

    QTableWidget* grid_;
    // The last run's outcomes, once it has ended.
    run::RunTally last_run_;
    bool run_going_ = false;
    std::function<QString()> listed_database_;
    QSet<QString> known_faults_;
    QMenu* menu_;
    QAction* errors_;
    QAction* errors_and_warnings_;
    QAction* not_processed_;
};

} // namespace ui
