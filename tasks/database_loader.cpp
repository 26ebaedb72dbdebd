#include "tasks/database_loader.h"

namespace tasks {

DatabaseLoader::DatabaseLoader()
    : DatabaseLoader(ConnectionSettings::read())
{
}

DatabaseLoader::DatabaseLoader(ConnectionSettings connection_settings)
    : ListingTask({}, std::move(connection_settings))
{
}

void DatabaseLoader::read(Cursor& cursor)
{
    databases = first_values_of(cursor, QString::fromUtf16(database_listing));
}

void DatabaseLoader::loaded(const ServerInfo& server)
{
    emit server_identified(server.version, server.encrypted, server.certificate_verified, server.over_tcp);
    emit databases_loaded(databases);
}

} // namespace tasks
