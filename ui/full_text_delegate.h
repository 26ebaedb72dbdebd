// Draws a grid cell as the standard delegate does, with a chosen place for the ellipsis of a cut text, and
// shows the cell's whole text on hovering when the model gives no tooltip of its own.
#pragma once

#include <QStyledItemDelegate>

namespace ui {

class FullTextDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit FullTextDelegate(Qt::TextElideMode elide, QObject* parent);

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    Qt::TextElideMode elide_;
};

} // namespace ui
