/*
 * Turns a run's rows, table outcomes and summary into single lines of text or JSON, keeping no
 * state between calls. Text rows take their quoting from run::copied_line, and the closing
 * sentence comes from run::end_box unless the run stopped before its statements. The JSON lines
 * are built as objects that pass through one serialiser, and a reader tells them apart by their
 * "type" member. Outcomes, ends and reasons become fixed English words through switches, while the
 * sentences for people are in Portuguese.
 */
#include "cli/run_lines.h"

#include "run/copied_line.h"
#include "run/exit_status.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace cli {

namespace {

// The compact form puts no line break between members, and one inside a value is escaped, so each
// object stays on one line as JSON Lines needs. QJsonObject keeps its keys sorted, so the order in
// which the functions below list them does not reach the output.
QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString ended_word(run::RunEnd end)
{
    // An end without a case here would come out as an empty word, so a new RunEnd value needs its
    // own.
    switch (end) {
    case run::RunEnd::complete:
        return QStringLiteral("complete");
    case run::RunEnd::cancelled:
        return QStringLiteral("cancelled");
    case run::RunEnd::failed:
        return QStringLiteral("failed");
    }
    return {};
}

double seconds(qint64 ms)
{
    // The cast comes before the division to keep the fraction: 1500 ms gives 1.5, where integer
    // division would give 1.
    return static_cast<double>(ms) / 1000.0;
}

} // namespace

QString outcome_word(run::TableOutcome outcome)
{
    switch (outcome) {
    case run::TableOutcome::ok:
        return QStringLiteral("ok");
    case run::TableOutcome::warning:
        return QStringLiteral("warning");
    case run::TableOutcome::error:
        return QStringLiteral("error");
    case run::TableOutcome::unsupported:
        return QStringLiteral("unsupported");
    }
    return {};
}

QString text_row(const QString& table, const QString& operation, const QString& message_type,
    const QString& message_text)
{
    return run::copied_line(table, operation, message_type, message_text);
}

QString end_sentence(const run::RunSummary& summary)
{
    // A run that never reached its tables has nothing of them to count.
    if (summary.stage != run::RunStage::statements) {
        if (summary.end == run::RunEnd::cancelled)
            return QStringLiteral("Execução cancelada antes da primeira tabela.");
        if (summary.end == run::RunEnd::failed)
            return QStringLiteral("Execução interrompida antes da primeira tabela.");
    }
    // A run whose end is complete gets here whatever its stage; only cancelled and failed ones
    // have the early sentences above.
    const run::EndBox box = run::end_box(summary);
    return summary.end == run::RunEnd::failed ? box.informative_text : box.text;
}

QString reason_word(run::EndReason reason)
{
    switch (reason) {
    case run::EndReason::ok:
        return QStringLiteral("ok");
    case run::EndReason::signal:
        return QStringLiteral("signal");
    case run::EndReason::settings:
        return QStringLiteral("settings");
    case run::EndReason::connect:
        return QStringLiteral("connect");
    case run::EndReason::listing:
        return QStringLiteral("listing");
    case run::EndReason::failed:
        return QStringLiteral("failed");
    }
    return {};
}

QString json_row(const QString& table, const QString& operation, const QString& message_type,
    const QString& message_text)
{
    return compact({{QStringLiteral("type"), QStringLiteral("row")}, {QStringLiteral("table"), table},
        {QStringLiteral("op"), operation}, {QStringLiteral("msg_type"), message_type},
        {QStringLiteral("msg_text"), message_text}});
}

QString json_table(const QString& table, run::TableOutcome outcome, qint64 duration_ms)
{
    return compact({{QStringLiteral("type"), QStringLiteral("table")}, {QStringLiteral("table"), table},
        {QStringLiteral("outcome"), outcome_word(outcome)}, {QStringLiteral("seconds"), seconds(duration_ms)}});
}

QString json_summary(const run::RunSummary& summary, const RunPlace& place, const RunFacts& facts)
{
    // The cast to qint64 picks one QJsonValue constructor plainly; other integer types can leave
    // the choice ambiguous.
    auto count = [&summary](run::TableOutcome outcome) { return static_cast<qint64>(summary.count(outcome)); };
    // The failure text goes out only for a failed run. For the other ends the member is null but
    // still present, as tls and freed_bytes are when unknown, so a reader finds the same keys in
    // each summary.
    const bool failed = summary.end == run::RunEnd::failed;
    return compact({{QStringLiteral("type"), QStringLiteral("summary")}, {QStringLiteral("server"), place.server},
        {QStringLiteral("account"), place.account},
        // Unknown when the run never connected.
        {QStringLiteral("tls"), place.tls.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(place.tls)},
        {QStringLiteral("database"), summary.database}, {QStringLiteral("function"), summary.function_name},
        {QStringLiteral("option"), summary.option}, {QStringLiteral("tables"), static_cast<qint64>(summary.total())},
        {QStringLiteral("ok"), count(run::TableOutcome::ok)},
        {QStringLiteral("warning"), count(run::TableOutcome::warning)},
        {QStringLiteral("error"), count(run::TableOutcome::error)},
        // Not in the three above, so that the counts add up to the tables.
        {QStringLiteral("unsupported"), count(run::TableOutcome::unsupported)},
        {QStringLiteral("not_processed"), static_cast<qint64>(summary.not_processed.size())},
        {QStringLiteral("ended"), ended_word(summary.end)},
        {QStringLiteral("reason"), reason_word(run::end_reason(summary))},
        {QStringLiteral("failure"), failed ? QJsonValue(summary.failure) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("started"), facts.started.toUTC().toString(Qt::ISODate)},
        {QStringLiteral("seconds"), seconds(summary.duration_ms)},
        {QStringLiteral("freed_bytes"), facts.freed_bytes ? QJsonValue(*facts.freed_bytes) : QJsonValue()},
        {QStringLiteral("exit_code"), run::exit_code(run::exit_status(summary))}});
}

} // namespace cli
