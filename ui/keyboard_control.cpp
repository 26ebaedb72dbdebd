#include "ui/keyboard_control.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

namespace ui {

namespace {

// Presses `button` when the user could: a disabled button ignores the keys as it ignores the mouse.
void press_when_enabled(QPushButton* button)
{
    if (button->isEnabled())
        button->click();
}

bool is_plain_return(const QKeyEvent* key)
{
    // The keypad's Enter carries the keypad modifier; any other modifier makes another shortcut.
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

KeyboardControl::KeyboardControl(QWidget* window, QTableWidget* table_grid, QTableView* result_grid,
    QPushButton* execute_button)
    : QObject(window)
    , table_grid_(table_grid)
{
    table_grid_->setTabKeyNavigation(false);
    result_grid->setTabKeyNavigation(false);
    // The marks made, the next stop is the run.
    QWidget::setTabOrder(table_grid_, execute_button);

    // A plain window has no default button: Return on a button would do nothing.
    const QList<QPushButton*> buttons = window->findChildren<QPushButton*>();
    for (QPushButton* button : buttons)
        button->installEventFilter(this);
    table_grid_->installEventFilter(this);
}

bool KeyboardControl::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (watched == table_grid_) {
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            toggle_current_mark();
            return true;
        }
    } else if (auto* button = qobject_cast<QPushButton*>(watched); button != nullptr && is_plain_return(key)) {
        press_when_enabled(button);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// The grid toggles a mark by itself only from the check column; the name beside it is where the eye is.
void KeyboardControl::toggle_current_mark()
{
    const int row = table_grid_->currentRow();
    QTableWidgetItem* check = row >= 0 ? table_grid_->item(row, 0) : nullptr;
    if (check == nullptr)
        return;
    check->setCheckState(check->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

} // namespace ui
