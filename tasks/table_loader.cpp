#include "tasks/table_loader.h"

namespace tasks {

TableLoader::TableLoader(const QString& database_name)
    : TableLoader(database_name, ConnectionSettings::read())
{
}

TableLoader::TableLoader(const QString& database_name, ConnectionSettings connection_settings)
    : database(database_name)
    , settings(std::move(connection_settings))
{
}

void TableLoader::run()
{
    QStringList tables;
    const auto failure = failure_of([this, &tables] {
        // The database is named to the connection as it opens, never in the statement.
        tables = first_values(settings, database, QString::fromUtf16(table_listing), &canceller);
    });
    if (failure)
        emit error(*failure);
    else
        emit tables_loaded(tables);
}

} // namespace tasks
