#include "run/run_session.h"

#include "run/function_catalogue.h"
#include "run/space_given_back.h"
#include "tasks/maintenance_worker.h"
#include "tasks/retired_tasks.h"

namespace run {

namespace {

RunStage stage_of(tasks::MaintenanceWorker::Stage stage)
{
    switch (stage) {
    case tasks::MaintenanceWorker::Stage::settings: return RunStage::settings;
    case tasks::MaintenanceWorker::Stage::connecting: return RunStage::connecting;
    case tasks::MaintenanceWorker::Stage::listing: return RunStage::listing;
    case tasks::MaintenanceWorker::Stage::statements: break;
    }
    return RunStage::statements;
}

// Well under what an eye tells apart, and long enough for hundreds of quick tables to come over in one go.
constexpr qint64 handover_interval_ms = 16;

} // namespace

RunSession::RunSession(QObject* parent)
    : QObject(parent)
{
    handover_timer_.setSingleShot(true);
    connect(&handover_timer_, &QTimer::timeout, this, [this] { take_answers(); });
}

RunSession::~RunSession()
{
    abandon();
}

qint64 RunSession::elapsed_ms() const
{
    return clock_.isValid() ? clock_.elapsed() : 0;
}

bool RunSession::holds_process() const
{
    return worker_ && worker_->holds_process();
}

bool RunSession::optimizing() const
{
    const MaintenanceFunction* function = find_function(function_name_);
    return function != nullptr && function->keyword == u"OPTIMIZE";
}

void RunSession::set_state(State state)
{
    if (state_ == state)
        return;
    state_ = state;
    emit state_changed(state);
}

void RunSession::start(const QString& database, const QString& function_name, const QString& option,
    const QStringList& tables, const tasks::ConnectionSettings& settings)
{
    if (state_ != State::idle)
        return;
    begin(database, function_name, option, tables, settings);
    start_worker();
}

void RunSession::start_choosing(const QString& database, const QString& function_name, const QString& option,
    tasks::TableChooser choose, const tasks::ConnectionSettings& settings)
{
    if (state_ != State::idle)
        return;
    begin(database, function_name, option, {}, settings);
    start_worker(std::move(choose));
}

void RunSession::begin(const QString& database, const QString& function_name, const QString& option,
    const QStringList& tables, const tasks::ConnectionSettings& settings)
{
    database_ = database;
    function_name_ = function_name.trimmed().toUpper();
    option_ = option.trimmed();
    settings_ = settings;
    freed_.reset();
    sizes_after_.clear();
    failed_table_.reset();
    worker_end_.reset();
    untold_.clear();
    stage_ = RunStage::statements;
    summary_ = {};
    tally_.start(database, tables);
    started_ = QDateTime::currentDateTimeUtc();
    clock_.start();
    set_state(State::running);
}

void RunSession::drop_worker()
{
    let_go_of_task();
    tasks::retire(worker_);
}

void RunSession::start_worker(tasks::TableChooser choose)
{
    let_go_of_task();
    // The catalogue words the statements; only a CHECK, which changes nothing, may be ended in its midst.
    const MaintenanceFunction* function = find_function(function_name_);
    const tasks::RunStatements statements {
        [name = function_name_, option = option_](const QString& table) { return statement(name, option, table); },
        function == nullptr || function->keyword == u"CHECK", optimizing()};
    if (choose) {
        worker_ = std::make_unique<tasks::MaintenanceWorker>(
            database_, function_name_, option_, std::move(choose), settings_, statements);
    } else {
        worker_ = std::make_unique<tasks::MaintenanceWorker>(
            database_, function_name_, option_, tally_.tables(), settings_, statements);
    }
    tasks::MaintenanceWorker* worker = worker_.get();
    // Every report is heard only while this worker is the session's: one given up, abandoned or ended may still
    // have reports on their way.
    connect(worker, &tasks::MaintenanceWorker::tables_chosen, this,
        while_held([this](const QStringList& tables, const tasks::TableSizes&, bool) {
            tally_.start(database_, tables);
            emit tables_chosen(tables);
        }));
    connect(worker, &tasks::MaintenanceWorker::answers_waiting, this, while_held([this] { answers_waiting(); }));
    // A report of the worker's about a table comes after the answers of the tables before it: those are told
    // first. A refusal and the run's end are kept until the thread ends, where every answer is told first.
    connect(worker, &tasks::MaintenanceWorker::table_failed, this,
        while_held([this](const QString& table, const QString& operation, unsigned int code) {
            failed_table_ = {table, operation, code};
        }));
    connect(worker, &tasks::MaintenanceWorker::finished_ok, this, while_held([this] { worker_end_ = WorkerEnd{}; }));
    connect(worker, &tasks::MaintenanceWorker::error, this,
        while_held([this](const QString& message) { worker_end_ = WorkerEnd{true, message}; }));
    connect(worker, &tasks::MaintenanceWorker::statement_progress, this,
        while_held([this](int stage, int max_stage, int percent, const QString& stage_name, int table_index) {
            take_answers(table_index);
            emit statement_progress(stage, max_stage, percent, stage_name);
        }));
    connect(worker, &tasks::MaintenanceWorker::lock_wait_changed, this,
        while_held([this](bool waiting, int table_index) {
            take_answers(table_index);
            emit lock_wait_changed(waiting, table_index);
        }));
    connect(worker, &tasks::MaintenanceWorker::lock_watch_failed, this,
        while_held([this](const QString& message) { emit lock_watch_failed(message); }));
    // The run ends with its thread, so that whoever hears of the end may let the process go at once. The thread
    // sends `finished` just before it stops counting as running; its end is a moment away.
    // Taken without the signal's private argument, which Qt hands over as a null reference.
    connect(worker, &QThread::finished, this, [this, serial = task_serial_] {
        if (serial == task_serial_)
            take_worker_end();
    });
    last_handover_.invalidate();
    worker->start();
}

void RunSession::answers_waiting()
{
    if (handover_timer_.isActive())
        return;
    const qint64 since = last_handover_.isValid() ? last_handover_.elapsed() : handover_interval_ms;
    if (since >= handover_interval_ms)
        take_answers();
    else
        handover_timer_.start(static_cast<int>(handover_interval_ms - since));
}

void RunSession::take_answers(qsizetype index)
{
    if (!worker_)
        return;
    tasks::MaintenanceWorker* worker = worker_.get();
    untold_.append(worker->take_answers());
    if (index == std::numeric_limits<qsizetype>::max()) {
        handover_timer_.stop();
        last_handover_.start();
    }
    if (untold_.isEmpty() || tally_.done() >= index)
        return;
    // Several tables' rows and progress come over in one hand-over, and are told here one by one as they came.
    while (!untold_.isEmpty() && tally_.done() < index) {
        const tasks::MaintenanceWorker::TableAnswer answer = untold_.takeFirst();
        for (const QStringList& values : answer.rows) {
            // Whoever took a row may have abandoned the run: the rest is nobody's.
            if (worker_.get() != worker)
                return;
            tally_.take_row(values[2], values[3]);
            emit row(values[0], values[1], values[2], values[3]);
        }
        if (worker_.get() != worker)
            return;
        const qsizetype ended = tally_.done();
        tally_.take_table_end();
        take_sizes(answer);
        if (ended < tally_.done())
            emit table_ended(ended, tally_.outcome_of(ended), answer.duration_ms);
        emit progress(answer.progress);
    }
    if (worker_.get() == worker)
        emit answers_told();
}

void RunSession::take_worker_end()
{
    take_answers();
    worker_->wait();
    const WorkerEnd end = worker_end_.value_or(WorkerEnd{});
    stage_ = stage_of(worker_->stage_reached());
    let_go_of_task();
    worker_.reset();
    if (!end.failed) {
        // A run that ended before its statements (given up as it listed, or a chooser that chose no run) did not
        // reach its tables: cancelled, even with none listed yet.
        const bool cancelled = state_ == State::cancelling;
        finish(cancelled && stage_ != RunStage::statements ? RunEnd::cancelled : end_of(tally_, cancelled, false));
        return;
    }
    // A refusal by the server is the failing table's answer: a red line like the server's own error lines, and
    // the table counts with errors. A lost connection, a cut or a time-out is the run's failure, not the
    // table's: the table is not processed, so that the next run takes it again.
    if (failed_table_ && is_refusal_by_server(failed_table_->code)) {
        emit row(database_ + u'.' + failed_table_->table, failed_table_->operation, QStringLiteral("error"),
            end.failure);
        const qsizetype index = tally_.done();
        tally_.take_table_failure();
        emit table_failed(index);
    }
    finish(RunEnd::failed, end.failure);
}

void RunSession::cancel()
{
    if (state_ != State::running)
        return;
    set_state(State::cancelling);
    if (!worker_ || !worker_->give_up())
        return;
    // Still opening its connection or listing, the run has sent nothing and never will: it ends here, and its
    // thread ends on its own (a name lookup or a connect cannot be cut short).
    stage_ = stage_of(worker_->stage_reached());
    drop_worker();
    finish(RunEnd::cancelled);
}

void RunSession::abandon()
{
    handover_timer_.stop();
    untold_.clear();
    let_go_of_task();
    tasks::retire(worker_);
    set_state(State::idle);
}

void RunSession::take_sizes(const tasks::MaintenanceWorker::TableAnswer& answer)
{
    if (!answer.size_before || !answer.size_after)
        return;
    if (const std::optional<qint64> freed = freed_bytes(*answer.size_before, *answer.size_after))
        freed_ = freed_.value_or(0) + *freed;
    sizes_after_.append(*answer.size_after);
}

void RunSession::finish(RunEnd end, const QString& failure)
{
    RunSummary summary = summarize(tally_, end, clock_.elapsed());
    summary.function_name = function_name_;
    summary.option = option_;
    summary.failure = failure;
    summary.started = started_;
    summary.stage = stage_;
    if (optimizing()) {
        // Nothing optimized gave nothing back; tables whose sizes the server could not tell, nothing known.
        summary.freed_bytes = tally_.done() == 0 ? std::optional<qint64>(0) : freed_;
        if (!sizes_after_.isEmpty())
            emit sizes_after(sizes_after_);
    }
    end_with(summary);
}

void RunSession::end_with(const RunSummary& summary)
{
    summary_ = summary;
    failed_table_.reset();
    set_state(State::idle);
    emit ended(summary_);
}

} // namespace run
