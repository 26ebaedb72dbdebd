// The texts and judgements that the window and the run without a window draw from what the server knows of
// each table (kind, engine, sizes): units, fragmentation, which tables REPAIR serves, the name's tooltip, the
// marks line, the confirmation's lines, the time left and the space given back. Pure functions, no widgets.
#pragma once

#include "tasks/table_details.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace run::facts {

// A share of free space from which a table counts as fragmented, when it also holds at least fragmented_bytes.
inline constexpr double fragmented_share = 0.10;
inline constexpr qint64 fragmented_bytes = qint64{1} << 20;

// A size in binary units with a decimal comma: "4,0 KB", "1,8 GB", "12,4 GB", "312 MB" (one decimal below
// 100 of the unit), and "512 bytes" below one KB.
QString size_text(qint64 bytes);

// DATA_FREE / (DATA_LENGTH + INDEX_LENGTH + DATA_FREE), from 0 to 1; 0 for an empty table, and for an InnoDB
// table in the system tablespace, whose free space is the shared file's.
double free_share(const tasks::TableSize& size);

// Free share of at least 10% and at least 1 MB free.
bool fragmented(const tasks::TableSize& size);

// What the name's tooltip says: "pedidos — InnoDB", a view "pedidos — visão", and once sizes are read
// "pedidos — MyISAM — 1.204.332 linhas — 1,8 GB, 312 MB livres (17%)" with "— verificada em 12/12/2026 03:10"
// where the engine keeps the time of its last check. InnoDB's rows are its estimate ("cerca de 98.630
// linhas"), and InnoDB's and Aria's free space the server's ("(17%, estimado pelo servidor)"). A table the
// server could not open: "historico — MyISAM — " and the server's reason. The name goes in as it is: the
// caller shows the text as plain text.
QString name_tooltip(const tasks::TableKind& kind, const std::optional<tasks::TableSize>& size = std::nullopt);

// "300 de 3.201 tabelas marcadas", and with the marked tables' size "300 de 3.201 tabelas marcadas — 12,4 GB".
QString marks_text(qsizetype marked, qsizetype total, std::optional<qint64> marked_bytes = std::nullopt);

// The lines of the confirmation before OPTIMIZE or REPAIR that warn of what the server will do over the marked
// tables, each only when it applies: InnoDB tables rebuilt by OPTIMIZE, tables whose engine REPAIR does not
// serve (a line per engine), views, and USE_FRM. None for CHECK or an unknown function.
QStringList confirmation_lines(const QString& function_name, const QString& option, const tasks::TableKinds& marked);

// The whole "Confirmar" question before OPTIMIZE or REPAIR, which a dry run prints too: the server (its account
// line), the database, the statement, how many tables and, when known, their size, their names, and then the
// warnings of confirmation_lines() over their kinds.
QStringList confirmation(const QString& account_line, const QString& database, const QString& function_name,
    const QString& option, const QStringList& tables, std::optional<qint64> bytes, const tasks::TableKinds& kinds);

// A table that "Marcar somente tabelas que aceitam REPAIR" marks: not a view, and of an engine REPAIR serves.
bool repairable(const tasks::TableKind& kind);

// The caption's estimate of the time left, " — cerca de 3 min restantes" (whole minutes from 90 s up),
// " — cerca de 1 min restantes" (from 45 s) or " — menos de 1 min restantes", at the pace of the bytes done so
// far; empty before 5 s, before a table is done, or while nothing with a size is done.
QString time_left_text(qint64 bytes_done, qint64 bytes_left, qint64 elapsed_ms, qsizetype tables_done);
// The same estimate without the caption's dash, "cerca de 3 min restantes", as the progress line of a run
// without a window puts it after its own.
QString time_left_words(qint64 bytes_done, qint64 bytes_left, qint64 elapsed_ms, qsizetype tables_done);

// The caption's end text for the space an OPTIMIZE gave back (run::freed_bytes): " — 1,2 GB liberados"; empty
// when none was given back.
QString freed_text(qint64 bytes);

} // namespace run::facts
