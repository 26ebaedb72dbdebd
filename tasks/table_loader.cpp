/*
 * read() runs the fixed table listing and keeps the names in a member; loaded() then sends the
 * kept list out in one signal.
 */
#include "tasks/table_loader.h"

namespace tasks {

TableLoader::TableLoader(const QString& database_name)
    : TableLoader(database_name, ConnectionSettings::read())
{
}

TableLoader::TableLoader(const QString& database_name, ConnectionSettings connection_settings)
    : ListingTask(database_name, std::move(connection_settings))
{
}

void TableLoader::read(Cursor& cursor)
{
    tables = first_values_of(cursor, QString::fromUtf16(table_listing));
}

void TableLoader::loaded(const ServerInfo&)
{
    emit tables_loaded(tables);
}

} // namespace tasks
