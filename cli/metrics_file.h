// The run's metrics for node_exporter's textfile collector: the text, and the file written so that a scrape
// never sees half of it (a temporary file in the same folder, then a rename) and the exporter, which runs as
// another user, may read it (mode 0644 whatever the umask).
#pragma once

#include "run/run_summary.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace cli {

struct RunMetrics {
    // host:port, or "localhost".
    QString server;
    QString database;
    QString function_name;
    // The tables by outcome, the "sem suporte" ones apart, and those the run did not reach.
    qint64 ok = 0;
    qint64 warning = 0;
    qint64 error = 0;
    qint64 unsupported = 0;
    qint64 not_processed = 0;
    QDateTime ended;
    qint64 duration_ms = 0;
    int exit_code = 0;
    // Why the run ended as it did ("ok", "signal", "settings", "connect", "listing", "failed"): the exit code's
    // series carries it as its `reason` label.
    QString reason = QStringLiteral("ok");
    // Only for an OPTIMIZE.
    std::optional<qint64> freed_bytes;
};

RunMetrics metrics_of(const run::RunSummary& summary, const QString& server, const QDateTime& ended,
    std::optional<qint64> freed_bytes);

// A label value as the exposition format writes it between double quotes.
QString escaped_label(const QString& value);

// The whole file, HELP and TYPE lines included.
QString metrics_text(const RunMetrics& metrics);

// Why a metrics file could not be written at `path` (its folder missing or not writable, the path a folder);
// empty when it can. Asked before a run connects, so that a run whose end nobody could record never starts.
QString metrics_file_problem(const QString& path);

// Writes `text` to `path` atomically, mode 0644. The error's text when it fails, else empty.
QString write_metrics_file(const QString& path, const QString& text);

} // namespace cli
