#include "run/exit_status.h"

namespace run {

ExitStatus exit_status(const RunSummary& summary)
{
    // An error found stays the news even when the run was cut after it: the table is broken whatever came next.
    if (summary.count(TableOutcome::error) > 0)
        return ExitStatus::error;
    // Warnings found before a cut do not make the run a warning: what the rest would have found is unknown.
    if (summary.end != RunEnd::complete)
        return ExitStatus::unknown;
    if (summary.count(TableOutcome::warning) > 0)
        return ExitStatus::warning;
    return ExitStatus::ok;
}

EndReason end_reason(const RunSummary& summary)
{
    if (summary.end == RunEnd::cancelled)
        return summary.stage == RunStage::statements ? EndReason::ok : EndReason::signal;
    if (summary.end != RunEnd::failed)
        return EndReason::ok;
    switch (summary.stage) {
    case RunStage::settings:
        return EndReason::settings;
    case RunStage::connecting:
        return EndReason::connect;
    case RunStage::listing:
        return EndReason::listing;
    case RunStage::statements:
        break;
    }
    return EndReason::failed;
}

} // namespace run
