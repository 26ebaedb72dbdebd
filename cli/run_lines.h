// What a run without a window prints on stdout, line by line: in text, each answer row as "Copiar tudo" gives it
// and at the end the sentence of the window's end box; in JSON Lines, one object per answer row, per table ended
// and a last one that sums the run up. Each function gives one line without its line break.
#pragma once

#include "run/exit_status.h"
#include "run/run_summary.h"
#include "run/run_tally.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace cli {

// The texts of the settings the run connected with, as the window's title and "Sobre" name them.
struct RunPlace {
    // host:port, or "localhost" through the local socket.
    QString server;
    QString account;
    // The TLS state as one text, e.g. "verified" or "off"; empty when the run never connected.
    QString tls;
};

// When the run started (UTC) and, for an OPTIMIZE, what it gave back.
struct RunFacts {
    QDateTime started;
    std::optional<qint64> freed_bytes;
};

QString text_row(const QString& table, const QString& operation, const QString& message_type,
    const QString& message_text);
// The end box's sentence: "Execução finalizada: 3 de 10 tabelas com aviso." and its siblings; for a failed run
// the line under the client's text ("Execução interrompida após ..."), the client's text going to stderr. A run
// that ended before its first table says so: "Execução cancelada antes da primeira tabela." (a signal while it
// connected or listed), "Execução interrompida antes da primeira tabela." (settings, connection, listings).
QString end_sentence(const run::RunSummary& summary);

QString json_row(const QString& table, const QString& operation, const QString& message_type,
    const QString& message_text);
QString json_table(const QString& table, run::TableOutcome outcome, qint64 duration_ms);
QString json_summary(const run::RunSummary& summary, const RunPlace& place, const RunFacts& facts);

// "ok", "warning", "error", "unsupported": the word the JSON lines and the metrics give an outcome.
QString outcome_word(run::TableOutcome outcome);
// "ok", "signal", "settings", "connect", "listing", "failed": the word the JSON summary and the metrics give the
// reason a run ended.
QString reason_word(run::EndReason reason);

} // namespace cli
