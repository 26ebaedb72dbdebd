#include "ui/result_columns.h"

#include "ui/full_text_delegate.h"
#include "ui/result_model.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

namespace ui {

ResultColumns::ResultColumns(QTableView* grid, QObject* parent)
    : QObject(parent)
    , grid_(grid)
{
    grid_->setItemDelegateForColumn(result_column::table, new FullTextDelegate(Qt::ElideMiddle, grid_));
    connect(grid_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int) {
        if (!applying_ && column < fitted_columns)
            dragged_[static_cast<std::size_t>(column)] = true;
    });
    // The table column's share follows the grid's width.
    grid_->installEventFilter(this);
}

void ResultColumns::set_fitted_width(int column, int width)
{
    fitted_[static_cast<std::size_t>(column)] = width;
    apply(column);
}

bool ResultColumns::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grid_ && event->type() == QEvent::Resize)
        apply(result_column::table);
    return QObject::eventFilter(watched, event);
}

void ResultColumns::apply(int column)
{
    const auto at = static_cast<std::size_t>(column);
    if (dragged_[at])
        return;
    int width = fitted_[at];
    if (column == result_column::table)
        width = std::min(width, grid_->width() / 3);
    applying_ = true;
    grid_->horizontalHeader()->resizeSection(column, width);
    applying_ = false;
}

} // namespace ui
