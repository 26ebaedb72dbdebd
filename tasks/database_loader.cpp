/*
 * Runs one listing statement on the task's thread: read() keeps the answer's first column while
 * the connection is open, and loaded() sends it on once the connection has closed without a
 * failure.
 */
#include "tasks/database_loader.h"

namespace tasks {

DatabaseLoader::DatabaseLoader()
    : DatabaseLoader(ConnectionSettings::read())
{
}

DatabaseLoader::DatabaseLoader(ConnectionSettings connection_settings)
    : DatabaseLoader(QString::fromUtf16(unnamed_listing), std::move(connection_settings))
{
}

// The empty database name opens the connection on no database.
DatabaseLoader::DatabaseLoader(QString listing, ConnectionSettings connection_settings)
    : ListingTask({}, std::move(connection_settings))
    , statement(std::move(listing))
{
}

void DatabaseLoader::read(Cursor& cursor)
{
    databases = first_values_of(cursor, statement);
}

void DatabaseLoader::loaded(const ServerInfo& server)
{
    emit server_identified(server.version, server.encrypted, server.certificate_verified, server.over_tcp);
    emit databases_loaded(databases);
}

} // namespace tasks
