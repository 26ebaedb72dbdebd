/*
 * Measures how far the files of tables shrank between two readings of their sizes. Both
 * freed_bytes() forms rest on file_bytes(), which reduces one reading to a single number, and both
 * cut a growth to 0. The form for many tables matches the two readings by name.
 */
#include "run/space_given_back.h"

#include <QHash>

#include <algorithm>

namespace run {

qint64 file_bytes(const tasks::TableSize& size)
{
    if (size.file_size)
        return *size.file_size;
    const bool innodb = size.engine.compare(u"InnoDB", Qt::CaseInsensitive) == 0;
    // InnoDB with 80 bytes used and 20 free gives 100; in the system tablespace, or for another
    // engine, it gives 80.
    return size.bytes + (innodb && !size.in_system_tablespace ? size.free_bytes : 0);
}

std::optional<qint64> freed_bytes(const tasks::TableSize& before, const tasks::TableSize& after)
{
    if (!before.known || !after.known)
        return std::nullopt;
    return std::max<qint64>(file_bytes(before) - file_bytes(after), 0);
}

qint64 freed_bytes(const tasks::TableSizes& before, const tasks::TableSizes& after, const QStringList& tables)
{
    // A table that could not be opened has no size: it tells nothing either way.
    auto known_sizes = [](const tasks::TableSizes& sizes) {
        QHash<QString, qint64> known;
        for (const tasks::TableSize& size : sizes) {
            if (size.known)
                known.insert(size.name, file_bytes(size));
        }
        return known;
    };
    const QHash<QString, qint64> sizes_before = known_sizes(before);
    const QHash<QString, qint64> sizes_after = known_sizes(after);
    qint64 freed = 0;
    // Growth is cut per table, before adding: one table shrinking by 50 and another growing by 30
    // give 50, not 20. A name listed twice is added twice.
    for (const QString& table : tables) {
        const auto was = sizes_before.constFind(table);
        const auto is = sizes_after.constFind(table);
        if (was != sizes_before.cend() && is != sizes_after.cend())
            freed += std::max<qint64>(*was - *is, 0);
    }
    return freed;
}

} // namespace run
