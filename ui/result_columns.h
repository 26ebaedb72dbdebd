// How wide the result grid's first three columns are: as wide as the feed measures their texts, until the
// user drags a column, which then keeps the user's width; the table column, whose names can be very long,
// takes at most a third of the grid and cuts its names in the middle, so that the database prefix and the
// table's own name both stay in sight.
#pragma once

#include "ui/result_model.h"

#include <QObject>

#include <array>

class QTableView;

namespace ui {

class ResultColumns final : public QObject {
    Q_OBJECT

public:
    // The columns sized from their texts; the message text takes what is left.
    static constexpr int fitted_columns = result_column::message_text;

    // Sizes the first three columns of `grid`, whose header lets the user drag them (Interactive).
    ResultColumns(QTableView* grid, QObject* parent);
    Q_DISABLE_COPY_MOVE(ResultColumns)

    // The width that `column`'s texts ask for; applied unless the user has sized that column.
    void set_fitted_width(int column, int width);
    int fitted_width(int column) const { return fitted_[static_cast<std::size_t>(column)]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(int column);

    QTableView* grid_;
    std::array<int, fitted_columns> fitted_{};
    std::array<bool, fitted_columns> dragged_{};
    // Set while this object resizes a column, so that only the user's resizes count as the user's.
    bool applying_ = false;
};

} // namespace ui
