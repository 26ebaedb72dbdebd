// Without a server: how a run's tables are counted from the progress reports as the session hands them to the
// feed, and the caption's texts and times. The answer rules and the tally alone are tst_run_rules'.
#include "run/function_catalogue.h"
#include "run/run_tally.h"
#include "run_answers.h"
#include "ui/caption_label.h"
#include "ui/result_feed.h"
#include "ui/result_model.h"
#include "ui/run_status.h"

#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>

using run::RunTally;
using run::TableOutcome;
using namespace testing;
namespace caption = ui::caption;

namespace {

// Ten tables, "pedidos" the third.
const QStringList ten_tables = {QStringLiteral("clientes"), QStringLiteral("itens"), QStringLiteral("pedidos"),
    QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f"), QStringLiteral("g"), QStringLiteral("h"),
    QStringLiteral("i"), QStringLiteral("j")};

// Starts a run as the session does: its tally first, then the caption that reads it.
void start_run(ui::RunStatus& status, RunTally& tally, const QString& function_name, const QString& database,
    const QStringList& tables)
{
    tally.start(database, tables);
    // The caption takes the table name and position from the tally, which the status was
    // constructed with. That is why only the function name is passed here, and why a tally not yet
    // started would give the wrong first caption.
    status.run_started(function_name);
}

// Ends the run as the session would sum it up: cancelled when a cancel was asked for with tables left.
void end_run(ui::RunStatus& status, const RunTally& tally, bool cancel_requested = false, bool failed = false)
{
    // `end_of` weighs the two flags against the tally, so a flag alone does not decide the end.
    // With 3 of 3 tables done and a cancel asked for, the run still ends as complete.
    status.run_ended(run::summarize(tally, run::end_of(tally, cancel_requested, failed), 0));
}

} // namespace


// Qt Test runs the private slots as tests, in the order declared. A slot whose name ends in
// `_data` is not a test itself: it fills the table of rows that the slot of the same name then
// runs through, once per row.
class TestRunStatus final : public QObject {
    Q_OBJECT

private slots:
    void every_progress_report_counts_though_values_repeat();
    void clock_and_duration_data();
    void clock_and_duration();
    void captions_data();
    void captions();
    void run_end_data();
    void run_end();
    void stage_report_shows_for_its_table_only();
    void a_lock_wait_report_counts_only_for_its_own_table();
    void cancelling_says_what_is_not_cut_data();
    void cancelling_says_what_is_not_cut();
};

// With more than 100 tables the same progress value comes twice, and the feed shows only the newest of the
// values waiting: the count must come from the reports, which the session counts as it hands them on.
void TestRunStatus::every_progress_report_counts_though_values_repeat()
{
    // The grid is the model's parent and deletes it. The feed is given pointers to the grid, the
    // model and the bar, so it is declared after them and destroyed first.
    QTableView grid;
    auto* model = new ui::ResultModel(&grid);
    grid.setModel(model);
    QProgressBar bar;
    RunTally tally;
    ui::ResultFeed feed(&grid, model, &bar, nullptr);

    QStringList tables;
    for (int i = 0; i < 250; ++i)
        tables.append(QStringLiteral("t%1").arg(i));
    tally.start(QStringLiteral("belvorant"), tables);
    for (int i = 0; i < 250; ++i) {
        // Among 0 to 249 this picks 7, 57, 107, 157 and 207, so five tables end in error and the
        // other 245 are OK.
        const QString type = i % 50 == 7 ? QStringLiteral("error") : QStringLiteral("status");
        tally.take_row(type, QStringLiteral("OK"));
        feed.add_row(tables[i], QStringLiteral("check"), type, QStringLiteral("OK"));
        // The row has to reach the tally before the table's end: the end closes the table in hand,
        // with the outcome its rows gave it, and moves on to the next.
        tally.take_table_end();
        // Integer division makes the values repeat: the first five tables give 0, 0, 1, 1, 2, and
        // the last gives 250 * 100 / 250 = 100. The 250 reports carry only 101 different values,
        // so counting changes of the value would miss most tables.
        feed.set_progress((i + 1) * 100 / 250);
    }
    QCOMPARE(tally.done(), qsizetype(250));
    QCOMPARE(tally.count(TableOutcome::error), qsizetype(5));
    QCOMPARE(tally.count(TableOutcome::ok), qsizetype(245));
    QCOMPARE(tally.tables_with({TableOutcome::error}),
        (QSet<QString>{QStringLiteral("t7"), QStringLiteral("t57"), QStringLiteral("t107"), QStringLiteral("t157"),
            QStringLiteral("t207")}));
    // The feed may still hold values it has not shown, so the bar is read only after a flush.
    feed.flush();
    QCOMPARE(bar.value(), 100);
}

void TestRunStatus::clock_and_duration_data()
{
    // Both texts cut off and do not round: 1250 ms is "1,2 s" and 9999 ms is "9,9 s", never a
    // "10,0 s" that the clock's 0:09 would contradict. The rows sit on both sides of each change
    // of format.
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("clock");
    QTest::addColumn<QString>("duration");
    QTest::newRow("nothing yet") << qint64(0) << QStringLiteral("0:00") << QStringLiteral("< 0,1 s");
    QTest::newRow("40 ms: not \"0,0 s\", as if nothing ran") << qint64(40) << QStringLiteral("0:00")
                                                                << QStringLiteral("< 0,1 s");
    // 100 ms is the first length shown as a figure; below it the text is "< 0,1 s".
    QTest::newRow("a tenth") << qint64(100) << QStringLiteral("0:00") << QStringLiteral("0,1 s");
    QTest::newRow("1.25 s") << qint64(1250) << QStringLiteral("0:01") << QStringLiteral("1,2 s");
    QTest::newRow("just under 10 s") << qint64(9999) << QStringLiteral("0:09") << QStringLiteral("9,9 s");
    // From 10000 ms on the tenths are dropped, so 42700 ms reads "42 s".
    QTest::newRow("10 s: whole seconds") << qint64(10000) << QStringLiteral("0:10") << QStringLiteral("10 s");
    QTest::newRow("42.7 s") << qint64(42700) << QStringLiteral("0:42") << QStringLiteral("42 s");
    QTest::newRow("just under a minute") << qint64(59999) << QStringLiteral("0:59") << QStringLiteral("59 s");
    // From 60000 ms on the duration is the same text as the clock.
    QTest::newRow("a minute: as the clock") << qint64(60000) << QStringLiteral("1:00") << QStringLiteral("1:00");
    QTest::newRow("12 min 34 s") << qint64(754000) << QStringLiteral("12:34") << QStringLiteral("12:34");
    QTest::newRow("just under an hour") << qint64(3599999) << QStringLiteral("59:59") << QStringLiteral("59:59");
    // The hour adds a third field, and the minutes are then padded to two digits: 3723000 ms is
    // 3600 + 120 + 3 seconds, so 1:02:03.
    QTest::newRow("an hour") << qint64(3600000) << QStringLiteral("1:00:00") << QStringLiteral("1:00:00");
    QTest::newRow("1 h 2 min 3 s") << qint64(3723000) << QStringLiteral("1:02:03") << QStringLiteral("1:02:03");
    // Hours are not carried over into days: 93600000 / 3600000 = 26.
    QTest::newRow("26 hours") << qint64(93600000) << QStringLiteral("26:00:00") << QStringLiteral("26:00:00");
}

void TestRunStatus::clock_and_duration()
{
    QFETCH(qint64, ms);
    QFETCH(QString, clock);
    QFETCH(QString, duration);
    QCOMPARE(caption::clock(ms), clock);
    QCOMPARE(caption::end_duration(ms), duration);
}

void TestRunStatus::captions_data()
{
    // The captions are built here, while the rows are being made, so `text` already holds the
    // result and the test slot only compares two strings. Each tally below must therefore be
    // complete before the first row that uses it.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QList<Answer> two_ok = {ok, ok};
    // Two answers over ten tables leave "pedidos", the third, in hand. A running caption counts
    // the table in hand ("3 de 10"), while a failed or cancelled one counts the tables done ("2 de
    // 10").
    const RunTally two_done = tally_after(ten_tables, two_ok);
    const RunTally three_done = tally_after(ten_tables, {ok, ok, ok});
    // Eight OK answers with one put in at index 3 and another at index 6 make ten, one for each
    // table: 8 OK, 1 unsupported, 1 error.
    QList<Answer> mixed(8, ok);
    mixed.insert(3, cannot_repair);
    mixed.insert(6, corrupt);
    const RunTally all_done = tally_after(ten_tables, mixed);
    // A table name may itself hold "%1". If the caption were filled in by successive `arg` calls,
    // a later value could land inside the name, so the name has to come out unchanged.
    const RunTally odd_name = tally_after({QStringLiteral("x%1.y")}, {});
    const RunTally one_table = tally_after({QStringLiteral("clientes")}, {ok});
    QStringList many_tables;
    for (int i = 0; i < 3201; ++i)
        many_tables.append(QStringLiteral("t%1").arg(i));
    // 1200 OK answers and one corrupt make 1201 tables done. The table in hand is then index 1201,
    // named t1201, and its position counted from one is 1202.
    QList<Answer> many_answers(1200, ok);
    many_answers.insert(5, corrupt);
    const RunTally many_done = tally_after(many_tables, many_answers);
    RunTally failed_second = tally_after(ten_tables.mid(0, 4), {ok});
    failed_second.take_row(QStringLiteral("error"), QStringLiteral("INSERT command denied"));
    // A refused table is closed by a failure, not by a table end. Its error row counts, but the
    // table is not done and stays the one in hand: 1 done, 1 OK, 1 error, and the caption names
    // "itens".
    failed_second.take_table_failure();

    QTest::newRow("connecting") << caption::connecting() << QStringLiteral("Conectando ao servidor…");
    QTest::newRow("no database") << caption::no_databases()
                                 << QStringLiteral("Nenhum banco de dados belvorant encontrado.");
    QTest::newRow("checking the third table")
        << caption::running(run::verb_of(QStringLiteral("CHECK")), two_done, 4900)
        << QStringLiteral("Verificando pedidos — 3 de 10 — 0:04");
    QTest::newRow("optimizing") << caption::running(run::verb_of(QStringLiteral("OPTIMIZE")), two_done, 61000)
                                << QStringLiteral("Otimizando pedidos — 3 de 10 — 1:01");
    QTest::newRow("repairing") << caption::running(run::verb_of(QStringLiteral("REPAIR")), two_done, 3723000)
                               << QStringLiteral("Reparando pedidos — 3 de 10 — 1:02:03");
    // With all ten done no table is in hand, so the caption stays on the last one and does not
    // count up to "11 de 10".
    QTest::newRow("all done, the end not yet handled")
        << caption::running(QStringLiteral("Verificando"), all_done, 1000)
        << QStringLiteral("Verificando j — 10 de 10 — 0:01");
    // The text starts with its own dash because it is appended to the running or cancelling
    // caption.
    QTest::newRow("a stage report") << caption::stage(QStringLiteral("Checking data"), 3, 3, 70)
                                    << QStringLiteral(" — Checking data, etapa 3 de 3, 70%");
    QTest::newRow("cancelling") << caption::cancelling(two_done)
                                << QStringLiteral("Cancelando: aguardando o fim de pedidos…");
    // The "sem suporte" part is there only when such a table was counted; the next row, with none,
    // ends at the errors.
    QTest::newRow("complete, the engine that cannot repair counted apart")
        << caption::complete(all_done, 1250)
        << QStringLiteral("Concluído em 1,2 s: 10 tabelas — 8 OK, 0 com aviso, 1 com erro, 1 sem suporte");
    QTest::newRow("complete, one table")
        << caption::complete(one_table, 42000)
        << QStringLiteral("Concluído em 42 s: 1 tabela — 1 OK, 0 com aviso, 0 com erro");
    // A run cut short shows the clock, so 4900 ms is "0:04"; only a complete run uses the duration
    // with tenths.
    QTest::newRow("cancelled")
        << caption::cancelled(three_done, 4900)
        << QStringLiteral("Cancelado após 3 de 10 tabelas (0:04): 3 OK, 0 com aviso, 0 com erro");
    QTest::newRow("failed")
        << caption::failed(two_done, 1100)
        << QStringLiteral("Falhou em pedidos após 2 de 10 tabelas (0:01): 2 OK, 0 com aviso, 0 com erro");
    QTest::newRow("thousands: the Portuguese separator")
        << caption::running(QStringLiteral("Verificando"), many_done, 4900)
        << QStringLiteral("Verificando t1201 — 1.202 de 3.201 — 0:04");
    QTest::newRow("thousands, counted")
        << caption::cancelled(many_done, 4900)
        << QStringLiteral("Cancelado após 1.201 de 3.201 tabelas (0:04): 1.200 OK, 0 com aviso, 1 com erro");
    QTest::newRow("failed: the refused table counts with errors, not as done")
        << caption::failed(failed_second, 1100)
        << QStringLiteral("Falhou em itens após 1 de 4 tabelas (0:01): 1 OK, 0 com aviso, 1 com erro");
    // Singular or plural follows the total number of tables, not the number done: "0 de 1 tabela".
    QTest::newRow("failed on the only table, a name with a dot and %1")
        << caption::failed(odd_name, 0)
        << QStringLiteral("Falhou em x%1.y após 0 de 1 tabela (0:00): 0 OK, 0 com aviso, 0 com erro");
}

void TestRunStatus::captions()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void TestRunStatus::run_end_data()
{
    QTest::addColumn<int>("tables_done");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("failure");
    QTest::addColumn<QString>("expected"); // {d} stands for the run's length, {c} for its clock
    QTest::newRow("all done") << 3 << false << false
                              << QStringLiteral("Concluído em {d}: 3 tabelas — 3 OK, 0 com aviso, 0 com erro");
    QTest::newRow("cancelled with a table left")
        << 2 << true << false << QStringLiteral("Cancelado após 2 de 3 tabelas ({c}): 2 OK, 0 com aviso, 0 com erro");
    QTest::newRow("cancelled before the first statement")
        << 0 << true << false << QStringLiteral("Cancelado após 0 de 3 tabelas ({c}): 0 OK, 0 com aviso, 0 com erro");
    // The tally outweighs the cancel: once all three tables are done nothing was left out, so the
    // run is complete.
    QTest::newRow("cancelled while the last table ran: complete")
        << 3 << true << false << QStringLiteral("Concluído em {d}: 3 tabelas — 3 OK, 0 com aviso, 0 com erro");
    QTest::newRow("failed on the second table")
        << 1 << false << true << QStringLiteral("Falhou em b após 1 de 3 tabelas ({c}): 1 OK, 0 com aviso, 0 com erro");
    // A failure outweighs a cancel asked for earlier, so this row expects the same caption as the
    // one before it.
    QTest::newRow("failed after a cancel")
        << 1 << true << true << QStringLiteral("Falhou em b após 1 de 3 tabelas ({c}): 1 OK, 0 com aviso, 0 com erro");
}

void TestRunStatus::run_end()
{
    QFETCH(int, tables_done);
    QFETCH(bool, cancel);
    QFETCH(bool, failure);
    QFETCH(QString, expected);

    ui::CaptionLabel label;
    RunTally tally;
    // The status works on this label and this tally for the whole test, so both are declared
    // before it and outlive it.
    ui::RunStatus status(&label, tally, nullptr);
    start_run(status, tally, QStringLiteral("CHECK"), QStringLiteral("belvorant"),
        {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    QVERIFY(status.run_going());
    QCOMPARE(label.text(), QStringLiteral("Verificando a — 1 de 3 — 0:00"));
    if (cancel) {
        // The cancel comes before any table ends, so the caption waits for "a" in every cancel
        // row. The tables finished afterwards still count, and the tally at the end decides
        // between cancelled and complete.
        status.cancel_requested();
        QCOMPARE(label.text(), QStringLiteral("Cancelando: aguardando o fim de a…"));
    }
    for (int i = 0; i < tables_done; ++i) {
        tally.take_row(QStringLiteral("status"), QStringLiteral("OK"));
        tally.take_table_end();
    }
    end_run(status, tally, cancel, failure);
    QVERIFY(!status.run_going());

    // The run took well under a second here; the formats themselves are checked above.
    QString pattern = QRegularExpression::escape(expected);
    // The text was escaped first, so the placeholders are searched for with their braces escaped.
    // Replacing them before escaping would turn the alternatives put in here into plain text.
    // Either form can come up: under 100 ms the duration is "< 0,1 s", above that "0,1 s" to "0,9
    // s".
    pattern.replace(QStringLiteral("\\{d\\}"), QStringLiteral("(< 0,1 s|0,\\d s)"));
    pattern.replace(QStringLiteral("\\{c\\}"), QStringLiteral("0:00"));
    // Anchored at both ends, so that extra text around the expected caption fails too.
    QVERIFY2(QRegularExpression(u'^' + pattern + u'$').match(label.text()).hasMatch(), qPrintable(label.text()));
}

void TestRunStatus::stage_report_shows_for_its_table_only()
{
    ui::CaptionLabel label;
    RunTally tally;
    ui::RunStatus status(&label, tally, nullptr);
    start_run(status, tally, QStringLiteral("CHECK"), QStringLiteral("belvorant"),
        {QStringLiteral("a"), QStringLiteral("biga"), QStringLiteral("c")});
    tally.take_row(QStringLiteral("status"), QStringLiteral("OK"));
    tally.take_table_end();

    // A report waits for the next repaint of the caption rather than repainting the footer itself.
    status.take_stage_report(3, 3, 70, QStringLiteral("Checking data"));
    // The label still names "a" although the tally has moved on to "biga": neither the table's end
    // nor the report repaints it, only the refresh does.
    QCOMPARE(label.text(), QStringLiteral("Verificando a — 1 de 3 — 0:00"));
    status.refresh();
    QCOMPARE(label.text(), QStringLiteral("Verificando biga — 2 de 3 — 0:00 — Checking data, etapa 3 de 3, 70%"));

    // The next table drops it.
    tally.take_row(QStringLiteral("status"), QStringLiteral("OK"));
    // The report belonged to the table in hand when it came. "biga" is finished here, so the next
    // refresh shows "c" without it.
    tally.take_table_end();
    status.refresh();
    QCOMPARE(label.text(), QStringLiteral("Verificando c — 3 de 3 — 0:00"));

    // After a cancel the clock stands still, so a report shows at once; the end caption carries none.
    status.cancel_requested();
    status.take_stage_report(1, 1, 40, QStringLiteral("Repair by sorting"));
    QCOMPARE(label.text(), QStringLiteral("Cancelando: aguardando o fim de c… — Repair by sorting, etapa 1 de 1, 40%"));
    tally.take_row(QStringLiteral("status"), QStringLiteral("OK"));
    tally.take_table_end();
    // All three tables are done, so this run ends as complete despite the cancel; the stage text
    // must be gone all the same.
    end_run(status, tally, true);
    QVERIFY(!label.text().contains(QStringLiteral("etapa")));

    // A new run starts without the last run's report.
    status.take_stage_report(2, 3, 0, QStringLiteral("Checking keys"));
    // The report above came after the run had ended, and the new run must not pick it up for its
    // first table.
    start_run(status, tally, QStringLiteral("CHECK"), QStringLiteral("belvorant"), {QStringLiteral("a")});
    QCOMPARE(label.text(), QStringLiteral("Verificando a — 1 de 1 — 0:00"));
}

void TestRunStatus::a_lock_wait_report_counts_only_for_its_own_table()
{
    ui::CaptionLabel label;
    RunTally tally;
    ui::RunStatus status(&label, tally, nullptr);
    start_run(status, tally, QStringLiteral("REPAIR"), QStringLiteral("belvorant"),
        {QStringLiteral("a"), QStringLiteral("biga")});
    // The second argument is the index of the table the report is about, counted from zero. Unlike
    // a stage report, a lock wait shows at once, with no refresh.
    status.take_lock_wait(true, 0);
    QCOMPARE(label.text(), QStringLiteral("Reparando a — 1 de 2 — 0:00 — aguardando bloqueio da tabela"));

    // The watch's late report of the first table comes after that table's end and the second's start.
    status.take_lock_wait(false, 0);
    tally.take_row(QStringLiteral("status"), QStringLiteral("OK"));
    tally.take_table_end();
    // Index 0 is "a", but index 1 is now in hand. Without the index the caption would say that
    // "biga" waits for a lock.
    status.take_lock_wait(true, 0);
    status.refresh();
    QCOMPARE(label.text(), QStringLiteral("Reparando biga — 2 de 2 — 0:00"));

    // A watch that cannot connect is said once, and the run goes on.
    status.take_lock_watch_failure(QStringLiteral("User 'belvorant' has exceeded the 'max_user_connections' resource"));
    // The first message stays; a second failure in the same run does not replace it.
    status.take_lock_watch_failure(QStringLiteral("other"));
    QCOMPARE(label.text(), QStringLiteral("Reparando biga — 2 de 2 — 0:00 — bloqueios não observados: User 'belvorant' "
                                          "has exceeded the 'max_user_connections' resource"));
    tally.take_row(QStringLiteral("status"), QStringLiteral("OK"));
    tally.take_table_end();
    end_run(status, tally);
    // The note about the failed watch belongs to the run that just ended, so the next one starts
    // with a plain caption.
    start_run(status, tally, QStringLiteral("REPAIR"), QStringLiteral("belvorant"), {QStringLiteral("a")});
    QCOMPARE(label.text(), QStringLiteral("Reparando a — 1 de 1 — 0:00"));
}

void TestRunStatus::cancelling_says_what_is_not_cut_data()
{
    // Only a CHECK is ended by a cancel. The other three functions run to their end, so the
    // caption swaps its ellipsis for a remark that names the function.
    QTest::addColumn<QString>("function_name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a CHECK is ended, nothing to add") << QStringLiteral("CHECK")
                                                     << QStringLiteral("Cancelando: aguardando o fim de b…");
    QTest::newRow("an OPTIMIZE runs to its end")
        << QStringLiteral("OPTIMIZE")
        << QStringLiteral("Cancelando: aguardando o fim de b (OPTIMIZE não é interrompido)");
    QTest::newRow("a REPAIR runs to its end")
        << QStringLiteral("REPAIR")
        << QStringLiteral("Cancelando: aguardando o fim de b (REPAIR não é interrompido)");
    QTest::newRow("an ANALYZE runs to its end")
        << QStringLiteral("ANALYZE")
        << QStringLiteral("Cancelando: aguardando o fim de b (ANALYZE não é interrompido)");
}

// While "Cancelar" waits for a statement it does not cut, the caption says so, and a lock wait still shows.
void TestRunStatus::cancelling_says_what_is_not_cut()
{
    QFETCH(QString, function_name);
    QFETCH(QString, expected);
    ui::CaptionLabel label;
    RunTally tally;
    ui::RunStatus status(&label, tally, nullptr);
    start_run(status, tally, function_name, QStringLiteral("belvorant"), {QStringLiteral("a"), QStringLiteral("b")});
    tally.take_row(QStringLiteral("status"), QStringLiteral("OK"));
    tally.take_table_end();
    // "a" is already done, so the caption waits for "b", the table in hand at the time of the
    // cancel.
    status.cancel_requested();
    QCOMPARE(label.caption(), expected);
    // Index 1 is "b", so the report counts, and its text goes after the remark without replacing
    // it.
    status.take_lock_wait(true, 1);
    QCOMPARE(label.caption(), expected + QStringLiteral(" — aguardando bloqueio da tabela"));
}

// The tests create widgets, which need a `QApplication`; the `main` this macro writes sets one up.
// The moc output is included below because the `Q_OBJECT` class is declared in a source file, not
// in a header.
QTEST_MAIN(TestRunStatus)
#include "tst_run_status.moc"
