#include "tasks/listing_task.h"

namespace tasks {

ListingTask::ListingTask(QString database_name, ConnectionSettings connection_settings, unsigned int limit)
    : database(std::move(database_name))
    , settings(std::move(connection_settings))
    , time_limit(limit)
{
}

void ListingTask::run()
{
    ServerInfo server;
    const auto failure = failure_of([this, &server] {
        // The database is named to the connection as it opens, never in the statement.
        on_listing_connection(settings, database, &canceller, time_limit, [this](Cursor& cursor) { read(cursor); },
            &server);
    });
    if (failure)
        emit error(*failure);
    else
        loaded(server);
}

} // namespace tasks
