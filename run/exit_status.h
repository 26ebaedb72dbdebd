// The exit status of a run without a window, after the monitoring plugins' convention (0 OK, 1 WARNING,
// 2 CRITICAL, 3 UNKNOWN), drawn from the same summary as the window's end box, so that a scheduler, a check
// plugin and the window never disagree about a run.
#pragma once

#include "run/run_summary.h"

#include <cstdint>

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

// Why a run ended as it did, beside its exit status, so that a monitor tells a shutdown's cancel from a password
// that rotated. Drawn from how far the run got (RunSummary::stage) and how it ended.
enum class EndReason : std::uint8_t {
    // The run reached its statements and no failure of its own ended it: it completed, or was cancelled after
    // its first table; the exit status and the tables' counts tell what it found.
    ok,
    // Cancelled (SIGINT, SIGTERM) while it opened its connection or listed, before its first statement.
    signal,
    // Its settings refused any connection (a port that is no port, a TLS switch that is neither on nor off).
    settings,
    // Its connection could not be opened: refused, unanswered, a wrong password.
    connect,
    // The listings failed, or named no such database or table as asked for.
    listing,
    // A statement failed and ended the run: refused by the server, or the connection lost.
    failed,
};

EndReason end_reason(const RunSummary& summary);

inline int exit_code(ExitStatus status)
{
    return static_cast<int>(status);
}

} // namespace run
