/*
 * Keeps what is known of each table, its kind and its sizes, for lookup by name. The two arrive
 * separately, through set_kinds() and set_sizes(), and each call replaces what the one before it
 * gave. Sizes are held twice, in a hash for lookups and in a list in the order read, so
 * update_sizes() has to change both. The yes-or-no questions about repair and fragmentation are
 * passed on to run::facts.
 */
#include "run/table_index.h"

#include "run/table_facts.h"

namespace run {

void TableIndex::set_kinds(const tasks::TableKinds& kinds)
{
    kinds_.clear();
    for (const tasks::TableKind& kind : kinds)
        kinds_.insert(kind.name, kind);
    // Set for an empty list too: having read no tables differs from not having read.
    kinds_known_ = true;
}

void TableIndex::set_sizes(const tasks::TableSizes& sizes)
{
    sizes_.clear();
    for (const tasks::TableSize& size : sizes)
        sizes_.insert(size.name, size);
    sizes_read_ = sizes;
    sizes_known_ = true;
}

void TableIndex::update_sizes(const tasks::TableSizes& sizes)
{
    // A partial reading is dropped until a full one has come; taken as known, it would let
    // bytes_of() give a sum over just a few tables.
    if (!sizes_known_)
        return;
    // Holds pointers into `sizes`, which stays unchanged for as long as this map lives. For a
    // repeated name the last entry counts.
    QHash<QString, const tasks::TableSize*> newer;
    for (const tasks::TableSize& size : sizes)
        newer.insert(size.name, &size);
    for (tasks::TableSize& size : sizes_read_) {
        // Only tables already in the list are refreshed: a new name is not added, and a table
        // missing from `sizes` keeps its earlier reading.
        if (const auto found = newer.constFind(size.name); found != newer.cend()) {
            size = **found;
            sizes_.insert(size.name, size);
        }
    }
}

void TableIndex::clear()
{
    *this = TableIndex();
}

std::optional<tasks::TableKind> TableIndex::kind(const QString& table) const
{
    const auto found = kinds_.constFind(table);
    return found != kinds_.cend() ? std::optional<tasks::TableKind>(*found) : std::nullopt;
}

std::optional<tasks::TableSize> TableIndex::size(const QString& table) const
{
    const auto found = sizes_.constFind(table);
    return found != sizes_.cend() ? std::optional<tasks::TableSize>(*found) : std::nullopt;
}

tasks::TableKinds TableIndex::kinds_of(const QStringList& tables) const
{
    tasks::TableKinds kinds;
    kinds.reserve(tables.size());
    // A table of unknown kind still gets an entry, with its name, no view mark and an empty
    // engine, so the result matches `tables` in length and order.
    for (const QString& table : tables)
        kinds.append(kinds_.value(table, tasks::TableKind{table, false, {}}));
    return kinds;
}

std::optional<qint64> TableIndex::bytes_of(const QStringList& tables) const
{
    if (!sizes_known_)
        return std::nullopt;
    qint64 bytes = 0;
    // A table without a reading adds the bytes of a default-built TableSize and does not void the
    // sum.
    for (const QString& table : tables)
        bytes += sizes_.value(table).bytes;
    return bytes;
}

std::optional<QList<qint64>> TableIndex::each_bytes_of(const QStringList& tables) const
{
    if (!sizes_known_)
        return std::nullopt;
    QList<qint64> bytes;
    bytes.reserve(tables.size());
    // One figure for each table, in the order of `tables`, so callers can pair them by position.
    for (const QString& table : tables)
        bytes.append(sizes_.value(table).bytes);
    return bytes;
}

QSet<QString> TableIndex::unopened_tables() const
{
    QSet<QString> names;
    for (const tasks::TableSize& size : sizes_read_)
        if (size.unopened)
            names.insert(size.name);
    return names;
}

bool TableIndex::is_view(const QString& table) const
{
    return kinds_.value(table).is_view;
}

bool TableIndex::accepts_repair(const QString& table) const
{
    const auto kind = kinds_.constFind(table);
    // A table whose kind is not known counts as not accepting REPAIR.
    return kind != kinds_.cend() && facts::repairable(*kind);
}

bool TableIndex::fragmented(const QString& table) const
{
    const auto size = sizes_.constFind(table);
    // False as well when the table has no reading, so before sizes are read no table is
    // fragmented.
    return size != sizes_.cend() && facts::fragmented(*size);
}

} // namespace run
