/*
 * Builds strings only and writes nothing: whoever prints them has to remember the length of the
 * line last shown, since overwriting and clearing need it to blank out what that line left.
 */
#include "cli/progress_line.h"

#include "run/run_summary.h"

namespace cli {

namespace {

const QString dash = QStringLiteral(" — ");

} // namespace

QString clock(qint64 ms)
{
    return run::clock(ms);
}

QString progress_line(qsizetype in_hand, qsizetype total, const QString& verb, const QString& table,
    qint64 elapsed_ms, const QString& time_left)
{
    // The width is the digit count of the total: 300 gives 3, so 12 is padded to " 12".
    const int width = static_cast<int>(QString::number(total).size());
    QString line = u'[' + QStringLiteral("%1").arg(in_hand, width) + u'/' + QString::number(total)
        + QStringLiteral("] ") + verb + u' ' + table + dash + clock(elapsed_ms);
    if (!time_left.isEmpty())
        line += dash + time_left;
    return line;
}

QString overwriting(const QString& line, qsizetype previous_length)
{
    QString text = u'\r' + line;
    // A line of 40 characters over one of 45 gets five blanks, then five backspaces.
    if (previous_length > line.size()) {
        text += QString(previous_length - line.size(), u' ');
        // Back to the line's end, over the blanks.
        text += QString(previous_length - line.size(), u'\b');
    }
    return text;
}

QString clearing(qsizetype previous_length)
{
    if (previous_length <= 0)
        return {};
    return u'\r' + QString(previous_length, u' ') + u'\r';
}

} // namespace cli
