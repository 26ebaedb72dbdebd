#include "ui/message_presenter.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace ui {

namespace {

QMessageBox::Icon icon_of(MessageKind kind)
{
    switch (kind) {
    case MessageKind::warning: return QMessageBox::Warning;
    case MessageKind::information: return QMessageBox::Information;
    case MessageKind::critical: return QMessageBox::Critical;
    case MessageKind::question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

MessageKind kind_of(run::BoxKind kind)
{
    switch (kind) {
    case run::BoxKind::information: return MessageKind::information;
    case run::BoxKind::warning: return MessageKind::warning;
    case run::BoxKind::critical: return MessageKind::critical;
    }
    return MessageKind::information;
}

} // namespace

bool show_message_box(QWidget* parent, const Message& message)
{
    QMessageBox box(icon_of(message.kind), message.title, message.text, QMessageBox::NoButton, parent);
    // Texts carry names from the server and the client's own words: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(message.informative_text);
    // Qt places a box over its parent before the box has taken its own size, and from where the parent stands
    // at that moment, which for a window still being placed (at start-up) is the screen's top-left. Once the
    // box is up and sized, it goes to the middle of the window as it stands by then.
    if (parent != nullptr) {
        QTimer::singleShot(0, &box, [&box, parent] {
            const QRect frame = parent->window()->frameGeometry();
            box.move(frame.center() - QPoint(box.frameGeometry().width() / 2, box.frameGeometry().height() / 2)
                + (box.pos() - box.frameGeometry().topLeft()));
        });
    }
    if (message.kind != MessageKind::question) {
        box.addButton(QMessageBox::Ok);
        box.exec();
        return true;
    }
    QPushButton* accept = box.addButton(message.accept_text, QMessageBox::AcceptRole);
    QPushButton* reject = box.addButton(message.reject_text, QMessageBox::RejectRole);
    box.setDefaultButton(message.declines_by_default ? reject : accept);
    box.setEscapeButton(reject);
    if (message.withdrawal)
        QObject::connect(message.withdrawal, &Withdrawal::withdrawn, &box, &QMessageBox::reject);
    box.exec();
    return box.clickedButton() == accept;
}

Message message_of(const run::EndBox& box)
{
    return Message{kind_of(box.kind), box.title, box.text, box.informative_text, {}, {}, false, {}};
}

} // namespace ui
