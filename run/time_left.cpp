/*
 * Turns the tables' sizes into running totals once, so that an estimate only looks up two of them
 * however long the run is; pace and wording are left to run::facts.
 */
#include "run/time_left.h"

#include "run/table_facts.h"

#include <algorithm>

namespace run {

void TimeLeft::set_table_bytes(const QList<qint64>& bytes)
{
    bytes_before_.clear();
    // Left empty, the list can't match any total in bytes_split(), so there is no estimate.
    if (bytes.isEmpty())
        return;
    bytes_before_.reserve(bytes.size() + 1);
    qint64 sum = 0;
    // The leading 0 is for no table done: sizes 5, 7, 3 give 0, 5, 12, 15.
    bytes_before_.append(sum);
    for (const qint64 table_bytes : bytes)
        bytes_before_.append(sum += table_bytes);
}

QString TimeLeft::text(qsizetype total, qsizetype done, qint64 elapsed_ms) const
{
    const auto split = bytes_split(total, done);
    return split ? facts::time_left_text(split->done, split->left, elapsed_ms, split->tables_done) : QString();
}

QString TimeLeft::words(qsizetype total, qsizetype done, qint64 elapsed_ms) const
{
    const auto split = bytes_split(total, done);
    return split ? facts::time_left_words(split->done, split->left, elapsed_ms, split->tables_done) : QString();
}

std::optional<TimeLeft::Split> TimeLeft::bytes_split(qsizetype total, qsizetype done) const
{
    // Sizes read for another list of tables say nothing of this one.
    if (bytes_before_.size() != total + 1)
        return std::nullopt;
    const qsizetype tables_done = std::clamp<qsizetype>(done, 0, total);
    const qint64 bytes_done = bytes_before_[tables_done];
    // With those totals and two tables done, 12 bytes are done and 3 left.
    return Split {bytes_done, bytes_before_.last() - bytes_done, tables_done};
}

} // namespace run
