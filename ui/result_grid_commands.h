// What the user can do with the result grid's lines besides reading them: copy one line, all of them or
// only the errors and warnings as tab-separated text, show only the errors and warnings, and jump from
// error line to error line. The grid's context menu offers the copies and the filter; Ctrl+C copies the
// current line, F8 and Shift+F8 go to the next and previous error line.
#pragma once

#include <QObject>

#include <cstddef>

class QAction;
class QMenu;
class QPoint;
class QTableView;

namespace ui {

class ResultModel;

// Which lines a copy takes: every line received, in order, whatever the filter shows, or only the errors and
// warnings among them.
enum class CopiedLines { all, problems };

// The text a copy puts on the clipboard: one line of the four column titles, then one line per result line,
// the four texts unchanged and separated by tabs; every line ends in a newline.
QString copied_text(const ResultModel& model, CopiedLines which);
// The same for the one line kept at `kept_line`.
QString copied_text(const ResultModel& model, std::size_t kept_line);

class ResultGridCommands final : public QObject {
    Q_OBJECT

public:
    // `model` is the model of `grid`; the commands' actions become the grid's own.
    ResultGridCommands(QTableView* grid, ResultModel* model, QObject* parent);
    Q_DISABLE_COPY_MOVE(ResultGridCommands)

private:
    QAction* add_action(const QString& text);
    void show_menu(const QPoint& position);
    void copy_line();
    void show_problems_only(bool only);
    void move_to_error(int direction);

    QTableView* grid_;
    ResultModel* model_;
    QMenu* menu_;
    // The line under the mouse while the menu that it opened is up; -1 otherwise.
    int menu_row_ = -1;
};

} // namespace ui
