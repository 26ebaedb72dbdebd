// What the user can do with the result grid's lines besides reading them: copy one line, all of them or
// only the errors and warnings as tab-separated text, show only the errors and warnings, and jump from
// error or warning line to the next. The grid's context menu offers the copies and the filter; Ctrl+C copies
// the current line, F8 and Shift+F8 go to the next and previous error or warning line, in grid order.
#pragma once

#include <QObject>

#include <cstddef>

class QAction;
class QLabel;
class QMenu;
class QPoint;
class QTableView;

namespace ui {

class ResultModel;

// Which lines a copy takes: every line received, in order, whatever the filter shows, or only the lines of the
// tables with errors or warnings (those the filter shows).
enum class CopiedLines { all, problems };

// The text a copy puts on the clipboard: one line of the four column titles, then one line per result line,
// the four texts separated by tabs; every line ends in a newline. A text goes as it is unless it holds a tab,
// a line break or a double quote: then it goes in double quotes, its own doubled, as spreadsheets read it.
QString copied_text(const ResultModel& model, CopiedLines which);
// One text as a copy writes it.
QString copied_field(const QString& text);
// The same for the one line kept at `kept_line`.
QString copied_text(const ResultModel& model, std::size_t kept_line);

class ResultGridCommands final : public QObject {
    Q_OBJECT

public:
    // `model` is the model of `grid`; the commands' actions become the grid's own. `filter_note` shows, while
    // the filter is on, how many lines it shows of how many.
    ResultGridCommands(QTableView* grid, ResultModel* model, QLabel* filter_note, QObject* parent);
    Q_DISABLE_COPY_MOVE(ResultGridCommands)

    // Whether a run is filling the grid: an empty filtered grid says it found nothing only once the run ends.
    void set_run_going(bool going);

private:
    QAction* add_action(const QString& text, const char* name);
    void refresh_filter_note();
    void show_menu(const QPoint& position);
    void copy_line();
    void show_problems_only(bool only);
    void move_to_error(int direction);

    QTableView* grid_;
    ResultModel* model_;
    QMenu* menu_;
    QLabel* filter_note_;
    bool run_going_ = false;
    // The line under the mouse while the menu that it opened is up; -1 otherwise.
    int menu_row_ = -1;
};

} // namespace ui
