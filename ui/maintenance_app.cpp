#include "ui/maintenance_app.h"

#include "tasks/database_loader.h"
#include "tasks/maintenance_worker.h"
#include "tasks/table_loader.h"
#include "ui/about_box.h"
#include "ui/full_text_delegate.h"
#include "ui/keyboard_control.h"
#include "ui/outcome_marks.h"
#include "ui/result_feed.h"
#include "ui/result_grid_commands.h"
#include "ui/result_model.h"
#include "ui/run_status.h"
#include "ui/screen_fit.h"

#include <QAction>
#include <QApplication>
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

#include <utility>

namespace ui {

namespace {

// The options each function offers, in the order the option box shows them.
QStringList options_of(const QString& function_name)
{
    if (function_name == u"Check")
        return {QStringLiteral("Quick"), QStringLiteral("Extended"), QStringLiteral("Fast"), QStringLiteral("Medium"),
            QStringLiteral("Changed")};
    if (function_name == u"Optimize")
        return {QString()};
    if (function_name == u"Repair")
        return {QStringLiteral("Quick"), QStringLiteral("Extended"), QStringLiteral("Use_FRM")};
    return {};
}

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

} // namespace

MaintenanceApp::MaintenanceApp()
    : QWidget(nullptr)
{
    setWindowTitle(QStringLiteral("Manutenção em Bancos de Dados"));
    setWindowIcon(application_icon());
    _build_ui();
    // 1400x700 where the screen holds it: on a smaller one "Executar", "Cancelar" and the caption would
    // otherwise open off-screen.
    resize(fitted_window_size(QSize(1400, 700), screen()->availableGeometry().size(), minimumSizeHint()));
    auto* about = new QAction(QStringLiteral("Sobre"), this);
    about->setShortcut(QKeySequence(Qt::Key_F1));
    about->setShortcutContext(Qt::WindowShortcut);
    connect(about, &QAction::triggered, this, [this] { show_about_box(this); });
    addAction(about);
    load_databases();
}

MaintenanceApp::~MaintenanceApp()
{
    // The event loop may already have ended with tasks at work. A listing only reads, so one still at work is
    // abandoned: its connection is cut and it ends at once. A statement in flight is never cut off: an
    // interrupted REPAIR or OPTIMIZE can leave a MyISAM or Aria table marked as crashed. So the run is told to
    // stop before its next table, and every task is waited for before its object goes.
    if (db_loader)
        db_loader->requestInterruption();
    if (table_loader)
        table_loader->requestInterruption();
    if (exec_worker) {
        exec_worker->cancel();
        exec_worker->wait();
    }
    if (table_loader)
        table_loader->wait();
    if (db_loader)
        db_loader->wait();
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

    auto* title = new QLabel(QStringLiteral("Manutenção em Bancos de Dados"));
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    main_layout->addWidget(title);

    auto* top_layout = new QHBoxLayout;
    top_layout->setSpacing(12);
    db_combo = named(new QComboBox, "db_combo");
    top_layout->addLayout(labelled(QStringLiteral("Banco de dados"), db_combo), 1);
    func_combo = named(new QComboBox, "func_combo");
    func_combo->addItems({QStringLiteral("Check"), QStringLiteral("Optimize"), QStringLiteral("Repair")});
    top_layout->addLayout(labelled(QStringLiteral("Função"), func_combo), 1);
    opt_combo = named(new QComboBox, "opt_combo");
    top_layout->addLayout(labelled(QStringLiteral("Opção"), opt_combo), 1);
    auto* button_box = new QVBoxLayout;
    button_box->addStretch(0);
    execute_button = named(new QPushButton(QStringLiteral("Executar")), "execute_button");
    button_box->addWidget(execute_button, 0, Qt::AlignBottom);
    top_layout->addLayout(button_box, 0);
    main_layout->addLayout(top_layout);

    auto* table_controls = new QHBoxLayout;
    btn_check_all = named(new QPushButton(QStringLiteral("Marcar todos")), "btn_check_all");
    btn_uncheck_all = named(new QPushButton(QStringLiteral("Desmarcar todos")), "btn_uncheck_all");
    table_controls->addWidget(btn_check_all);
    table_controls->addWidget(btn_uncheck_all);
    table_controls->addStretch(0);
    main_layout->addLayout(table_controls);

    QFont grid_font = QApplication::font();
    grid_font.setPointSize(10);

    table_grid = named(new QTableWidget, "table_grid");
    table_grid->setColumnCount(2);
    table_grid->setHorizontalHeaderLabels({QString(), QStringLiteral("Tabela")});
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

    auto* grids_layout = new QHBoxLayout;
    grids_layout->setSpacing(12);
    grids_layout->addWidget(table_grid, 0);
    grids_layout->addWidget(result_grid, 1);
    main_layout->addLayout(grids_layout, 1);

    auto* footer_layout = new QHBoxLayout;
    footer_layout->setSpacing(10);
    progress_bar = named(new QProgressBar, "progress_bar");
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    cancel_button = named(new QPushButton(QStringLiteral("Cancelar")), "cancel_button");
    cancel_button->setEnabled(false);
    run_status_label = named(new QLabel, "run_status_label");
    footer_layout->addWidget(progress_bar, 1);
    footer_layout->addWidget(run_status_label, 0);
    footer_layout->addWidget(cancel_button, 0);
    main_layout->addLayout(footer_layout);
    run_status = new RunStatus(run_status_label, this);
    result_feed = new ResultFeed(result_grid, result_model, progress_bar, run_status->tally(), this);
    connect(result_feed, &ResultFeed::shown, run_status, &RunStatus::refresh);
    // A listing empties the grid as it starts: a filled grid whose listing has ended shows that database.
    outcome_marks = new OutcomeMarks(table_grid, *run_status, [this] {
        const bool listed = table_loader && !table_loader->isRunning() && table_grid->rowCount() > 0;
        return listed ? table_loader->database : QString();
    }, this);
    new ResultGridCommands(result_grid, result_model, this);
    new KeyboardControl(this, table_grid, result_grid, execute_button, cancel_button);

    connect(db_combo, &QComboBox::currentTextChanged, this, &MaintenanceApp::load_tables);
    connect(func_combo, &QComboBox::currentTextChanged, this, &MaintenanceApp::load_options);
    connect(btn_check_all, &QPushButton::clicked, this, &MaintenanceApp::check_all_tables);
    connect(btn_uncheck_all, &QPushButton::clicked, this, &MaintenanceApp::uncheck_all_tables);
    connect(execute_button, &QPushButton::clicked, this, &MaintenanceApp::execute_selected);
    connect(cancel_button, &QPushButton::clicked, this, &MaintenanceApp::cancel_execution);

    load_options(func_combo->currentText());
}

void MaintenanceApp::load_databases()
{
    if (is_running(db_loader))
        return;
    db_loader = std::make_unique<tasks::DatabaseLoader>();
    run_status->follow_database_listing(*db_loader);
    connect(db_loader.get(), &tasks::DatabaseLoader::databases_loaded, this, &MaintenanceApp::on_databases_loaded);
    connect(db_loader.get(), &tasks::DatabaseLoader::error, this, &MaintenanceApp::on_error);
    db_loader->start();
}

void MaintenanceApp::on_databases_loaded(const QStringList& databases)
{
    {
        const QSignalBlocker quiet(db_combo);
        db_combo->clear();
        db_combo->addItems(databases);
    }
    if (!databases.isEmpty()) {
        db_combo->setCurrentIndex(0);
        load_tables(databases.first());
    } else {
        table_grid->setRowCount(0);
    }
}

void MaintenanceApp::load_tables(const QString& database)
{
    // The grid shows the tables of the database in the box, or nothing while they are on their way. One
    // listing at a time, and no queue: a listing still at work lists the box's database when it ends.
    if (is_running(table_loader)) {
        if (database != table_loader->database)
            table_grid->setRowCount(0);
        return;
    }
    table_grid->setRowCount(0);
    if (database.isEmpty())
        return;
    table_loader = std::make_unique<tasks::TableLoader>(database);
    // What a listing reports counts only while its database is still the one in the box. Its signals go
    // through the task itself, so whatever of a replaced task is still on its way goes with it.
    tasks::TableLoader* loader = table_loader.get();
    connect(loader, &tasks::TableLoader::tables_loaded, loader, [this, database](const QStringList& tables) {
        if (database == db_combo->currentText())
            on_tables_loaded(tables);
    });
    connect(loader, &tasks::TableLoader::error, loader, [this, database](const QString& message) {
        if (database == db_combo->currentText())
            on_error(message);
    });
    connect(loader, &QThread::finished, loader, [this, loader, database] {
        if (database == db_combo->currentText())
            return;
        // The thread sends `finished` just before it stops counting as running; its end is a moment away.
        loader->wait();
        load_tables(db_combo->currentText());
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
}

void MaintenanceApp::load_options(const QString& function_name)
{
    opt_combo->clear();
    opt_combo->addItems(options_of(function_name));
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
    if (is_running(exec_worker))
        return;

    // The database exactly as listed: the server accepts names that end in Unicode white space, and trimming
    // them would run the statements in another database.
    const QString database = db_combo->currentText();
    const QString function_name = func_combo->currentText().trimmed();
    const QString option = opt_combo->currentText().trimmed();
    if (database.trimmed().isEmpty()) {
        show_message(MessageKind::warning, QStringLiteral("Aviso"), QStringLiteral("Selecione um banco de dados."));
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
        show_message(MessageKind::warning, QStringLiteral("Aviso"),
            QStringLiteral("Selecione pelo menos uma tabela."));
        return;
    }

    result_feed->reset();
    execute_button->setEnabled(false);
    cancel_button->setEnabled(true);

    exec_worker = std::make_unique<tasks::MaintenanceWorker>(database, function_name, option, marked);
    connect(exec_worker.get(), &tasks::MaintenanceWorker::result_row, this, &MaintenanceApp::add_result_row);
    connect(exec_worker.get(), &tasks::MaintenanceWorker::progress, this, &MaintenanceApp::update_progress);
    connect(exec_worker.get(), &tasks::MaintenanceWorker::finished_ok, this, &MaintenanceApp::on_execution_finished);
    connect(exec_worker.get(), &tasks::MaintenanceWorker::error, this, &MaintenanceApp::on_execution_error);
    connect(exec_worker.get(), &tasks::MaintenanceWorker::statement_progress, run_status,
        &RunStatus::take_stage_report);
    run_status->run_started(exec_worker->function_name, database, marked);
    exec_worker->start();
}

void MaintenanceApp::cancel_execution()
{
    if (!is_running(exec_worker))
        return;
    exec_worker->cancel();
    cancel_button->setEnabled(false);
    run_status->cancel_requested();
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
    flush_result_rows();
    run_status->run_finished();
    execute_button->setEnabled(true);
    cancel_button->setEnabled(false);
    progress_bar->setValue(100);
    show_message(MessageKind::information, QStringLiteral("Conclusão"), QStringLiteral("Execução finalizada com sucesso."));
}

void MaintenanceApp::on_execution_error(const QString& message)
{
    flush_result_rows();
    run_status->run_failed();
    execute_button->setEnabled(true);
    cancel_button->setEnabled(false);
    show_message(MessageKind::critical, QStringLiteral("Erro"), message);
}

void MaintenanceApp::on_error(const QString& message)
{
    show_message(MessageKind::critical, QStringLiteral("Erro"), message);
}

void MaintenanceApp::show_message(MessageKind kind, const QString& title, const QString& text)
{
    present_message(this, kind, title, text);
}

} // namespace ui
