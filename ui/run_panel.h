// What the window shows of a run, driven by the run session's signals: the result grid with its menu and
// filter note, the progress bar, the caption beside it and "Cancelar". The window places the widgets and holds
// the commands; this keeps the session and what it puts on show.
#pragma once

#include "run/run_summary.h"
#include "tasks/connection_settings.h"
#include "tasks/table_details.h"

#include <QObject>
#include <QStringList>

#include <optional>

class QFont;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QWidget;

namespace run {
class RunSession;
}

namespace ui {

class CaptionLabel;
class ResultFeed;
class ResultGridCommands;
class RunStatus;

class RunPanel final : public QObject {
    Q_OBJECT

public:
    // Makes the widgets, the grid in `grid_font`, and the session; `window` is their owner's.
    RunPanel(const QFont& grid_font, QWidget* window);
    Q_DISABLE_COPY_MOVE(RunPanel)

    QTableView* result_grid() const { return result_grid_; }
    QLabel* filter_note() const { return filter_note_; }
    QProgressBar* progress_bar() const { return progress_bar_; }
    CaptionLabel* caption() const { return caption_; }
    QPushButton* cancel_button() const { return cancel_button_; }
    run::RunSession& session() const { return *session_; }

    // Empties the grid and starts the run (see RunSession::start); `each_bytes` are the sizes of `tables` in
    // their order when they were read before, for the time left.
    void start(const QString& database, const QString& function_name, const QString& option,
        const QStringList& tables, const tasks::ConnectionSettings& settings,
        const std::optional<QList<qint64>>& each_bytes);
    // "Cancelar" on the session; the caption says what is waited for.
    void cancel();
    // The run has ended as `summary` (the session's) says: the last rows, the bar and the end caption.
    void show_end(const run::RunSummary& summary);

    void add_row(const QString& tabela, const QString& operacao, const QString& tipo_msg, const QString& texto_msg);
    void set_progress(int value);
    void flush();

    // The database listing, said in the caption while no run goes.
    void database_listing_started();
    void database_listing_ended(bool found_any);
    void database_listing_failed();

    // Leaves a run still at work to end on its own (see RunSession::abandon).
    void abandon();

private:
    QTableView* result_grid_;
    QLabel* filter_note_;
    QProgressBar* progress_bar_;
    CaptionLabel* caption_;
    QPushButton* cancel_button_;
    // The run itself; the caption reads its tally, the one count of the run's tables.
    run::RunSession* session_;
    // Puts the run's answer rows and progress on show, batched and paced.
    ResultFeed* feed_;
    // The caption beside the bar, drawn from the session's tally.
    RunStatus* status_;
    // The result grid's menu, copies, filter and F8.
    ResultGridCommands* commands_;
};

} // namespace ui
