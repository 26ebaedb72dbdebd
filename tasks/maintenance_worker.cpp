#include "tasks/maintenance_worker.h"

#include "tasks/mysql_client.h"

namespace tasks {

MaintenanceWorker::MaintenanceWorker(const QString& database_name, const QString& function,
    const QString& option_text, const QStringList& table_names)
    : database(database_name)
    , function_name(function.trimmed().toUpper())
    , option(option_text.trimmed())
    , tables(table_names)
{
}

void MaintenanceWorker::cancel()
{
    _cancelled.store(true);
}

QString MaintenanceWorker::build_sql(const QString& table) const
{
    const QString quoted = u'`' + QString(table).replace(u'`', QStringLiteral("``")) + u'`';
    QString statement;
    bool with_option = !option.isEmpty();
    if (function_name == u"CHECK") {
        statement = QStringLiteral("CHECK TABLE ");
    } else if (function_name == u"OPTIMIZE") {
        statement = QStringLiteral("OPTIMIZE TABLE ");
    } else if (function_name == u"REPAIR") {
        statement = QStringLiteral("REPAIR TABLE ");
    } else {
        statement = QStringLiteral("CHECK TABLE ");
        with_option = false;
    }
    statement += quoted;
    if (with_option)
        statement += u' ' + option;
    return statement;
}

int MaintenanceWorker::progress_value(qsizetype done, qsizetype total)
{
    // Divide first, then scale: with 100 tables the 29th gives 28, as 29.0 / 100.0 * 100.0 is just below 29.
    const double share = static_cast<double>(done) / static_cast<double>(total);
    return static_cast<int>(share * 100.0);
}

void MaintenanceWorker::run()
{
    // The table whose statement or answer is in hand, so that a failure there can be told apart from one of
    // the connection's opening or closing.
    const QString* in_hand = nullptr;
    const auto failure = failure_of([this, &in_hand] {
        // No read limit and no abandoning: a maintenance statement runs as long as the server takes.
        Connection connection = Connection::open(ConnectionSettings::from_environment(), database, WaitPolicy{},
            [this](const ProgressReport& report) {
                emit statement_progress(report.stage, report.max_stage, report.percent, report.stage_name);
            });
        Cursor cursor = connection.cursor();
        const qsizetype total = tables.size();
        for (qsizetype i = 0; i < total; ++i) {
            if (_cancelled.load())
                break;
            const QString& table = tables[i];
            in_hand = &table;
            cursor.execute(build_sql(table));
            const QList<Row> rows = cursor.fetch_all();
            in_hand = nullptr;
            for (const Row& row : rows) {
                emit result_row(row.size() > 0 ? row[0] : table, row.size() > 1 ? row[1] : function_name,
                    row.value(2), row.value(3));
            }
            emit progress(progress_value(i + 1, total));
        }
        cursor.release();
        connection.close();
    });
    if (failure && in_hand != nullptr)
        emit table_failed(*in_hand, function_name.toLower());
    if (failure)
        emit error(*failure);
    else
        emit finished_ok();
}

} // namespace tasks
