#include "ui/maintenance_app.h"

#include "run/function_catalogue.h"
#include "run/run_session.h"
#include "run/table_facts.h"
#include "run/table_index.h"
#include "ui/about_box.h"
#include "ui/caption_label.h"
#include "ui/catalogue.h"
#include "ui/keyboard_control.h"
#include "ui/plain_tooltip.h"
#include "ui/run_panel.h"
#include "ui/screen_fit.h"
#include "ui/shown_name.h"
#include "ui/table_details_view.h"
#include "ui/table_panel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

namespace ui {

namespace {

template <class Widget>
Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QVBoxLayout* labelled(const QString& text, QComboBox* box)
{
    auto* column = new QVBoxLayout;
    column->addWidget(new QLabel(text));
    box->setMinimumWidth(240);
    column->addWidget(box);
    return column;
}

// A named command of the window, held by the window so that its keys work wherever the focus is.
QAction* command(QWidget* window, const QString& text, const char* name, const QList<QKeySequence>& keys)
{
    auto* action = new QAction(text, window);
    action->setObjectName(QLatin1String(name));
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
    return action;
}

// The button presses its command, and is enabled while its command is.
void bind(QPushButton* button, QAction* action)
{
    button->setEnabled(action->isEnabled());
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::enabledChanged, button, &QPushButton::setEnabled);
}

} // namespace

MaintenanceApp::MaintenanceApp()
    : QWidget(nullptr)
    , catalogue(new Catalogue(this))
{
    setWindowTitle(tr("Manutenção em Bancos de Dados"));
    setWindowIcon(application_icon());
    _build_ui();
    // 1400x700 where the screen holds it: on a smaller one "Executar", "Cancelar" and the caption would
    // otherwise open off-screen.
    resize(fitted_window_size(QSize(1400, 700), screen()->availableGeometry().size(), minimumSizeHint()));
    QAction* about = command(this, tr("Sobre"), "about_action", {QKeySequence(Qt::Key_F1)});
    connect(about, &QAction::triggered, this, [this] { show_about_box(this); });
    load_databases();
}

MaintenanceApp::~MaintenanceApp()
{
    // The event loop may already have ended with tasks at work. None is waited for here: a listing only reads,
    // so one still at work is abandoned (its connection cut, its statement ended on the server). A statement in
    // flight is never cut off: an interrupted REPAIR or OPTIMIZE can leave a MyISAM or Aria table marked as
    // crashed. So the run is told to stop before its next table, and the process lets its statement in hand end
    // (tasks::leave).
    catalogue->abandon();
    run_panel->abandon();
}

void MaintenanceApp::closeEvent(QCloseEvent* event)
{
    // A run that has sent no statement yet has nothing to wait for: it is given up as the window goes.
    if (!run_session->running() || !run_session->holds_process()) {
        event->accept();
        return;
    }
    event->ignore();
    if (closing_after_run || close_question)
        return;
    // The run may end while the question waits: it is then taken back, and the window closes as asked.
    Withdrawal withdrawal;
    close_question = &withdrawal;
    const bool close_after = present_message(this,
        Message{MessageKind::question, windowTitle(),
            tr("Uma execução está em andamento. Cancelar e fechar quando a tabela em curso terminar?"), {},
            tr("Sim"), tr("Não"), false, &withdrawal});
    close_question = nullptr;
    if (withdrawal.was_withdrawn()) {
        event->accept();
        return;
    }
    if (!close_after || !run_session->running())
        return;
    closing_after_run = true;
    cancel_execution();
}

void MaintenanceApp::set_message_presenter(MessagePresenter presenter)
{
    table_panel->set_message_presenter(presenter);
    present_message = std::move(presenter);
}

void MaintenanceApp::_build_ui()
{
    auto* main_layout = new QVBoxLayout(this);
    main_layout->setContentsMargins(16, 16, 16, 16);
    main_layout->setSpacing(12);

    auto* title = new QLabel(tr("Manutenção em Bancos de Dados"));
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    main_layout->addWidget(title);

    auto* server_layout = new QHBoxLayout;
    // Plain, cut in the middle where it does not fit: a server may announce itself at any length.
    server_label = named(new CaptionLabel, "server_label");
    reconnect_button = named(new QPushButton(tr("Conectar novamente")), "reconnect_button");
    reconnect_action =
        command(this, tr("Conectar novamente"), "reconnect_action", {QKeySequence(Qt::Key_F5)});
    reconnect_action->setEnabled(false);
    bind(reconnect_button, reconnect_action);
    connect(reconnect_action, &QAction::triggered, this, &MaintenanceApp::reconnect);
    server_layout->addWidget(server_label, 1);
    server_layout->addWidget(reconnect_button, 0);
    main_layout->addLayout(server_layout);

    // The panels make the grids and what goes with them; the window places them.
    QFont grid_font = QApplication::font();
    grid_font.setPointSize(10);
    table_panel = new TablePanel(grid_font, this);
    table_grid = table_panel->grid();
    marks_line = table_panel->marks_line();
    run_panel = new RunPanel(grid_font, this);
    run_session = &run_panel->session();
    result_grid = run_panel->result_grid();
    filter_note = run_panel->filter_note();
    progress_bar = run_panel->progress_bar();
    run_status_label = run_panel->caption();
    cancel_button = run_panel->cancel_button();

    auto* top_layout = new QHBoxLayout;
    top_layout->setSpacing(12);
    db_combo = named(new QComboBox, "db_combo");
    top_layout->addLayout(labelled(tr("Banco de dados"), db_combo), 1);
    func_combo = named(new QComboBox, "func_combo");
    func_combo->addItems(run::function_names());
    top_layout->addLayout(labelled(tr("Função"), func_combo), 1);
    opt_combo = named(new QComboBox, "opt_combo");
    top_layout->addLayout(labelled(tr("Opção"), opt_combo), 1);
    auto* button_box = new QVBoxLayout;
    button_box->addStretch(0);
    execute_button = named(new QPushButton(tr("Executar")), "execute_button");
    button_box->addWidget(execute_button, 0, Qt::AlignBottom);
    top_layout->addLayout(button_box, 0);
    main_layout->addLayout(top_layout);

    auto* table_controls = new QHBoxLayout;
    btn_check_all = named(new QPushButton(tr("Marcar todos")), "btn_check_all");
    btn_uncheck_all = named(new QPushButton(tr("Desmarcar todos")), "btn_uncheck_all");
    table_controls->addWidget(btn_check_all);
    table_controls->addWidget(btn_uncheck_all);
    table_controls->addWidget(marks_line);
    table_controls->addStretch(0);
    main_layout->addLayout(table_controls);

    auto* results_column = new QVBoxLayout;
    results_column->setSpacing(4);
    results_column->addWidget(result_grid, 1);
    results_column->addWidget(filter_note, 0);

    auto* grids_layout = new QHBoxLayout;
    grids_layout->setSpacing(12);
    grids_layout->addWidget(table_grid, 0);
    grids_layout->addLayout(results_column, 1);
    main_layout->addLayout(grids_layout, 1);

    auto* footer_layout = new QHBoxLayout;
    footer_layout->setSpacing(10);
    footer_layout->addWidget(progress_bar, 1);
    footer_layout->addWidget(run_status_label, 2);
    footer_layout->addWidget(cancel_button, 0);
    main_layout->addLayout(footer_layout);

    wire_catalogue();
    wire_run();

    // The window's commands, with their keys; the buttons press them.
    execute_action = command(this, tr("Executar"), "execute_action",
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    cancel_action = command(this, tr("Cancelar"), "cancel_action", {QKeySequence(Qt::Key_Escape)});
    cancel_action->setEnabled(false);
    bind(execute_button, execute_action);
    bind(cancel_button, cancel_action);
    connect(execute_action, &QAction::triggered, this, &MaintenanceApp::execute_selected);
    connect(cancel_action, &QAction::triggered, this, &MaintenanceApp::cancel_execution);
    new KeyboardControl(this, table_grid, result_grid, execute_button);

    connect(db_combo, &QComboBox::currentIndexChanged, this, [this] { load_tables(chosen_database()); });
    connect(func_combo, &QComboBox::currentTextChanged, this, &MaintenanceApp::load_options);
    connect(btn_check_all, &QPushButton::clicked, this, &MaintenanceApp::check_all_tables);
    connect(btn_uncheck_all, &QPushButton::clicked, this, &MaintenanceApp::uncheck_all_tables);

    load_options(func_combo->currentText());
}

void MaintenanceApp::wire_catalogue()
{
    connect(catalogue, &Catalogue::database_listing_started, this, [this] {
        reconnect_action->setEnabled(false);
        run_panel->database_listing_started();
    });
    connect(catalogue, &Catalogue::databases_listed, this, [this](const QStringList& databases) {
        run_panel->database_listing_ended(!databases.isEmpty());
        on_databases_loaded(databases);
    });
    connect(catalogue, &Catalogue::database_listing_failed, this, [this](const QString& message) {
        run_panel->database_listing_failed();
        reconnect_action->setEnabled(true);
        on_error(message);
    });
    connect(catalogue, &Catalogue::server_line_changed, this,
        [this](const QString& line) { server_label->set_caption(line, 0, line.size()); });
    // What a table listing reports counts only while its database is still the one in the box.
    connect(catalogue, &Catalogue::tables_listed, this, [this](const QString& database, const QStringList& tables) {
        if (database == chosen_database())
            on_tables_loaded(tables);
    });
    connect(catalogue, &Catalogue::table_listing_failed, this, [this](const QString& database, const QString& message) {
        if (database == chosen_database())
            on_error(message);
    });
    // The kinds and sizes the table panel shows are read here too, and count only for the database it lists.
    TableDetailsView* details = &table_panel->details();
    connect(details, &TableDetailsView::kinds_wanted, catalogue, &Catalogue::load_kinds);
    connect(details, &TableDetailsView::sizes_wanted, catalogue, &Catalogue::load_sizes);
    connect(catalogue, &Catalogue::kinds_listed, details, &TableDetailsView::take_kinds);
    connect(catalogue, &Catalogue::sizes_listed, details, &TableDetailsView::take_sizes);
    connect(catalogue, &Catalogue::size_listing_ended, details, &TableDetailsView::sizes_reading_ended);
    connect(catalogue, &Catalogue::size_listing_failed, this, [this](const QString& database, const QString& message) {
        if (database == table_panel->listed_database())
            on_error(message);
    });
}

void MaintenanceApp::wire_run()
{
    // The sizes an OPTIMIZE left its tables with, read by the run to measure what it gave back, refresh those
    // tables' in the grid when F6 had read them before the run.
    connect(run_session, &run::RunSession::sizes_after, this, [this](const tasks::TableSizes& sizes) {
        if (sizes_read_before_run)
            table_panel->details().update_sizes(run_session->tally().database(), sizes);
    });
    connect(run_session, &run::RunSession::ended, this, [this](const run::RunSummary& summary) {
        // Asked whether to close when the run ended: the end is shown and counted, no box, and the question goes.
        const bool asked_to_close = !close_question.isNull();
        if (asked_to_close)
            closing_after_run = true;
        if (summary.end == run::RunEnd::failed)
            on_execution_error(summary.failure);
        else
            on_execution_finished();
        // The run's thread has ended: nothing holds the window any more.
        if (asked_to_close)
            close_question->withdraw();
        else if (closing_after_run)
            close();
    });
}

void MaintenanceApp::load_databases()
{
    catalogue->load_databases();
}

void MaintenanceApp::reconnect()
{
    if (run_session->running() || !catalogue->reconnect())
        return;
    clear_database_box();
    table_panel->clear();
    load_databases();
}

void MaintenanceApp::clear_database_box()
{
    const QSignalBlocker quiet(db_combo);
    db_combo->clear();
}

void MaintenanceApp::on_databases_loaded(const QStringList& databases)
{
    // An empty list is no dead end: the settings may name the wrong server or account.
    reconnect_action->setEnabled(databases.isEmpty());
    clear_database_box();
    {
        const QSignalBlocker quiet(db_combo);
        // Names that look alike are told apart by their invisible characters and, whole, by the tooltip; the
        // run goes to the exact name the item holds.
        for (const QString& database : databases) {
            db_combo->addItem(shown_name(database), database);
            db_combo->setItemData(db_combo->count() - 1, plain_tooltip(database), Qt::ToolTipRole);
        }
    }
    if (!databases.isEmpty()) {
        db_combo->setCurrentIndex(0);
        load_tables(databases.first());
    } else {
        table_panel->clear();
    }
}

QString MaintenanceApp::chosen_database() const
{
    return db_combo->currentData().toString();
}

void MaintenanceApp::load_tables(const QString& database)
{
    // The grid shows the tables of the database in the box, or nothing while they are on their way.
    if (catalogue->load_tables(database))
        table_panel->clear();
}

void MaintenanceApp::on_tables_loaded(const QStringList& tables)
{
    // A listing's tables are shown only while its database is the one in the box.
    table_panel->show_tables(chosen_database(), tables);
}

void MaintenanceApp::load_options(const QString& function_name)
{
    opt_combo->clear();
    opt_combo->addItems(run::options_of(function_name));
}

void MaintenanceApp::check_all_tables()
{
    table_panel->set_all_marks(Qt::Checked);
}

void MaintenanceApp::uncheck_all_tables()
{
    table_panel->set_all_marks(Qt::Unchecked);
}

void MaintenanceApp::execute_selected()
{
    if (run_session->running())
        return;

    // The database exactly as listed: the server accepts names that end in Unicode white space, and trimming
    // them would run the statements in another database.
    const QString database = chosen_database();
    const QString function_name = func_combo->currentText().trimmed();
    const QString option = opt_combo->currentText().trimmed();
    if (database.trimmed().isEmpty()) {
        show_message(MessageKind::warning, tr("Aviso"), tr("Selecione um banco de dados."));
        return;
    }
    const QStringList marked = table_panel->marked_tables();
    if (marked.isEmpty()) {
        show_message(MessageKind::warning, tr("Aviso"), tr("Selecione pelo menos uma tabela."));
        return;
    }
    if (!confirm_run(database, function_name, option, marked))
        return;

    execute_action->setEnabled(false);
    cancel_action->setEnabled(true);
    // The sizes read before (F6) give the time left. What an OPTIMIZE gives back is the run's own measure,
    // table by table on its connection, whatever F6 read and when.
    const std::optional<QList<qint64>> bytes = table_panel->details().index().each_bytes_of(marked);
    sizes_read_before_run = bytes.has_value();
    table_panel->run_started();
    run_panel->start(database, function_name, option, marked, catalogue->settings(), bytes);
}

bool MaintenanceApp::confirm_run(
    const QString& database, const QString& function_name, const QString& option, const QStringList& tables)
{
    // CHECK repairs and rebuilds nothing.
    if (!run::asks_confirmation(function_name))
        return true;
    const run::TableIndex& known = table_panel->details().index();
    const QStringList lines = run::facts::confirmation(catalogue->settings().account_line(), database,
        function_name, option, tables, known.bytes_of(tables), known.kinds_of(tables));
    // Every listing marks all tables: Ctrl+Return then a stray Return must not rebuild them all.
    return present_message(this, Message{MessageKind::question, tr("Confirmar"), lines.join(u'\n'), {},
                                     tr("&Executar"), tr("Cancelar"), true, {}});
}

void MaintenanceApp::cancel_execution()
{
    if (run_session->state() != run::RunSession::State::running)
        return;
    cancel_action->setEnabled(false);
    run_panel->cancel();
}

void MaintenanceApp::add_result_row(const QString& tabela, const QString& operacao, const QString& tipo_msg,
    const QString& texto_msg)
{
    run_panel->add_row(tabela, operacao, tipo_msg, texto_msg);
}

void MaintenanceApp::update_progress(int value)
{
    run_panel->set_progress(value);
}

void MaintenanceApp::on_execution_finished()
{
    show_run_end();
    // A cancelled run leaves the bar where its tables done put it.
    if (run_session->summary().end != run::RunEnd::cancelled)
        progress_bar->setValue(100);
    if (!closing_after_run)
        present_message(this, message_of(run::end_box(run_session->summary())));
}

void MaintenanceApp::on_execution_error(const QString& message)
{
    // The failed table's rule (a refusal by the server is that table's red line; a lost connection leaves it
    // not processed) is the session's; `message` is the client's text the summary carries.
    Q_UNUSED(message);
    show_run_end();
    if (!closing_after_run)
        present_message(this, message_of(run::end_box(run_session->summary())));
}

// What every end of a run puts on show, before its box: the last rows, the caption, the buttons and the marks.
void MaintenanceApp::show_run_end()
{
    run_panel->show_end(run_session->summary());
    execute_action->setEnabled(true);
    cancel_action->setEnabled(false);
    table_panel->run_ended(run_session->tally());
}

void MaintenanceApp::on_error(const QString& message)
{
    // Started from the desktop's menu, the user has no terminal and no README at hand: the box says which
    // server was asked and where that comes from, under the client's own text.
    const tasks::ConnectionSettings& settings = catalogue->settings();
    present_message(this, Message{MessageKind::critical, tr("Erro"), message,
                              tr("Servidor: ") + settings.account_line() + u'\n' + settings.origin(), {}, {}, false, {}});
}

void MaintenanceApp::show_message(MessageKind kind, const QString& title, const QString& text)
{
    present_message(this, Message{kind, title, text, {}, {}, {}, false, {}});
}

} // namespace ui
