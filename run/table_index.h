// What is known of each listed table, by name, as last read: its kind and engine, and its sizes once read. The
// window and the run without a window keep one each, and draw from it the question before a run, the sizes a
// run starts from and the three marking rules (views, tables that accept REPAIR, fragmented tables).
#pragma once

#include "tasks/table_details.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace run {

class TableIndex final {
public:
    // The kinds as a listing answered them; what was known of kinds before is forgotten.
    void set_kinds(const tasks::TableKinds& kinds);
    // The sizes as a listing answered them; what was known of sizes before is forgotten.
    void set_sizes(const tasks::TableSizes& sizes);
    // Some tables' sizes read again (after an OPTIMIZE): each replaces what was known of that table, the others
    // stay as read. Nothing while no sizes were read.
    void update_sizes(const tasks::TableSizes& sizes);
    // Forgets everything: a new listing, or none.
    void clear();

    bool kinds_known() const { return kinds_known_; }
    bool sizes_known() const { return sizes_known_; }

    // The table's kind, when the last listing of kinds named it.
    std::optional<tasks::TableKind> kind(const QString& table) const;
    // The table's sizes, when the last listing of sizes named it (a view never is; an unopened table is, without
    // a known size).
    std::optional<tasks::TableSize> size(const QString& table) const;

    // The kinds of the named tables, in their order; a table not named by the listing counts as a table of
    // unknown engine.
    tasks::TableKinds kinds_of(const QStringList& tables) const;
    // The named tables' size added up, once sizes are read (a table without a size counts 0).
    std::optional<qint64> bytes_of(const QStringList& tables) const;
    // Each named table's size in the same order, or nothing while sizes are unknown.
    std::optional<QList<qint64>> each_bytes_of(const QStringList& tables) const;
    // Every table's sizes as last read, in the listing's order.
    const tasks::TableSizes& sizes() const { return sizes_read_; }
    // The tables the last size listing found the server unable to open (crashed, or a file it cannot read).
    QSet<QString> unopened_tables() const;

    // The marking rules: "Desmarcar visões" and --skip-views leave out what is_view() accepts; "Marcar somente
    // tabelas que aceitam REPAIR" and --select repairable keep what accepts_repair() accepts; "Marcar somente
    // tabelas fragmentadas" and --select fragmented what fragmented() accepts. A table whose kind or size is not
    // known is neither a view, nor accepts REPAIR, nor is fragmented.
    bool is_view(const QString& table) const;
    bool accepts_repair(const QString& table) const;
    bool fragmented(const QString& table) const;

private:
    QHash<QString, tasks::TableKind> kinds_;
    QHash<QString, tasks::TableSize> sizes_;
    tasks::TableSizes sizes_read_;
    bool kinds_known_ = false;
    bool sizes_known_ = false;
};

} // namespace run
