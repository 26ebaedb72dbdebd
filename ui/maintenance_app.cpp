#include "ui/maintenance_app.h"

#include "run/function_catalogue.h"
#include "run/run_session.h"
#include "tasks/database_loader.h"
#include "tasks/retired_tasks.h"
#include "tasks/table_loader.h"
#include "ui/about_box.h"
#include "ui/caption_label.h"
#include "ui/full_text_delegate.h"
#include "ui/keyboard_control.h"
#include "ui/outcome_marks.h"
#include "ui/plain_tooltip.h"
#include "ui/result_feed.h"
#include "ui/result_grid_commands.h"
#include "ui/result_model.h"
#include "ui/run_status.h"
#include "ui/screen_fit.h"
#include "ui/table_details_view.h"
#include "run/table_facts.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>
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

template <class Task>
bool is_running(const std::unique_ptr<Task>& task)
{
    return task && task->isRunning();
}

// Whether a character leaves no mark of its own, so that two names could look the same: controls, format
// characters (U+200B, U+FEFF), separators but the plain space, unassigned and private code points.
bool is_invisible(char32_t code)
{
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    case QChar::Separator_Space:
        return code != U' ';
    default:
        return false;
    }
}

// A database name as the box shows it: every invisible character written out as ⟨U+200B⟩.
QString shown_name(const QString& name)
{
    QString shown;
    shown.reserve(name.size());
    for (const char32_t code : name.toUcs4()) {
        if (is_invisible(code))
            shown += QStringLiteral("⟨U+") + QString::number(code, 16).toUpper().rightJustified(4, u'0') + u'⟩';
        else
            shown += QStringView(QChar::fromUcs4(code));
    }
    return shown;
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
{
    setWindowTitle(tr("Manutenção em Bancos de Dados"));
    setWindowIcon(application_icon());
    read_settings();
    _build_ui();
    // 1400x700 where the screen holds it: on a smaller one "Executar", "Cancelar" and the caption would
    // otherwise open off-screen.
    resize(fitted_window_size(QSize(1400, 700), screen()->availableGeometry().size(), minimumSizeHint()));
    QAction* about = command(this, tr("Sobre"), "about_action", {QKeySequence(Qt::Key_F1)});
    connect(about, &QAction::triggered, this, [this] { show_about_box(this); });
    load_databases();
}

void MaintenanceApp::read_settings()
{
    settings = tasks::ConnectionSettings::read();
    // As the server's own clients do, a file passed over is said on the terminal, and the rest still counts.
    for (const QString& warning : settings.warnings)
        std::fprintf(stderr, "%s\n", warning.toLocal8Bit().constData());
}

MaintenanceApp::~MaintenanceApp()
{
    // The event loop may already have ended with tasks at work. None is waited for here: a listing only reads,
    // so one still at work is abandoned (its connection cut, its statement ended on the server). A statement in
    // flight is never cut off: an interrupted REPAIR or OPTIMIZE can leave a MyISAM or Aria table marked as
    // crashed. So the run is told to stop before its next table, and the process lets its statement in hand end
    // (tasks::leave).
    tasks::retire(db_loader);
    tasks::retire(table_loader);
    table_details->abandon();
    run_session->abandon();
}

void MaintenanceApp::closeEvent(QCloseEvent* event)
{
    // A run that has sent no statement yet has nothing to wait for: it is given up as the window goes.
    if (!run_session->running() || !run_session->holds_process()) {
        event->accept();
        return;
    }
    event->ignore();
    if (closing_after_run)
        return;
    const bool close_after = present_message(this,
        Message{MessageKind::question, windowTitle(),
            tr("Uma execução está em andamento. Cancelar e fechar quando a tabela em curso terminar?"), {},
            tr("Sim"), tr("Não")});
    if (!close_after || !run_session->running())
        return;
    closing_after_run = true;
    cancel_execution();
}

// F6 asks through the window's own boxes, and the tables the size listing could not open count as faulty for
// the marking menu.
void MaintenanceApp::wire_table_faults()
{
    table_details->set_asker([this](const Message& message) { return present_message(this, message); });
    outcome_marks->set_known_faults([this] { return table_details->unopened_tables(); });
    connect(table_details, &TableDetailsView::sizes_read, outcome_marks, &OutcomeMarks::refresh);
}

void MaintenanceApp::set_message_presenter(MessagePresenter presenter)
{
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
    marks_line = named(new QLabel, "marks_line");
    table_controls->addWidget(marks_line);
    table_controls->addStretch(0);
    main_layout->addLayout(table_controls);

    QFont grid_font = QApplication::font();
    grid_font.setPointSize(10);

    table_grid = named(new QTableWidget, "table_grid");
    table_grid->setColumnCount(2);
    table_grid->setHorizontalHeaderLabels({QString(), tr("Tabela")});
    table_grid->setFont(grid_font);
    table_grid->setSelectionMode(QAbstractItemView::NoSelection);
    table_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_grid->verticalHeader()->hide();
    table_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table_grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table_grid->setFixedWidth(300);
    table_grid->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    table_grid->setMinimumHeight(0);
    table_grid->setItemDelegateForColumn(1, new FullTextDelegate(Qt::ElideRight, table_grid));

    // The result grid can receive hundreds of thousands of lines: a model of its own takes them in batches.
    result_grid = named(new QTableView, "result_grid");
    auto* result_model = new ResultModel(result_grid);
    result_grid->setModel(result_model);
    result_grid->setFont(grid_font);
    result_grid->setSelectionMode(QAbstractItemView::NoSelection);
    result_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    result_grid->verticalHeader()->hide();
    result_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The fitted columns are sized by the feed from the widest text so far, never re-measured from every row,
    // and by the user, who can drag them.
    result_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    result_grid->horizontalHeader()->setSectionResizeMode(result_column::message_text, QHeaderView::Stretch);
    result_grid->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    result_grid->setMinimumHeight(0);

    auto* results_column = new QVBoxLayout;
    results_column->setSpacing(4);
    results_column->addWidget(result_grid, 1);
    filter_note = named(new QLabel, "result_filter_note");
    results_column->addWidget(filter_note, 0);

    auto* grids_layout = new QHBoxLayout;
    grids_layout->setSpacing(12);
    grids_layout->addWidget(table_grid, 0);
    grids_layout->addLayout(results_column, 1);
    main_layout->addLayout(grids_layout, 1);

    auto* footer_layout = new QHBoxLayout;
    footer_layout->setSpacing(10);
    progress_bar = named(new QProgressBar, "progress_bar");
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    cancel_button = named(new QPushButton(tr("Cancelar")), "cancel_button");
    run_status_label = named(new CaptionLabel, "run_status_label");
    // The bar and the caption share the footer by a fixed ratio, whatever the caption says.
    progress_bar->setSizePolicy(QSizePolicy::Ignored, progress_bar->sizePolicy().verticalPolicy());
    footer_layout->addWidget(progress_bar, 1);
    footer_layout->addWidget(run_status_label, 2);
    footer_layout->addWidget(cancel_button, 0);
    main_layout->addLayout(footer_layout);
    run_status = new RunStatus(run_status_label, this);
    result_feed = new ResultFeed(result_grid, result_model, progress_bar, run_status->tally(), this);
    connect(result_feed, &ResultFeed::shown, run_status, &RunStatus::refresh);
    outcome_marks = new OutcomeMarks(table_grid, *run_status, [this] { return listed_database; }, this);
    result_commands = new ResultGridCommands(result_grid, result_model, filter_note, this);
    table_details = new TableDetailsView(
        table_grid, marks_line, outcome_marks->menu(), this, settings, [this] { return listed_database; });
    connect(table_details, &TableDetailsView::sizes_failed, this, &MaintenanceApp::on_error);
    wire_table_faults();
    run_session = new run::RunSession(this);
    connect(run_session, &run::RunSession::row, this, &MaintenanceApp::add_result_row);
    connect(run_session, &run::RunSession::progress, this, &MaintenanceApp::update_progress);
    // The red line of a table the server refused has just gone to the feed's tally: it counts there too.
    connect(run_session, &run::RunSession::table_failed, this, [this] { run_status->tally().take_table_failure(); });
    connect(run_session, &run::RunSession::statement_progress, run_status, &RunStatus::take_stage_report);
    connect(run_session, &run::RunSession::lock_wait_changed, run_status, &RunStatus::take_lock_wait);
    connect(run_session, &run::RunSession::lock_watch_failed, run_status, &RunStatus::take_lock_watch_failure);
    // The sizes an OPTIMIZE left, read by the session to measure what it gave back, refresh the grid's when F6
    // had read them before the run.
    connect(run_session, &run::RunSession::sizes_after, this, [this](const tasks::TableSizes& sizes) {
        if (sizes_read_before_run)
            table_details->take_sizes(run_session->tally().database(), sizes);
    });
    connect(run_session, &run::RunSession::ended, this, [this](const run::RunSummary& summary) {
        if (summary.end == run::RunEnd::failed)
            on_execution_error(summary.failure);
        else
            on_execution_finished();
        // The run's thread has ended: nothing holds the window any more.
        if (closing_after_run)
            close();
    });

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

void MaintenanceApp::load_databases()
{
    if (is_running(db_loader))
        return;
    reconnect_action->setEnabled(false);
    db_loader = std::make_unique<tasks::DatabaseLoader>(settings);
    run_status->follow_database_listing(*db_loader);
    connect(db_loader.get(), &tasks::DatabaseLoader::server_identified, this,
        &MaintenanceApp::on_server_identified);
    connect(db_loader.get(), &tasks::DatabaseLoader::databases_loaded, this, &MaintenanceApp::on_databases_loaded);
    connect(db_loader.get(), &tasks::DatabaseLoader::error, this, [this](const QString& message) {
        show_server_line(settings.account_line());
        reconnect_action->setEnabled(true);
        on_error(message);
    });
    db_loader->start();
}

void MaintenanceApp::reconnect()
{
    if (is_running(db_loader) || run_session->running())
        return;
    tasks::retire(table_loader);
    read_settings();
    {
        const QSignalBlocker quiet(db_combo);
        db_combo->clear();
    }
    clear_table_grid();
    show_server_line({});
    load_databases();
}

void MaintenanceApp::on_server_identified(
    const QString& version, bool encrypted, bool certificate_verified, bool over_tcp)
{
    QString transport = tr("sem TLS");
    if (encrypted)
        transport = certificate_verified ? tr("TLS, certificado verificado")
                                         : tr("TLS, certificado não verificado");
    // The transport is the one the client library reports, not the one the settings expected.
    QString line = settings.account_line_over(over_tcp) + QStringLiteral(" — ") + version;
    // Over the local socket the server counts the connection as secure; TLS is named only when it is there.
    if (over_tcp || encrypted)
        line += QStringLiteral(" — ") + transport;
    show_server_line(line);
}

void MaintenanceApp::show_server_line(const QString& line)
{
    server_label->set_caption(line, 0, line.size());
}

void MaintenanceApp::on_databases_loaded(const QStringList& databases)
{
    // An empty list is no dead end: the settings may name the wrong server or account.
    reconnect_action->setEnabled(databases.isEmpty());
    {
        const QSignalBlocker quiet(db_combo);
        db_combo->clear();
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
        clear_table_grid();
    }
}

QString MaintenanceApp::chosen_database() const
{
    return db_combo->currentData().toString();
}

void MaintenanceApp::clear_table_grid()
{
    table_grid->setRowCount(0);
    listed_database.clear();
    outcome_marks->refresh();
    table_details->grid_cleared();
}

void MaintenanceApp::load_tables(const QString& database)
{
    // The grid shows the tables of the database in the box, or nothing while they are on their way. The latest
    // choice wins: a listing still at work for another database is abandoned, never waited for.
    if (is_running(table_loader) && database == table_loader->database)
        return;
    tasks::retire(table_loader);
    clear_table_grid();
    if (database.isEmpty())
        return;
    table_loader = std::make_unique<tasks::TableLoader>(database, settings);
    // What a listing reports counts only while its database is still the one in the box. Its signals go
    // through the task itself, so whatever of a replaced task is still on its way goes with it.
    tasks::TableLoader* loader = table_loader.get();
    connect(loader, &tasks::TableLoader::tables_loaded, loader, [this, database](const QStringList& tables) {
        if (database == chosen_database())
            on_tables_loaded(tables);
    });
    connect(loader, &tasks::TableLoader::error, loader, [this, database](const QString& message) {
        if (database == chosen_database())
            on_error(message);
    });
    loader->start();
}

void MaintenanceApp::on_tables_loaded(const QStringList& tables)
{
    table_grid->setRowCount(static_cast<int>(tables.size()));
    for (int i = 0; i < tables.size(); ++i) {
        auto* check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        check->setCheckState(Qt::Checked);
        auto* name = new QTableWidgetItem(tables[i]);
        table_grid->setItem(i, 0, check);
        table_grid->setItem(i, 1, name);
    }
    // A listing's tables are shown only while its database is the one in the box.
    listed_database = chosen_database();
    outcome_marks->refresh();
    table_details->listing_shown();
}

void MaintenanceApp::load_options(const QString& function_name)
{
    opt_combo->clear();
    opt_combo->addItems(run::options_of(function_name));
}

void MaintenanceApp::check_all_tables()
{
    set_all_marks(Qt::Checked);
}

void MaintenanceApp::uncheck_all_tables()
{
    set_all_marks(Qt::Unchecked);
}

void MaintenanceApp::set_all_marks(Qt::CheckState state)
{
    for (int row = 0; row < table_grid->rowCount(); ++row) {
        if (QTableWidgetItem* check = table_grid->item(row, 0))
            check->setCheckState(state);
    }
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

    QStringList marked;
    for (int row = 0; row < table_grid->rowCount(); ++row) {
        const QTableWidgetItem* check = table_grid->item(row, 0);
        if (check == nullptr || check->checkState() != Qt::Checked)
            continue;
        if (const QTableWidgetItem* name = table_grid->item(row, 1))
            marked.append(name->text());
    }
    if (marked.isEmpty()) {
        show_message(MessageKind::warning, tr("Aviso"), tr("Selecione pelo menos uma tabela."));
        return;
    }
    if (!confirm_run(database, function_name, option, marked))
        return;

    result_feed->reset();
    execute_action->setEnabled(false);
    cancel_action->setEnabled(true);

    const QString function_keyword = function_name.toUpper();
    run_status->run_started(function_keyword, database, marked, option);
    // The sizes read before (F6) give the time left, and what an OPTIMIZE gives back is measured from them;
    // without them the session reads them itself before an OPTIMIZE's first statement.
    const std::optional<QList<qint64>> bytes = table_details->each_bytes_of(marked);
    if (bytes)
        run_status->set_table_bytes(*bytes);
    sizes_read_before_run = bytes.has_value();
    result_commands->set_run_going(true);
    outcome_marks->refresh();
    run_session->start(database, function_name, option, marked, settings,
        bytes ? std::optional<tasks::TableSizes>(table_details->sizes()) : std::nullopt);
}

bool MaintenanceApp::confirm_run(
    const QString& database, const QString& function_name, const QString& option, const QStringList& tables)
{
    // CHECK repairs and rebuilds nothing.
    if (!run::asks_confirmation(function_name))
        return true;
    const QStringList lines = run::facts::confirmation(settings.account_line(), database, function_name, option,
        tables, table_details->bytes_of(tables), table_details->kinds_of(tables));
    // Every listing marks all tables: Ctrl+Return then a stray Return must not rebuild them all.
    return present_message(this, Message{MessageKind::question, tr("Confirmar"), lines.join(u'\n'), {},
                                     tr("&Executar"), tr("Cancelar"), true});
}

void MaintenanceApp::cancel_execution()
{
    if (run_session->state() != run::RunSession::State::running)
        return;
    cancel_action->setEnabled(false);
    run_status->cancel_requested();
    // A run that has sent nothing yet ends here, at once.
    run_session->cancel();
}

void MaintenanceApp::add_result_row(const QString& tabela, const QString& operacao, const QString& tipo_msg,
    const QString& texto_msg)
{
    result_feed->add_row(tabela, operacao, tipo_msg, texto_msg);
}

void MaintenanceApp::update_progress(int value)
{
    result_feed->set_progress(value);
}

void MaintenanceApp::flush_result_rows()
{
    result_feed->flush();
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
    flush_result_rows();
    const run::RunSummary& summary = run_session->summary();
    run_status->run_ended(summary);
    if (summary.freed_bytes)
        run_status->add_to_end(run::facts::freed_text(*summary.freed_bytes));
    execute_action->setEnabled(true);
    cancel_action->setEnabled(false);
    result_commands->set_run_going(false);
    outcome_marks->refresh();
}

void MaintenanceApp::on_error(const QString& message)
{
    // Started from the desktop's menu, the user has no terminal and no README at hand: the box says which
    // server was asked and where that comes from, under the client's own text.
    present_message(this, Message{MessageKind::critical, tr("Erro"), message,
                              tr("Servidor: ") + settings.account_line() + u'\n' + settings.origin(),
                              {}, {}});
}

void MaintenanceApp::show_message(MessageKind kind, const QString& title, const QString& text)
{
    present_message(this, Message{kind, title, text, {}, {}, {}});
}

} // namespace ui
