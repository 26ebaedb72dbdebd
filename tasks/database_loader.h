// Lists, on its own thread, the databases whose names begin with the product prefix.
#pragma once

#include "tasks/connection_settings.h"
#include "tasks/mysql_client.h"

#include <QStringList>
#include <QThread>

namespace tasks {

class DatabaseLoader final : public QThread {
    Q_OBJECT

public:
    // With the settings read from the environment and the option files now; a window or a command line reads
    // them once and hands them over through the other constructor.
    DatabaseLoader();
    explicit DatabaseLoader(ConnectionSettings connection_settings);

    // Cuts the listing's connection, from any thread: it then ends at once with the client's failure text.
    void abandon() { canceller.cancel(); }
    // Whether its connection got as far as being open and its thread still runs: an abandoned listing then
    // still ends its statement on the server, and the process lets it.
    bool holds_process() const { return canceller.opened() && isRunning(); }

    const ConnectionSettings settings;

signals:
    // Sent just before databases_loaded: the server that answered, and how the connection to it went.
    void server_identified(const QString& version, bool encrypted, bool certificate_verified, bool over_tcp);
    void databases_loaded(const QStringList& databases);
    void error(const QString& message);

protected:
    void run() override;

private:
    Canceller canceller;
};

} // namespace tasks
