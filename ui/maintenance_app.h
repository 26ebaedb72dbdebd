// The tool's one window: choose a database, a function, an option and tables, run the maintenance over
// them on a worker thread and watch the server's answer lines and the progress arrive.
#pragma once

#include "ui/message_presenter.h"
#include "ui/result_model.h"

#include <QElapsedTimer>
#include <QHash>
#include <QStringList>
#include <QWidget>

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QProgressBar;
class QPushButton;
class QTableView;
class QTableWidget;
class QTimer;

namespace tasks {
class DatabaseLoader;
class MaintenanceWorker;
class TableLoader;
} // namespace tasks

namespace ui {

class MaintenanceApp final : public QWidget {
    Q_OBJECT

public:
    MaintenanceApp();
    // Lets every task still running end first: a run is cancelled between two tables, never cut off in the
    // middle of a statement, and a listing is waited for.
    ~MaintenanceApp() override;

    // Where the window's message boxes go; the static QMessageBox boxes unless replaced.
    void set_message_presenter(MessagePresenter presenter);

    void load_databases();
    void on_databases_loaded(const QStringList& databases);
    void load_tables(const QString& database);
    void on_tables_loaded(const QStringList& tables);
    void load_options(const QString& function_name);
    void check_all_tables();
    void uncheck_all_tables();
    void execute_selected();
    void cancel_execution();
    void add_result_row(const QString& tabela, const QString& operacao, const QString& tipo_msg,
        const QString& texto_msg);
    void update_progress(int value);
    void on_execution_finished();
    void on_execution_error(const QString& message);
    void on_error(const QString& message);

    // Puts the result rows and the progress received so far on show now rather than at the next flush.
    void flush_result_rows();

private:
    void _build_ui();
    void set_all_marks(Qt::CheckState state);
    void show_message(MessageKind kind, const QString& title, const QString& text);
    void schedule_flush();
    void take_pending(qint64 budget_ms);
    void fit_result_columns(std::deque<ResultLine>& lines, std::size_t count);
    void reset_result_columns();

    std::unique_ptr<tasks::DatabaseLoader> db_loader;
    std::unique_ptr<tasks::TableLoader> table_loader;
    std::unique_ptr<tasks::MaintenanceWorker> exec_worker;

    QComboBox* db_combo = nullptr;
    QComboBox* func_combo = nullptr;
    QComboBox* opt_combo = nullptr;
    QPushButton* execute_button = nullptr;
    QPushButton* btn_check_all = nullptr;
    QPushButton* btn_uncheck_all = nullptr;
    QTableWidget* table_grid = nullptr;
    QTableView* result_grid = nullptr;
    QPushButton* cancel_button = nullptr;
    QProgressBar* progress_bar = nullptr;

    // Rows that arrived since the last flush; they go into the grid together. While rows keep coming, the
    // grid takes them (and scrolls and repaints) at most once a frame; a row after a quiet spell goes in on
    // the next pass of the event loop. A flush from the timer stops after a frame's worth of work and leaves
    // the rest for the next pass.
    ResultModel* result_model = nullptr;
    std::deque<ResultLine> pending_rows;
    std::optional<int> pending_progress;
    QTimer* flush_timer = nullptr;
    QElapsedTimer since_flush;
    // Widths of the first three result columns: each as wide as its widest text so far.
    std::array<int, 3> result_widths{};
    // Texts seen lately in each column, with their widths for the first three: an answer repeats its
    // operations, types and messages, so each is measured once and its lines share one copy of it.
    std::array<QHash<QString, int>, 4> known_texts;
    int cell_padding = 0;

    MessagePresenter present_message = &show_message_box;
};

} // namespace ui
