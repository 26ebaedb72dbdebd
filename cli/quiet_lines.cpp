#include "cli/quiet_lines.h"

#include "run/exit_status.h"

#include <utility>

namespace cli {

void QuietLines::take(const QString& line)
{
    held_.append(line);
}

QStringList QuietLines::table_ended(run::TableOutcome outcome)
{
    QStringList lines = std::exchange(held_, {});
    if (outcome == run::TableOutcome::error || outcome == run::TableOutcome::warning)
        return lines;
    return {};
}

bool QuietLines::prints_end(const run::RunSummary& summary)
{
    // The exit status's rule, so that a quiet run prints something exactly when its status is not 0.
    return run::exit_status(summary) != run::ExitStatus::ok;
}

} // namespace cli
