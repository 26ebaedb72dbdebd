#include "ui/message_presenter.h"

#include <QMessageBox>

namespace ui {

void show_message_box(QWidget* parent, MessageKind kind, const QString& title, const QString& text)
{
    switch (kind) {
    case MessageKind::warning:
        QMessageBox::warning(parent, title, text);
        break;
    case MessageKind::information:
        QMessageBox::information(parent, title, text);
        break;
    case MessageKind::critical:
        QMessageBox::critical(parent, title, text);
        break;
    }
}

} // namespace ui
