// Without a server or a display: how a table's answer rows make its outcome, how a run's tables are counted,
// how a run ended and the box that says so.
#include "run/run_summary.h"
#include "run/run_tally.h"
#include "run/space_given_back.h"
#include "run_answers.h"

#include <QTest>

using run::RunTally;
using run::TableOutcome;
using namespace testing;

namespace {

// One answer is a list of rows, and a row is the message type followed by its text. This one has
// the engine's note and no status row, which is what makes a table unsupported rather than ok or
// warning.
const Answer cannot_check = {
    {QStringLiteral("note"), QStringLiteral("The storage engine for the table doesn't support check")}};
// The status OK comes last on purpose: the table still counts as warning, so a closing OK doesn't
// wipe out what an earlier row said.
const Answer warned = {{QStringLiteral("warning"), QStringLiteral("auto_increment column has the value 0")},
    {QStringLiteral("status"), QStringLiteral("OK")}};

} // namespace

// QTest keeps the cells of a data table as QVariant, so these types are declared as metatypes
// before addColumn and QFETCH use them.
Q_DECLARE_METATYPE(TableOutcome)
Q_DECLARE_METATYPE(run::BoxKind)
Q_DECLARE_METATYPE(run::RunEnd)

class TestRunRules final : public QObject {
    Q_OBJECT

private slots:
    // QTest pairs a slot with the one of the same name ending in _data: it runs the _data slot
    // first, then the test once per row it added. Renaming one of a pair means renaming the other,
    // or QFETCH finds no data.
    void table_outcome_data();
    void table_outcome();
    void counts_follow_the_run_list_table_by_table();
    void a_failed_table_is_an_error_and_leaves_the_rest_unprocessed();
    void how_a_run_ended_data();
    void how_a_run_ended();
    void end_box_data();
    void end_box();
    void a_failed_run_is_summed_up_with_the_clients_text();
    void refusal_by_server_data();
    void refusal_by_server();
    void table_list_data();
    void table_list();
    void space_given_back_data();
    void space_given_back();
    void space_given_back_counts_the_runs_tables_known_both_times();
};

// A row gives the answer for one table and the single outcome expected of it. Taken together the
// rows fix a ranking: an error beats a warning, a warning beats the engine's note, and the note
// gives unsupported only when no status OK stands beside it.
void TestRunRules::table_outcome_data()
{
    QTest::addColumn<Answer>("rows");
    QTest::addColumn<TableOutcome>("outcome");
    QTest::newRow("CHECK on MyISAM: status OK") << ok << TableOutcome::ok;
    QTest::newRow("OPTIMIZE twice: already up to date")
        << Answer{{QStringLiteral("status"), QStringLiteral("Table is already up to date")}} << TableOutcome::ok;
    QTest::newRow("OPTIMIZE on InnoDB: a note, then status OK")
        << Answer{{QStringLiteral("note"),
                      QStringLiteral("Table does not support optimize, doing recreate + analyze instead")},
               {QStringLiteral("status"), QStringLiteral("OK")}}
        << TableOutcome::ok;
    QTest::newRow("REPAIR on InnoDB: the engine's note alone") << cannot_repair << TableOutcome::unsupported;
    QTest::newRow("CHECK on MEMORY: the engine's note alone") << cannot_check << TableOutcome::unsupported;
    // The type is compared without regard to case: "Note" here, "Warning" and "ERROR" further down
    // give the same results as their lower-case forms.
    QTest::newRow("ANALYZE on CSV, Note in capitals")
        << Answer{{QStringLiteral("Note"), QStringLiteral("The storage engine for the table doesn't support analyze")}}
        << TableOutcome::unsupported;
    // A warning beside the engine's note takes the table out of unsupported, so the warning isn't
    // hidden behind a harmless outcome.
    QTest::newRow("the engine's note, then a warning")
        << (cannot_check + Answer{{QStringLiteral("warning"), QStringLiteral("w")}}) << TableOutcome::warning;
    // The note alone would give unsupported; with a status OK in the same answer the statement did
    // its work, and the order of the two rows doesn't matter to that.
    QTest::newRow("a note after status OK") << (ok + cannot_check) << TableOutcome::ok;
    // The note is known by its exact wording: "does not" in place of "doesn't" is an unknown note,
    // and an unknown note without a status OK falls to warning.
    QTest::newRow("the note in other words")
        << Answer{{QStringLiteral("note"), QStringLiteral("The storage engine for the table does not support check")}}
        << TableOutcome::warning;
    // "checksum" begins with "check", so matching the start of the statement's name isn't enough;
    // the whole word has to fit.
    QTest::newRow("the note for another statement")
        << Answer{{QStringLiteral("note"), QStringLiteral("The storage engine for the table doesn't support checksum")}}
        << TableOutcome::warning;
    // The text is taken from cannot_check itself, so only the type differs. Type and text must
    // both fit before a table counts as unsupported.
    QTest::newRow("the note's words as a warning")
        << Answer{{QStringLiteral("warning"), cannot_check.first()[1]}} << TableOutcome::warning;
    QTest::newRow("a warning before status OK")
        << Answer{{QStringLiteral("warning"), QStringLiteral("1 client is using or hasn't closed the table properly")},
               {QStringLiteral("status"), QStringLiteral("OK")}}
        << TableOutcome::warning;
    QTest::newRow("Warning in capitals")
        << Answer{{QStringLiteral("Warning"), QStringLiteral("Size of datafile is: 4")},
               {QStringLiteral("status"), QStringLiteral("OK")}}
        << TableOutcome::warning;
    // Silence isn't success: ok needs a row that says so, and an empty answer is shown to the user
    // as a warning.
    QTest::newRow("no row at all") << Answer{} << TableOutcome::warning;
    // A status row counts as good only with a known good text. Without an error row beside it, a
    // failed status is a warning and not an error.
    QTest::newRow("a status row that is not done")
        << Answer{{QStringLiteral("status"), QStringLiteral("Operation failed")}} << TableOutcome::warning;
    // The text OK has its meaning only in a status row; in a note it's an unknown note, hence
    // warning.
    QTest::newRow("OK in a row that is not a status row")
        << Answer{{QStringLiteral("note"), QStringLiteral("OK")}} << TableOutcome::warning;
    QTest::newRow("view over a dropped table: Error, error Corrupt") << corrupt << TableOutcome::error;
    QTest::newRow("missing table: Error, then status Operation failed")
        << Answer{{QStringLiteral("Error"), QStringLiteral("Table 'belvorant.nada' doesn't exist")},
               {QStringLiteral("status"), QStringLiteral("Operation failed")}}
        << TableOutcome::error;
    // The one kind of Error row that doesn't make an error: the statement was refused because the
    // name is a view. The "Operation failed" that follows doesn't turn it back into a warning or
    // an error.
    QTest::newRow("a view under OPTIMIZE: not a table, then status Operation failed")
        << Answer{{QStringLiteral("Error"), QStringLiteral("'belvorant.resumo' is not of type 'BASE TABLE'")},
               {QStringLiteral("status"), QStringLiteral("Operation failed")}}
        << TableOutcome::unsupported;
    // The allowance for views covers that row alone. A second error row of another kind decides
    // the outcome, whatever stands before it.
    QTest::newRow("a view refused, and another error beside it")
        << Answer{{QStringLiteral("Error"), QStringLiteral("'belvorant.resumo' is not of type 'BASE TABLE'")},
               {QStringLiteral("error"), QStringLiteral("Corrupt")}}
        << TableOutcome::error;
    QTest::newRow("the refusal's words as a note")
        << Answer{{QStringLiteral("note"), QStringLiteral("'belvorant.resumo' is not of type 'BASE TABLE'")}}
        << TableOutcome::warning;
    // A later row can still make things worse after status OK, so the outcome can't be settled at
    // the first OK; it has to wait for the end of the table.
    QTest::newRow("an error after a warning and status OK")
        << Answer{{QStringLiteral("warning"), QStringLiteral("w")}, {QStringLiteral("status"), QStringLiteral("OK")},
               {QStringLiteral("ERROR"), QStringLiteral("e")}}
        << TableOutcome::error;
}

// The one table "t" gets the whole answer. With done at 1 and the expected outcome also at 1, the
// table was counted under that outcome, and tables_with must name it there too.
void TestRunRules::table_outcome()
{
    QFETCH(Answer, rows);
    QFETCH(TableOutcome, outcome);
    const RunTally tally = tally_after({QStringLiteral("t")}, {rows});
    QCOMPARE(tally.done(), qsizetype(1));
    QCOMPARE(tally.count(outcome), qsizetype(1));
    QCOMPARE(tally.tables_with({outcome}), QSet<QString>{QStringLiteral("t")});
}

// A row belongs to the table whose progress report comes next, whatever its own table text says.
void TestRunRules::counts_follow_the_run_list_table_by_table()
{
    // Four tables but three answers: corrupt goes to a.b, ok to c, warned to d, and e is left in
    // hand. The dot in "a.b" is part of the table's name and must come back whole.
    const QStringList tables = {QStringLiteral("a.b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")};
    RunTally tally = tally_after(tables, {corrupt, ok, warned});
    QCOMPARE(tally.done(), qsizetype(3));
    QCOMPARE(tally.table_in_hand(), QStringLiteral("e"));
    QCOMPARE(tally.count(TableOutcome::ok), qsizetype(1));
    QCOMPARE(tally.count(TableOutcome::warning), qsizetype(1));
    QCOMPARE(tally.count(TableOutcome::error), qsizetype(1));
    QCOMPARE(tally.tables_with({TableOutcome::error}), QSet<QString>{QStringLiteral("a.b")});
    QCOMPARE(tally.tables_with({TableOutcome::error, TableOutcome::warning}),
        (QSet<QString>{QStringLiteral("a.b"), QStringLiteral("d")}));

    // A row alone counts nothing yet; take_table_end closes the table and turns the rows gathered
    // so far into its outcome.
    tally.take_row(QStringLiteral("status"), QStringLiteral("OK"));
    tally.take_table_end();
    // After the last table the one in hand stays "e" instead of running past the end of the list,
    // so the name can still be read once the run is over.
    QCOMPARE(tally.table_in_hand(), QStringLiteral("e"));
    // A report beyond the list (none should come) counts nothing.
    tally.take_table_end();
    // Still 4 and not 5: c and e are the two ok tables, and the extra report adds neither a table
    // nor an outcome.
    QCOMPARE(tally.done(), qsizetype(4));
    QCOMPARE(tally.count(TableOutcome::ok), qsizetype(2));

    // A new run starts from nothing.
    tally.start(QStringLiteral("belvorant"), {QStringLiteral("x")});
    // start must clear the counts and the names by outcome along with the position, or the corrupt
    // a.b of the last run would show up in this one.
    QCOMPARE(tally.done(), qsizetype(0));
    QCOMPARE(tally.count(TableOutcome::error), qsizetype(0));
    QVERIFY(tally.tables_with({TableOutcome::error}).isEmpty());
}

// A run stopped by a refused statement: the refused table counts with errors but not as done, and the tables
// it did not reach are the ones to go on with.
void TestRunRules::a_failed_table_is_an_error_and_leaves_the_rest_unprocessed()
{
    // The single ok closes a, so b is in hand when the refusal comes. Until then b is among the
    // unprocessed, since nothing is known of it yet.
    const QStringList tables = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    RunTally tally = tally_after(tables, {ok});
    QCOMPARE(tally.tables_not_processed(),
        (QSet<QString>{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    // The refusal arrives as an error row and is closed by take_table_failure in place of
    // take_table_end. That leaves done at 1 and b in hand, but moves b from the unprocessed tables
    // to those with errors.
    tally.take_row(QStringLiteral("error"), QStringLiteral("INSERT command denied to user"));
    tally.take_table_failure();
    QCOMPARE(tally.done(), qsizetype(1));
    QCOMPARE(tally.table_in_hand(), QStringLiteral("b"));
    QCOMPARE(tally.count(TableOutcome::error), qsizetype(1));
    QCOMPARE(tally.tables_with({TableOutcome::error}), QSet<QString>{QStringLiteral("b")});
    QCOMPARE(tally.tables_not_processed(), (QSet<QString>{QStringLiteral("c"), QStringLiteral("d")}));
    // Said once, counted once.
    tally.take_table_failure();
    // The refused table is still the one in hand after the first report, so a repeat must be
    // recognised or b would count as two errors.
    QCOMPARE(tally.count(TableOutcome::error), qsizetype(1));
    tally.start(QStringLiteral("belvorant"), tables);
    // -1 stands for no failed table. If start left the old index, the new run would begin with an
    // error it hasn't met.
    QCOMPARE(tally.failed_table(), qsizetype(-1));
    QCOMPARE(tally.count(TableOutcome::error), qsizetype(0));
}

// The answers are those of the tables that finished and the number is the length of the run's
// list, so fewer answers than tables describes a run cut short. The function is CHECK in the whole
// table, which is why that word appears in the texts.
void TestRunRules::end_box_data()
{
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<int>("tables");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QString>("text");
    QTest::addColumn<run::BoxKind>("kind");
    using run::BoxKind;
    // Only a complete run with nothing to report has the plain success sentence; a cancelled run
    // with nothing found keeps its counts.
    QTest::newRow("complete, all OK") << QList<Answer>(10, ok) << 10 << false
                                      << QStringLiteral("Execução finalizada com sucesso.") << BoxKind::information;
    QTest::newRow("complete, warnings only")
        << (QList<Answer>(7, ok) + QList<Answer>(3, warned)) << 10 << false
        << QStringLiteral("Execução finalizada: 3 de 10 tabelas com aviso.") << BoxKind::warning;
    QTest::newRow("complete, errors only") << (QList<Answer>(295, ok) + QList<Answer>(5, corrupt)) << 300 << false
                                           << QStringLiteral("Execução finalizada: 5 de 300 tabelas com erro.")
                                           << BoxKind::warning;
    // 292 + 5 + 3 = 300. Errors come before warnings, and the total is named once, with the first
    // of the two counts.
    QTest::newRow("complete, errors and warnings")
        << (QList<Answer>(292, ok) + QList<Answer>(5, corrupt) + QList<Answer>(3, warned)) << 300 << false
        << QStringLiteral("Execução finalizada: 5 de 300 tabelas com erro e 3 com aviso.") << BoxKind::warning;
    // 2857 + 2 + 2 + 150 = 3011, written 3.011 with the Portuguese thousands dot. Unsupported
    // tables follow a semicolon, apart from what was found wrong.
    QTest::newRow("complete, errors, warnings and unsupported")
        << (QList<Answer>(2857, ok) + QList<Answer>(2, corrupt) + QList<Answer>(2, warned)
               + QList<Answer>(150, cannot_check))
        << 3011 << false << QStringLiteral("Execução finalizada: 2 de 3.011 tabelas com erro e 2 com aviso; 150 não "
                                           "suportam CHECK.")
        << BoxKind::warning;
    // One table takes the singular "não suporta", where the row above has "não suportam" for 150.
    QTest::newRow("complete, warnings and one unsupported")
        << QList<Answer>{warned, cannot_check, ok} << 3 << false
        << QStringLiteral("Execução finalizada: 1 de 3 tabelas com aviso; 1 não suporta CHECK.") << BoxKind::warning;
    // Unsupported tables are told but don't raise the icon: there's nothing for the user to
    // repair, so the box stays at information.
    QTest::newRow("complete, unsupported only: no warning icon")
        << (QList<Answer>(8, ok) + QList<Answer>(2, cannot_check)) << 10 << false
        << QStringLiteral("Execução finalizada: 2 de 10 tabelas não suportam CHECK.") << BoxKind::information;
    // A cancel as such isn't a warning either; the kind follows from what the finished tables
    // showed.
    QTest::newRow("cancelled, nothing found") << QList<Answer>{ok, ok} << 4 << true
                                              << QStringLiteral("Execução cancelada após 2 de 4 tabelas.")
                                              << BoxKind::information;
    QTest::newRow("cancelled after an error")
        << QList<Answer>{corrupt, ok} << 4 << true << QStringLiteral("Execução cancelada após 2 de 4 tabelas: 1 com erro.")
        << BoxKind::warning;
    // 2498 + 1 + 2 + 150 = 2651 finished of 3013. The text gives the two numbers first, so the
    // counts after the colon don't repeat the total.
    QTest::newRow("cancelled after all three")
        << (QList<Answer>(2498, ok) + QList<Answer>{corrupt, warned, warned} + QList<Answer>(150, cannot_check))
        << 3013 << true
        << QStringLiteral("Execução cancelada após 2.651 de 3.013 tabelas: 1 com erro e 2 com aviso; 150 não "
                          "suportam CHECK.")
        << BoxKind::warning;
    QTest::newRow("cancelled after unsupported only: no warning icon")
        << QList<Answer>{cannot_check, ok} << 3 << true
        << QStringLiteral("Execução cancelada após 2 de 3 tabelas: 1 não suporta CHECK.") << BoxKind::information;
    // The noun agrees with the total and not with the number done: "0 de 1 tabela".
    QTest::newRow("cancelled before the first table")
        << QList<Answer>{} << 1 << true << QStringLiteral("Execução cancelada após 0 de 1 tabela.")
        << BoxKind::information;
    QTest::newRow("thousands") << (QList<Answer>(3000, ok) + QList<Answer>(201, warned)) << 3201 << false
                               << QStringLiteral("Execução finalizada: 201 de 3.201 tabelas com aviso.")
                               << BoxKind::warning;
}

// Builds the box by the route tally, summary, box, with names only as many as the total needs. The
// answers may not outnumber them, as reports beyond the list count nothing.
void TestRunRules::end_box()
{
    QFETCH(QList<Answer>, answers);
    QFETCH(int, tables);
    QFETCH(bool, cancelled);
    QFETCH(QString, text);
    QFETCH(run::BoxKind, kind);
    QStringList names;
    for (int i = 0; i < tables; ++i)
        names.append(QStringLiteral("t%1").arg(i));
    const run::RunTally tally = tally_after(names, answers);
    run::RunSummary summary = run::summarize(tally, cancelled ? run::RunEnd::cancelled : run::RunEnd::complete, 0);
    // summarize isn't given the statement's name, so it's filled in before end_box, which needs it
    // for the sentence on unsupported tables.
    summary.function_name = QStringLiteral("CHECK");
    const run::EndBox box = run::end_box(summary);
    QCOMPARE(box.title, QStringLiteral("Conclusão"));
    QCOMPARE(box.text, text);
    QCOMPARE(box.kind, kind);
    // Complete and cancelled runs say it all in the main text; the second text is used for a
    // failed run.
    QCOMPARE(box.informative_text, QString());
}

// The run has three tables. A failure decides first, then whether the list was finished, and only
// then the cancel.
void TestRunRules::how_a_run_ended_data()
{
    QTest::addColumn<int>("tables_done");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("failure");
    QTest::addColumn<run::RunEnd>("end");
    QTest::newRow("all done") << 3 << false << false << run::RunEnd::complete;
    QTest::newRow("cancelled with a table left") << 2 << true << false << run::RunEnd::cancelled;
    QTest::newRow("cancelled before the first statement") << 0 << true << false << run::RunEnd::cancelled;
    // The cancel came too late to leave anything out: with 3 of 3 done, calling the run cancelled
    // would suggest tables still to do.
    QTest::newRow("cancelled while the last table ran: complete") << 3 << true << false << run::RunEnd::complete;
    QTest::newRow("failed on the second table") << 1 << false << true << run::RunEnd::failed;
    // The failure wins over the cancel, so the reason for it reaches the user.
    QTest::newRow("failed after a cancel") << 1 << true << true << run::RunEnd::failed;
}

void TestRunRules::how_a_run_ended()
{
    QFETCH(int, tables_done);
    QFETCH(bool, cancel);
    QFETCH(bool, failure);
    QFETCH(run::RunEnd, end);
    const RunTally tally = tally_after(
        {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, QList<Answer>(tables_done, ok));
    QCOMPARE(run::end_of(tally, cancel, failure), end);
}

// What a run stopped by a refused statement leaves to go on with, in the run's order, and the box that says why.
void TestRunRules::a_failed_run_is_summed_up_with_the_clients_text()
{
    // The names run backwards through the alphabet so that a sorted list would show: not_processed
    // has to be b, a and not a, b.
    const QStringList tables = {QStringLiteral("d"), QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")};
    RunTally tally = tally_after(tables, {warned});
    // No error row goes before it this time; the report of the failure is enough to count c as an
    // error.
    tally.take_table_failure();
    run::RunSummary summary = run::summarize(tally, run::RunEnd::failed, 1234);
    // The client's text is set on the summary afterwards, since neither the tally nor the time
    // passed to summarize carries it. end_box then shows it unchanged as the main text.
    summary.failure = QStringLiteral("INSERT command denied to user 'x'@'localhost' for table `belvorant`.`c`");
    QCOMPARE(summary.database, QStringLiteral("belvorant"));
    QCOMPARE(summary.tables, tables);
    QCOMPARE(summary.done, qsizetype(1));
    QCOMPARE(summary.count(TableOutcome::warning), qsizetype(1));
    QCOMPARE(summary.count(TableOutcome::error), qsizetype(1));
    QCOMPARE(summary.count(TableOutcome::ok), qsizetype(0));
    QCOMPARE(summary.not_processed, (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    QCOMPARE(summary.table_in_hand, QStringLiteral("c"));
    QCOMPARE(summary.duration_ms, qint64(1234));

    const run::EndBox box = run::end_box(summary);
    QCOMPARE(box.title, QStringLiteral("Erro"));
    QCOMPARE(box.text, summary.failure);
    QCOMPARE(box.kind, run::BoxKind::critical);
    // One table is done, yet two are counted: d finished with a warning, and c has the error
    // without being done. The counts of a failed run can therefore add up to one more than the
    // tables done.
    QCOMPARE(box.informative_text, QStringLiteral("Execução interrompida após 1 de 4 tabelas: 1 com erro e 1 com aviso."));

    // Before its first table ends, the refused one is all it found.
    RunTally first = tally_after(tables, {});
    // With no table finished, the sentence still has to name the error beside "0 de 4"; an empty
    // tally isn't the same as nothing found.
    first.take_table_failure();
    QCOMPARE(run::end_box(run::summarize(first, run::RunEnd::failed, 0)).informative_text,
        QStringLiteral("Execução interrompida após 0 de 4 tabelas: 1 com erro."));
}

void TestRunRules::table_list_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("one") << 1 << QStringLiteral("t1");
    QTest::newRow("two") << 2 << QStringLiteral("t1 e t2");
    // Exactly ten is still a full list, its last name joined by "e".
    QTest::newRow("ten: all named") << 10 << QStringLiteral("t1, t2, t3, t4, t5, t6, t7, t8, t9 e t10");
    // From eleven on the "e" goes before the number left over, so t10 follows a comma: 11 - 10 =
    // 1.
    QTest::newRow("eleven") << 11 << QStringLiteral("t1, t2, t3, t4, t5, t6, t7, t8, t9, t10 e mais 1");
    // 3009 - 10 = 2999, with the thousands dot as in the end box.
    QTest::newRow("thousands") << 3009 << QStringLiteral("t1, t2, t3, t4, t5, t6, t7, t8, t9, t10 e mais 2.999");
}

// The question before OPTIMIZE or REPAIR names the tables, at most ten of them.
void TestRunRules::table_list()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names.append(QStringLiteral("t%1").arg(i));
    QCOMPARE(run::table_list(names), text);
}

// The codes are unsigned literals because QTest wants a cell to have exactly its column's type; a
// plain 1142 is an int and would stop the test.
void TestRunRules::refusal_by_server_data()
{
    QTest::addColumn<unsigned int>("code");
    QTest::addColumn<bool>("refusal");
    QTest::newRow("1142 INSERT command denied") << 1142u << true;
    QTest::newRow("1146 table doesn't exist") << 1146u << true;
    // Codes above the client library's 2xxx are the server's again, so "below 2000" won't do as
    // the test for a refusal.
    QTest::newRow("4xxx, MariaDB's own server errors") << 4031u << true;
    QTest::newRow("2013 lost connection") << 2013u << false;
    QTest::newRow("2006 server has gone away") << 2006u << false;
    QTest::newRow("2026 TLS/SSL error") << 2026u << false;
    // This and 1927 come from the server's own range but tell of a connection that is ending, not
    // of a table refused. They have to be excepted by number.
    QTest::newRow("1053 server shutdown in progress") << 1053u << false;
    QTest::newRow("1927 connection was killed") << 1927u << false;
    // Zero carries no server message at all, so the table in hand can't be blamed for it.
    QTest::newRow("0: cut by the tool, a time-out") << 0u << false;
}

// Only a refusal by the server makes the table in hand "com erro"; a failure of the connection is the run's.
void TestRunRules::refusal_by_server()
{
    QFETCH(unsigned int, code);
    QFETCH(bool, refusal);
    QCOMPARE(run::is_refusal_by_server(code), refusal);
}

namespace {

// The type matters: products such as 35 * MB become qint64, as the freed column requires.
constexpr qint64 MB = 1024 * 1024;

// The size is marked as known and named "t", the name space_given_back asks for; otherwise it
// would be left out of the sum.
tasks::TableSize table_size(const QString& engine, qint64 bytes, qint64 free_bytes, bool in_system = false)
{
    tasks::TableSize size;
    size.name = QStringLiteral("t");
    size.engine = engine;
    size.known = true;
    size.bytes = bytes;
    size.free_bytes = free_bytes;
    size.in_system_tablespace = in_system;
    return size;
}

} // namespace

// One table before and after: what its files hold by engine, and a table that grew.
void TestRunRules::space_given_back_data()
{
    QTest::addColumn<tasks::TableSize>("before");
    QTest::addColumn<tasks::TableSize>("after");
    QTest::addColumn<qint64>("freed");
    // 40 - 5 = 35. The 36 MB free lie inside the 40, so adding them would count the same space
    // twice.
    QTest::newRow("MyISAM: data and indexes, its free space already in the data")
        << table_size(QStringLiteral("MyISAM"), 40 * MB, 36 * MB) << table_size(QStringLiteral("MyISAM"), 5 * MB, 0)
        << 35 * MB;
    QTest::newRow("Aria, which reports no free space after deletes")
        << table_size(QStringLiteral("Aria"), 30 * MB, 0) << table_size(QStringLiteral("Aria"), 16 * MB, 0)
        << 14 * MB;
    // (30 + 7) - (16 + 4) = 17. Here the free space lies beside the data and indexes, and the file
    // holds both.
    QTest::newRow("InnoDB with a file of its own: its free space too")
        << table_size(QStringLiteral("InnoDB"), 30 * MB, 7 * MB) << table_size(QStringLiteral("InnoDB"), 16 * MB, 4 * MB)
        << 17 * MB;
    // 30 - 16 = 14. The free space is that of the shared tablespace, not of this table; with it
    // the sum would be 730 - 916, and the real gain would vanish.
    QTest::newRow("InnoDB in the system tablespace: data and indexes only")
        << table_size(QStringLiteral("InnoDB"), 30 * MB, 700 * MB, true)
        << table_size(QStringLiteral("InnoDB"), 16 * MB, 900 * MB, true) << 14 * MB;
    // 20 MB before and 23 after make -3, which is held at 0. The 0 is spelled qint64{0} to fit the
    // column's type.
    QTest::newRow("a table that grew counts 0")
        << table_size(QStringLiteral("InnoDB"), 16 * MB, 4 * MB) << table_size(QStringLiteral("InnoDB"), 16 * MB, 7 * MB)
        << qint64{0};
}

void TestRunRules::space_given_back()
{
    QFETCH(tasks::TableSize, before);
    QFETCH(tasks::TableSize, after);
    QFETCH(qint64, freed);
    QCOMPARE(run::freed_bytes({before}, {after}, {QStringLiteral("t")}), freed);
}

// Only the tables the run optimized count, each found by name, and only when read both times.
void TestRunRules::space_given_back_counts_the_runs_tables_known_both_times()
{
    // MyISAM with no free space keeps the sums to plain bytes, so only the name and known decide
    // what counts.
    auto named = [](const QString& name, qint64 bytes, bool known = true) {
        tasks::TableSize size = table_size(QStringLiteral("MyISAM"), bytes, 0);
        size.name = name;
        size.known = known;
        return size;
    };
    // a gives 10 - 9 = 1 and b gives 10 - 4 = 6, in all 7. The other three would add 10 each if
    // let in: "not run" isn't in the run's list, "crashed" couldn't be read afterwards, and
    // "dropped" has no entry afterwards.
    const tasks::TableSizes before{named(QStringLiteral("a"), 10 * MB), named(QStringLiteral("b"), 10 * MB),
        named(QStringLiteral("not run"), 10 * MB), named(QStringLiteral("crashed"), 10 * MB),
        named(QStringLiteral("dropped"), 10 * MB)};
    const tasks::TableSizes after{named(QStringLiteral("b"), 4 * MB), named(QStringLiteral("a"), 9 * MB),
        named(QStringLiteral("not run"), 0), named(QStringLiteral("crashed"), 0, false)};
    const QStringList optimized{
        QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("crashed"), QStringLiteral("dropped")};
    QCOMPARE(run::freed_bytes(before, after, optimized), 7 * MB);
    // An empty list means no table was optimized, so nothing was given back, however much the
    // sizes changed.
    QCOMPARE(run::freed_bytes(before, after, {}), qint64{0});
}

// This main creates no application object, so what the tests call has to work without an event
// loop. The moc file is included below because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_APPLESS_MAIN(TestRunRules)
#include "tst_run_rules.moc"
