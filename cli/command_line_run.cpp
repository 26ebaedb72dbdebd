#include "cli/command_line_run.h"

#include "cli/metrics_file.h"
#include "cli/progress_line.h"
#include "cli/quiet_lines.h"
#include "cli/run_lines.h"
#include "cli/stop_signals.h"
#include "run/exit_status.h"
#include "run/function_catalogue.h"
#include "run/product.h"
#include "run/run_session.h"
#include "run/table_facts.h"
#include "run/table_index.h"
#include "run/time_left.h"
#include "tasks/maintenance_worker.h"
#include "tasks/table_details.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSet>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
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

// What the run's listing finds, written on the run's thread before its first statement. Shared with that
// thread, so that a run given up while it lists (a signal) may end here at once: its thread ends on its own.
struct Choice {
    RunRequest request;
    QString host_and_port;
    QString account;
    // Read here once the run has chosen its tables, or once its thread has ended.
    RunPlace place;
    // A name the server does not list: the run must not go.
    QString problem;
    // The tables to run over, in the listing's order, with their kinds and sizes when read.
    QStringList tables;
    run::TableIndex index;
};

// Lists the databases and checks the name, then the tables (and for a selection or an OPTIMIZE, their kinds
// and sizes) and picks those to run over, as the window marks them. Nothing when the run must not go: a name
// not listed (the problem says which), or a dry run, which only tells what it would do.
std::optional<tasks::ChosenTables> choose_tables(Choice& choice, tasks::Connection& connection)
{
    tasks::Cursor cursor = connection.cursor();
    const QStringList databases = tasks::first_values_of(cursor, QString::fromUtf16(run::database_listing));
    const RunRequest& request = choice.request;
    const tasks::ServerInfo server = tasks::server_info(connection);
    choice.place.server = server.over_tcp ? choice.host_and_port : QStringLiteral("localhost");
    choice.place.account = choice.account;
    choice.place.tls = server.encrypted
        ? (server.certificate_verified ? QStringLiteral("verified") : QStringLiteral("unverified"))
        : QStringLiteral("off");
    // Exactly as listed: the prefix rule and the exact bytes of the name hold as in the window. Nothing else goes
    // to the server for a name it did not list.
    if (!databases.contains(request.database)) {
        choice.problem
            = QStringLiteral("the database \"%1\" is not among those the server lists").arg(request.database);
        return std::nullopt;
    }
    connection.use_database(request.database);
    const QStringList all = tasks::first_values_of(cursor, QString::fromUtf16(tasks::table_listing));
    if (request.tables.isEmpty()) {
        choice.tables = all;
    } else {
        const QSet<QString> listed_tables(all.cbegin(), all.cend());
        for (const QString& name : request.tables) {
            if (!listed_tables.contains(name)) {
                choice.problem
                    = QStringLiteral("the table \"%1\" is not in the database %2").arg(name, request.database);
                return std::nullopt;
            }
        }
        const QSet<QString> asked(request.tables.cbegin(), request.tables.cend());
        for (const QString& name : all) {
            if (asked.contains(name))
                choice.tables.append(name);
        }
    }

    const bool by_kind = request.skip_views || request.selection == Selection::repairable;
    // The sizes: for the fragmented tables and the question's sizes. What an OPTIMIZE gives back the run measures
    // table by table as it goes.
    const bool needs_sizes = request.selection == Selection::fragmented || request.dry_run;
    if (by_kind || request.dry_run)
        choice.index.set_kinds(tasks::read_table_kinds(cursor));
    if (needs_sizes)
        choice.index.set_sizes(tasks::read_table_sizes(cursor));
    cursor.release();
    // The window's marking actions, one after the other: "Desmarcar visões", then the marking that keeps only
    // the tables that accept REPAIR or only the fragmented ones.
    if (request.skip_views || request.selection != Selection::all)
        choice.tables.removeIf([&choice, &request](const QString& name) {
            if (request.skip_views && choice.index.is_view(name))
                return true;
            switch (request.selection) {
            case Selection::repairable:
                return !choice.index.accepts_repair(name);
            case Selection::fragmented:
                return !choice.index.fragmented(name);
            case Selection::all:
                break;
            }
            return false;
        });
    if (request.dry_run)
        return std::nullopt;
    return tasks::ChosenTables {
        choice.tables, choice.index.sizes_known() ? std::optional(choice.index.sizes()) : std::nullopt};
}

// Where a run goes as its settings say, before it connects: its server as the listing would name it, its
// account; the TLS state is known only once connected.
RunPlace planned_place(const tasks::ConnectionSettings& settings)
{
    RunPlace place;
    place.server = settings.tcp ? QString::fromUtf8(settings.host) + u':'
            + (settings.port_as_given ? QString::fromLocal8Bit(*settings.port_as_given) : QString::number(settings.port))
                                : QStringLiteral("localhost");
    place.account = QString::fromUtf8(settings.user);
    return place;
}

// How a run ended, as stdout, stderr, the metrics file and the exit status all tell it.
struct RunEnding {
    // The session's summary; a name the server did not list is the listing's failure.
    run::RunSummary summary;
    RunPlace place;
    int exit_code = 0;
};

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
    // Takes what the listing found, once the run has chosen its tables or its thread has ended.
    void take_choice();
    // The run's end as every output tells it, made once from the session's summary.
    RunEnding ending_of(const run::RunSummary& ended);
    // Writes the end for every road: the failure on stderr, the end sentence or the JSON summary on stdout, the
    // metrics file; returns the exit status.
    int tell_end(const RunEnding& ending);
    int dry_run();
    // Puts one line on stdout; flush_lines sends the lines put so far. Either one failing cancels the run.
    void write(const QString& line);
    void flush_lines();
    void output_failed();
    void report_broken_output() const;
    void end_table(qsizetype index, run::TableOutcome outcome, qint64 duration_ms);
    void show_progress();
    void clear_progress();

    const RunRequest& request_;
    const tasks::ConnectionSettings& settings_;
    const bool terminal_;
    StopSignals stop_;
    std::shared_ptr<Choice> choice_;
    // Taken from the choice.
    RunPlace place_;
    QStringList tables_;
    // Their kinds and sizes when read, for the marking rules, the question and the run's estimate.
    run::TableIndex index_;
    bool chosen_ = false;
    // The progress line's time left, as the window's caption has it: only when the sizes were read anyway
    // (--select fragmented); a run reads no sizes for it.
    run::TimeLeft time_left_;
    run::RunSession session_;
    QuietLines quiet_;
    bool output_broken_ = false;
    int output_error_ = 0;
    qsizetype progress_length_ = 0;
    QTimer progress_timer_;
};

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
    connect(&stop_, &StopSignals::stop_requested, this, [this] { session_.cancel(); });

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
    connect(&session_, &run::RunSession::tables_chosen, this, [this] {
        take_choice();
        if (terminal_) {
            if (const std::optional<QList<qint64>> bytes = index_.each_bytes_of(tables_))
                time_left_.set_table_bytes(*bytes);
            progress_timer_.start();
            show_progress();
        }
    });
    progress_timer_.setInterval(1000);
    connect(&progress_timer_, &QTimer::timeout, this, &CommandLineRun::show_progress);

    // One connection lists, checks and runs: the listing's login is the run's.
    choice_ = std::make_shared<Choice>();
    choice_->request = request_;
    choice_->host_and_port = QString::fromUtf8(settings_.host) + u':' + QString::number(settings_.port);
    choice_->account = QString::fromUtf8(settings_.user);
    session_.start_choosing(request_.database, request_.function_name, request_.option,
        [choice = choice_](tasks::Connection& connection) { return choose_tables(*choice, connection); }, settings_);
    if (!summary)
        loop.exec();
    progress_timer_.stop();
    clear_progress();
    // A run whose worker ended having chosen nothing (a name not listed, or the dry run's question) has its
    // choice whole: its thread has ended. A run given up before its statements has only its summary: its thread
    // may still be connecting or listing, and writing the choice.
    if (!chosen_ && summary->end == run::RunEnd::complete && summary->stage == run::RunStage::listing) {
        take_choice();
        if (request_.dry_run && choice_->problem.isEmpty())
            return dry_run();
    }
    return tell_end(ending_of(*summary));
}

void CommandLineRun::take_choice()
{
    chosen_ = true;
    place_ = choice_->place;
    tables_ = choice_->tables;
    index_ = choice_->index;
}

RunEnding CommandLineRun::ending_of(const run::RunSummary& ended)
{
    RunEnding ending {ended, place_.server.isEmpty() ? planned_place(settings_) : place_, 0};
    if (chosen_ && !choice_->problem.isEmpty() && ended.stage == run::RunStage::listing) {
        ending.summary.end = run::RunEnd::failed;
        ending.summary.failure = choice_->problem;
    }
    // A run whose lines could not all be written did not tell what it found.
    ending.exit_code = output_broken_ ? run::exit_code(run::ExitStatus::unknown)
                                      : run::exit_code(run::exit_status(ending.summary));
    return ending;
}

int CommandLineRun::tell_end(const RunEnding& ending)
{
    const run::RunSummary& summary = ending.summary;
    flush_lines();
    if (summary.end == run::RunEnd::failed)
        say_error(summary.failure);
    else if (run::end_reason(summary) == run::EndReason::signal)
        say_error(QStringLiteral("stopped by a signal before the run began"));
    if (!request_.quiet || QuietLines::prints_end(summary)) {
        if (request_.format == OutputFormat::json)
            write(json_summary(summary, ending.place, RunFacts {summary.started, summary.freed_bytes}));
        else
            write(end_sentence(summary));
        flush_lines();
    }
    report_broken_output();
    // A dry run runs nothing: the last run's record stays.
    if (!request_.metrics_file.isEmpty() && !request_.dry_run) {
        RunMetrics metrics
            = metrics_of(summary, ending.place.server, QDateTime::currentDateTimeUtc(), summary.freed_bytes);
        metrics.exit_code = ending.exit_code;
        const QString problem = write_metrics_file(request_.metrics_file, metrics_text(metrics));
        if (!problem.isEmpty())
            say_error(problem);
    }
    return ending.exit_code;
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
