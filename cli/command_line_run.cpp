#include "cli/command_line_run.h"

#include "cli/metrics_file.h"
#include "cli/progress_line.h"
#include "cli/quiet_lines.h"
#include "cli/run_lines.h"
#include "cli/stop_signals.h"
#include "run/exit_status.h"
#include "run/function_catalogue.h"
#include "run/run_session.h"
#include "run/table_facts.h"
#include "run/table_index.h"
#include "run/time_left.h"
#include "tasks/database_loader.h"
#include "tasks/table_details.h"
#include "tasks/table_loader.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSet>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace cli {

namespace {

// Puts one line into the stream's buffer, and tells whether the stream still holds: a closed pipe (SIGPIPE stays
// ignored, so a write fails with EPIPE) or a full disk is a failed write, which cancels the run. The buffer goes
// out when full and whenever flush_stream is called.
bool put_line(std::FILE* stream, const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    return std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream)
        == static_cast<std::size_t>(bytes.size())
        && !std::ferror(stream);
}

bool flush_stream(std::FILE* stream)
{
    return std::fflush(stream) == 0 && !std::ferror(stream);
}

void say_error(const QString& text)
{
    // The lines before it go out first, so that a log taking both streams keeps their order.
    std::fflush(stdout);
    put_line(stderr, QCoreApplication::applicationName() + QStringLiteral(": ") + text);
}

// Runs one listing task to its end on this thread's event loop. A stop signal abandons it (its connection cut):
// the listing then ends with its failure, and the run with exit status 3.
template <class Result, class Task, class Loaded>
std::optional<Result> wait_for(Task& task, Loaded loaded, QString& failure, StopSignals& stop)
{
    QEventLoop loop;
    std::optional<Result> result;
    QObject::connect(&task, loaded, &loop, [&](const Result& value) {
        result = value;
        loop.quit();
    });
    QObject::connect(&task, &Task::error, &loop, [&](const QString& message) {
        failure = message;
        loop.quit();
    });
    QObject::connect(&stop, &StopSignals::stop_requested, &loop, [&] {
        failure = QStringLiteral("stopped by a signal before the run began");
        task.abandon();
        loop.quit();
    });
    QObject::connect(&task, &QThread::finished, &loop, &QEventLoop::quit);
    task.start();
    loop.exec();
    task.wait();
    if (!result && failure.isEmpty())
        failure = QStringLiteral("the listing ended without an answer");
    return result;
}

class CommandLineRun final : public QObject {
public:
    CommandLineRun(const RunRequest& request, const tasks::ConnectionSettings& settings)
        : request_(request)
        , settings_(settings)
        , terminal_(isatty(STDERR_FILENO) == 1)
    {
    }

    int run();

private:
    // What the listings found: the tables to run over, in the listing's order, and what is known of them.
    bool choose_tables(QString& failure, bool& usage);
    int dry_run();
    // Puts one line on stdout; flush_lines sends the lines put so far. Either one failing cancels the run.
    void write(const QString& line);
    void flush_lines();
    void output_failed();
    void report_broken_output() const;
    void end_table(qsizetype index, run::TableOutcome outcome, qint64 duration_ms);
    void show_progress();
    void clear_progress();
    int finish(const run::RunSummary& summary);

    const RunRequest& request_;
    const tasks::ConnectionSettings& settings_;
    const bool terminal_;
    StopSignals stop_;
    RunPlace place_;
    QStringList tables_;
    // Their kinds and sizes when read, for the marking rules, the question and the run's estimate.
    run::TableIndex index_;
    // The progress line's time left, as the window's caption has it: only when the sizes were read anyway
    // (--select fragmented); a run reads no sizes for it.
    run::TimeLeft time_left_;
    run::RunSession session_;
    QuietLines quiet_;
    bool output_broken_ = false;
    int output_error_ = 0;
    bool signalled_ = false;
    qsizetype progress_length_ = 0;
    QTimer progress_timer_;
};

bool CommandLineRun::choose_tables(QString& failure, bool& usage)
{
    usage = false;
    tasks::DatabaseLoader databases(settings_);
    bool encrypted = false;
    bool verified = false;
    bool over_tcp = settings_.tcp;
    connect(&databases, &tasks::DatabaseLoader::server_identified, this,
        [&](const QString&, bool is_encrypted, bool is_verified, bool is_tcp) {
            encrypted = is_encrypted;
            verified = is_verified;
            over_tcp = is_tcp;
        });
    const auto listed = wait_for<QStringList>(databases, &tasks::DatabaseLoader::databases_loaded, failure, stop_);
    if (!listed)
        return false;
    place_.server = over_tcp ? QString::fromUtf8(settings_.host) + u':' + QString::number(settings_.port)
                             : QStringLiteral("localhost");
    place_.account = QString::fromUtf8(settings_.user);
    place_.tls = encrypted ? (verified ? QStringLiteral("verified") : QStringLiteral("unverified"))
                           : QStringLiteral("off");
    // Exactly as listed: the prefix rule and the exact bytes of the name hold as in the window.
    if (!listed->contains(request_.database)) {
        failure = QStringLiteral("the database \"%1\" is not among those the server lists").arg(request_.database);
        usage = true;
        return false;
    }

    tasks::TableLoader tables(request_.database, settings_);
    const auto all = wait_for<QStringList>(tables, &tasks::TableLoader::tables_loaded, failure, stop_);
    if (!all)
        return false;
    const QSet<QString> listed_tables(all->cbegin(), all->cend());
    for (const QString& name : request_.tables) {
        if (!listed_tables.contains(name)) {
            failure = QStringLiteral("the table \"%1\" is not in the database %2").arg(name, request_.database);
            usage = true;
            return false;
        }
    }
    const QSet<QString> asked(request_.tables.cbegin(), request_.tables.cend());
    for (const QString& name : *all) {
        if (asked.isEmpty() || asked.contains(name))
            tables_.append(name);
    }

    const bool by_kind = request_.skip_views || request_.selection == Selection::repairable;
    const bool needs_sizes = request_.selection == Selection::fragmented || request_.dry_run;
    if (by_kind || request_.dry_run) {
        tasks::TableKindLoader loader(request_.database, settings_);
        const auto kinds = wait_for<tasks::TableKinds>(loader, &tasks::TableKindLoader::kinds_loaded, failure, stop_);
        if (!kinds)
            return false;
        index_.set_kinds(*kinds);
    }
    if (needs_sizes) {
        tasks::TableSizeLoader loader(request_.database, settings_);
        const auto sizes = wait_for<tasks::TableSizes>(loader, &tasks::TableSizeLoader::sizes_loaded, failure, stop_);
        if (!sizes)
            return false;
        index_.set_sizes(*sizes);
    }
    // The window's marking actions, one after the other: "Desmarcar visões", then the marking that keeps only
    // the tables that accept REPAIR or only the fragmented ones.
    tables_.removeIf([this](const QString& name) {
        if (request_.skip_views && index_.is_view(name))
            return true;
        switch (request_.selection) {
        case Selection::repairable:
            return !index_.accepts_repair(name);
        case Selection::fragmented:
            return !index_.fragmented(name);
        case Selection::all:
            break;
        }
        return false;
    });
    return true;
}

int CommandLineRun::dry_run()
{
    // What the "Confirmar" question would say (a CHECK asks none, but its list is as useful), then each statement.
    const QStringList question = run::facts::confirmation(settings_.account_line(), request_.database,
        request_.function_name, request_.option, tables_, index_.bytes_of(tables_), index_.kinds_of(tables_));
    for (const QString& line : question)
        write(line);
    write(QString());
    for (const QString& table : std::as_const(tables_))
        write(run::statement(request_.function_name, request_.option, table) + u';');
    flush_lines();
    report_broken_output();
    return output_broken_ ? run::exit_code(run::ExitStatus::unknown) : 0;
}

void CommandLineRun::report_broken_output() const
{
    if (output_broken_)
        say_error(QStringLiteral("the output could not be written (%1); nothing more was run")
                      .arg(QString::fromLocal8Bit(std::strerror(output_error_ != 0 ? output_error_ : EIO))));
}

void CommandLineRun::write(const QString& line)
{
    if (output_broken_)
        return;
    clear_progress();
    errno = 0;
    if (!put_line(stdout, line))
        output_failed();
}

void CommandLineRun::flush_lines()
{
    if (output_broken_)
        return;
    errno = 0;
    if (!flush_stream(stdout))
        output_failed();
}

void CommandLineRun::output_failed()
{
    output_broken_ = true;
    output_error_ = errno;
    // Nobody reads the lines any more: stop before the next table, as "Cancelar" does.
    session_.cancel();
}

void CommandLineRun::end_table(qsizetype index, run::TableOutcome outcome, qint64 duration_ms)
{
    if (request_.format == OutputFormat::json) {
        const QString line = json_table(tables_.value(index), outcome, duration_ms);
        if (request_.quiet)
            quiet_.take(line);
        else
            write(line);
    }
    if (request_.quiet) {
        for (const QString& line : quiet_.table_ended(outcome))
            write(line);
    }
}

void CommandLineRun::show_progress()
{
    if (!terminal_ || !session_.running())
        return;
    const run::RunTally& tally = session_.tally();
    const qsizetype in_hand = std::min(tally.done() + 1, tally.total());
    const qint64 elapsed_ms = session_.elapsed_ms();
    const QString line = progress_line(in_hand, tally.total(), run::verb_of(request_.function_name),
        tally.table_in_hand(), elapsed_ms, time_left_.words(tally.total(), tally.done(), elapsed_ms));
    const QByteArray bytes = overwriting(line, progress_length_).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
    progress_length_ = line.size();
}

void CommandLineRun::clear_progress()
{
    if (!terminal_ || progress_length_ == 0)
        return;
    const QByteArray bytes = clearing(progress_length_).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
    progress_length_ = 0;
}

int CommandLineRun::run()
{
    if (!request_.metrics_file.isEmpty()) {
        const QString problem = metrics_file_problem(request_.metrics_file);
        if (!problem.isEmpty()) {
            say_error(problem);
            return run::exit_code(run::ExitStatus::unknown);
        }
    }
    connect(&stop_, &StopSignals::stop_requested, this, [this] {
        signalled_ = true;
        session_.cancel();
    });

    QString failure;
    bool usage = false;
    if (!choose_tables(failure, usage)) {
        say_error(failure);
        return run::exit_code(run::ExitStatus::unknown);
    }
    if (request_.dry_run)
        return dry_run();
    if (signalled_)
        return run::exit_code(run::ExitStatus::unknown);

    const bool json = request_.format == OutputFormat::json;
    connect(&session_, &run::RunSession::row, this,
        [this, json](const QString& table, const QString& operation, const QString& type, const QString& text) {
            const QString line = json ? json_row(table, operation, type, text) : text_row(table, operation, type, text);
            if (request_.quiet)
                quiet_.take(line);
            else
                write(line);
        });
    connect(&session_, &run::RunSession::table_ended, this,
        [this](qsizetype index, run::TableOutcome outcome, qint64 duration_ms) {
            end_table(index, outcome, duration_ms);
        });
    // The lines of the tables that came over together go out at once, then the progress line after them.
    connect(&session_, &run::RunSession::answers_told, this, [this] {
        flush_lines();
        show_progress();
    });
    // A table whose statement the server refused has its red line and no end of its own: it ends here, in error.
    connect(&session_, &run::RunSession::table_failed, this,
        [this](qsizetype index) { end_table(index, run::TableOutcome::error, 0); });
    std::optional<run::RunSummary> summary;
    QEventLoop loop;
    connect(&session_, &run::RunSession::ended, &loop, [&](const run::RunSummary& ended) {
        summary = ended;
        loop.quit();
    });
    if (terminal_) {
        if (const std::optional<QList<qint64>> bytes = index_.each_bytes_of(tables_))
            time_left_.set_table_bytes(*bytes);
    }
    progress_timer_.setInterval(1000);
    connect(&progress_timer_, &QTimer::timeout, this, &CommandLineRun::show_progress);
    if (terminal_)
        progress_timer_.start();

    session_.start(request_.database, request_.function_name, request_.option, tables_, settings_,
        index_.sizes_known() ? std::optional<tasks::TableSizes>(index_.sizes()) : std::nullopt);
    show_progress();
    if (!summary)
        loop.exec();
    progress_timer_.stop();
    clear_progress();
    return finish(*summary);
}

int CommandLineRun::finish(const run::RunSummary& summary)
{
    flush_lines();
    if (summary.end == run::RunEnd::failed)
        say_error(summary.failure);
    const bool json = request_.format == OutputFormat::json;
    if (!request_.quiet || QuietLines::prints_end(summary)) {
        if (json) {
            QString line = json_summary(summary, place_, RunFacts {summary.started, summary.freed_bytes});
            write(line);
        } else {
            write(end_sentence(summary));
        }
        flush_lines();
    }
    report_broken_output();
    // A run whose lines could not all be written did not tell what it found.
    const int code = output_broken_ ? run::exit_code(run::ExitStatus::unknown)
                                    : run::exit_code(run::exit_status(summary));
    if (!request_.metrics_file.isEmpty()) {
        RunMetrics metrics = metrics_of(summary, place_.server, QDateTime::currentDateTimeUtc(), summary.freed_bytes);
        metrics.exit_code = code;
        const QString problem = write_metrics_file(request_.metrics_file, metrics_text(metrics));
        if (!problem.isEmpty())
            say_error(problem);
    }
    return code;
}

} // namespace

int run_without_window(const RunRequest& request, const tasks::ConnectionSettings& settings)
{
    for (const QString& warning : settings.warnings)
        say_error(warning);
    CommandLineRun run(request, settings);
    return run.run();
}

} // namespace cli
