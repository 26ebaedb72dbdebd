#include "run/run_summary.h"

#include <QCoreApplication>

namespace run {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("run::RunSummary", text);
}

QString tables_of(qsizetype count)
{
    return number(count) + u' ' + (count == 1 ? tr("tabela") : tr("tabelas"));
}

} // namespace

RunEnd end_of(const RunTally& tally, bool cancel_requested, bool failed)
{
    if (failed)
        return RunEnd::failed;
    return cancel_requested && tally.done() < tally.total() ? RunEnd::cancelled : RunEnd::complete;
}

RunSummary summarize(const RunTally& tally, RunEnd end, qint64 duration_ms)
{
    RunSummary summary;
    summary.database = tally.database();
    summary.tables = tally.tables();
    summary.done = tally.done();
    for (const TableOutcome outcome : {TableOutcome::ok, TableOutcome::warning, TableOutcome::error})
        summary.counts[static_cast<std::size_t>(outcome)] = tally.count(outcome);
    // In the run's order, which the tally's set does not keep.
    for (qsizetype i = tally.done(); i < tally.total(); ++i) {
        if (i != tally.failed_table())
            summary.not_processed.append(tally.tables()[i]);
    }
    summary.end = end;
    summary.table_in_hand = tally.table_in_hand();
    summary.duration_ms = duration_ms;
    return summary;
}

QString number(qint64 count)
{
    const QString digits = QString::number(count < 0 ? -count : count);
    QString grouped = count < 0 ? QStringLiteral("-") : QString();
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += u'.';
        grouped += digits[i];
    }
    return grouped;
}

// The numbers filled in are digits and dots alone, so arg() cannot meet a "%1" of its own making.
EndBox end_box(const RunSummary& summary)
{
    if (summary.end == RunEnd::failed)
        return {BoxKind::critical, tr("Erro"), summary.failure};
    EndBox box{BoxKind::information, tr("Conclusão"), {}};
    const qsizetype errors = summary.count(TableOutcome::error);
    const qsizetype warnings = summary.count(TableOutcome::warning);
    if (summary.end == RunEnd::cancelled) {
        box.text = tr("Execução cancelada após %1 de %2.").arg(number(summary.done), tables_of(summary.total()));
    } else if (errors > 0 && warnings > 0) {
        box.kind = BoxKind::warning;
        box.text = tr("Execução finalizada: %1 de %2 com erro e %3 com aviso.")
                       .arg(number(errors), tables_of(summary.total()), number(warnings));
    } else if (errors > 0) {
        box.kind = BoxKind::warning;
        box.text = tr("Execução finalizada: %1 de %2 com erro.").arg(number(errors), tables_of(summary.total()));
    } else if (warnings > 0) {
        box.kind = BoxKind::warning;
        box.text = tr("Execução finalizada: %1 de %2 com aviso.").arg(number(warnings), tables_of(summary.total()));
    } else {
        box.text = tr("Execução finalizada com sucesso.");
    }
    return box;
}

} // namespace run
