#include "ui/outcome_marks.h"

#include "ui/run_status.h"

#include <QMenu>
#include <QTableWidget>

#include <utility>

namespace ui {

OutcomeMarks::OutcomeMarks(QTableWidget* grid, const RunStatus& status, std::function<QString()> listed_database,
    QObject* parent)
    : QObject(parent)
    , grid_(grid)
    , status_(status)
    , listed_database_(std::move(listed_database))
    , menu_(new QMenu(grid))
{
    menu_->setObjectName(QStringLiteral("table_grid_menu"));
    errors_ = menu_->addAction(QStringLiteral("Marcar somente tabelas com erro"));
    errors_->setObjectName(QStringLiteral("mark_errors_action"));
    errors_and_warnings_ = menu_->addAction(QStringLiteral("Marcar somente tabelas com erro ou aviso"));
    errors_and_warnings_->setObjectName(QStringLiteral("mark_errors_and_warnings_action"));
    connect(errors_, &QAction::triggered, this, [this] { mark_only({TableOutcome::error}); });
    connect(errors_and_warnings_, &QAction::triggered, this,
        [this] { mark_only({TableOutcome::error, TableOutcome::warning}); });

    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_, &QWidget::customContextMenuRequested, this, &OutcomeMarks::show_menu);
}

// Whether the actions apply is decided as the menu opens: the last run's outcomes name tables of its own
// database, so they mean nothing while another database is listed or a new run is filling them.
void OutcomeMarks::show_menu(const QPoint& position)
{
    const RunTally& tally = status_.tally();
    const bool applies = !status_.run_going() && tally.total() > 0 && listed_database_() == tally.database();
    errors_->setEnabled(applies);
    errors_and_warnings_->setEnabled(applies);
    menu_->popup(grid_->viewport()->mapToGlobal(position));
}

void OutcomeMarks::mark_only(std::initializer_list<TableOutcome> outcomes)
{
    const QSet<QString> chosen = status_.tally().tables_with(outcomes);
    for (int row = 0; row < grid_->rowCount(); ++row) {
        QTableWidgetItem* check = grid_->item(row, 0);
        if (check == nullptr)
            continue;
        const QTableWidgetItem* name = grid_->item(row, 1);
        check->setCheckState(name != nullptr && chosen.contains(name->text()) ? Qt::Checked : Qt::Unchecked);
    }
}

} // namespace ui
