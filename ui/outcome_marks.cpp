#include "ui/outcome_marks.h"

#include <QMenu>
#include <QTableWidget>

#include <utility>

namespace ui {

OutcomeMarks::OutcomeMarks(QTableWidget* grid, std::function<QString()> listed_database, QObject* parent)
    : QObject(parent)
    , grid_(grid)
    , listed_database_(std::move(listed_database))
    , menu_(new QMenu(grid))
{
    menu_->setObjectName(QStringLiteral("table_grid_menu"));
    errors_ = menu_->addAction(tr("Marcar somente tabelas com erro"));
    errors_->setObjectName(QStringLiteral("mark_errors_action"));
    errors_and_warnings_ = menu_->addAction(tr("Marcar somente tabelas com erro ou aviso"));
    errors_and_warnings_->setObjectName(QStringLiteral("mark_errors_and_warnings_action"));
    not_processed_ = menu_->addAction(tr("Marcar somente tabelas não processadas"));
    not_processed_->setObjectName(QStringLiteral("mark_not_processed_action"));
    connect(errors_, &QAction::triggered, this, [this] { mark_only(errors_, faulty({run::TableOutcome::error})); });
    connect(errors_and_warnings_, &QAction::triggered, this, [this] {
        mark_only(errors_and_warnings_, faulty({run::TableOutcome::error, run::TableOutcome::warning}));
    });
    connect(not_processed_, &QAction::triggered, this,
        [this] { mark_only(not_processed_, last_run_.tables_not_processed()); });
    refresh();

    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_, &QWidget::customContextMenuRequested, this, &OutcomeMarks::show_menu);
}

// Whether the actions apply is decided as the menu opens: the last run's outcomes name tables of its own
// database, so they mean nothing while another database is listed or a new run is filling them.
bool OutcomeMarks::run_applies() const
{
    return !run_going_ && last_run_.total() > 0 && listed_database_() == last_run_.database();
}

void OutcomeMarks::run_started()
{
    run_going_ = true;
    refresh();
}

void OutcomeMarks::run_ended(const run::RunTally& tally)
{
    last_run_ = tally;
    run_going_ = false;
    refresh();
}

void OutcomeMarks::set_known_faults(const QSet<QString>& faults)
{
    known_faults_ = faults;
    refresh();
}

void OutcomeMarks::refresh()
{
    const bool applies = run_applies();
    const bool faults_known = !run_going_ && !known_faults_.isEmpty();
    errors_->setEnabled(applies || faults_known);
    errors_and_warnings_->setEnabled(applies || faults_known);
    not_processed_->setEnabled(applies);
}

QSet<QString> OutcomeMarks::faulty(std::initializer_list<run::TableOutcome> outcomes) const
{
    QSet<QString> tables = run_applies() ? last_run_.tables_with(outcomes) : QSet<QString>();
    tables.unite(known_faults_);
    return tables;
}

void OutcomeMarks::show_menu(const QPoint& position)
{
    refresh();
    menu_->popup(grid_->viewport()->mapToGlobal(position));
}

void OutcomeMarks::mark_only(const QAction* action, const QSet<QString>& chosen)
{
    // A key press or a trigger can come while the actions do not apply; only a click on the menu checks.
    refresh();
    if (!action->isEnabled())
        return;
    for (int row = 0; row < grid_->rowCount(); ++row) {
        QTableWidgetItem* check = grid_->item(row, 0);
        if (check == nullptr)
            continue;
        const QTableWidgetItem* name = grid_->item(row, 1);
        check->setCheckState(name != nullptr && chosen.contains(name->text()) ? Qt::Checked : Qt::Unchecked);
    }
}

} // namespace ui
