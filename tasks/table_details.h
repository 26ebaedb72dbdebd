// Lists, on their own threads, what the server knows of the tables of one database: each table's kind and
// engine (from the table definitions, opening no table), and on request their sizes (which opens every one).
#pragma once

#include "tasks/listing_task.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace tasks {

struct TableKind {
    QString name;
    bool is_view = false;
    QString engine; // as the server names it ("InnoDB", "MyISAM", "Aria"); empty for a view
};
using TableKinds = QList<TableKind>;

struct TableSize {
    QString name;
    QString engine;
    // False when the server gave no size: a table it could not open (crashed, or its engine missing).
    bool known = false;
    qint64 rows = 0; // the engine's estimate for InnoDB, exact for MyISAM and Aria
    qint64 bytes = 0; // data and indexes
    qint64 free_bytes = 0; // DATA_FREE
    std::optional<QDateTime> check_time; // kept by MyISAM and Aria only, in the server's local time
    // An InnoDB table in the shared system tablespace: its free bytes are that file's, not its own.
    bool in_system_tablespace = false;
    // The size of the table's own tablespace file, where it has one and the account may read InnoDB's
    // dictionary (PROCESS): what the file takes, to the byte, where the engine's figures fall short.
    std::optional<qint64> file_size;
    // The server could not open the table (crashed, a file it cannot read): `problem` then says why in the
    // server's own words ("Index for table '...' is corrupt; try to repair it", "Incorrect file format '...'").
    bool unopened = false;
    QString problem;
};
using TableSizes = QList<TableSize>;

// The same two listings on an open connection whose default database is the one listed, on its own thread; the
// connection's limits hold (the sizes take up to size_listing_time_limit).
TableKinds read_table_kinds(Cursor& cursor);
TableSizes read_table_sizes(Cursor& cursor);
// One table's sizes on an open connection whose default database is the table's, opening that table alone;
// nothing when the server does not list it. `dictionary_denied` remembers, from one call to the next, that the
// account may not read InnoDB's dictionary, so that it is not asked again.
std::optional<TableSize> read_table_size(Cursor& cursor, const QString& table, bool& dictionary_denied);

// Each table's name, kind and engine. Asks information_schema for those columns only, which the server answers
// from the table definitions, so listing a database opens none of its tables.
class TableKindLoader final : public ListingTask {
    Q_OBJECT

public:
    // With the settings read now, as DatabaseLoader() reads them.
    explicit TableKindLoader(const QString& database);
    TableKindLoader(const QString& database, ConnectionSettings connection_settings);

signals:
    void kinds_loaded(const tasks::TableKinds& kinds);

private:
    void read(Cursor& cursor) override;
    void loaded(const ServerInfo& server) override;

    TableKinds kinds;
};

// Each table's rows, size, free space and last check; views are left out. The server opens every table to
// answer, which on a busy server churns the table cache and, with the default recover options, repairs a
// crashed MyISAM or Aria table: run it only when the user asks. It has size_listing_time_limit.
class TableSizeLoader final : public ListingTask {
    Q_OBJECT

public:
    explicit TableSizeLoader(const QString& database);
    TableSizeLoader(const QString& database, ConnectionSettings connection_settings);

signals:
    void sizes_loaded(const tasks::TableSizes& sizes);

private:
    void read(Cursor& cursor) override;
    void loaded(const ServerInfo& server) override;

    TableSizes sizes;
};

} // namespace tasks

Q_DECLARE_METATYPE(tasks::TableKind)
Q_DECLARE_METATYPE(tasks::TableSize)
