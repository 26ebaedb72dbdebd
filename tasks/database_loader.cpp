#include "tasks/database_loader.h"

#include "tasks/mysql_client.h"

namespace tasks {

void DatabaseLoader::run()
{
    QStringList databases;
    const auto failure = failure_of([this, &databases] {
        databases = first_values(ConnectionSettings::from_environment(), {},
            QStringLiteral("SHOW DATABASES LIKE 'belvorant%'"), [this] { return isInterruptionRequested(); });
    });
    if (failure)
        emit error(*failure);
    else
        emit databases_loaded(databases);
}

} // namespace tasks
