// One maintenance run as every face drives it: owns the worker on its thread, keeps the run's state, counts its
// answers, applies the failed-table rule, measures what an OPTIMIZE gave back, and ends with one RunSummary from
// which the window's box and caption and the command line's lines and exit code are all drawn.
#pragma once

#include "run/run_summary.h"
#include "run/run_tally.h"
#include "tasks/connection_settings.h"
#include "tasks/maintenance_worker.h"
#include "tasks/table_details.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace run {

class RunSession final : public QObject {
    Q_OBJECT
public:
    enum class State : std::uint8_t { idle, running, cancelling };

    explicit RunSession(QObject* parent = nullptr);
    ~RunSession() override;
    Q_DISABLE_COPY_MOVE(RunSession)

    // Starts a run of `function_name` (as the catalogue names it: "Check", "Optimize", ...) with `option` over
    // `tables` of `database`, on a connection opened with `settings`. An OPTIMIZE reads each table's sizes on
    // that connection just before and just after its statement, to measure what it gave back. Only when idle.
    void start(const QString& database, const QString& function_name, const QString& option,
        const QStringList& tables, const tasks::ConnectionSettings& settings);
    // Starts a run whose tables `choose` lists on the run's own connection before its first statement (see
    // tasks::TableChooser); the run's list is known from tables_chosen on. Only when idle.
    void start_choosing(const QString& database, const QString& function_name, const QString& option,
        tasks::TableChooser choose, const tasks::ConnectionSettings& settings);
    // "Cancelar": no table after the one in hand; a CHECK in hand is ended on the server and its answer dropped;
    // an OPTIMIZE or REPAIR in hand always runs to its end. Before the first statement, the run ends at once.
    void cancel();
    // Leaves the run to end on its own, nobody listening (the window closes): see tasks::retire.
    void abandon();

    State state() const { return state_; }
    bool running() const { return state_ != State::idle; }
    const RunTally& tally() const { return tally_; }
    // When the run started (UTC) and how long it has run.
    QDateTime started() const { return started_; }
    qint64 elapsed_ms() const;
    // How the last run ended, once it has.
    const RunSummary& summary() const { return summary_; }
    // Whether a statement has been sent and the worker's thread still runs: its statement in hand must be let end.
    bool holds_process() const;
    // The run's worker while it runs; nullptr before the first run and once it has ended.
    const tasks::MaintenanceWorker* worker() const { return worker_.get(); }

signals:
    // A run that chooses its tables has chosen them: no row comes before this.
    void tables_chosen(const QStringList& tables);
    // One answer row, as the server sent it (see MaintenanceWorker::result_row), the failed table's red line among
    // them when the server refused its statement.
    void row(const QString& table, const QString& operation, const QString& message_type, const QString& message_text);
    // A table ended with its outcome; `index` is its place in the run's list.
    void table_ended(qsizetype index, run::TableOutcome outcome, qint64 duration_ms);
    // The tables' answers that came over together have all been told (rows, ends, progress): a face that keeps
    // its output in a buffer writes it out here, once for the lot.
    void answers_told();
    // The server refused the statement of the table at `index`: it counts "com erro", just after its red line.
    void table_failed(qsizetype index);
    void progress(int value);
    void statement_progress(int stage, int max_stage, int percent, const QString& stage_name);
    void lock_wait_changed(bool waiting, int table_index);
    void lock_watch_failed(const QString& message);
    void state_changed(run::RunSession::State state);
    // After an OPTIMIZE, just before `ended`: the sizes of the tables it optimized as it left them, read to
    // measure what it gave back, so that nobody needs to read them again.
    void sizes_after(const tasks::TableSizes& sizes);
    // The run ended (complete, cancelled or failed).
    void ended(const run::RunSummary& summary);

private:
    // The table whose statement failed, told by the worker just before its error.
    struct FailedTable {
        QString table;
        QString operation;
        unsigned int code = 0;
    };
    // How the worker ended, kept until its thread has ended.
    struct WorkerEnd {
        bool failed = false;
        QString failure;
    };
    bool optimizing() const;
    void set_state(State state);
    // Makes the run's state new for a run over `tables` (none yet for a run that chooses them).
    void begin(const QString& database, const QString& function_name, const QString& option,
        const QStringList& tables, const tasks::ConnectionSettings& settings);
    void start_worker(tasks::TableChooser choose = {});
    void drop_worker();
    // The worker has answers waiting: takes them now, or at the next hand-over time when the last was just now.
    void answers_waiting();
    // Tells the answers waiting, in order, of the tables before the one at `index` (all of them when none is
    // given). Whatever else the worker reports about a table is told after the answers of the tables before it,
    // and before its own, which may already be waiting too.
    void take_answers(qsizetype index = std::numeric_limits<qsizetype>::max());
    void take_worker_end();
    // Counts what the table's OPTIMIZE gave back, from its sizes just before and after its statement.
    void take_sizes(const tasks::MaintenanceWorker::TableAnswer& answer);
    // The statement's end: counts the outcome and ends the run.
    void finish(RunEnd end, const QString& failure = {});
    void end_with(const RunSummary& summary);
    // The session's task changes (a new one taken, the held one let go): reports still queued from the one
    // before are dropped from now on.
    void let_go_of_task() { ++task_serial_; }
    // The handler as a receiver of the task the session holds now: it runs only while the session still holds
    // that task. A queued signal is delivered after a disconnect too, so the check is made at delivery.
    template <class Handler>
    auto while_held(Handler handler)
    {
        return [this, serial = task_serial_, handler = std::move(handler)](auto&&... values) {
            if (serial == task_serial_)
                handler(std::forward<decltype(values)>(values)...);
        };
    }

    State state_ = State::idle;
    RunTally tally_;
    QDateTime started_;
    QElapsedTimer clock_;
    QString database_;
    QString function_name_;
    QString option_;
    tasks::ConnectionSettings settings_;
    // What the OPTIMIZE gave back over the tables measured so far, and the sizes they were left with.
    std::optional<qint64> freed_;
    tasks::TableSizes sizes_after_;
    std::optional<FailedTable> failed_table_;
    std::optional<WorkerEnd> worker_end_;
    // How far the run got, once its worker ended or was given up.
    RunStage stage_ = RunStage::statements;
    RunSummary summary_;
    std::unique_ptr<tasks::MaintenanceWorker> worker_;
    // Answers are taken at most once a hand-over interval: a run of quick tables wakes this thread a few dozen
    // times a second, not once a table.
    QElapsedTimer last_handover_;
    QTimer handover_timer_;
    // Taken from the worker, not told yet: the answers of tables after the one a report was about.
    QList<tasks::MaintenanceWorker::TableAnswer> untold_;
    // Counts the tasks the session took and let go of; see while_held.
    std::uint64_t task_serial_ = 0;
};

} // namespace run
