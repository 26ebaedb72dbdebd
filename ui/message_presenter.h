// How the window shows a message box. The default is a modal QMessageBox with the window as parent; tests put
// in a presenter of their own so that no box waits for a person.
#pragma once

#include "run/run_summary.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace ui {

enum class MessageKind { warning, information, critical, question };

// Takes back a question that needs no answer any more, because what it asked about has happened meanwhile: its
// box goes away as if declined, and whoever asked reads why from its own state.
class Withdrawal final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void withdraw()
    {
        withdrawn_ = true;
        emit withdrawn();
    }
    bool was_withdrawn() const { return withdrawn_; }

signals:
    void withdrawn();

private:
    bool withdrawn_ = false;
};

struct Message {
    MessageKind kind = MessageKind::information;
    QString title;
    QString text;
    // A second, smaller text under the first; none when empty.
    QString informative_text;
    // A question's two buttons, the one that goes ahead first; every other kind has the single OK button.
    QString accept_text;
    QString reject_text;
    // Whether a question's default and Esc button is the one that declines, so that a stray Return starts
    // nothing: the button that goes ahead is then reached by its mnemonic, Tab or the mouse.
    bool declines_by_default = false;
    // A question that may be taken back while it waits for its answer.
    QPointer<Withdrawal> withdrawal;
};

// Shows the message and returns once it is closed: true when the user went ahead (OK, or a question's first
// button), false when a question was declined or its box closed.
using MessagePresenter = std::function<bool(QWidget* parent, const Message& message)>;

bool show_message_box(QWidget* parent, const Message& message);

// The box at a run's end, as the run's summary words it.
Message message_of(const run::EndBox& box);

} // namespace ui
