// Lists, on its own thread, the tables of one database.
#pragma once

#include "tasks/connection_settings.h"
#include "tasks/mysql_client.h"

#include <QStringList>
#include <QThread>

namespace tasks {

class TableLoader final : public QThread {
    Q_OBJECT

public:
    // With the settings read now, as DatabaseLoader() reads them.
    explicit TableLoader(const QString& database);
    TableLoader(const QString& database, ConnectionSettings connection_settings);

    // Cuts the listing's connection, from any thread: it then ends at once with the client's failure text.
    void abandon() { canceller.cancel(); }
    // Whether its connection got as far as being open and its thread still runs: an abandoned listing then
    // still ends its statement on the server, and the process lets it.
    bool holds_process() const { return canceller.opened() && isRunning(); }

    const QString database;
    const ConnectionSettings settings;

signals:
    void tables_loaded(const QStringList& tables);
    void error(const QString& message);

protected:
    void run() override;

private:
    Canceller canceller;
};

} // namespace tasks
