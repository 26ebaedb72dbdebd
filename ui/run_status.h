// The caption beside the bar: what the window is waiting for, which table a run has in hand and for how long,
// and how the last run ended, with its tables counted by outcome.
#pragma once

#include "run/run_summary.h"
#include "run/run_tally.h"
#include "run/time_left.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QTimer;

namespace ui {

// The caption draws on the run's tally under the names it has always used.
using run::RunTally;
using run::TableOutcome;

class CaptionLabel;

// The caption's texts, apart from the label so that each can be checked on its own. Times are in
// milliseconds since the run started.
namespace caption {
// The running clock: m:ss, or h:mm:ss past an hour.
QString clock(qint64 ms);
// A run's whole length: "< 0,1 s" under a tenth, "1,2 s" under ten seconds, "42 s" under a minute, then as
// the clock.
QString end_duration(qint64 ms);
QString connecting();
QString no_databases();
QString running(const QString& verb, const RunTally& tally, qint64 ms);
QString cancelling(const RunTally& tally);
// The same while the statement in hand is one "Cancelar" never cuts (OPTIMIZE, REPAIR, ANALYZE; `function_name`
// in capitals): "Cancelando: aguardando o fim de pedidos (OPTIMIZE não é interrompido)".
QString cancelling_uncut(const RunTally& tally, const QString& function_name);
// What comes before the table's name in the cancelling and failed captions.
QString cancelling_prefix();
QString failed_prefix();
// What the server last reported of the statement in hand: " — Checking data, etapa 3 de 3, 70%".
QString stage(const QString& stage_name, int stage, int max_stage, int percent);
QString complete(const RunTally& tally, qint64 ms);
QString cancelled(const RunTally& tally, qint64 ms);
QString failed(const RunTally& tally, qint64 ms);
} // namespace caption

class RunStatus final : public QObject {
    Q_OBJECT

public:
    // `tally` is the run session's, the one count of its tables, which is kept for as long as this is: the
    // caption, the end box and the marking menu all read it.
    RunStatus(CaptionLabel* label, const RunTally& tally, QObject* parent);
    Q_DISABLE_COPY_MOVE(RunStatus)

    // The outcomes of the current or last run.
    const RunTally& tally() const { return tally_; }
    // From the start of a run until its end signal has been handled.
    bool run_going() const { return state_ != State::idle; }

    // The database listing: "connecting" while it goes, then whether it found any database; a failure has its
    // own box, and "connecting" would no longer be true.
    void database_listing_started();
    void database_listing_ended(bool found_any);
    void database_listing_failed();
    // `function_name` in capitals, as the worker runs it; the tally has just started counting the run.
    void run_started(const QString& function_name, const QString& option = {});
    void cancel_requested();
    // The run has ended as the run session sums it up: the end caption from the tally the feed kept, with the
    // summary's length of the run.
    void run_ended(const run::RunSummary& summary);
    // How the last run ended, once it has.
    const run::RunSummary& summary() const { return summary_; }
    // A progress report the server sent on the statement in hand. It goes on show with the next batch of rows
    // or the next tick of the clock, and only while that table is still in hand.
    void take_stage_report(int stage, int max_stage, int percent, const QString& stage_name);
    // The statement of the table at `table_index` (its place in the run) waits for a lock another session holds,
    // or no longer; while it does and that table is in hand, the caption says so in place of the stage report. A
    // report for a table that has ended is dropped.
    void take_lock_wait(bool waiting, int table_index);
    // Lock waits are not watched during this run: the caption says so, once, with the client's text.
    void take_lock_watch_failure(const QString& message);
    // The size of each of the run's tables, in the run's order, when they were read before it: the running
    // caption then adds the time left at the pace of the bytes done so far.
    void set_table_bytes(const QList<qint64>& bytes);
    // Adds a text to the caption of the run that has ended, e.g. the space an OPTIMIZE gave back.
    void add_to_end(const QString& text);
    // Shows the table in hand as the tally has it now; the feed calls it with each batch it puts on show.
    void refresh();

private:
    enum class State { idle, running, cancelling };
    // The last report and the table it came for, counted as the tally counts tables done.
    struct StageReport {
        qsizetype table = -1;
        QString text;
    };
    void schedule_tick();
    QString stage_of_table_in_hand() const;
    // The cancelling caption for this run's statement: only a CHECK is cut short.
    QString cancelling_text() const;
    // The end caption; a table name in it is `name_size` characters from `name_at`.
    void end_with(const QString& text, qsizetype name_at = 0, qsizetype name_size = 0);

    CaptionLabel* label_;
    QTimer* clock_;
    QElapsedTimer elapsed_;
    const RunTally& tally_;
    State state_ = State::idle;
    QString verb_;
    QString function_name_;
    QString option_;
    run::RunSummary summary_;
    StageReport stage_;
    // The table whose statement waits for a lock, counted as stage_.table is; -1 for none.
    qsizetype lock_wait_table_ = -1;
    // Why lock waits go unwatched in this run; empty while they are watched.
    QString lock_watch_note_;
    // The time left from the run's tables' sizes, none when they were not read; and the end caption, as
    // add_to_end extends it.
    run::TimeLeft time_left_;
    QString time_left() const;
    struct EndCaption {
        QString text;
        qsizetype name_at = 0;
        qsizetype name_size = 0;
    };
    EndCaption end_;
};

} // namespace ui
