// What an OPTIMIZE gave back: the size of a table's files as the server reports them, and the drop in it. Read
// just before and just after each table's statement, never guessed from the free space alone.
#pragma once

#include "tasks/table_details.h"

#include <QStringList>

#include <optional>

namespace run {

// What the engine's files hold for a table: data and indexes for MyISAM and Aria (MyISAM's data length already
// holds its free space), and for InnoDB with a file of its own its free space too, which that file keeps. An
// InnoDB table in the shared system tablespace gives nothing back to the disk: data and indexes only.
// Its own tablespace file's size, where that was read, is the file's to the byte.
qint64 file_bytes(const tasks::TableSize& size);

// What one table gave back between two readings of its sizes; nothing when either does not know its size.
std::optional<qint64> freed_bytes(const tasks::TableSize& before, const tasks::TableSize& after);

// The space given back over `tables`: for each one known before and after, its size before minus its size after;
// a table that grew counts 0, never less.
qint64 freed_bytes(const tasks::TableSizes& before, const tasks::TableSizes& after, const QStringList& tables);

} // namespace run
