// One read-only listing on its own thread: it opens a listing's connection, hands the cursor to what it lists,
// and ends with that answer or with the client's failure text. The database, table, kind and size listings are
// this one task, each with its own reading and its own answer signal.
#pragma once

#include "tasks/connection_settings.h"
#include "tasks/mysql_client.h"

#include <QString>
#include <QThread>

namespace tasks {

class ListingTask : public QThread {
    Q_OBJECT

public:
    Q_DISABLE_COPY_MOVE(ListingTask)

    // Cuts the listing's connection, from any thread: it then ends at once with the client's failure text.
    void abandon() { canceller.cancel(); }
    // Whether its connection got as far as being open and its thread still runs: an abandoned listing then
    // still ends its statement on the server, and the process lets it.
    bool holds_process() const { return canceller.opened() && isRunning(); }

    // The database the connection opens on; empty for none.
    const QString database;
    const ConnectionSettings settings;

signals:
    void error(const QString& message);

protected:
    // `time_limit` bounds the statements with the whole of their answer, as WaitPolicy has it.
    ListingTask(QString database, ConnectionSettings settings, unsigned int time_limit = listing_time_limit);

    // On the task's thread, on the open connection: reads the answer and keeps it for loaded(). What it throws
    // ends the task with error().
    virtual void read(Cursor& cursor) = 0;
    // On the task's thread, once the connection closed without a failure: sends on what read() kept, with what
    // the connection learnt of the server.
    virtual void loaded(const ServerInfo& server) = 0;

private:
    void run() final;

    const unsigned int time_limit;
    Canceller canceller;
};

} // namespace tasks
