#include "ui/table_panel.h"

#include "run/run_tally.h"
#include "ui/full_text_delegate.h"
#include "ui/outcome_marks.h"
#include "ui/table_details_view.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include <utility>

namespace ui {

TablePanel::TablePanel(const QFont& grid_font, QWidget* window)
    : QObject(window)
    // Made without a parent: they become the window's as it lays them out, in the order of its focus chain.
    , grid_(new QTableWidget)
    , marks_line_(new QLabel)
{
    marks_line_->setObjectName(QStringLiteral("marks_line"));
    grid_->setObjectName(QStringLiteral("table_grid"));
    grid_->setColumnCount(2);
    grid_->setHorizontalHeaderLabels({QString(), tr("Tabela")});
    grid_->setFont(grid_font);
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    grid_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    grid_->setFixedWidth(300);
    grid_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    grid_->setMinimumHeight(0);
    grid_->setItemDelegateForColumn(1, new FullTextDelegate(Qt::ElideRight, grid_));

    // Both go with the panel, before the widgets they serve, so that nothing of theirs outlives what they ask.
    const auto listed = [this] { return listed_database_; };
    outcome_marks_ = new OutcomeMarks(grid_, listed, this);
    details_ = new TableDetailsView(grid_, marks_line_, outcome_marks_->menu(), window, listed, this);
    // The tables the size listing could not open count as faulty for the marking menu.
    connect(details_, &TableDetailsView::sizes_read, outcome_marks_,
        [this] { outcome_marks_->set_known_faults(details_->index().unopened_tables()); });
}

void TablePanel::show_tables(const QString& database, const QStringList& tables)
{
    grid_->setRowCount(static_cast<int>(tables.size()));
    for (int i = 0; i < tables.size(); ++i) {
        auto* check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        check->setCheckState(Qt::Checked);
        auto* name = new QTableWidgetItem(tables[i]);
        grid_->setItem(i, 0, check);
        grid_->setItem(i, 1, name);
    }
    listed_database_ = database;
    details_->listing_changed();
    // A new listing knows no sizes yet, so no table is known faulty.
    outcome_marks_->set_known_faults({});
}

void TablePanel::clear()
{
    grid_->setRowCount(0);
    listed_database_.clear();
    details_->listing_changed();
    outcome_marks_->set_known_faults({});
}

void TablePanel::set_all_marks(Qt::CheckState state)
{
    for (int row = 0; row < grid_->rowCount(); ++row) {
        if (QTableWidgetItem* check = grid_->item(row, 0))
            check->setCheckState(state);
    }
}

QStringList TablePanel::marked_tables() const
{
    QStringList marked;
    for (int row = 0; row < grid_->rowCount(); ++row) {
        const QTableWidgetItem* check = grid_->item(row, 0);
        if (check == nullptr || check->checkState() != Qt::Checked)
            continue;
        if (const QTableWidgetItem* name = grid_->item(row, 1))
            marked.append(name->text());
    }
    return marked;
}

void TablePanel::set_message_presenter(MessagePresenter presenter)
{
    details_->set_message_presenter(std::move(presenter));
}

void TablePanel::run_started()
{
    outcome_marks_->run_started();
}

void TablePanel::run_ended(const run::RunTally& tally)
{
    outcome_marks_->run_ended(tally);
}

} // namespace ui
