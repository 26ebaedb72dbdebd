#include "ui/maintenance_app.h"

#include "tasks/database_loader.h"
#include "tasks/maintenance_worker.h"
#include "tasks/table_loader.h"

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QtMath>
#include <QVBoxLayout>

#include <algorithm>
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

// How long a stream of result rows waits at most before the grid shows it: about one frame.
constexpr qint64 result_frame_ms = 16;
// How many distinct texts of one result column are remembered for measuring and sharing.
constexpr qsizetype known_texts_limit = 4096;
// How long one pass of the event loop spends putting queued result rows into the grid, and in slices of
// how many rows, so that a burst never holds the window still.
constexpr qint64 result_flush_budget_ms = 6;
constexpr std::size_t result_flush_slice = 512;

// A text's width in whole pixels as an item view sizes its cell: rounded up.
int text_width(const QFontMetricsF& metrics, const QString& text)
{
    return qCeil(metrics.horizontalAdvance(text));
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
    resize(1400, 700);
    _build_ui();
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
    if (exec_worker)
        exec_worker->cancel();
    if (exec_worker)
        exec_worker->wait();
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

    // The result grid can receive hundreds of thousands of lines: a model of its own takes them in batches,
    // and the first three columns are sized from the widest text seen so far rather than re-measured from
    // every row on each change.
    result_grid = named(new QTableView, "result_grid");
    result_model = new ResultModel(result_grid);
    result_grid->setModel(result_model);
    result_grid->setFont(grid_font);
    result_grid->setSelectionMode(QAbstractItemView::NoSelection);
    result_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    result_grid->verticalHeader()->hide();
    result_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    result_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    result_grid->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    result_grid->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    result_grid->setMinimumHeight(0);
    {
        // What a cell adds around its text, as the item delegate sizes it.
        QStyleOptionViewItem option;
        option.initFrom(result_grid);
        option.font = grid_font;
        option.features |= QStyleOptionViewItem::HasDisplay;
        option.text = QStringLiteral("M");
        option.fontMetrics = QFontMetrics(grid_font);
        const QSize hint = result_grid->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), result_grid);
        // The grid line takes one pixel of the column, as in QTableView's own sizing. The item view rounds a
        // text's width up, never to the nearest pixel.
        cell_padding = std::max(0, hint.width() - text_width(QFontMetricsF(grid_font), option.text))
            + (result_grid->showGrid() ? 1 : 0);
    }
    reset_result_columns();
    flush_timer = new QTimer(this);
    flush_timer->setSingleShot(true);
    flush_timer->setInterval(0);
    connect(flush_timer, &QTimer::timeout, this, [this] { take_pending(result_flush_budget_ms); });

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
    footer_layout->addWidget(progress_bar, 1);
    footer_layout->addWidget(cancel_button, 0);
    main_layout->addLayout(footer_layout);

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
    connect(db_loader.get(), &tasks::DatabaseLoader::databases_loaded, this, &MaintenanceApp::on_databases_loaded);
    connect(db_loader.get(), &tasks::DatabaseLoader::error, this, &MaintenanceApp::on_error);
    db_loader->start();
}

void MaintenanceApp::on_databases_loaded(const QStringList& databases)
{
    db_combo->blockSignals(true);
    db_combo->clear();
    db_combo->addItems(databases);
    db_combo->blockSignals(false);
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
    connect(loader, &QThread::finished, loader, [this, database] {
        if (database != db_combo->currentText())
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

    pending_rows.clear();
    flush_timer->stop();
    result_model->clear();
    reset_result_columns();
    pending_progress.reset();
    progress_bar->setValue(0);
    execute_button->setEnabled(false);
    cancel_button->setEnabled(true);

    exec_worker = std::make_unique<tasks::MaintenanceWorker>(database, function_name, option, marked);
    connect(exec_worker.get(), &tasks::MaintenanceWorker::result_row, this, &MaintenanceApp::add_result_row);
    connect(exec_worker.get(), &tasks::MaintenanceWorker::progress, this, &MaintenanceApp::update_progress);
    connect(exec_worker.get(), &tasks::MaintenanceWorker::finished_ok, this, &MaintenanceApp::on_execution_finished);
    connect(exec_worker.get(), &tasks::MaintenanceWorker::error, this, &MaintenanceApp::on_execution_error);
    exec_worker->start();
}

void MaintenanceApp::cancel_execution()
{
    if (!is_running(exec_worker))
        return;
    exec_worker->cancel();
    cancel_button->setEnabled(false);
}

void MaintenanceApp::add_result_row(const QString& tabela, const QString& operacao, const QString& tipo_msg,
    const QString& texto_msg)
{
    // Rows arrive faster than a grid can take them one by one: they wait here and go in together, the view
    // moved to the newest of them once. A worker sending a row or two per table would otherwise cost a
    // repaint of the grid per table, so a stream is shown at most once a frame; its first row still goes in
    // on the next pass of the event loop.
    pending_rows.push_back(make_result_line(tabela, operacao, tipo_msg, texto_msg));
    if (!flush_timer->isActive())
        schedule_flush();
}

// Every flush that adds rows costs a repaint of the grid, so flushes come at most once a frame.
void MaintenanceApp::schedule_flush()
{
    const qint64 since = since_flush.isValid() ? since_flush.elapsed() : result_frame_ms;
    flush_timer->start(static_cast<int>(std::max<qint64>(0, result_frame_ms - since)));
}

void MaintenanceApp::flush_result_rows()
{
    take_pending(-1);
}

// Puts queued rows into the grid, all of them or (with a budget) as many as fit in the budget's time, then the
// newest progress value on the bar once the rows before it are in.
void MaintenanceApp::take_pending(qint64 budget_ms)
{
    flush_timer->stop();
    if (pending_rows.empty() && !pending_progress)
        return;
    since_flush.start();
    if (!pending_rows.empty()) {
        do {
            const std::size_t slice = std::min(pending_rows.size(), result_flush_slice);
            fit_result_columns(pending_rows, slice);
            result_model->append(pending_rows, slice);
        } while (!pending_rows.empty() && (budget_ms < 0 || since_flush.elapsed() < budget_ms));
        result_grid->scrollToBottom();
    }
    if (pending_rows.empty() && pending_progress) {
        progress_bar->setValue(*pending_progress);
        pending_progress.reset();
    }
    if (!pending_rows.empty() || pending_progress)
        schedule_flush();
}

void MaintenanceApp::reset_result_columns()
{
    QHeaderView* header = result_grid->horizontalHeader();
    for (int column = 0; column < 3; ++column) {
        result_widths[static_cast<std::size_t>(column)] = header->sectionSizeHint(column);
        header->resizeSection(column, result_widths[static_cast<std::size_t>(column)]);
    }
    for (auto& known : known_texts)
        known.clear();
}

void MaintenanceApp::fit_result_columns(std::deque<ResultLine>& lines, std::size_t count)
{
    const QFontMetricsF metrics(result_grid->font());
    QHeaderView* header = result_grid->horizontalHeader();
    for (std::size_t column = 0; column < 4; ++column) {
        QHash<QString, int>& known = known_texts[column];
        const bool measured = column < 3;
        int widest = measured ? result_widths[column] : 0;
        for (std::size_t row = 0; row < count; ++row) {
            QString& text = lines[row].texts[column];
            auto seen = known.constFind(text);
            if (seen == known.cend()) {
                // Table names and error texts rarely repeat beyond their own table: start afresh now and
                // then rather than keep every one.
                if (known.size() >= known_texts_limit)
                    known.clear();
                seen = known.insert(text, measured ? text_width(metrics, text) + cell_padding : 0);
            } else {
                text = seen.key();
            }
            widest = std::max(widest, seen.value());
        }
        if (measured && widest != result_widths[column]) {
            result_widths[column] = widest;
            header->resizeSection(static_cast<int>(column), widest);
        }
    }
}

void MaintenanceApp::update_progress(int value)
{
    // QProgressBar repaints at once for every new value, and a run over thousands of small tables sends one
    // per table: the bar takes the newest value along with the rows, at most once a frame.
    pending_progress = value;
    if (!flush_timer->isActive())
        schedule_flush();
}

void MaintenanceApp::on_execution_finished()
{
    flush_result_rows();
    execute_button->setEnabled(true);
    cancel_button->setEnabled(false);
    progress_bar->setValue(100);
    show_message(MessageKind::information, QStringLiteral("Conclusão"), QStringLiteral("Execução finalizada com sucesso."));
}

void MaintenanceApp::on_execution_error(const QString& message)
{
    flush_result_rows();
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
