// The tool's one window: choose a database, a function, an option and tables, run the maintenance over
// them on a worker thread and watch the server's answer lines and the progress arrive.
#pragma once

#include "ui/message_presenter.h"

#include <QStringList>
#include <QPointer>
#include <QWidget>

class QAction;
class QCloseEvent;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTableWidget;

namespace run {
class RunSession;
}

namespace ui {

class CaptionLabel;
class Catalogue;
class RunPanel;
class TablePanel;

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

protected:
    // Closing while a run goes asks first; yes cancels the run and closes the window once its statement in hand
    // has ended, so no process lives on without a window. A listing only reads: it is abandoned.
    void closeEvent(QCloseEvent* event) override;

private:
    void _build_ui();
    // The catalogue's listings and the session's end, handed to the operations above.
    void wire_catalogue();
    void wire_run();
    void show_run_end();
    // The database in the box, exactly as the server named it.
    QString chosen_database() const;
    void clear_database_box();
    void show_message(MessageKind kind, const QString& title, const QString& text);
    // Before an OPTIMIZE or REPAIR: what it will touch, and whether the user goes ahead.
    bool confirm_run(const QString& database, const QString& function_name, const QString& option,
        const QStringList& tables);

    // The settings and the two listings (the task slots db_loader and table_loader are the catalogue's, which
    // owns their lives); the table grid with its marks and menu; the run, whose worker (the task slot once named
    // exec_worker) is the session's.
    Catalogue* catalogue = nullptr;
    TablePanel* table_panel = nullptr;
    RunPanel* run_panel = nullptr;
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

    QLabel* marks_line = nullptr;
    // The grid had the run's tables' sizes when it started: after an OPTIMIZE they are read again.
    bool sizes_read_before_run = false;

    MessagePresenter present_message = &show_message_box;
    // The user chose to close once the run has ended.
    bool closing_after_run = false;
    // The question asked on closing during a run, while it waits for its answer: the run's end takes it back.
    QPointer<Withdrawal> close_question;
};

} // namespace ui
