// The tool's one window: choose a database, a function, an option and tables, run the maintenance over
// them on a worker thread and watch the server's answer lines and the progress arrive.
#pragma once

#include "tasks/connection_settings.h"
#include "tasks/table_details.h"
#include "ui/message_presenter.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QAction;
class QCloseEvent;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTableWidget;

namespace tasks {
class DatabaseLoader;
class TableLoader;
} // namespace tasks

namespace run {
class RunSession;
}

namespace ui {

class CaptionLabel;
class OutcomeMarks;
class ResultFeed;
class ResultGridCommands;
class RunStatus;
class TableDetailsView;

class MaintenanceApp final : public QWidget {
    Q_OBJECT

public:
    MaintenanceApp();
    // Waits for no task: a run still at work is cancelled between two tables and left to end its statement in
    // hand, and a listing is abandoned (tasks::leave lets them end before the process does).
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

    // Reads the connection settings again and lists the databases again: the way on after a failed or empty
    // database listing (F5, "Conectar novamente").
    void reconnect();

    // Puts the result rows and the progress received so far on show now rather than at the next flush.
    void flush_result_rows();

protected:
    // Closing while a run goes asks first; yes cancels the run and closes the window once its statement in hand
    // has ended, so no process lives on without a window. A listing only reads: it is abandoned.
    void closeEvent(QCloseEvent* event) override;

private:
    void show_run_end();
    void _build_ui();
    void wire_table_faults();
    // The database in the box, exactly as the server named it.
    QString chosen_database() const;
    void clear_table_grid();
    void set_all_marks(Qt::CheckState state);
    void show_message(MessageKind kind, const QString& title, const QString& text);
    // Before an OPTIMIZE or REPAIR: what it will touch, and whether the user goes ahead.
    bool confirm_run(const QString& database, const QString& function_name, const QString& option,
        const QStringList& tables);
    void on_server_identified(const QString& version, bool encrypted, bool certificate_verified, bool over_tcp);
    void read_settings();
    void show_server_line(const QString& line);

    // Every connection of the window uses these, read when it starts and again only on reconnect(), so that a
    // run always goes to the server whose tables the grid shows.
    tasks::ConnectionSettings settings;

    std::unique_ptr<tasks::DatabaseLoader> db_loader;
    std::unique_ptr<tasks::TableLoader> table_loader;
    // The run: its worker (the task slot once named exec_worker) is the session's, which owns its life.
    run::RunSession* run_session = nullptr;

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
    CaptionLabel* run_status_label = nullptr;
    QLabel* filter_note = nullptr;
    // Which account, server and transport the window talks to; and the way to connect again.
    CaptionLabel* server_label = nullptr;
    QPushButton* reconnect_button = nullptr;
    QAction* reconnect_action = nullptr;

    // The commands that the buttons, the keys and the menus share.
    QAction* execute_action = nullptr;
    QAction* cancel_action = nullptr;

    // The database whose tables the table grid lists; empty while it lists none.
    QString listed_database;

    // Puts the run's answer rows and progress on show, batched and paced.
    ResultFeed* result_feed = nullptr;
    // The caption beside the bar, and the tally of the run's outcomes behind it.
    RunStatus* run_status = nullptr;
    // The table grid's menu that marks the tables the last run found faulty.
    OutcomeMarks* outcome_marks = nullptr;
    // The result grid's menu, copies, filter and F8.
    ResultGridCommands* result_commands = nullptr;
    // Each listed table's kind, engine and sizes, the marks line and the menu that marks by them.
    TableDetailsView* table_details = nullptr;
    QLabel* marks_line = nullptr;
    // The grid had the run's tables' sizes when it started: after an OPTIMIZE they are read again.
    bool sizes_read_before_run = false;

    MessagePresenter present_message = &show_message_box;
    // The user chose to close once the run has ended.
    bool closing_after_run = false;
};

} // namespace ui
