#include "tasks/table_loader.h"

#include "tasks/mysql_client.h"

namespace tasks {

TableLoader::TableLoader(const QString& database_name)
    : database(database_name)
{
}

void TableLoader::run()
{
    QStringList tables;
    const auto failure = failure_of([this, &tables] {
        // The database is named to the connection as it opens, never in the statement.
        tables = first_values(ConnectionSettings::from_environment(), database, QStringLiteral("SHOW TABLES"),
            [this] { return isInterruptionRequested(); });
    });
    if (failure)
        emit error(*failure);
    else
        emit tables_loaded(tables);
}

} // namespace tasks
