/*
 * Turns a run's tally into a summary, and a summary into the Portuguese texts shown at its end.
 * end_of settles how the run ended, summarize copies the tally's figures beside that end, and
 * end_box words the result from the summary alone, with findings supplying the counts. clock and
 * table_list are independent formatters that keep no state.
 */
#include "run/run_summary.h"

#include "run/number_format.h"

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

// What the tables found, each count that is not 0 in turn: "2 com erro e 2 com aviso; 150 não suportam CHECK".
// The first count says of how many tables when `of_total` is given: "2 de 3.013 tabelas com erro".
QString findings(const RunSummary& summary, const QString& of_total)
{
    const qsizetype errors = summary.count(TableOutcome::error);
    const qsizetype warnings = summary.count(TableOutcome::warning);
    const qsizetype unsupported = summary.count(TableOutcome::unsupported);
    QString text;
    auto add = [&text, &of_total](const QString& separator, qsizetype count, const QString& what) {
        if (count == 0)
            return;
        // The first count that is not 0 opens the text and drops its separator, so no text starts
        // with " e ". With no errors, 2 warnings and 150 unsupported, CHECK gives "2 com aviso;
        // 150 não suportam CHECK".
        if (text.isEmpty())
            text = number(count) + (of_total.isEmpty() ? QString() : QStringLiteral(" de ") + of_total) + u' ' + what;
        else
            text += separator + number(count) + u' ' + what;
    };
    add({}, errors, tr("com erro"));
    add(tr(" e "), warnings, tr("com aviso"));
    add(QStringLiteral("; "), unsupported,
        (unsupported == 1 ? tr("não suporta") : tr("não suportam")) + u' ' + summary.function_name);
    return text;
}

} // namespace

RunEnd end_of(const RunTally& tally, bool cancel_requested, bool failed)
{
    if (failed)
        return RunEnd::failed;
    // A cancel asked for while the last table was in hand cut nothing: with 3 of 3 done the run is
    // complete. An empty list is complete too, as 0 < 0 is false, so a caller that cancels before
    // any table is listed must decide that end itself.
    return cancel_requested && tally.done() < tally.total() ? RunEnd::cancelled : RunEnd::complete;
}

RunSummary summarize(const RunTally& tally, RunEnd end, qint64 duration_ms)
{
    RunSummary summary;
    summary.database = tally.database();
    summary.tables = tally.tables();
    summary.done = tally.done();
    for (const TableOutcome outcome :
        {TableOutcome::ok, TableOutcome::warning, TableOutcome::error, TableOutcome::unsupported})
        summary.counts[static_cast<std::size_t>(outcome)] = tally.count(outcome);
    // In the run's order, which the tally's set does not keep.
    for (qsizetype i = tally.done(); i < tally.total(); ++i) {
        // The failed table had its answer, so it is not among those left over. With 2 of 5 done
        // and index 2 failed, indexes 3 and 4 are listed.
        if (i != tally.failed_table())
            summary.not_processed.append(tally.tables()[i]);
    }
    summary.end = end;
    summary.table_in_hand = tally.table_in_hand();
    summary.duration_ms = duration_ms;
    return summary;
}

QString clock(qint64 ms)
{
    const auto two_digits = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    // Part seconds are cut, not rounded: 59999 ms is "0:59". From one hour on the minutes are
    // padded as well, so 3725000 ms is "1:02:05" while 65000 ms is "1:05".
    const qint64 seconds = ms / 1000;
    const qint64 hours = seconds / 3600;
    if (hours > 0)
        return QString::number(hours) + u':' + two_digits(seconds / 60 % 60) + u':' + two_digits(seconds % 60);
    return QString::number(seconds / 60) + u':' + two_digits(seconds % 60);
}

QString table_list(const QStringList& tables)
{
    constexpr qsizetype named = 10;
    // value(0) gives an empty string for an empty list, where first() may not be called.
    if (tables.size() <= 1)
        return tables.value(0);
    if (tables.size() <= named)
        return tables.first(tables.size() - 1).join(QStringLiteral(", ")) + tr(" e ") + tables.last();
    // Only the first ten are named: twelve tables end in " e mais 2".
    return tables.first(named).join(QStringLiteral(", ")) + tr(" e mais ") + number(tables.size() - named);
}

// Texts are joined, never filled in with arg(): the function's name comes from the caller.
EndBox end_box(const RunSummary& summary)
{
    const QString done_of_total = number(summary.done) + tr(" de ") + tables_of(summary.total());
    const QString found = findings(summary, {});
    const QString found_after = found.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + found + u'.';
    // A failure comes before the counts: the box is critical whatever the tables found, and the
    // progress goes in its last field, beside the failure's own text.
    if (summary.end == RunEnd::failed)
        return {BoxKind::critical, tr("Erro"), summary.failure,
            tr("Execução interrompida após ") + done_of_total + found_after};
    EndBox box{BoxKind::information, tr("Conclusão"), {}, {}};
    // Unsupported tables alone leave the box as information. The kind is set before the end is
    // looked at, so a cancelled run that found errors warns too.
    if (summary.count(TableOutcome::error) > 0 || summary.count(TableOutcome::warning) > 0)
        box.kind = BoxKind::warning;
    // Here the total already stands in done_of_total, so the findings go without it: "após 3 de 10
    // tabelas: 1 com erro." A complete run has no such count and puts the total into its first
    // finding.
    if (summary.end == RunEnd::cancelled)
        box.text = tr("Execução cancelada após ") + done_of_total + found_after;
    else if (found.isEmpty())
        box.text = tr("Execução finalizada com sucesso.");
    else
        box.text = tr("Execução finalizada: ") + findings(summary, tables_of(summary.total())) + u'.';
    return box;
}

} // namespace run
