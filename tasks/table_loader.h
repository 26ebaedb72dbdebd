// Lists, on its own thread, the tables of one database.
#pragma once

#include "tasks/listing_task.h"

#include <QStringList>

namespace tasks {

class TableLoader final : public ListingTask {
    Q_OBJECT

public:
    // With the settings read now, as DatabaseLoader() reads them.
    explicit TableLoader(const QString& database);
    TableLoader(const QString& database, ConnectionSettings connection_settings);

signals:
    void tables_loaded(const QStringList& tables);

private:
    void read(Cursor& cursor) override;
    void loaded(const ServerInfo& server) override;

    QStringList tables;
};

} // namespace tasks
