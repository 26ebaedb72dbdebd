// Lists, on its own thread, the databases that its owner's statement names (the product's, run::database_listing).
#pragma once

#include "tasks/listing_task.h"

#include <QStringList>

namespace tasks {

class DatabaseLoader final : public ListingTask {
    Q_OBJECT

public:
    // `statement` lists the databases in the first column of its answer; the window and the command line hand
    // over the product's (run::database_listing).
    DatabaseLoader(QString statement, ConnectionSettings connection_settings);
    // With unnamed_listing. Without settings, they are read from the environment and the option files now; a
    // window or a command line reads them once and hands them over through the other constructors.
    DatabaseLoader();
    explicit DatabaseLoader(ConnectionSettings connection_settings);

    // The statement of the constructors that name none (the tests'). The tasks may not include the product's
    // rule, and the class's meta-type makes the tasks library define DatabaseLoader() itself, so this is a copy
    // of run::database_listing that run/product.cpp holds equal at compile time.
    static constexpr char16_t unnamed_listing[] = u"SHOW DATABASES LIKE 'belvorant%'";

    const QString statement;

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
