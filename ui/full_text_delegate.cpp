#include "ui/full_text_delegate.h"

#include "ui/plain_tooltip.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

namespace ui {

FullTextDelegate::FullTextDelegate(Qt::TextElideMode elide, QObject* parent)
    : QStyledItemDelegate(parent)
    , elide_(elide)
{
}

// A grid of thousands of names gets its tooltips here, when asked, rather than one stored per item.
bool FullTextDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
    const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid() || index.data(Qt::ToolTipRole).isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    QToolTip::showText(event->globalPos(), plain_tooltip(text), view, option.rect);
    return true;
}

void FullTextDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = elide_;
}

} // namespace ui
