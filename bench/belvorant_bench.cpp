// Measures the window where it does its heaviest work: answer rows streaming into the result grid, a long
// catalogue in the table grid, and a whole run against the server's own checker. Prints one figure a line,
// "name value"; scripts/bench runs the modes side by side and prints the ratios.
//
//   belvorant-bench rows signal|direct|paced N [gaps]   GUI-thread CPU per answer row (or the longest
//                                                      event-loop gap with "gaps")
//   belvorant-bench floor N                            the same for a slot that only counts the rows
//   belvorant-bench literal N                          the same for a plain QTableWidget result grid
//   belvorant-bench progress                           GUI-thread CPU of 100 progress values on the bar
//   belvorant-bench catalogue N                        N names into the table grid; both marking buttons
//   belvorant-bench memory N                           resident size added by N result rows
//   belvorant-bench reading N                          over N result rows: the error-and-warning filter
//                                                      on and off, and "Copiar tudo"
//   belvorant-bench run DATABASE TABLES RUNS CHECKER... "Executar" to the completion box, alternating with
//                                                      the checker command, CHECK Quick over DATABASE
//   belvorant-bench details DATABASE TABLES            the table list, then each table's kind and engine, then
//                                                      their sizes twice (the script closes the tables first),
//                                                      each to its signal, and the longest event-loop gap
#include "literal_result_grid.h"
#include "tasks/maintenance_worker.h"
#include "tasks/table_details.h"
#include "tasks/table_loader.h"
#include "tasks/mysql_client.h"
#include "ui/maintenance_app.h"
#include "ui/run_panel.h"
#include "ui/result_model.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QThread>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <type_traits>
#include <vector>

namespace {

double thread_cpu_ms()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double rss_mb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // A /proc file reports no size, so it is read whole rather than tested for its end.
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

void figure(const char* name, double value)
{
    std::printf("%s %.3f\n", name, value);
    std::fflush(stdout);
}

[[noreturn]] void fail(const QString& why)
{
    std::fprintf(stderr, "belvorant-bench: %s\n", qPrintable(why));
    std::exit(1);
}

// Spins the event loop until `done` holds, at most `timeout_ms`; for setting up, never inside a measurement.
void wait_for(const std::function<bool()>& done, int timeout_ms, const char* what)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout_ms)
            fail(QStringLiteral("timed out waiting for ") + QLatin1String(what));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

// The longest time between two turns of the GUI event loop: a 0-ms timer fires once per turn.
class GapMeter final {
public:
    GapMeter()
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
    }
    void start()
    {
        longest = 0;
        clock.start();
        last = 0;
        timer.start();
    }
    double stop_ms()
    {
        timer.stop();
        longest = std::max(longest, clock.nsecsElapsed() - last);
        return static_cast<double>(longest) / 1e6;
    }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
};

using AnswerRow = std::array<QString, ui::result_column::count>;

// Answer rows as OPTIMIZE gives them for InnoDB tables, two a table, with an error pair now and then. Every
// text is a fresh allocation, as the client layer makes them.
AnswerRow answer_row(int index)
{
    static const QString note_text = QStringLiteral("Table does not support optimize, doing recreate + analyze instead");
    const int table = index / 2;
    const bool second = index % 2 == 1;
    const bool broken = table % 97 == 13;
    const QString name = QStringLiteral("belvorant_bench.tabela_%1").arg(table, 5, 10, QLatin1Char('0'));
    auto copy = [](const QString& text) { return QString(text.constData(), text.size()); };
    if (broken) {
        return {name, copy(QStringLiteral("optimize")), copy(second ? QStringLiteral("status") : QStringLiteral("Error")),
            copy(second ? QStringLiteral("Operation failed")
                        : QStringLiteral("Table '") + name + QStringLiteral("' is marked as crashed"))};
    }
    return {name, copy(QStringLiteral("optimize")), copy(second ? QStringLiteral("status") : QStringLiteral("note")),
        copy(second ? QStringLiteral("OK") : note_text)};
}

// Sends answer rows from a thread of its own through a signal shaped like the worker's, as fast as it can or
// in bursts of two with a pause between them, as a worker waiting on the server would.
class RowProducer final : public QThread {
    Q_OBJECT

public:
    RowProducer(int row_count, std::chrono::microseconds pause_between_tables)
        : rows(row_count)
        , pause(pause_between_tables)
    {
    }

signals:
    void result_row(const QString& tabela, const QString& operacao, const QString& tipo_msg,
        const QString& texto_msg);

protected:
    void run() override
    {
        for (int i = 0; i < rows; ++i) {
            const auto row = answer_row(i);
            emit result_row(row[0], row[1], row[2], row[3]);
            if (pause.count() > 0 && i % 2 == 1)
                QThread::usleep(static_cast<unsigned long>(pause.count()));
        }
    }

private:
    const int rows;
    const std::chrono::microseconds pause;
};

// Lets posted work (delayed layouts, header sizes, repaints) run.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

constexpr int warm_up_rows = 200;
constexpr int warm_up_first = 180000;

// The window, shown (offscreen in the script), without a server: its database listing fails at once and the
// failure box is answered here.
struct OfflineWindow {
    OfflineWindow()
    {
        window.set_message_presenter([this](QWidget*, const ui::Message&) {
            ++boxes;
            return true;
        });
        window.show();
        wait_for([this] { return boxes > 0; }, 20000, "the database listing to fail");
        result_grid = window.findChild<QTableView*>(QStringLiteral("result_grid"));
        table_grid = window.findChild<QTableWidget*>(QStringLiteral("table_grid"));
        QCoreApplication::processEvents();
    }
    // A first run's one-time costs (glyphs rasterised for the first time, the scroll bar appearing) stay out
    // of the figures: a few rows of other tables are shown and painted, then the grid is emptied.
    void warm_up()
    {
        for (int i = 0; i < warm_up_rows; ++i) {
            const auto row = answer_row(warm_up_first + i);
            window.add_result_row(row[0], row[1], row[2], row[3]);
        }
        window.findChild<ui::RunPanel*>()->flush();
        settle();
        window.repaint();
        qobject_cast<ui::ResultModel*>(result_grid->model())->clear();
        settle();
    }
    // The window reads the connection settings as it is made, so they name a closed port before it is.
    struct ClosedPort {
        ClosedPort()
        {
            qputenv("DB_HOST", "127.0.0.1");
            qputenv("DB_PORT", "1");
        }
    } closed_port;
    ui::MaintenanceApp window;
    int boxes = 0;
    QTableView* result_grid = nullptr;
    QTableWidget* table_grid = nullptr;
};


// Waits, inside one event loop, until `model` holds `rows` rows.
void run_until_rows(QAbstractItemModel* model, int rows)
{
    QEventLoop loop;
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &loop, [&] {
        if (model->rowCount() >= rows)
            loop.quit();
    });
    QTimer::singleShot(600000, &loop, [] { fail(QStringLiteral("rows did not all arrive")); });
    if (model->rowCount() < rows)
        loop.exec();
}

template <class Grid>
void stream_rows(Grid* grid, QAbstractItemModel* model, int rows, std::chrono::microseconds pause, bool gaps)
{
    RowProducer producer(rows, pause);
    QObject::connect(&producer, &RowProducer::result_row, grid, &Grid::add_result_row);
    GapMeter meter;
    const double cpu_before = thread_cpu_ms();
    QElapsedTimer wall;
    wall.start();
    if (gaps)
        meter.start();
    producer.start();
    run_until_rows(model, rows);
    settle();
    const double gap = gaps ? meter.stop_ms() : 0;
    const double cpu = thread_cpu_ms() - cpu_before;
    const double wall_ms = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    producer.wait();
    if (gaps) {
        figure("max_gap_ms", gap);
    } else {
        figure("cpu_us_per_row", cpu * 1000.0 / rows);
        figure("wall_ms", wall_ms);
    }
}

// Checks what the user sees after a stream: every row, in order, red where it should be, the view at the end.
void check_result_grid(QTableView* view, int rows)
{
    const auto* model = qobject_cast<const ui::ResultModel*>(view->model());
    if (model->rowCount() != rows)
        fail(QStringLiteral("the result grid holds %1 rows, not %2").arg(model->rowCount()).arg(rows));
    for (int i = 0; i < rows; i += 97) {
        const auto row = answer_row(i);
        for (int column = 0; column < ui::result_column::count; ++column) {
            if (model->index(i, column).data().toString() != row[static_cast<std::size_t>(column)])
                fail(QStringLiteral("row %1 differs").arg(i));
        }
        const bool red = model->index(i, 0).data(Qt::ForegroundRole).isValid();
        if (red != run::is_error_type(row[ui::result_column::message_type]))
            fail(QStringLiteral("row %1 has the wrong colour").arg(i));
    }
    if (view->verticalScrollBar()->value() != view->verticalScrollBar()->maximum())
        fail(QStringLiteral("the view is not at the last line"));
}

int rows_mode(const QString& path, int rows, bool gaps)
{
    OfflineWindow shown;
    shown.warm_up();
    QAbstractItemModel* model = shown.result_grid->model();
    if (path == u"direct") {
        std::vector<AnswerRow> prepared;
        prepared.reserve(static_cast<std::size_t>(rows));
        for (int i = 0; i < rows; ++i)
            prepared.push_back(answer_row(i));
        const double cpu_before = thread_cpu_ms();
        for (const auto& row : prepared)
            shown.window.add_result_row(row[0], row[1], row[2], row[3]);
        run_until_rows(model, rows);
        settle();
        const double cpu = thread_cpu_ms() - cpu_before;
        figure("cpu_us_per_row", cpu * 1000.0 / rows);
    } else {
        const auto pause = path == u"paced" ? std::chrono::microseconds(150) : std::chrono::microseconds(0);
        stream_rows(&shown.window, model, rows, pause, gaps);
    }
    check_result_grid(shown.result_grid, rows);
    if (!gaps) {
        // What one frame of the grid costs: every flush that adds rows repaints the visible lines.
        const double cpu_before = thread_cpu_ms();
        for (int i = 0; i < 10; ++i)
            shown.result_grid->viewport()->repaint();
        figure("repaint_ms", (thread_cpu_ms() - cpu_before) / 10);
    }
    return 0;
}

// What Qt's queued delivery alone costs the GUI thread per row: the same producer, a slot that only counts.
int floor_mode(int rows)
{
    OfflineWindow shown;
    RowProducer producer(rows, std::chrono::microseconds(0));
    QEventLoop loop;
    int received = 0;
    QObject::connect(&producer, &RowProducer::result_row, &loop, [&] {
        if (++received == rows)
            loop.quit();
    });
    const double cpu_before = thread_cpu_ms();
    producer.start();
    loop.exec();
    const double cpu = thread_cpu_ms() - cpu_before;
    producer.wait();
    figure("cpu_us_per_row", cpu * 1000.0 / rows);
    return 0;
}

// The bar through a whole run: every progress value from 1 to 100, each painted as it comes.
int progress_mode()
{
    OfflineWindow shown;
    const double cpu_before = thread_cpu_ms();
    for (int value = 1; value <= 100; ++value) {
        shown.window.update_progress(value);
        QCoreApplication::processEvents();
    }
    figure("progress_cpu_ms_per_100_values", thread_cpu_ms() - cpu_before);
    return 0;
}

int literal_mode(int rows)
{
    bench::LiteralResultGrid grid;
    grid.resize(1070, 560);
    grid.show();
    for (int i = 0; i < warm_up_rows; ++i) {
        const auto row = answer_row(warm_up_first + i);
        grid.add_result_row(row[0], row[1], row[2], row[3]);
    }
    settle();
    grid.setRowCount(0);
    settle();
    stream_rows(&grid, grid.model(), rows, std::chrono::microseconds(0), false);
    return 0;
}

int catalogue_mode(int tables)
{
    OfflineWindow shown;
    QStringList names;
    for (int i = 0; i < tables; ++i)
        names.append(QStringLiteral("tabela_%1").arg(i, 5, 10, QLatin1Char('0')));

    auto timed = [&](const char* name, const std::function<void()>& action) {
        QElapsedTimer wall;
        wall.start();
        action();
        // What the user sees: delayed layouts and header sizes done, the whole window painted.
        settle();
        shown.window.repaint();
        figure(name, static_cast<double>(wall.nsecsElapsed()) / 1e6);
    };
    auto all_marked = [&](Qt::CheckState state) {
        for (int row = 0; row < shown.table_grid->rowCount(); ++row) {
            if (shown.table_grid->item(row, 0)->checkState() != state)
                return false;
        }
        return true;
    };

    // The handler as the table listing's queued signal reaches it.
    timed("catalogue_ms", [&] {
        QMetaObject::invokeMethod(&shown.window, [&] { shown.window.on_tables_loaded(names); }, Qt::QueuedConnection);
        QCoreApplication::processEvents();
    });
    if (shown.table_grid->rowCount() != tables || !all_marked(Qt::Checked))
        fail(QStringLiteral("the table grid does not hold every name, marked"));
    for (int row = 0; row < tables; ++row) {
        if (shown.table_grid->item(row, 1)->text() != names[row])
            fail(QStringLiteral("table grid row %1 differs").arg(row));
    }
    auto* uncheck = shown.window.findChild<QPushButton*>(QStringLiteral("btn_uncheck_all"));
    auto* check = shown.window.findChild<QPushButton*>(QStringLiteral("btn_check_all"));
    timed("uncheck_all_ms", [&] { uncheck->click(); });
    if (!all_marked(Qt::Unchecked))
        fail(QStringLiteral("\"Desmarcar todos\" left a mark"));
    timed("check_all_ms", [&] { check->click(); });
    if (!all_marked(Qt::Checked))
        fail(QStringLiteral("\"Marcar todos\" missed a row"));
    return 0;
}

int memory_mode(int rows)
{
    OfflineWindow shown;
    shown.warm_up();
    const double before = rss_mb();
    stream_rows(&shown.window, shown.result_grid->model(), rows, std::chrono::microseconds(0), false);
    const double after = rss_mb();
    check_result_grid(shown.result_grid, rows);
    figure("rss_before_mb", before);
    figure("rss_added_mb", after - before);
    return 0;
}

// What the user waits for over a long result: the filter from the grid's menu, each way, until the grid is
// painted again, and "Copiar tudo" until the text is on the clipboard.
int reading_mode(int rows)
{
    OfflineWindow shown;
    shown.warm_up();
    // Each table's two rows, then its progress report, as a run sends them: the filter keeps whole tables.
    for (int i = 0; i < rows; ++i) {
        const auto row = answer_row(i);
        shown.window.add_result_row(row[0], row[1], row[2], row[3]);
        if (i % 2 == 1)
            shown.window.update_progress(static_cast<int>(static_cast<qint64>(i + 1) * 100 / rows));
    }
    shown.window.findChild<ui::RunPanel*>()->flush();
    settle();
    check_result_grid(shown.result_grid, rows);
    // The rows of the tables with an error line: both rows of each broken table.
    int problems = 0;
    for (int i = 0; i < rows; ++i)
        problems += run::is_error_type(answer_row(i - i % 2)[2]) ? 1 : 0;

    auto action = [&](const char* text) {
        const QList<QAction*> actions = shown.result_grid->actions();
        for (QAction* candidate : actions) {
            if (candidate->text() == QLatin1String(text))
                return candidate;
        }
        fail(QStringLiteral("the result grid has no action \"%1\"").arg(QLatin1String(text)));
    };
    auto timed = [&](const char* name, QAction* chosen) {
        QElapsedTimer wall;
        wall.start();
        chosen->trigger();
        settle();
        shown.result_grid->viewport()->repaint();
        figure(name, static_cast<double>(wall.nsecsElapsed()) / 1e6);
    };
    QAction* filter = action("Mostrar somente erros e avisos");
    timed("filter_on_ms", filter);
    if (shown.result_grid->model()->rowCount() != problems)
        fail(QStringLiteral("the filter shows %1 lines, not %2").arg(shown.result_grid->model()->rowCount()).arg(problems));
    timed("filter_off_ms", filter);
    if (shown.result_grid->model()->rowCount() != rows)
        fail(QStringLiteral("the filter off shows %1 lines, not %2").arg(shown.result_grid->model()->rowCount()).arg(rows));
    timed("copy_all_ms", action("Copiar tudo"));
    const QString copied = QGuiApplication::clipboard()->text();
    if (copied.count(u'\n') != rows + 1 || !copied.endsWith(answer_row(rows - 1)[3] + u'\n'))
        fail(QStringLiteral("the copied text does not hold every line"));
    return 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

int run_mode(const QString& database, int tables, int runs, const QStringList& checker)
{
    ui::MaintenanceApp window;
    QString last_title;
    QString last_text;
    QEventLoop* waiting = nullptr;
    window.set_message_presenter([&](QWidget*, const ui::Message& message) {
        last_title = message.title;
        last_text = message.text;
        if (waiting != nullptr)
            waiting->quit();
        return true;
    });
    window.show();
    auto* db_combo = window.findChild<QComboBox*>(QStringLiteral("db_combo"));
    auto* table_grid = window.findChild<QTableWidget*>(QStringLiteral("table_grid"));
    auto* execute = window.findChild<QPushButton*>(QStringLiteral("execute_button"));
    auto* result_grid = window.findChild<QTableView*>(QStringLiteral("result_grid"));
    wait_for([&] { return db_combo->findText(database) >= 0 || !last_title.isEmpty(); }, 30000, "the databases");
    if (!last_title.isEmpty())
        fail(last_text);
    db_combo->setCurrentText(database);
    wait_for([&] { return table_grid->rowCount() == tables || !last_title.isEmpty(); }, 60000, "the tables");
    if (!last_title.isEmpty())
        fail(last_text);
    settle();

    double last_gui_cpu_ms = 0;
    // One run of the tool: its time from the click to the completion box, and optionally the longest gap.
    auto tool_run = [&](bool gaps) {
        last_title.clear();
        GapMeter meter;
        QEventLoop loop;
        waiting = &loop;
        // The thread of the previous run may still be ending; the press is dropped until it has.
        wait_for([&] { return execute->isEnabled(); }, 30000, "\"Executar\"");
        QElapsedTimer wall;
        double cpu_before = 0;
        for (;;) {
            cpu_before = thread_cpu_ms();
            if (gaps)
                meter.start();
            wall.start();
            execute->click();
            if (!execute->isEnabled())
                break;
            QThread::msleep(2);
            QCoreApplication::processEvents();
        }
        QTimer::singleShot(600000, &loop, [] { fail(QStringLiteral("the run did not end")); });
        loop.exec();
        const double ms = static_cast<double>(wall.nsecsElapsed()) / 1e6;
        const double gap = gaps ? meter.stop_ms() : 0;
        last_gui_cpu_ms = thread_cpu_ms() - cpu_before;
        waiting = nullptr;
        if (last_title != u"Conclusão")
            fail(QStringLiteral("the run failed: ") + last_text);
        if (result_grid->model()->rowCount() < tables)
            fail(QStringLiteral("the run showed %1 lines for %2 tables").arg(result_grid->model()->rowCount()).arg(tables));
        return gaps ? gap : ms;
    };
    // The worker alone, its rows counted on the GUI thread and shown nowhere: what the window adds.
    QStringList names;
    for (int row = 0; row < table_grid->rowCount(); ++row)
        names.append(table_grid->item(row, 1)->text());
    auto worker_run = [&] {
        tasks::MaintenanceWorker worker(database, QStringLiteral("Check"), QStringLiteral("Quick"), names);
        QEventLoop loop;
        int rows = 0;
        QObject::connect(&worker, &tasks::MaintenanceWorker::result_row, &loop, [&] { ++rows; });
        QObject::connect(&worker, &tasks::MaintenanceWorker::finished_ok, &loop, &QEventLoop::quit);
        QObject::connect(&worker, &tasks::MaintenanceWorker::error, &loop,
            [](const QString& message) { fail(QStringLiteral("the worker failed: ") + message); });
        QElapsedTimer wall;
        wall.start();
        worker.start();
        loop.exec();
        const double ms = static_cast<double>(wall.nsecsElapsed()) / 1e6;
        worker.wait();
        if (rows < tables)
            fail(QStringLiteral("the worker sent %1 rows for %2 tables").arg(rows).arg(tables));
        return ms;
    };
    auto checker_run = [&] {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer wall;
        wall.start();
        process.start(checker.first(), checker.mid(1));
        if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            fail(QStringLiteral("the checker failed: ") + QString::fromLocal8Bit(process.readAllStandardError()));
        return static_cast<double>(wall.nsecsElapsed()) / 1e6;
    };

    // One untimed pass of each warms the server's table cache alike for both.
    tool_run(false);
    checker_run();
    std::vector<double> tool_ms;
    std::vector<double> check_ms;
    std::vector<double> worker_ms;
    std::vector<double> ratios;
    for (int i = 0; i < runs; ++i) {
        tool_ms.push_back(tool_run(false));
        const double gui_cpu = last_gui_cpu_ms;
        check_ms.push_back(checker_run());
        worker_ms.push_back(worker_run());
        ratios.push_back(tool_ms.back() / check_ms.back());
        std::printf("pair %d tool_ms %.1f (GUI thread CPU %.1f) checker_ms %.1f ratio %.3f (worker alone %.1f)\n",
            i + 1, tool_ms.back(), gui_cpu, check_ms.back(), ratios.back(), worker_ms.back());
        std::fflush(stdout);
    }
    figure("worker_median_ms", median(worker_ms));
    figure("tool_median_ms", median(tool_ms));
    figure("checker_median_ms", median(check_ms));
    figure("median_ratio", median(ratios));
    figure("run_max_gap_ms", tool_run(true));
    return 0;
}

} // namespace

// The listings the table grid draws on, each from its start to its result signal, with the GUI thread's event
// loop turning meanwhile (what the window sees while they run).
int details_mode(const QString& database, int tables)
{
    GapMeter meter;
    meter.start();
    auto timed = [&](const char* name, auto& task, auto result_signal, auto check) {
        QEventLoop loop;
        QObject::connect(&task, result_signal, &loop, [&](const auto& result) {
            check(result);
            loop.quit();
        });
        QObject::connect(&task, &std::remove_reference_t<decltype(task)>::error, &loop,
            [](const QString& message) { fail(QStringLiteral("a listing failed: ") + message); });
        QTimer::singleShot(600000, &loop, [] { fail(QStringLiteral("a listing did not end")); });
        QElapsedTimer wall;
        wall.start();
        task.start();
        loop.exec();
        figure(name, static_cast<double>(wall.nsecsElapsed()) / 1e6);
        task.wait();
    };
    auto count_is = [&](const auto& list) {
        if (list.size() != tables)
            fail(QStringLiteral("a listing gave %1 tables, not %2").arg(list.size()).arg(tables));
    };
    tasks::TableLoader names(database);
    timed("names_ms", names, &tasks::TableLoader::tables_loaded, count_is);
    tasks::TableKindLoader kinds(database);
    timed("kinds_ms", kinds, &tasks::TableKindLoader::kinds_loaded, count_is);
    tasks::TableSizeLoader sizes(database);
    timed("sizes_ms", sizes, &tasks::TableSizeLoader::sizes_loaded, count_is);
    tasks::TableSizeLoader sizes_again(database);
    timed("sizes_again_ms", sizes_again, &tasks::TableSizeLoader::sizes_loaded, count_is);
    figure("details_max_gap_ms", meter.stop_ms());
    return 0;
}

int main(int argc, char* argv[])
{
    const tasks::ClientLibrary client_library;
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QString mode = args.value(0);
    if (mode == u"rows" && args.size() >= 3)
        return rows_mode(args[1], args[2].toInt(), args.value(3) == u"gaps");
    if (mode == u"floor" && args.size() >= 2)
        return floor_mode(args[1].toInt());
    if (mode == u"progress")
        return progress_mode();
    if (mode == u"literal" && args.size() >= 2)
        return literal_mode(args[1].toInt());
    if (mode == u"catalogue" && args.size() >= 2)
        return catalogue_mode(args[1].toInt());
    if (mode == u"memory" && args.size() >= 2)
        return memory_mode(args[1].toInt());
    if (mode == u"reading" && args.size() >= 2)
        return reading_mode(args[1].toInt());
    if (mode == u"run" && args.size() >= 5)
        return run_mode(args[1], args[2].toInt(), args[3].toInt(), args.mid(4));
    if (mode == u"details" && args.size() >= 3)
        return details_mode(args[1], args[2].toInt());
    std::fprintf(stderr, "usage: belvorant-bench rows signal|direct|paced N [gaps] | floor N | literal N | progress | "
                         "catalogue N | memory N | reading N | run DATABASE TABLES RUNS CHECKER... | "
                         "details DATABASE TABLES\n");
    return 2;
}

#include "belvorant_bench.moc"
