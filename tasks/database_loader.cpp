#include "tasks/database_loader.h"

namespace tasks {

DatabaseLoader::DatabaseLoader()
    : DatabaseLoader(ConnectionSettings::read())
{
}

DatabaseLoader::DatabaseLoader(ConnectionSettings connection_settings)
    : settings(std::move(connection_settings))
{
}

void DatabaseLoader::run()
{
    QStringList databases;
    ServerInfo server;
    const auto failure = failure_of([this, &databases, &server] {
        databases = first_values(settings, {}, QString::fromUtf16(database_listing), &canceller, &server);
    });
    if (failure) {
        emit error(*failure);
        return;
    }
    emit server_identified(server.version, server.encrypted, server.certificate_verified, server.over_tcp);
    emit databases_loaded(databases);
}

} // namespace tasks
