// Lists, on its own thread, the databases whose names begin with the product prefix.
#pragma once

#include "tasks/listing_task.h"

#include <QStringList>

namespace tasks {

class DatabaseLoader final : public ListingTask {
    Q_OBJECT

public:
    // With the settings read from the environment and the option files now; a window or a command line reads
    // them once and hands them over through the other constructor.
    DatabaseLoader();
    explicit DatabaseLoader(ConnectionSettings connection_settings);

signals:
    // Sent just before databases_loaded: the server that answered, and how the connection to it went.
    void server_identified(const QString& version, bool encrypted, bool certificate_verified, bool over_tcp);
    void databases_loaded(const QStringList& databases);

private:
    void read(Cursor& cursor) override;
    void loaded(const ServerInfo& server) override;

    QStringList databases;
};

} // namespace tasks
