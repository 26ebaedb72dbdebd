#include "ui/caption_label.h"

#include "ui/plain_tooltip.h"

#include <QFontMetrics>

#include <algorithm>

namespace ui {

CaptionLabel::CaptionLabel(QWidget* parent)
    : QLabel(parent)
{
    // Names come from the server: never read as markup.
    setTextFormat(Qt::PlainText);
    // The layout gives it its room; a long text never widens the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void CaptionLabel::set_caption(const QString& text, qsizetype name_at, qsizetype name_size)
{
    caption_ = text;
    name_at_ = std::clamp<qsizetype>(name_at, 0, text.size());
    name_size_ = std::clamp<qsizetype>(name_size, 0, text.size() - name_at_);
    setToolTip(plain_tooltip(text));
    fit();
}

QSize CaptionLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void CaptionLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fit();
}

void CaptionLabel::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    fit();
}

// Cuts the name first, so that what the caption says about it (how far, how long) stays in sight; the rest
// is cut at its end only when even a cut name leaves too little room. A hidden caption has no room yet.
void CaptionLabel::fit()
{
    const QFontMetrics metrics(font());
    const int room = contentsRect().width();
    if (!isVisible() || metrics.horizontalAdvance(caption_) <= room) {
        setText(caption_);
        return;
    }
    QString shown = caption_;
    if (name_size_ > 0) {
        const QString before = caption_.left(name_at_);
        const QString after = caption_.mid(name_at_ + name_size_);
        const int name_room = room - metrics.horizontalAdvance(before) - metrics.horizontalAdvance(after);
        const int least = metrics.horizontalAdvance(QStringLiteral("a…z"));
        const QString name = caption_.mid(name_at_, name_size_);
        shown = before + metrics.elidedText(name, Qt::ElideMiddle, std::max(name_room, least)) + after;
    }
    if (metrics.horizontalAdvance(shown) > room)
        shown = metrics.elidedText(shown, Qt::ElideRight, room);
    setText(shown);
}

} // namespace ui
