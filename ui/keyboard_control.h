// Drives the window from the keyboard where no command's shortcut can: Tab leaves the grids (arrows move
// inside them), Space marks or unmarks the table in hand from either column of the table grid, and Return
// presses the button that has the focus. The commands' own keys (Ctrl+Return, Esc, F8) are their actions'.
#pragma once

#include <QObject>

class QPushButton;
class QTableView;
class QTableWidget;
class QWidget;

namespace ui {

class KeyboardControl final : public QObject {
    Q_OBJECT

public:
    // Takes the window once all of its widgets exist.
    KeyboardControl(QWidget* window, QTableWidget* table_grid, QTableView* result_grid, QPushButton* execute_button);
    Q_DISABLE_COPY_MOVE(KeyboardControl)

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void toggle_current_mark();

    QTableWidget* table_grid_;
};

} // namespace ui
