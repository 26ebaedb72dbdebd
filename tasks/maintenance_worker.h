// One maintenance run on its own thread: CHECK, OPTIMIZE or REPAIR TABLE over a list of tables, one after
// the other on one connection, every answer row and the progress reported as signals; stoppable between tables,
// and a CHECK also in its midst.
#pragma once

#include "tasks/connection_settings.h"
#include "tasks/mysql_client.h"
#include "tasks/table_details.h"

#include <QStringList>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace tasks {

// What a run that lists its own tables goes over: the tables in order, and their sizes when it read them.
struct ChosenTables {
    QStringList tables;
    std::optional<TableSizes> sizes;
};

// Lists what a run is to go over, on the run's own thread and connection, before its first statement: the
// connection is open with no default database, its statements have together the size listing's time limit and
// a cancel cuts them. Once the run's database is found listed, the chooser names it to the connection
// (use_database), and the run's statements then go there. A failure is thrown (ClientError); nothing returned
// means no run at all.
using TableChooser = std::function<std::optional<ChosenTables>(Connection&)>;

// What a run sends for each table, as whoever runs it words it, and whether a cancel may end its statement in
// flight (one that changes nothing, such as a CHECK; a rebuild is never cut).
struct RunStatements {
    std::function<QString(const QString& table)> of_table;
    bool cancel_may_end = false;
    // Whether each table's sizes are read on the run's connection just before and just after its statement
    // (what an OPTIMIZE gives back).
    bool measure_sizes = false;
};

class MaintenanceWorker final : public QThread {
    Q_OBJECT

public:
    // Accepts any texts and any list. The function is kept trimmed and in capitals, the option trimmed.
    // With the settings read now, as DatabaseLoader() reads them.
    MaintenanceWorker(
        const QString& database, const QString& function_name, const QString& option, const QStringList& tables);
    // Without `statements`, the worker words CHECK, OPTIMIZE and REPAIR itself (any other function is CHECK
    // without the option), and a cancel may end a CHECK.
    MaintenanceWorker(const QString& database, const QString& function_name, const QString& option,
        const QStringList& tables, ConnectionSettings connection_settings, RunStatements statements = {});
    // A run whose tables `choose` finds on the run's one connection: listing and run cost one login.
    MaintenanceWorker(const QString& database, const QString& function_name, const QString& option,
        TableChooser choose, ConnectionSettings connection_settings, RunStatements statements = {});

    // Asks the run to stop before its next table. Returns at once; safe from any thread, at any time. While
    // the connection is still being opened, that is cut short too: no statement has been sent yet.
    void cancel();
    // Cancels, and tells whether the run had not sent a statement yet: it then sends none and reports nothing
    // more that counts, so whoever asked can take the run as ended now, without waiting for its thread.
    bool give_up();
    // Whether the run has sent a statement and its thread still runs: the statement in hand must be let end.
    bool holds_process() const { return phase.load() == Phase::running && isRunning(); }
    // The same object's abandon(), as every task has one.
    void abandon() { cancel(); }

    // The statement for one table, as the run's statements word it.
    QString build_sql(const QString& table) const;

    // The progress after `done` of `total` tables: done / total * 100 in doubles, truncated toward zero.
    static int progress_value(qsizetype done, qsizetype total);

    // How far the run got: refused by its settings before any connection, opening its connection, listing what
    // it runs over (a run with a chooser), or sending its statements. Read once the thread has ended.
    enum class Stage : std::uint8_t { settings, connecting, listing, statements };
    Stage stage_reached() const { return reached.load(); }

    // One table's end: its answer rows (each with the four values result_row gives), the progress after it, and
    // how long its statement took with the whole of its answer.
    struct TableAnswer {
        QList<QStringList> rows;
        int progress = 0;
        qint64 duration_ms = 0;
        // The table's sizes just before and just after its statement, where the run measures them and the
        // server listed the table.
        std::optional<TableSize> size_before;
        std::optional<TableSize> size_after;
    };
    // The tables answered since the last call, in the run's order, and none of them again. Safe from any thread.
    QList<TableAnswer> take_answers();

    const QString database;
    const QString function_name;
    const QString option;
    // The tables given; empty for a run that chooses its own (it tells them at tables_chosen).
    const QStringList tables;
    const ConnectionSettings settings;

signals:
    // A run with a chooser: what it chose, before its first statement and any answer. Not sent when the chooser
    // failed or returned nothing.
    void tables_chosen(const QStringList& tables, const tasks::TableSizes& sizes, bool sizes_read);
    // result_row, progress and answers_waiting are sent (and answers kept) only while something is connected.
    // One row of the server's answer, by position. A value missing from a short row is the table name from
    // the list, the function name, or the empty text; a NULL value is the empty text.
    void result_row(const QString& tabela, const QString& operacao, const QString& tipo_msg,
        const QString& texto_msg);
    void progress(int value);
    // A table's answer waits to be taken (take_answers) where none waited before. Until they are taken, further
    // tables' answers join it without another signal: another thread that takes the run's reports wakes once for
    // however many tables ended meanwhile, not once a table. Every signal below that names a table comes after
    // the answers of the tables before it have been put to wait (its own may follow before it is heard): whoever
    // takes those first, and only those, keeps the run's order.
    void answers_waiting();
    void finished_ok();
    // Just before `error`, when the failure came from the statement of `table` or from reading its answer:
    // the table as listed, the operation as the server names it in its answer rows ("check", ...), and the
    // failure's error number (0 for a failure of the tool's own, such as a time-out).
    void table_failed(const QString& table, const QString& operation, unsigned int code);
    void error(const QString& message);
    // A report the server sent while the statement of the table in hand ran: stage from 1 to max_stage,
    // the share of that stage done in whole percent (0 to 100), and the stage's name as the server words it.
    // It comes after the previous table's progress and before this table's rows. How many a statement gets
    // is the server's: some engines send none, others one as each stage begins and then one every
    // progress_report_time seconds.
    // `table_index` is the table's place in the run's list.
    void statement_progress(int stage, int max_stage, int percent, const QString& stage_name, int table_index);
    // The statement of the table in hand has run longer than a second and the server has it waiting for a lock
    // that another session holds (true), or no longer (false).
    // `table_index` is the table's place in the run's list: a report that comes after that table's end is stale.
    void lock_wait_changed(bool waiting, int table_index);
    // Lock waits cannot be watched during this run (the second connection failed, with the client's text).
    void lock_watch_failed(const QString& message);

protected:
    void run() override;

private:
    TableChooser choose;
    RunStatements statements;
    // The place of the table whose statement is in flight; touched on the run's thread only.
    int statement_index = -1;
    std::atomic<bool> _cancelled{false};
    Canceller opening;
    // Before the first statement, the run may still be given up whole; once one is sent, it runs.
    enum class Phase { opening, running, given_up };
    std::atomic<Phase> phase{Phase::opening};
    std::atomic<Stage> reached{Stage::connecting};
    std::mutex answers_mutex;
    QList<TableAnswer> answers;
};

} // namespace tasks
