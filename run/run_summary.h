// How a run ended, as one value drawn from its tally when it ends, and the texts of the box that says so. The
// window's box (and, later, the command line's lines) are drawn from it, never from the tally in flight.
#pragma once

#include "run/run_tally.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace run {

// Complete: every table answered, also when "Cancelar" came as the last one ran. Cancelled: tables were left.
// Failed: a statement failed and ended the run.
enum class RunEnd : std::uint8_t { complete, cancelled, failed };

// How far a run got before it ended: its settings refused any connection, its connection was being opened, it
// was listing what it runs over, or it was sending its statements (the only stage at which tables are reached).
enum class RunStage : std::uint8_t { settings, connecting, listing, statements };

// How a run ends, from whether a cancel was asked for, whether it failed, and the tables it did.
RunEnd end_of(const RunTally& tally, bool cancel_requested, bool failed);

struct RunSummary {
    QString database;
    // In capitals, as the worker runs it; and the option as given.
    QString function_name;
    QString option;
    QStringList tables;
    // The tables with a complete answer (the failed one is not among them), and the counts by outcome, by
    // TableOutcome (the failed table among the errors).
    qsizetype done = 0;
    std::array<qsizetype, table_outcomes> counts{};
    // The tables the run did not reach, in the run's order, the failed one left out.
    QStringList not_processed;
    RunEnd end = RunEnd::complete;
    RunStage stage = RunStage::statements;
    // Why it failed: the client's text, unchanged.
    QString failure;
    // The table whose statement ran last (the failed one, when it failed).
    QString table_in_hand;
    // When it started, in UTC, and how long it ran until its last statement ended.
    QDateTime started;
    qint64 duration_ms = 0;
    // What an OPTIMIZE gave back over the tables it did (see run::freed_bytes); none for the other functions,
    // or when the sizes could not be read.
    std::optional<qint64> freed_bytes;

    qsizetype total() const { return tables.size(); }
    qsizetype count(TableOutcome outcome) const { return counts[static_cast<std::size_t>(outcome)]; }
};

// The summary of the run the tally counted; function, option and failure are the caller's to fill in.
RunSummary summarize(const RunTally& tally, RunEnd end, qint64 duration_ms);

// A run's running clock as the caption and the command line's progress line show it: m:ss, or h:mm:ss past an
// hour.
QString clock(qint64 ms);

// The tables a run will touch as a question names them: up to ten names, then how many more ("a, b, c e
// mais 2.999"); with ten or fewer, all of them, the last after "e".
QString table_list(const QStringList& tables);

// The box at a run's end: its title ("Conclusão", or "Erro" when it failed), its text and its kind. A failed
// run's box says under the client's text what the tables done found. Errors and warnings make a warning box;
// tables whose engine cannot do the statement are named apart and alone never do.
enum class BoxKind : std::uint8_t { information, warning, critical };
struct EndBox {
    BoxKind kind = BoxKind::information;
    QString title;
    QString text;
    QString informative_text;
};
EndBox end_box(const RunSummary& summary);

} // namespace run
