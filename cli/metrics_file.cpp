/*
 * Turns a run's summary into gauge lines in the text exposition format and stores them in a file.
 * The command-line run calls metrics_file_problem before it connects, so a bad path ends it before
 * any table is touched. Afterwards metrics_of gathers the figures, metrics_text words them and
 * write_metrics_file swaps the new text in. Both file functions return an empty string for success
 * and a message otherwise, and nothing is kept between calls.
 */
#include "cli/metrics_file.h"

#include "cli/run_lines.h"
#include "run/exit_status.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

QString system_error(const QString& what, int error)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

// A number as the exposition format reads it: integers as they are, the rest with enough digits.
QString value(qint64 number)
{
    return QString::number(number);
}

// Fifteen digits because the default of six would round: 1234.567 would come out as 1234.57.
QString value(double number)
{
    return QString::number(number, 'g', 15);
}

} // namespace

// The exit code set here follows from the summary alone; tell_end replaces it with the run's own,
// which also counts output that could not be written.
RunMetrics metrics_of(const run::RunSummary& summary, const QString& server, const QDateTime& ended,
    std::optional<qint64> freed_bytes)
{
    RunMetrics metrics;
    metrics.server = server;
    metrics.database = summary.database;
    metrics.function_name = summary.function_name;
    metrics.ok = summary.count(run::TableOutcome::ok);
    metrics.warning = summary.count(run::TableOutcome::warning);
    metrics.error = summary.count(run::TableOutcome::error);
    metrics.unsupported = summary.count(run::TableOutcome::unsupported);
    metrics.not_processed = summary.not_processed.size();
    metrics.ended = ended;
    metrics.duration_ms = summary.duration_ms;
    metrics.exit_code = run::exit_code(run::exit_status(summary));
    metrics.reason = reason_word(run::end_reason(summary));
    metrics.freed_bytes = freed_bytes;
    return metrics;
}

QString escaped_label(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'"')
            escaped += QStringLiteral("\\\"");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else
            escaped += c;
    }
    return escaped;
}

QString metrics_text(const RunMetrics& metrics)
{
    const QString labels = QStringLiteral("server=\"") + escaped_label(metrics.server)
        + QStringLiteral("\",database=\"") + escaped_label(metrics.database) + QStringLiteral("\",function=\"")
        + escaped_label(metrics.function_name) + u'"';
    QString text;
    // Appends the HELP and TYPE lines to the text and returns the full name. In the statements
    // below it runs before the sample is appended, so the header lines come first.
    auto metric = [&text](const char* name, const char* help) {
        const QString full = QStringLiteral("belvorant_maintenance_") + QString::fromLatin1(name);
        text += QStringLiteral("# HELP ") + full + u' ' + QString::fromLatin1(help) + u'\n';
        text += QStringLiteral("# TYPE ") + full + QStringLiteral(" gauge\n");
        return full;
    };
    // Called once for the five samples that follow: they are one metric, told apart by the outcome
    // label.
    const QString tables = metric("tables", "Tables of the last run by outcome.");
    for (const auto& [outcome, count] : {std::pair{"ok", metrics.ok}, std::pair{"warning", metrics.warning},
             std::pair{"error", metrics.error}, std::pair{"unsupported", metrics.unsupported},
             std::pair{"not_processed", metrics.not_processed}}) {
        text += tables + u'{' + labels + QStringLiteral(",outcome=\"") + QString::fromLatin1(outcome)
            + QStringLiteral("\"} ") + value(count) + u'\n';
    }
    // Kept as a whole number so that the integer overload of value writes it in full.
    const qint64 ended = metrics.ended.toSecsSinceEpoch();
    text += metric("last_run_timestamp_seconds", "When the last run ended, in seconds since the epoch.") + u'{'
        + labels + QStringLiteral("} ") + value(ended) + u'\n';
    // The division is done in double, so 1500 ms gives 1.5 and not 1.
    text += metric("last_run_duration_seconds", "How long the last run took.") + u'{' + labels
        + QStringLiteral("} ") + value(static_cast<double>(metrics.duration_ms) / 1000.0) + u'\n';
    // Only this series has the reason: the others keep their labels from one run to the next, whatever ended it.
    text += metric("last_run_exit_code",
                "The last run's exit status: 0 ok, 1 warnings, 2 errors, 3 failed or cancelled; reason: ok, signal, "
                "settings, connect, listing or failed.")
        + u'{' + labels + QStringLiteral(",reason=\"") + escaped_label(metrics.reason) + QStringLiteral("\"} ")
        + value(static_cast<qint64>(metrics.exit_code)) + u'\n';
    // Without a figure the series is left out altogether; a 0 would claim that nothing was given
    // back.
    if (metrics.freed_bytes) {
        text += metric("freed_bytes", "Bytes the last OPTIMIZE gave back to the file system.") + u'{' + labels
            + QStringLiteral("} ") + value(*metrics.freed_bytes) + u'\n';
    }
    return text;
}

// Tells only how things stand now: the folder may change during the run, so write_metrics_file
// still reports its own failures. A file that does not exist yet is no problem.
QString metrics_file_problem(const QString& path)
{
    const QFileInfo file(path);
    if (file.isDir())
        return path + QStringLiteral(": is a folder");
    const QString folder = file.absolutePath();
    if (!QFileInfo(folder).isDir())
        return folder + QStringLiteral(": no such folder");
    // The temporary file and the rename both need to write in the folder, whoever owns the file now.
    if (access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return system_error(folder, errno);
    return {};
}

QString write_metrics_file(const QString& path, const QString& text)
{
    // The temporary name is built from this path, so both lie in the same folder and the rename
    // does not have to cross file systems.
    const QByteArray target = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    // Not ending in .prom: the collector reads only those, so it never reads the temporary file.
    QByteArray temporary = target + ".tmp.XXXXXX";
    // Replaces the X characters in place, so from here on temporary holds the name of the file
    // really created.
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return system_error(QFile::decodeName(target), errno);
    // For failures while the descriptor is open. errno is saved first, because close and unlink
    // may overwrite it.
    auto fail = [&](const QString& what) {
        const int error = errno;
        close(fd);
        unlink(temporary.constData());
        return system_error(what, error);
    };
    // mkstemp makes it 0600, which the exporter, running as another user, could not read.
    if (fchmod(fd, 0644) != 0)
        return fail(QFile::decodeName(temporary));
    const QByteArray bytes = text.toUtf8();
    qsizetype written = 0;
    // One write may take only part of the bytes: if 600 of 1000 go out, the next call starts at
    // 600 and asks for the other 400.
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0) {
            // Interrupted by a signal before anything was written, so the same piece is tried
            // again.
            if (errno == EINTR)
                continue;
            return fail(QFile::decodeName(temporary));
        }
        written += n;
    }
    // On disk before the rename: after a crash the file is the old one or the new one, never an empty one.
    if (fsync(fd) != 0)
        return fail(QFile::decodeName(temporary));
    // Does not go through fail, which would close the descriptor a second time.
    if (close(fd) != 0) {
        const int error = errno;
        unlink(temporary.constData());
        return system_error(QFile::decodeName(temporary), error);
    }
    // Replaces an existing target in one step, so a reader finds either the old text or the new
    // one whole. If it fails, the old file stays and only the temporary one is removed.
    if (rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        unlink(temporary.constData());
        return system_error(QFile::decodeName(target), error);
    }
    return {};
}

} // namespace cli
