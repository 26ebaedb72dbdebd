// The time left of a run whose tables' sizes were read before it, as the window's caption and the progress line
// of a run without a window both show it: the bytes of the tables done against those left, at the pace so far
// (run::facts::time_left_text). Without the sizes there is no estimate, in either face.
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace run {

class TimeLeft final {
public:
    // The size of each of the run's tables, in the run's order; an empty list forgets them.
    void set_table_bytes(const QList<qint64>& bytes);
    // The caption's text, " — cerca de 3 min restantes", or empty: no sizes for these `total` tables, nothing
    // done yet, or too soon (see time_left_text).
    QString text(qsizetype total, qsizetype done, qint64 elapsed_ms) const;
    // The same words without the caption's dash: "cerca de 3 min restantes".
    QString words(qsizetype total, qsizetype done, qint64 elapsed_ms) const;

private:
    struct Split {
        qint64 done = 0;
        qint64 left = 0;
        qsizetype tables_done = 0;
    };
    // The bytes of the tables done and of those left; none without sizes for these `total` tables.
    std::optional<Split> bytes_split(qsizetype total, qsizetype done) const;

    // The bytes of the first i tables at [i], so that an estimate costs the same at the 100,000th table as at
    // the first: the run without a window asks for one as each table ends.
    QList<qint64> bytes_before_;
};

} // namespace run
