#include "tasks/maintenance_worker.h"

#include "tasks/statement_watch.h"

#include <QElapsedTimer>
#include <QMetaMethod>

#include <optional>
#include <utility>

namespace tasks {

namespace {

RunStatements own_statements(const QString& function_name, const QString& option)
{
    const bool known = function_name == u"CHECK" || function_name == u"OPTIMIZE" || function_name == u"REPAIR";
    const QString keyword = known ? function_name : QStringLiteral("CHECK");
    const QString given = known ? option : QString();
    return {[keyword, given](const QString& table) { return table_statement(keyword, given, table); },
        keyword == u"CHECK"};
}

} // namespace


MaintenanceWorker::MaintenanceWorker(
    const QString& database_name, const QString& function, const QString& option_text, const QStringList& table_names)
    : MaintenanceWorker(database_name, function, option_text, table_names, ConnectionSettings::read())
{
}

MaintenanceWorker::MaintenanceWorker(const QString& database_name, const QString& function,
    const QString& option_text, const QStringList& table_names, ConnectionSettings connection_settings,
    RunStatements run_statements)
    : database(database_name)
    , function_name(function.trimmed().toUpper())
    , option(option_text.trimmed())
    , tables(table_names)
    , settings(std::move(connection_settings))
    , statements(run_statements.of_table ? std::move(run_statements) : own_statements(function_name, option))
{
}

MaintenanceWorker::MaintenanceWorker(const QString& database_name, const QString& function,
    const QString& option_text, TableChooser chooser, ConnectionSettings connection_settings,
    RunStatements run_statements)
    : MaintenanceWorker(
        database_name, function, option_text, QStringList(), std::move(connection_settings), std::move(run_statements))
{
    choose = std::move(chooser);
    qRegisterMetaType<TableSizes>("tasks::TableSizes");
}

void MaintenanceWorker::cancel()
{
    _cancelled.store(true);
    opening.cancel();
}

bool MaintenanceWorker::give_up()
{
    Phase expected = Phase::opening;
    const bool before_any_statement = phase.compare_exchange_strong(expected, Phase::given_up);
    cancel();
    return before_any_statement;
}

QString MaintenanceWorker::build_sql(const QString& table) const
{
    return statements.of_table(table);
}

int MaintenanceWorker::progress_value(qsizetype done, qsizetype total)
{
    // Divide first, then scale: with 100 tables the 29th gives 28, as 29.0 / 100.0 * 100.0 is just below 29.
    const double share = static_cast<double>(done) / static_cast<double>(total);
    return static_cast<int>(share * 100.0);
}

QList<MaintenanceWorker::TableAnswer> MaintenanceWorker::take_answers()
{
    const std::lock_guard<std::mutex> hold(answers_mutex);
    return std::exchange(answers, {});
}

void MaintenanceWorker::run()
{
    bool opened = false;
    // The table whose statement or answer is in hand, so that a failure there can be told apart from one of
    // the connection's opening or closing.
    const QString* in_hand = nullptr;
    unsigned int failure_code = 0;
    const auto failure = failure_of([this, &opened, &in_hand, &failure_code] {
        // No statement limit, and no cut once the connection is open: a maintenance statement runs as long as
        // the server takes.
        Connection connection = Connection::open(settings, choose ? QString() : database, WaitPolicy{0, &opening},
            [this](const ProgressReport& report) {
                emit statement_progress(
                    report.stage, report.max_stage, report.percent, report.stage_name, statement_index);
            });
        std::optional<ChosenTables> chosen;
        if (choose) {
            reached.store(Stage::listing);
            // The listings are read only: cut by a cancel like any listing, and limited in time all together
            // to what the longest of them, the sizes, may take.
            connection.limit_statements(0, true);
            connection.limit_phase(size_listing_time_limit);
            chosen = choose(connection);
            connection.end_phase_limit();
            connection.limit_statements(0, false);
            if (!chosen) {
                connection.close();
                return;
            }
            emit tables_chosen(chosen->tables, chosen->sizes.value_or(TableSizes()), chosen->sizes.has_value());
        }
        const QStringList& listed = chosen ? chosen->tables : tables;
        reached.store(Stage::statements);
        connection.stop_cancelling();
        opened = true;
        // A CHECK may be ended on "Cancelar", in a lock wait or mid-scan: it changes nothing. An OPTIMIZE,
        // REPAIR or ANALYZE is never cut: the lock may be granted just before the kill lands, and a rebuild cut
        // short can leave a MyISAM or Aria table marked as crashed.
        StatementWatch watch(
            settings, connection.id(), statements.cancel_may_end, _cancelled,
            [this](bool waiting, qsizetype index) { emit lock_wait_changed(waiting, static_cast<int>(index)); },
            [this](const QString& message) { emit lock_watch_failed(message); });
        Cursor cursor = connection.cursor();
        const qsizetype total = listed.size();
        bool dictionary_denied = false;
        for (qsizetype i = 0; i < total; ++i) {
            if (_cancelled.load())
                break;
            // The first statement goes only if the run was not given up meanwhile.
            Phase expected = Phase::opening;
            if (i == 0 && !phase.compare_exchange_strong(expected, Phase::running))
                break;
            const QString& table = listed[i];
            QList<Row> rows;
            statement_index = static_cast<int>(i);
            in_hand = &table;
            std::optional<TableSize> size_before;
            if (statements.measure_sizes)
                size_before = read_table_size(cursor, table, dictionary_denied);
            watch.statement_started(i);
            QElapsedTimer statement_clock;
            statement_clock.start();
            try {
                cursor.execute(build_sql(table));
                rows = cursor.fetch_all(answer_row_limit);
            } catch (const ClientError& statement_failure) {
                if (!watch.killed(i)) {
                    failure_code = statement_failure.code();
                    throw;
                }
            }
            in_hand = nullptr;
            watch.statement_ended();
            // A CHECK that this run's cancel ended answers like a whole one ("Corrupt" on MyISAM and Aria, "OK"
            // on InnoDB) though it saw only part of the table: that answer is not the table's, and the table
            // counts as not done. Only the watch's own mark says so; the rows cannot.
            if (watch.killed(i))
                break;
            // Each report goes only where it is heard: a queued signal nobody takes still costs its copies.
            const int value = progress_value(i + 1, total);
            const bool by_table = isSignalConnected(QMetaMethod::fromSignal(&MaintenanceWorker::answers_waiting));
            const bool by_row = isSignalConnected(QMetaMethod::fromSignal(&MaintenanceWorker::result_row));
            const qint64 duration_ms = statement_clock.elapsed();
            std::optional<TableSize> size_after;
            if (statements.measure_sizes)
                size_after = read_table_size(cursor, table, dictionary_denied);
            TableAnswer answer_of_table{{}, value, duration_ms, std::move(size_before), std::move(size_after)};
            if (by_table)
                answer_of_table.rows.reserve(rows.size());
            for (const Row& row : rows) {
                QStringList answer {row.size() > 0 ? row[0] : table, row.size() > 1 ? row[1] : function_name,
                    row.value(2), row.value(3)};
                if (by_row)
                    emit result_row(answer[0], answer[1], answer[2], answer[3]);
                if (by_table)
                    answer_of_table.rows.append(std::move(answer));
            }
            if (isSignalConnected(QMetaMethod::fromSignal(&MaintenanceWorker::progress)))
                emit progress(value);
            if (by_table) {
                bool first_waiting = false;
                {
                    const std::lock_guard<std::mutex> hold(answers_mutex);
                    first_waiting = answers.isEmpty();
                    answers.append(std::move(answer_of_table));
                }
                if (first_waiting)
                    emit answers_waiting();
            }
        }
        cursor.release();
        connection.close();
    });
    if (failure && !settings.problem.isEmpty() && reached.load() == Stage::connecting)
        reached.store(Stage::settings);
    if (failure && in_hand != nullptr)
        emit table_failed(*in_hand, function_name.toLower(), failure_code);
    // A cancel that cut the connection while it opened ends the run as cancelled: no statement was sent.
    if (failure && !(!opened && _cancelled.load()))
        emit error(*failure);
    else
        emit finished_ok();
}

} // namespace tasks
