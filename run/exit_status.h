// The exit status of a run without a window, after the monitoring plugins' convention (0 OK, 1 WARNING,
// 2 CRITICAL, 3 UNKNOWN), drawn from the same summary as the window's end box, so that a scheduler, a check
// plugin and the window never disagree about a run.
#pragma once

#include "run/run_summary.h"

namespace run {

enum class ExitStatus : int {
    // Every table came out OK, or its engine cannot do the statement ("sem suporte": nothing for anyone to mend).
    ok = 0,
    // Some tables with warnings, none with errors.
    warning = 1,
    // Some table with errors, a statement the server refused included, also when the run ended early after it.
    error = 2,
    // The run could not start (a usage error, settings, connection, listings), or it ended failed or cancelled
    // before any error was found: the tables it did not reach are unknown.
    unknown = 3,
};

ExitStatus exit_status(const RunSummary& summary);

inline int exit_code(ExitStatus status)
{
    return static_cast<int>(status);
}

} // namespace run
