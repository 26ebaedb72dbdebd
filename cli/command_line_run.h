// The run without a window, from its request to its exit status: the metrics file's folder is checked, the
// databases and the tables are listed (and, for a selection, their kinds and sizes), and the run goes through the
// same RunSession as the window's, its lines on stdout, failures on stderr, a progress line on a terminal.
#pragma once

#include "cli/run_request.h"
#include "tasks/connection_settings.h"

namespace cli {

// Needs a QCoreApplication; returns when the run has ended (SIGINT and SIGTERM cancel it as "Cancelar" does).
int run_without_window(const RunRequest& request, const tasks::ConnectionSettings& settings);

} // namespace cli
