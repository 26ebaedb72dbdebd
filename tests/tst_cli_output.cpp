// What a run without a window tells the outside, with no server: its exit status from a run's summary, its
// text and JSON lines (the JSON read back by jq, a parser that is not ours), its metrics file on disk, its
// progress line, and SIGINT/SIGTERM arriving as a Qt signal.
#include "cli/metrics_file.h"
#include "cli/progress_line.h"
#include "cli/quiet_lines.h"
#include "cli/run_lines.h"
#include "cli/stop_signals.h"
#include "run/copied_line.h"
#include "run/exit_status.h"
#include "run/time_left.h"
#include "run_answers.h"
#include "ui/result_grid_commands.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <csignal>
#include <sys/stat.h>

using namespace testing;
using run::TableOutcome;

namespace {

// The faulty row comes first and a status of OK last, so a table's outcome has to be the worst of
// its rows and not simply the last one.
const Answer warned = {
    {QStringLiteral("warning"), QStringLiteral("1 client is using or hasn't closed the table properly")},
    {QStringLiteral("status"), QStringLiteral("OK")}};

// Gives t0, t1 and so on up to t(count - 1), and an empty list for 0.
QStringList names(int count)
{
    QStringList tables;
    for (int i = 0; i < count; ++i)
        tables.append(QStringLiteral("t%1").arg(i));
    return tables;
}

// The summary of a run over `tables` tables that took `answers`, then maybe failed on the next one.
enum class Then { ends, is_cancelled, is_refused, loses_the_connection };
// Tables without an answer in `answers` stay open. With 4 tables and one answer, a lost connection
// leaves 3 of them not processed.
run::RunSummary summary_of(int tables, const QList<Answer>& answers, Then then)
{
    run::RunTally tally = tally_after(names(tables), answers);
    // A refused statement is charged to its table as an error, which is why such a run exits with
    // 2. A lost connection says nothing about the table in hand, so nothing is added to the tally
    // for it.
    if (then == Then::is_refused)
        tally.take_table_failure();
    const bool failed = then == Then::is_refused || then == Then::loses_the_connection;
    // 2500 is the run's duration in milliseconds; the JSON and metrics tests expect it back as 2.5
    // seconds.
    run::RunSummary summary = run::summarize(
        tally, run::end_of(tally, then == Then::is_cancelled, failed), 2500);
    summary.function_name = QStringLiteral("CHECK");
    // failure is set for the two failed ends only, so the JSON of other runs has to show null
    // there.
    if (failed)
        summary.failure = QStringLiteral("Lost connection to server during query");
    return summary;
}

// jq's verdict on the lines, read as JSON Lines: whether `filter` (over the array of all objects, with $want
// bound to `want`) is true.
bool jq_says(const QStringList& lines, const QString& filter, const QString& want = {})
{
    // --slurp gathers all lines into one array, so even a single line is read as .[0].
    // --exit-status turns a false or null answer into a non-zero exit code. --arg passes want as a
    // plain string, so hostile text needs no quoting inside the filter.
    QProcess jq;
    jq.start(QStringLiteral("jq"),
        {QStringLiteral("--slurp"), QStringLiteral("--exit-status"), QStringLiteral("--arg"), QStringLiteral("want"),
            want, filter});
    // Without jq on the machine the answer is false, and the calling test fails instead of being
    // passed over.
    if (!jq.waitForStarted(10000))
        return false;
    for (const QString& line : lines)
        jq.write((line + u'\n').toUtf8());
    // With --slurp jq waits for the end of its input before it evaluates the filter, so without
    // this it would run into the time limit.
    jq.closeWriteChannel();
    if (!jq.waitForFinished(10000)) {
        // The killed process is waited for, so that the QProcess is not destroyed while its child
        // still runs.
        jq.kill();
        jq.waitForFinished(10000);
        return false;
    }
    // Shows what jq printed, since the bare false returned to the test does not tell a false
    // filter from a syntax error.
    if (jq.exitCode() != 0)
        qWarning("jq: %s %s", jq.readAllStandardOutput().constData(), jq.readAllStandardError().constData());
    // An exit code means something only after a normal exit, so both are checked.
    return jq.exitStatus() == QProcess::NormalExit && jq.exitCode() == 0;
}

// The summary of a run that ended before its first table, at `stage`: failed with the client's text, or
// cancelled.
run::RunSummary ended_before_its_tables(run::RunStage stage, run::RunEnd end)
{
    // The tally is started with a database but no tables, as the list was not known yet. Taken by
    // itself it would look like a finished run over nothing; the given end and stage are what tell
    // the two apart.
    run::RunTally tally;
    tally.start(QStringLiteral("belvorant"), {});
    run::RunSummary summary = run::summarize(tally, end, 40);
    summary.function_name = QStringLiteral("CHECK");
    summary.stage = stage;
    // A cancelled run gets no failure text, because nothing went wrong on the client's side.
    if (end == run::RunEnd::failed)
        summary.failure = QStringLiteral("Can't connect to server on '127.0.0.1' (111)");
    return summary;
}

} // namespace

// Test data columns and QFETCH need these types to be known to Qt's meta-type system. The macro
// has to stand outside any namespace, hence after the anonymous one is closed.
Q_DECLARE_METATYPE(Then)
Q_DECLARE_METATYPE(run::RunSummary)

class TestCliOutput final : public QObject {
    Q_OBJECT

private slots:
    void exit_status_data();
    void exit_status();
    void text_rows_quote_as_copiar_tudo_data();
    void text_rows_quote_as_copiar_tudo();
    void end_sentence_is_the_end_boxs();
    void every_end_says_why_data();
    void every_end_says_why();
    void quiet_keeps_only_the_faulty_tables();
    void json_lines_read_by_jq_data();
    void json_lines_read_by_jq();
    void metrics_labels_escaped_data();
    void metrics_labels_escaped();
    void metrics_file_replaced_whole_and_readable();
    void metrics_folder_checked_before_a_run();
    void progress_line_data();
    void progress_line();
    void progress_line_time_left_data();
    void progress_line_time_left();
    void signals_arrive_as_stop_requests();
};

// The rows fix an order of precedence: an error gives 2 even when the run was cut short; without
// one, a run cut short gives 3 even after a warning; a warning in a complete run gives 1;
// everything else gives 0.
void TestCliOutput::exit_status_data()
{
    QTest::addColumn<int>("tables");
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<Then>("then");
    QTest::addColumn<int>("code");

    QTest::newRow("every table OK: 0") << 2 << QList<Answer>{ok, ok} << Then::ends << 0;
    QTest::newRow("sem suporte beside OK: still 0")
        << 2 << QList<Answer>{ok, cannot_repair} << Then::ends << 0;
    // A database without tables is a complete run, not a failed one.
    QTest::newRow("no tables at all: 0") << 0 << QList<Answer>{} << Then::ends << 0;
    QTest::newRow("a warning, no error: 1") << 3 << QList<Answer>{ok, warned, cannot_repair} << Then::ends << 1;
    QTest::newRow("an error beside a warning: 2") << 2 << QList<Answer>{warned, corrupt} << Then::ends << 2;
    // One table of three is OK and the second is refused. That refusal counts as an error, so the
    // code is 2 and not the 3 of a run cut short.
    QTest::newRow("a refused statement ends the run: 2") << 3 << QList<Answer>{ok} << Then::is_refused << 2;
    QTest::newRow("cancelled after an error: 2") << 3 << QList<Answer>{corrupt} << Then::is_cancelled << 2;
    QTest::newRow("cancelled after a warning: 3, the rest is unknown")
        << 3 << QList<Answer>{warned} << Then::is_cancelled << 3;
    // The cancel request came, but both tables have their answers, so nothing is unknown and the
    // warning alone decides.
    QTest::newRow("cancelled while the last table ran: as complete")
        << 2 << QList<Answer>{ok, warned} << Then::is_cancelled << 1;
    QTest::newRow("the connection lost after OK tables: 3")
        << 3 << QList<Answer>{ok, ok} << Then::loses_the_connection << 3;
    QTest::newRow("the connection lost after an error: 2")
        << 3 << QList<Answer>{corrupt} << Then::loses_the_connection << 2;
}

void TestCliOutput::exit_status()
{
    QFETCH(int, tables);
    QFETCH(QList<Answer>, answers);
    QFETCH(Then, then);
    QFETCH(int, code);
    // Two steps: exit_status() judges the summary, exit_code() turns the verdict into the number
    // the process returns.
    QCOMPARE(run::exit_code(run::exit_status(summary_of(tables, answers, then))), code);
}

void TestCliOutput::text_rows_quote_as_copiar_tudo_data()
{
    // The four texts stand in the order in which text_row() takes them: table, operation, message
    // type, message.
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("line");
    QTest::newRow("plain texts as they are")
        << QStringList {QStringLiteral("belvorant.pedidos"), QStringLiteral("check"), QStringLiteral("status"),
               QStringLiteral("OK")}
        << QStringLiteral("belvorant.pedidos\tcheck\tstatus\tOK");
    // Only the fields that need quotes get them: the first for its tab, the last for its quotes
    // and line break, while check and error stay bare. The line break is kept as it is, so one row
    // can span two lines of output.
    QTest::newRow("a tab, a line break, a quote: quoted, the quote doubled")
        << QStringList {QStringLiteral("belvorant.a\tb"), QStringLiteral("check"), QStringLiteral("error"),
               QStringLiteral("Table \"x\"\nis marked as crashed")}
        << QStringLiteral("\"belvorant.a\tb\"\tcheck\terror\t\"Table \"\"x\"\"\nis marked as crashed\"");
    // A carriage return alone is enough to quote a field; letters outside ASCII are not.
    QTest::newRow("a carriage return and non-ASCII")
        << QStringList {QStringLiteral("belvorant.ação"), QStringLiteral("repair"), QStringLiteral("note"),
               QStringLiteral("a\rb")}
        << QStringLiteral("belvorant.ação\trepair\tnote\t\"a\rb\"");
}

void TestCliOutput::text_rows_quote_as_copiar_tudo()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, line);
    QCOMPARE(cli::text_row(texts[0], texts[1], texts[2], texts[3]), line);
    // The window's copy quotes every field the same way: one rule, two faces.
    for (const QString& text : texts)
        QCOMPARE(run::copied_field(text), ui::copied_field(text));
}

// The refused run counts its tables in two ways. One of 4 was done, and it had a warning; the
// refused one is not among those done, yet it is the one "com erro".
void TestCliOutput::end_sentence_is_the_end_boxs()
{
    QCOMPARE(cli::end_sentence(summary_of(10, QList<Answer>(7, ok) + QList<Answer>(3, warned), Then::ends)),
        QStringLiteral("Execução finalizada: 3 de 10 tabelas com aviso."));
    QCOMPARE(cli::end_sentence(summary_of(2, {ok, ok}, Then::ends)),
        QStringLiteral("Execução finalizada com sucesso."));
    // A failed run's client text goes to stderr; stdout gets what the tables done found.
    QCOMPARE(cli::end_sentence(summary_of(4, {warned}, Then::is_refused)),
        QStringLiteral("Execução interrompida após 1 de 4 tabelas: 1 com erro e 1 com aviso."));
}

void TestCliOutput::every_end_says_why_data()
{
    QTest::addColumn<run::RunSummary>("summary");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<int>("code");
    // Shared by the three failures before the first table: stdout says the same for each, and the
    // reason column tells them apart. All three exit with 3, since nothing is known about any
    // table.
    const QString interrupted = QStringLiteral("Execução interrompida antes da primeira tabela.");
    using run::RunEnd;
    using run::RunStage;
    QTest::newRow("settings that make no sense") << ended_before_its_tables(RunStage::settings, RunEnd::failed)
                                                 << QStringLiteral("settings") << interrupted << 3;
    QTest::newRow("a connection that could not be opened")
        << ended_before_its_tables(RunStage::connecting, RunEnd::failed) << QStringLiteral("connect") << interrupted
        << 3;
    QTest::newRow("a failed listing, or a name not listed")
        << ended_before_its_tables(RunStage::listing, RunEnd::failed) << QStringLiteral("listing") << interrupted << 3;
    // Cancelled at either stage, a run names the signal as its reason and has no failure text.
    for (const RunStage stage : {RunStage::connecting, RunStage::listing})
        QTest::addRow("a signal while %s", stage == RunStage::connecting ? "connecting" : "listing")
            << ended_before_its_tables(stage, RunEnd::cancelled) << QStringLiteral("signal")
            << QStringLiteral("Execução cancelada antes da primeira tabela.") << 3;
    // From the first statement on, the tables tell what happened; only a failure of the run's own is named.
    QTest::newRow("the connection lost during the statements")
        << summary_of(3, {ok}, Then::loses_the_connection) << QStringLiteral("failed")
        << QStringLiteral("Execução interrompida após 1 de 3 tabelas.") << 3;
    // Refused on its first table, the run has done 0 of 2 but already has one error, so it exits
    // with 2 and not with 3.
    QTest::newRow("a refused statement") << summary_of(2, {}, Then::is_refused) << QStringLiteral("failed")
                                         << QStringLiteral("Execução interrompida após 0 de 2 tabelas: 1 com erro.")
                                         << 2;
    // The reason is "ok" although the run was cut short; that the rest is unknown shows in the
    // sentence and in exit code 3.
    QTest::newRow("cancelled after its first table") << summary_of(3, {warned}, Then::is_cancelled)
                                                     << QStringLiteral("ok")
                                                     << QStringLiteral("Execução cancelada após 1 de 3 tabelas: 1 com aviso.")
                                                     << 3;
    QTest::newRow("complete, with a warning") << summary_of(2, {ok, warned}, Then::ends) << QStringLiteral("ok")
                                              << QStringLiteral("Execução finalizada: 1 de 2 tabelas com aviso.")
                                              << 1;
}

// The same reason in the JSON summary and the metrics, the sentence on stdout and the exit status, for a run
// that never reached its tables as for one that did.
void TestCliOutput::every_end_says_why()
{
    QFETCH(run::RunSummary, summary);
    QFETCH(QString, reason);
    QFETCH(QString, sentence);
    QFETCH(int, code);
    QCOMPARE(cli::end_sentence(summary), sentence);
    QCOMPARE(run::exit_code(run::exit_status(summary)), code);
    // The last member, left empty, is the TLS version; the filter below expects it as null in the
    // JSON.
    const cli::RunPlace never_connected {QStringLiteral("127.0.0.1:3306"), QStringLiteral("belvorant"), {}};
    // The reason travels as $want, while the code is written into the filter as a bare number, so
    // that jq compares a number and not a string.
    QVERIFY2(jq_says({cli::json_summary(summary, never_connected, {summary.started, summary.freed_bytes})},
                 QStringLiteral(".[0] | .reason == $want and .tls == null and .exit_code == ") + QString::number(code),
                 reason),
        qPrintable(reason));
    const QString metrics = cli::metrics_text(cli::metrics_of(summary, never_connected.server, {}, std::nullopt));
    // The line break at its end pins the value: without it, an expected 3 would also be found in a
    // line ending in 30.
    const QString line = QStringLiteral("belvorant_maintenance_last_run_exit_code{server=\"127.0.0.1:3306\","
                                        "database=\"belvorant\",function=\"CHECK\",reason=\"")
        + reason + QStringLiteral("\"} ") + QString::number(code) + u'\n';
    QVERIFY2(metrics.contains(line), qPrintable(line + QStringLiteral(" not in:\n") + metrics));
}

void TestCliOutput::quiet_keeps_only_the_faulty_tables()
{
    // One object serves the whole run. It holds back a table's lines until table_ended() says
    // whether they are wanted, so it also has to forget those of a good table, or they would come
    // out with the next faulty one.
    cli::QuietLines quiet;
    QStringList printed;
    // Each table's answer rows as lines, then its end, as a run feeds them.
    const QList<Answer> answers {ok, warned, cannot_repair, corrupt, ok};
    for (const Answer& answer : answers) {
        run::TableAnswer outcome;
        for (const QStringList& row : answer) {
            quiet.take(row.join(u'\t'));
            // The outcome is worked out from the message type and text of the same rows, so what
            // is printed and how the table is judged rest on one answer.
            outcome.take(row[0], row[1]);
        }
        printed += quiet.table_ended(outcome.outcome());
    }
    // Of the five tables only the second and the fourth appear, each with both its lines: the
    // harmless status row after the warning is printed too. The table "sem suporte" is not counted
    // as faulty.
    QCOMPARE(printed, (QStringList {warned[0].join(u'\t'), warned[1].join(u'\t'), corrupt[0].join(u'\t'),
                          corrupt[1].join(u'\t')}));
    // The refused table's red line, then its failure.
    const QString refused = QStringLiteral("belvorant.x\toptimize\terror\tdenied");
    quiet.take(refused);
    // Nothing but the refused line comes out, so the last OK table above has left no lines behind.
    QCOMPARE(quiet.table_ended(TableOutcome::error), QStringList {refused});

    // Silent exactly when the exit status is 0: "sem suporte" beside OK prints nothing; a cut run speaks.
    QVERIFY(!cli::QuietLines::prints_end(summary_of(2, {ok, cannot_repair}, Then::ends)));
    QVERIFY(cli::QuietLines::prints_end(summary_of(2, {ok, warned}, Then::ends)));
    // The only table done was OK, but two were not reached, so the end is printed.
    QVERIFY(cli::QuietLines::prints_end(summary_of(3, {ok}, Then::is_cancelled)));
}

void TestCliOutput::json_lines_read_by_jq_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("want");

    // Holds a quote, a backslash, a line break, a tab, letters outside ASCII and a control
    // character, which JSON does not allow unescaped inside a string.
    const QString hostile = QStringLiteral("Tabela \"x\\y\"\n\tcom erro — ação \u0001");
    // Comparing whole objects with == also fails on a missing or an extra key; the order of the
    // keys does not matter to jq.
    QTest::newRow("a row whose texts need escaping, on one line")
        << QStringList {cli::json_row(QStringLiteral("belvorant.x"), QStringLiteral("check"), QStringLiteral("error"),
               hostile)}
        << QStringLiteral(".[0] == {type: \"row\", table: \"belvorant.x\", op: \"check\", msg_type: \"error\", "
                          "msg_text: $want}")
        << hostile;
    // The durations go in as milliseconds and come out as seconds: 1500 becomes 1.5 and 3 becomes
    // 0.003.
    QTest::newRow("a table ended, and one sem suporte")
        << QStringList {cli::json_table(QStringLiteral("pedidos"), TableOutcome::warning, 1500),
               cli::json_table(QStringLiteral("arquivo"), TableOutcome::unsupported, 3)}
        << QStringLiteral(". == [{type: \"table\", table: \"pedidos\", outcome: \"warning\", seconds: 1.5}, "
                          "{type: \"table\", table: \"arquivo\", outcome: \"unsupported\", seconds: 0.003}]")
        << QString();

    // The quotes in the database's name put the summary's own escaping to the test; the name is
    // compared through $want.
    run::RunSummary optimized = summary_of(3, {ok, ok, cannot_repair}, Then::ends);
    optimized.function_name = QStringLiteral("OPTIMIZE");
    optimized.database = QStringLiteral("belvorant_\"loja\"");
    const cli::RunPlace place {QStringLiteral("db1.example:3306"), QStringLiteral("belvorant"),
        QStringLiteral("TLSv1.3")};
    // 11:30 at one hour ahead of UTC has to come out as 10:30Z. 5 << 30 is 5 × 1,073,741,824 =
    // 5,368,709,120, more than 32 bits hold, so the 5 is made a qint64 before it is shifted.
    QTest::newRow("the summary of a complete OPTIMIZE, with what it gave back")
        << QStringList {cli::json_summary(optimized, place,
               {QDateTime(QDate(2026, 12, 16), QTime(11, 30), QTimeZone(3600)), qint64(5) << 30})}
        << QStringLiteral(".[0] == {type: \"summary\", server: \"db1.example:3306\", account: \"belvorant\", "
                          "tls: \"TLSv1.3\", database: $want, function: \"OPTIMIZE\", option: \"\", tables: 3, "
                          "ok: 2, warning: 0, error: 0, unsupported: 1, not_processed: 0, ended: \"complete\", "
                          "reason: \"ok\", "
                          "failure: null, started: \"2026-12-16T10:30:00Z\", seconds: 2.5, "
                          "freed_bytes: 5368709120, exit_code: 0}")
        << optimized.database;
    // One table of 4 was OK, so 3 are not processed. An absent figure for the freed bytes has to
    // become null and not 0, which would be a claim about the disk.
    QTest::newRow("the summary of a run that lost its connection: the client's text, exit code 3")
        << QStringList {cli::json_summary(summary_of(4, {ok}, Then::loses_the_connection), place,
               {QDateTime(QDate(2026, 12, 16), QTime(10, 30), Qt::UTC), std::nullopt})}
        << QStringLiteral(".[0] | .ended == \"failed\" and .reason == \"failed\" and .failure == $want "
                          "and .exit_code == 3 "
                          "and .not_processed == 3 and .freed_bytes == null and .ok == 1")
        << QStringLiteral("Lost connection to server during query");
    QTest::newRow("a cancelled run")
        << QStringList {cli::json_summary(summary_of(3, {warned}, Then::is_cancelled), place, {})}
        << QStringLiteral(".[0] | .ended == \"cancelled\" and .failure == null and .exit_code == 3 "
                          "and .warning == 1 and .not_processed == 2")
        << QString();
}

void TestCliOutput::json_lines_read_by_jq()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, filter);
    QFETCH(QString, want);
    // Checked apart from jq, which would accept an object spread over several lines. Readers that
    // take one object per line would not.
    for (const QString& line : lines)
        QVERIFY2(!line.contains(u'\n'), qPrintable(line));
    QVERIFY2(jq_says(lines, filter, want), qPrintable(lines.join(u'\n')));
}

// The label rules of the Prometheus text format: a backslash, a double quote and a line feed are
// escaped, and nothing else is.
void TestCliOutput::metrics_labels_escaped_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain") << QStringLiteral("belvorant_loja") << QStringLiteral("belvorant_loja");
    // The quote and the backslash each gain a backslash in front, so the five characters a"b\c
    // become seven.
    QTest::newRow("a quote and a backslash") << QStringLiteral("a\"b\\c") << QStringLiteral("a\\\"b\\\\c");
    QTest::newRow("a line break; a tab stays") << QStringLiteral("a\nb\tc") << QStringLiteral("a\\nb\tc");
}

void TestCliOutput::metrics_labels_escaped()
{
    QFETCH(QString, value);
    QFETCH(QString, escaped);
    QCOMPARE(cli::escaped_label(value), escaped);
}

void TestCliOutput::metrics_file_replaced_whole_and_readable()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("belvorant-maintenance-loja.prom"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // Whatever survived of this old content would show when the file is read back and compared as
    // a whole.
    old.write(QByteArray(10000, 'x'));
    old.close();

    // Three of 5 tables are answered, so 2 are not processed. The error outranks the cancelling,
    // hence the exit code 2 expected below.
    run::RunSummary summary = summary_of(5, {ok, warned, corrupt}, Then::is_cancelled);
    summary.function_name = QStringLiteral("OPTIMIZE");
    const cli::RunMetrics metrics = cli::metrics_of(summary, QStringLiteral("localhost"),
        QDateTime::fromSecsSinceEpoch(1'797'000'000, Qt::UTC), 4096);
    const QString text = cli::metrics_text(metrics);
    // Some of these begin in the middle of a line, but each ends with its line break, so the value
    // is matched in full. The timestamp has to appear as plain digits, without an exponent.
    for (const QString& line : {
             QStringLiteral("belvorant_maintenance_tables{server=\"localhost\",database=\"belvorant\","
                            "function=\"OPTIMIZE\",outcome=\"error\"} 1\n"),
             QStringLiteral("outcome=\"not_processed\"} 2\n"),
             QStringLiteral("# TYPE belvorant_maintenance_last_run_exit_code gauge\n"),
             QStringLiteral("belvorant_maintenance_last_run_exit_code{server=\"localhost\",database=\"belvorant\","
                            "function=\"OPTIMIZE\",reason=\"ok\"} 2\n"),
             QStringLiteral("_last_run_timestamp_seconds{server=\"localhost\",database=\"belvorant\","
                            "function=\"OPTIMIZE\"} 1797000000\n"),
             QStringLiteral("_last_run_duration_seconds{server=\"localhost\",database=\"belvorant\","
                            "function=\"OPTIMIZE\"} 2.5\n"),
             QStringLiteral("belvorant_maintenance_freed_bytes{server=\"localhost\",database=\"belvorant\","
                            "function=\"OPTIMIZE\"} 4096\n")})
        QVERIFY2(text.contains(line), qPrintable(line + QStringLiteral(" not in:\n") + text));
    // For a CHECK without a figure the metric has to be missing altogether, its name included, and
    // not be reported as 0.
    summary.function_name = QStringLiteral("CHECK");
    QVERIFY(!cli::metrics_text(cli::metrics_of(summary, {}, {}, std::nullopt)).contains(QStringLiteral("freed")));

    // A umask that would make the file unreadable to the exporter's user.
    const mode_t umask_before = umask(077);
    const QString error = cli::write_metrics_file(path, text);
    // The umask belongs to the whole process. It is put back before the result is checked, because
    // a failing QVERIFY2 returns at once and would leave the mask set for the tests that follow.
    umask(umask_before);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(written.readAll()), text);
    struct stat status {};
    QVERIFY(stat(QFile::encodeName(path).constData(), &status) == 0);
    // 07777 strips the file type from st_mode and keeps the permission bits and the set-ID and
    // sticky bits, so the comparison is with exactly rw-r--r--.
    QCOMPARE(status.st_mode & 07777, mode_t(0644));
    // Nothing left beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList {QStringLiteral("belvorant-maintenance-loja.prom")});

    // The folder is not created on the way: a path in a missing one comes back with an error text.
    QVERIFY(!cli::write_metrics_file(folder.filePath(QStringLiteral("missing/x.prom")), text).isEmpty());
}

void TestCliOutput::metrics_folder_checked_before_a_run()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // An empty text means that there is no problem. The file need not exist yet; its folder must.
    QVERIFY(cli::metrics_file_problem(folder.filePath(QStringLiteral("x.prom"))).isEmpty());
    QVERIFY(cli::metrics_file_problem(folder.filePath(QStringLiteral("missing/x.prom")))
                .contains(QStringLiteral("no such folder")));
    QVERIFY(cli::metrics_file_problem(folder.path()).contains(QStringLiteral("is a folder")));
    // Unwritable for anyone but root, who may write anywhere.
    QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Creating a file takes write permission on its folder, which has just been removed; reading
    // and entering it are still allowed.
    const QString problem = cli::metrics_file_problem(folder.filePath(QStringLiteral("x.prom")));
    // Given back before anything is checked, so that QTemporaryDir can clear the folder even when
    // the check fails.
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (geteuid() != 0)
        QVERIFY2(problem.contains(QStringLiteral("Permission denied")), qPrintable(problem));
}

// Times are cut to whole seconds: 62,400 ms shows as 1:02 and 999 ms as 0:00. From an hour on, the
// hours are added, so 3,723,000 ms is 3600 + 120 + 3 s, or 1:02:03.
void TestCliOutput::progress_line_data()
{
    QTest::addColumn<int>("in_hand");
    QTest::addColumn<int>("total");
    QTest::addColumn<qint64>("elapsed_ms");
    QTest::addColumn<QString>("time_left");
    QTest::addColumn<QString>("line");
    // 300 has three digits, so 12 gets one space in front. That keeps the line from shifting as
    // the count grows.
    QTest::newRow("the caption's words, the count padded to the total's width")
        << 12 << 300 << qint64(62'400) << QStringLiteral("cerca de 3 min restantes")
        << QStringLiteral("[ 12/300] Verificando pedidos — 1:02 — cerca de 3 min restantes");
    // Without an estimate the dash in front of it goes as well.
    QTest::newRow("no estimate yet") << 1 << 9 << qint64(999) << QString()
                                     << QStringLiteral("[1/9] Verificando pedidos — 0:00");
    QTest::newRow("past an hour") << 2999 << 20000 << qint64(3'723'000) << QStringLiteral("menos de 1 min restantes")
                                  << QStringLiteral("[ 2999/20000] Verificando pedidos — 1:02:03 — menos de 1 min "
                                                    "restantes");
}

void TestCliOutput::progress_line()
{
    QFETCH(int, in_hand);
    QFETCH(int, total);
    QFETCH(qint64, elapsed_ms);
    QFETCH(QString, time_left);
    QFETCH(QString, line);
    QCOMPARE(cli::progress_line(in_hand, total, QStringLiteral("Verificando"), QStringLiteral("pedidos"), elapsed_ms,
                 time_left),
        line);
    // Rewritten in place: a shorter line covers what the longer one before it left.
    QCOMPARE(cli::overwriting(QStringLiteral("ab"), 5), QStringLiteral("\rab   \b\b\b"));
    // The earlier line was shorter, so there is nothing to cover and no padding. In the check
    // above, "ab" over 5 characters needs 3 spaces, and then 3 backspaces to bring the cursor back
    // behind the text.
    QCOMPARE(cli::overwriting(QStringLiteral("abc"), 2), QStringLiteral("\rabc"));
    // Blanks out the old text and leaves the cursor at the start of the line.
    QCOMPARE(cli::clearing(3), QStringLiteral("\r   \r"));
}

void TestCliOutput::progress_line_time_left_data()
{
    // The sizes of all tables in the order of the run; the first `done` of them count as finished.
    QTest::addColumn<QList<qint64>>("bytes");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("done");
    QTest::addColumn<qint64>("elapsed_ms");
    QTest::addColumn<QString>("line");
    // 2 KB in 6 s: the 98 KB left take about 294 s.
    QTest::newRow("sizes read: at the pace of the bytes done")
        << QList<qint64>{1000, 1000, 98'000} << 3 << 2 << qint64(6000)
        << QStringLiteral("[3/3] Verificando t — 0:06 — cerca de 5 min restantes");
    QTest::newRow("no sizes read: none, as in the window")
        << QList<qint64>{} << 3 << 2 << qint64(6000) << QStringLiteral("[3/3] Verificando t — 0:06");
    // Two sizes for three tables do not belong to this list, so no estimate is made from them.
    QTest::newRow("sizes of another list of tables")
        << QList<qint64>{1000, 1000} << 3 << 2 << qint64(6000) << QStringLiteral("[3/3] Verificando t — 0:06");
    // With no bytes done there is no pace to reckon with. The line still shows 1/3, the table in
    // hand.
    QTest::newRow("nothing done yet") << QList<qint64>{1000, 1000, 98'000} << 3 << 0 << qint64(6000)
                                      << QStringLiteral("[1/3] Verificando t — 0:06");
    // The same sizes give an estimate at 6000 ms in the first row but none yet at 4999 ms.
    QTest::newRow("too soon") << QList<qint64>{1000, 1000, 98'000} << 3 << 2 << qint64(4999)
                              << QStringLiteral("[3/3] Verificando t — 0:04");
    // Half of 100,000 tables of equal size done in 10 min: as long again.
    QTest::newRow("half of 100,000 tables") << QList<qint64>(100'000, 4096) << 100'000 << 50'000 << qint64(600'000)
                                            << QStringLiteral("[ 50001/100000] Verificando t — 10:00 — cerca de 10 "
                                                              "min restantes");
}

// The line takes the window's estimate, worded without the caption's dash, from the same sizes and rule.
void TestCliOutput::progress_line_time_left()
{
    QFETCH(QList<qint64>, bytes);
    QFETCH(int, total);
    QFETCH(int, done);
    QFETCH(qint64, elapsed_ms);
    QFETCH(QString, line);
    run::TimeLeft time_left;
    time_left.set_table_bytes(bytes);
    const QString words = time_left.words(total, done, elapsed_ms);
    // The line shows the table in hand, one more than those done. After the last table there is no
    // next one, so min() keeps the count from passing the total.
    QCOMPARE(cli::progress_line(std::min(done + 1, total), total, QStringLiteral("Verificando"), QStringLiteral("t"),
                 elapsed_ms, words),
        line);
    // The window's caption has the same estimate after its dash.
    QCOMPARE(time_left.text(total, done, elapsed_ms), words.isEmpty() ? QString() : QStringLiteral(" — ") + words);
}

void TestCliOutput::signals_arrive_as_stop_requests()
{
    // What the process had before (here: ignoring SIGTERM) comes back when the object goes.
    struct sigaction ignore {};
    // Ignoring is a state that can be recognised afterwards. It also lets the last raise() pass:
    // under the default action, SIGTERM would end the test process.
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before {};
    QVERIFY(sigaction(SIGTERM, &ignore, &before) == 0);
    {
        // The inner block bounds the object's life, so that its destructor has run before the
        // handler is looked at again.
        cli::StopSignals stop;
        QVERIFY(stop.installed());
        QSignalSpy spy(&stop, &cli::StopSignals::stop_requested);
        QVERIFY(raise(SIGTERM) == 0);
        // The request arrives through the event loop, so the spy has to let it run; raise() alone
        // does not make the Qt signal appear.
        QVERIFY(spy.wait(5000));
        // takeFirst() also empties the spy, so the count below starts from zero.
        QCOMPARE(spy.takeFirst().at(0).toInt(), SIGTERM);
        // Two signals in a row have to give two requests; the second must not be lost because the
        // first has not been handled yet.
        QVERIFY(raise(SIGINT) == 0);
        QVERIFY(raise(SIGINT) == 0);
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 2, 5000);
        QCOMPARE(spy.at(1).at(0).toInt(), SIGINT);
    }
    // With a null new action sigaction() changes nothing and only reports the one in force.
    struct sigaction now {};
    QVERIFY(sigaction(SIGTERM, nullptr, &now) == 0);
    QVERIFY(now.sa_handler == SIG_IGN);
    // Gone and restored: a SIGTERM now is ignored again, not written to a closed socket.
    QVERIFY(raise(SIGTERM) == 0);
    // Gives the process back the SIGTERM action it had before this test.
    sigaction(SIGTERM, &before, nullptr);
}

// Starts a QCoreApplication and not a QGuiApplication, so the tests need no display. The event
// loop that QSignalSpy::wait() runs is there all the same.
QTEST_GUILESS_MAIN(TestCliOutput)
#include "tst_cli_output.moc"
