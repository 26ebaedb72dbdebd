#include "tasks/table_details.h"

#include <mysqld_error.h>

#include <QSet>

namespace tasks {

namespace {

// Registered once, before any listing can send them queued to another thread.
void register_types()
{
    qRegisterMetaType<TableKinds>("tasks::TableKinds");
    qRegisterMetaType<TableSizes>("tasks::TableSizes");
}

qint64 whole(const QString& text)
{
    return text.toLongLong();
}

// What the sizes are read from, in the order size_of() takes them.
const QString size_columns = QStringLiteral(
    "TABLE_NAME, ENGINE, TABLE_ROWS, DATA_LENGTH, INDEX_LENGTH, DATA_FREE, CHECK_TIME, TABLE_COMMENT,"
    " ENGINE IS NULL AND TABLE_ROWS IS NULL AND DATA_LENGTH IS NULL");

TableSize size_of(const Row& row)
{
    TableSize size;
    size.name = row.value(0);
    size.engine = row.value(1);
    size.known = !row.value(3).isEmpty();
    size.rows = whole(row.value(2));
    size.bytes = whole(row.value(3)) + whole(row.value(4));
    size.free_bytes = whole(row.value(5));
    const QDateTime checked = QDateTime::fromString(row.value(6), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (checked.isValid())
        size.check_time = checked;
    // A table the server could not open has its engine, rows and length NULL, and its comment then holds the
    // server's reason. Told by the NULLs, never by the text: a comment of one's own can say anything.
    if (row.value(8) == u"1") {
        size.unopened = true;
        size.problem = row.value(7);
    }
    return size;
}

// Which InnoDB tables of the connection's database sit in the shared system tablespace (space 0). InnoDB's
// dictionary names a table "database/table" in the server's file-name encoding, which CONVERT(... USING
// filename) gives, so the server itself matches the names. Reading the dictionary needs the PROCESS
// privilege; an account without it is answered from innodb_file_per_table: with it OFF, new InnoDB tables go
// to the system tablespace (tables put there while it was OFF before are then missed).
std::optional<QSet<QString>> system_tablespace_tables(Cursor& cursor)
{
    try {
        cursor.execute(QStringLiteral(
            "SELECT t.TABLE_NAME FROM information_schema.TABLES t JOIN information_schema.INNODB_SYS_TABLES s"
            " ON s.NAME = CONCAT(CAST(CONVERT(t.TABLE_SCHEMA USING filename) AS BINARY), '/',"
            " CAST(CONVERT(t.TABLE_NAME USING filename) AS BINARY))"
            " WHERE t.TABLE_SCHEMA = DATABASE() AND s.SPACE = 0"));
        QSet<QString> names;
        for (const Row& row : cursor.fetch_all())
            names.insert(row.value(0));
        return names;
    } catch (const ClientError& failure) {
        if (failure.code() != ER_SPECIFIC_ACCESS_DENIED_ERROR)
            throw;
    }
    return std::nullopt;
}

// Whether new InnoDB tables get a file of their own; a server that no longer has the setting always does.
bool file_per_table(Cursor& cursor)
{
    try {
        cursor.execute(QStringLiteral("SELECT @@GLOBAL.innodb_file_per_table"));
        const QList<Row> rows = cursor.fetch_all();
        return rows.isEmpty() || rows.first().value(0) != u"0";
    } catch (const ClientError& failure) {
        if (failure.code() != ER_UNKNOWN_SYSTEM_VARIABLE)
            throw;
    }
    return true;
}

} // namespace

TableKindLoader::TableKindLoader(const QString& database_name)
    : TableKindLoader(database_name, ConnectionSettings::read())
{
}

TableKindLoader::TableKindLoader(const QString& database_name, ConnectionSettings connection_settings)
    : ListingTask(database_name, std::move(connection_settings))
{
    register_types();
}

void TableKindLoader::read(Cursor& cursor)
{
    kinds = read_table_kinds(cursor);
}

void TableKindLoader::loaded(const ServerInfo&)
{
    emit kinds_loaded(kinds);
}

TableSizeLoader::TableSizeLoader(const QString& database_name)
    : TableSizeLoader(database_name, ConnectionSettings::read())
{
}

TableSizeLoader::TableSizeLoader(const QString& database_name, ConnectionSettings connection_settings)
    : ListingTask(database_name, std::move(connection_settings), size_listing_time_limit)
{
    register_types();
}

void TableSizeLoader::read(Cursor& cursor)
{
    sizes = read_table_sizes(cursor);
}

void TableSizeLoader::loaded(const ServerInfo&)
{
    emit sizes_loaded(sizes);
}

TableKinds read_table_kinds(Cursor& cursor)
{
    // Only the columns the table definitions hold: any other (ROWS, DATA_LENGTH, CHECK_TIME...) makes the
    // server open the table. The database is the connection's, never spliced into the statement.
    cursor.execute(QStringLiteral("SELECT TABLE_NAME, TABLE_TYPE, ENGINE FROM information_schema.TABLES"
                                  " WHERE TABLE_SCHEMA = DATABASE() ORDER BY TABLE_NAME"));
    const QList<Row> rows = cursor.fetch_all();
    cursor.release();
    refuse_long_names(rows);
    TableKinds kinds;
    kinds.reserve(rows.size());
    for (const Row& row : rows)
        kinds.append({row.value(0), row.value(1) == u"VIEW", row.value(2)});
    return kinds;
}

TableSizes read_table_sizes(Cursor& cursor)
{
    cursor.execute(QStringLiteral("SELECT ") + size_columns
        + QStringLiteral(" FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_TYPE <> 'VIEW'"
                         " ORDER BY TABLE_NAME"));
    const QList<Row> rows = cursor.fetch_all();
    refuse_long_names(rows);
    const std::optional<QSet<QString>> in_system = system_tablespace_tables(cursor);
    const bool all_innodb_in_system = !in_system && !file_per_table(cursor);
    cursor.release();

    TableSizes sizes;
    sizes.reserve(rows.size());
    for (const Row& row : rows) {
        TableSize size = size_of(row);
        const bool innodb = size.engine.compare(u"InnoDB", Qt::CaseInsensitive) == 0;
        size.in_system_tablespace = innodb && (in_system ? in_system->contains(size.name) : all_innodb_in_system);
        sizes.append(std::move(size));
    }
    return sizes;
}

std::optional<TableSize> read_table_size(Cursor& cursor, const QString& table, bool& dictionary_denied)
{
    // The name travels as a hex literal, never spliced in as text; equal names only, as the server's
    // information_schema compares names without regard to case.
    // A literal with its character set named, which the server takes as a constant: it then looks the one table
    // up rather than opening every table of the database to compare their names.
    const QString name = QStringLiteral("_utf8mb4 X'%1'").arg(QString::fromLatin1(table.toUtf8().toHex()));
    cursor.execute(QStringLiteral("SELECT ") + size_columns
        + QStringLiteral(" FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ") + name);
    std::optional<TableSize> found;
    for (const Row& row : cursor.fetch_all()) {
        if (row.value(0) == table)
            found = size_of(row);
    }
    cursor.release();
    if (!found || !found->known || found->engine.compare(u"InnoDB", Qt::CaseInsensitive) != 0 || dictionary_denied)
        return found;
    try {
        cursor.execute(QStringLiteral("SELECT s.SPACE, p.FILE_SIZE FROM information_schema.INNODB_SYS_TABLES s"
                                      " LEFT JOIN information_schema.INNODB_SYS_TABLESPACES p ON p.SPACE = s.SPACE"
                                      " WHERE s.NAME = CONCAT(CAST(CONVERT(DATABASE() USING filename) AS BINARY), '/',"
                                      " CAST(CONVERT(")
            + name + QStringLiteral(" USING filename) AS BINARY))"));
        const QList<Row> rows = cursor.fetch_all();
        cursor.release();
        if (!rows.isEmpty()) {
            found->in_system_tablespace = rows.first().value(0) == u"0";
            if (!found->in_system_tablespace && !rows.first().value(1).isEmpty())
                found->file_size = whole(rows.first().value(1));
        }
    } catch (const ClientError& failure) {
        if (failure.code() != ER_SPECIFIC_ACCESS_DENIED_ERROR)
            throw;
        dictionary_denied = true;
    }
    return found;
}

} // namespace tasks
