// How the window shows a message box. The default is Qt's modal static QMessageBox with the single OK
// button; tests put in a presenter of their own so that no box waits for a person.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace ui {

enum class MessageKind { warning, information, critical };

using MessagePresenter =
    std::function<void(QWidget* parent, MessageKind kind, const QString& title, const QString& text)>;

void show_message_box(QWidget* parent, MessageKind kind, const QString& title, const QString& text);

} // namespace ui
