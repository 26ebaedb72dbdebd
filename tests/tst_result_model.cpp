// The result grid's model under Qt's model tester: lines taken in slices of any size, across its blocks,
// emptied, red where the server called a line an error, and four columns; which lines the error-and-warning
// filter shows, also while lines keep arriving, the texts a copy takes, and the full text behind every cell.
#include "ui/result_grid_commands.h"
#include "ui/result_model.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QTest>
#include <QTextDocument>

#include <algorithm>
#include <cstdint>
#include <deque>

namespace {

// The number goes into both the first and the last column, so a row that is out of order, doubled
// or built from two different lines differs from what its index says it should show.
QStringList texts_of(int index)
{
    const QString number = QString::number(index);
    return {QStringLiteral("belvorant.t_") + number, QStringLiteral("check"), QStringLiteral("status"),
        QStringLiteral("Mensagem ") + number};
}

// The lines carry the numbers first to first + count - 1, in that order. No table number is passed
// to make_result_line here, so these lines suit tests that look at order and storage, not at the
// per-table filter.
std::deque<ui::ResultLine> queued(int first, int count)
{
    std::deque<ui::ResultLine> lines;
    for (int index = first; index < first + count; ++index) {
        const QStringList texts = texts_of(index);
        lines.push_back(ui::make_result_line(texts[0], texts[1], texts[2], texts[3]));
    }
    return lines;
}

// Reads through index() and data() with the default display role, as a view would, so under the
// filter row counts the shown rows, not the lines held.
QStringList shown_texts(const QAbstractItemModel& model, int row)
{
    QStringList texts;
    for (int column = 0; column < model.columnCount(); ++column)
        texts.append(model.index(row, column).data().toString());
    return texts;
}

using Texts = QStringList;

// Hands lines to a model as the feed does: lines in a row with the same table text answer for one table
// (tables numbered in the order they come), and each call ends with the tables' progress reports, unless the
// last table is still open.
struct Feeder {
    explicit Feeder(ui::ResultModel& fed)
        : model(fed)
    {
    }
    // Held by reference: the model must outlive its Feeder, and a test may call the model directly
    // between two appends.
    ui::ResultModel& model;
    // Number of the table the next line answers for, or of the one still open. After an append
    // that closed its last table it already points one past it.
    std::uint32_t table = 0;
    QString last_table;
    // True while a table is open, that is, between its first line and the progress report that
    // ends it. It lets a table continue over two appends, as when db.c's warning comes in one call
    // and its OK in the next.
    bool started = false;

    void append(const QList<Texts>& rows, bool last_open = false)
    {
        std::deque<ui::ResultLine> lines;
        for (const Texts& row : rows) {
            // Both conditions count. Without started, the first line after a closed table would
            // raise the number a second time, because the end of append has already moved on. For
            // rows db.a, db.b, db.b on a new Feeder the lines get tables 0, 1, 1.
            if (started && row[0] != last_table)
                ++table;
            started = true;
            last_table = row[0];
            lines.push_back(ui::make_result_line(row[0], row[1], row[2], row[3], table));
        }
        model.append(lines, lines.size());
        if (!last_open && started) {
            // The argument is a count, one past the last ended table: after tables 0 and 1 it is
            // 2. Calling it after the lines are in matters, since a table without a status line is
            // judged at its end by the lines the model already has.
            model.end_tables(table + 1);
            // The next line, whatever its table text, answers for the next table.
            ++table;
            started = false;
        }
    }
};

// Each call numbers its tables from 0 again. A test that feeds a model in several steps and
// depends on which table a line belongs to has to keep one Feeder instead.
void append(ui::ResultModel& model, const QList<Texts>& rows)
{
    Feeder(model).append(rows);
}

// Gives what a user would see at this moment: with the filter on, rowCount() counts just the lines
// that pass, so comparing the whole list also catches a line too many.
QList<Texts> shown(const ui::ResultModel& model)
{
    QList<Texts> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        Texts texts;
        for (int column = 0; column < model.columnCount(); ++column)
            texts.append(model.index(row, column).data().toString());
        rows.append(texts);
    }
    return rows;
}

Texts line(const QString& table, const QString& type, const QString& text = QStringLiteral("texto"))
{
    return {table, QStringLiteral("check"), type, text};
}

// Expected first line of every copy, with its line end. The titles must stay the same as the
// model's horizontal headers.
const QString header = QStringLiteral("Tabela\tOperação\tTipo de Mensagem\tTexto da Mensagem\n");

} // namespace

// Qt Test runs each private slot as a test and pairs it by name with the slot ending in _data,
// which supplies its rows; renaming one without the other breaks the pair. Q_OBJECT in a source
// file is why the .moc is included at the end, after the class is complete.
class TestResultModel final : public QObject {
    Q_OBJECT

private slots:
    void has_four_named_columns_of_shown_only_cells();
    void takes_lines_in_slices_in_order_data();
    void takes_lines_in_slices_in_order();
    void clear_empties_it_for_the_next_run();
    void red_lines_are_the_server_s_errors_data();
    void red_lines_are_the_server_s_errors();
    void filter_keeps_the_tables_with_errors_and_warnings_data();
    void filter_keeps_the_tables_with_errors_and_warnings();
    void lines_arriving_under_the_filter_show_when_they_pass();
    void copies_are_tab_separated_under_the_column_titles();
    void copied_fields_paste_into_one_cell_each_data();
    void copied_fields_paste_into_one_cell_each();
    void every_cell_carries_its_full_text_as_tooltip();
};

void TestResultModel::has_four_named_columns_of_shown_only_cells()
{
    ui::ResultModel model;
    // The tester listens to the model's signals and checks its consistency on each change, so it
    // is set up before the first line arrives. QtTest mode turns a broken rule into a failure of
    // the running test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);
    QStringList headers;
    for (int column = 0; column < model.columnCount(); ++column)
        headers.append(model.headerData(column, Qt::Horizontal).toString());
    // The extra parentheses keep the commas inside the braces from being read by the macro as
    // further arguments. The comparison also fixes the column count at four, on which the loop
    // below relies.
    QCOMPARE(headers,
        (QStringList {QStringLiteral("Tabela"), QStringLiteral("Operação"), QStringLiteral("Tipo de Mensagem"),
            QStringLiteral("Texto da Mensagem")}));

    auto lines = queued(0, 1);
    model.append(lines, 1);
    // An exact comparison: any further flag, such as selectable or editable, fails it.
    for (int column = 0; column < model.columnCount(); ++column)
        QCOMPARE(model.flags(model.index(0, column)), Qt::ItemIsEnabled);
}

void TestResultModel::takes_lines_in_slices_in_order_data()
{
    QTest::addColumn<QList<int>>("slices"); // how many lines each append asks for
    QTest::addColumn<int>("queued_count");  // how many lines wait before the first append

    QTest::newRow("one line") << QList<int> {1} << 1;
    QTest::newRow("nothing asked leaves the queue alone") << QList<int> {0} << 3;
    QTest::newRow("more asked than queued takes what there is") << QList<int> {10} << 4;
    // Parentheses make nine slices of 512; braces would make two slices, 9 and 512. Eight slices
    // take 4096 lines, and the ninth asks for 512 but finds 404.
    QTest::newRow("slices of 512 across two blocks") << QList<int>(9, 512) << 4500;
    QTest::newRow("a slice that ends a block exactly, then one line") << QList<int> {4096, 1} << 4097;
    QTest::newRow("one large slice over three blocks") << QList<int> {9000} << 9000;
}

void TestResultModel::takes_lines_in_slices_in_order()
{
    QFETCH(QList<int>, slices);
    QFETCH(int, queued_count);

    ui::ResultModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto lines = queued(0, queued_count);
    int expected_rows = 0;
    for (int slice : slices) {
        // Worked out before the append, which shortens the queue. With 4 lines queued and 10
        // asked, taken is 4; with 0 asked it is 0 and the queue keeps its 3 lines.
        const int taken = std::min(slice, queued_count - expected_rows);
        model.append(lines, static_cast<std::size_t>(slice));
        expected_rows += taken;
        QCOMPARE(model.rowCount(), expected_rows);
        // The model takes lines out of the caller's queue: what the rows gain, the queue must
        // lose, so nothing is shown twice or dropped between slices.
        QCOMPARE(static_cast<int>(lines.size()), queued_count - expected_rows);
    }
    for (int row = 0; row < model.rowCount(); ++row) {
        // Row and line number agree because the queue started at 0 and no filter is on. The
        // message names the first row that differs, which a bare comparison over thousands of rows
        // would not.
        if (shown_texts(model, row) != texts_of(row))
            QFAIL(qPrintable(QStringLiteral("row %1 shows %2").arg(row).arg(shown_texts(model, row).join(u'|'))));
    }
    // One row past the end must give an invalid QVariant, not an empty string.
    QVERIFY(!model.index(model.rowCount(), 0).data().isValid());
}

void TestResultModel::clear_empties_it_for_the_next_run()
{
    ui::ResultModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // 5000 lines go past one block of 4096, so clear() has more than a single block to empty.
    auto first_run = queued(0, 5000);
    model.append(first_run, 5000);
    QCOMPARE(model.rowCount(), 5000);

    model.clear();
    QCOMPARE(model.rowCount(), 0);

    // Numbers from 7000 on do not occur in the first run, so a line left over from it could not
    // pass for a new one.
    auto second_run = queued(7000, 2);
    model.append(second_run, 2);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(shown_texts(model, 0), texts_of(7000));
    QCOMPARE(shown_texts(model, 1), texts_of(7001));
}

void TestResultModel::red_lines_are_the_server_s_errors_data()
{
    QTest::addColumn<QString>("message_type");
    QTest::addColumn<QColor>("colour"); // invalid: the grid's own text colour

    const QColor red(Qt::red);
    // Has to equal the colour the model returns for warnings; a change there needs the same change
    // here.
    const QColor amber(0x9a, 0x67, 0x00);
    QTest::newRow("error") << QStringLiteral("error") << red;
    QTest::newRow("Error") << QStringLiteral("Error") << red;
    QTest::newRow("ERROR") << QStringLiteral("ERROR") << red;
    QTest::newRow("eRRoR") << QStringLiteral("eRRoR") << red;
    QTest::newRow("status") << QStringLiteral("status") << QColor();
    QTest::newRow("warning: dark amber") << QStringLiteral("warning") << amber;
    QTest::newRow("Warning") << QStringLiteral("Warning") << amber;
    QTest::newRow("note") << QStringLiteral("note") << QColor();
    QTest::newRow("empty") << QString() << QColor();
    // This row and the next show that the whole text must match, apart from upper and lower case:
    // neither a longer word nor a trailing blank counts as an error.
    QTest::newRow("errors") << QStringLiteral("errors") << QColor();
    QTest::newRow("error with a blank after it") << QStringLiteral("error ") << QColor();
}

void TestResultModel::red_lines_are_the_server_s_errors()
{
    QFETCH(QString, message_type);
    QFETCH(QColor, colour);

    ui::ResultModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    std::deque<ui::ResultLine> lines;
    lines.push_back(ui::make_result_line(QStringLiteral("belvorant.t"), QStringLiteral("check"), message_type,
        QStringLiteral("texto")));
    model.append(lines, 1);
    for (int column = 0; column < model.columnCount(); ++column) {
        const QVariant brush = model.index(0, column).data(Qt::ForegroundRole);
        // For an ordinary line the model must return no brush at all, so that the view falls back
        // to its own text colour. The loop runs over each column because the whole line is
        // coloured, not just the type.
        QCOMPARE(brush.isValid(), colour.isValid());
        if (colour.isValid())
            QCOMPARE(brush.value<QBrush>().color(), colour);
    }
    // The comparison that ignores case must not change the text: "eRRoR" is still shown as
    // "eRRoR".
    QCOMPARE(model.index(0, ui::result_column::message_type).data().toString(), message_type);
}

void TestResultModel::filter_keeps_the_tables_with_errors_and_warnings_data()
{
    // The middle table answers with a line of this type and then "OK": kept when that makes it a table with
    // an error or a warning, by the tally's rule.
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("kept");
    QTest::newRow("error") << QStringLiteral("error") << true;
    QTest::newRow("Error, as CHECK spells it for a broken view") << QStringLiteral("Error") << true;
    QTest::newRow("ERROR") << QStringLiteral("ERROR") << true;
    QTest::newRow("warning") << QStringLiteral("warning") << true;
    QTest::newRow("Warning") << QStringLiteral("Warning") << true;
    QTest::newRow("status") << QStringLiteral("status") << false;
    QTest::newRow("note") << QStringLiteral("note") << false;
    QTest::newRow("info") << QStringLiteral("info") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("a word that only begins like one") << QStringLiteral("errors") << false;
    QTest::newRow("padded") << QStringLiteral(" error") << false;
}

void TestResultModel::filter_keeps_the_tables_with_errors_and_warnings()
{
    QFETCH(QString, type);
    QFETCH(bool, kept);

    ui::ResultModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const Texts ok_b = line(QStringLiteral("db.b"), QStringLiteral("status"), QStringLiteral("OK"));
    // The last table is REPAIR on InnoDB: a note alone, which no status line calls done.
    const QList<Texts> rows = {line(QStringLiteral("db.a"), QStringLiteral("status"), QStringLiteral("OK")),
        line(QStringLiteral("db.b"), type), ok_b, line(QStringLiteral("db.c"), QStringLiteral("note"))};
    append(model, rows);

    model.set_problems_only(true);
    // When db.b is kept, both its lines show, its "OK" included, so rows 1 to 3 remain; otherwise
    // just db.c's note in row 3 does. Filtering goes by table, not by line.
    const QList<Texts> expected = kept ? rows.mid(1) : rows.mid(3);
    QCOMPARE(shown(model), expected);
    QString copied = header;
    for (const Texts& row : expected)
        copied += row.join(u'\t') + u'\n';
    QCOMPARE(copied_text(model, ui::CopiedLines::problems), copied);
    // Switching the filter off must bring back each line in its old order: the filter hides lines
    // and does not discard them.
    model.set_problems_only(false);
    QCOMPARE(shown(model), rows);
}

void TestResultModel::lines_arriving_under_the_filter_show_when_they_pass()
{
    ui::ResultModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const Texts ok = line(QStringLiteral("db.a"), QStringLiteral("status"), QStringLiteral("OK"));
    const Texts broken = line(QStringLiteral("db.b"), QStringLiteral("Error"), QStringLiteral("Corrupt"));
    const Texts warned = line(QStringLiteral("db.c"), QStringLiteral("warning"), QStringLiteral("1 client is using"));
    const Texts warned_ok = line(QStringLiteral("db.c"), QStringLiteral("status"), QStringLiteral("OK"));
    const Texts noted = line(QStringLiteral("db.d"), QStringLiteral("note"));
    const Texts noted_ok = line(QStringLiteral("db.d"), QStringLiteral("status"), QStringLiteral("OK"));
    const Texts cannot = line(QStringLiteral("db.e"), QStringLiteral("note"), QStringLiteral("doesn't support repair"));

    Feeder feed(model);
    feed.append({ok, broken});
    model.set_problems_only(true);
    QCOMPARE(shown(model), QList<Texts>({broken}));
    // A note before "OK" is an OK table.
    feed.append({noted, noted_ok});
    QCOMPARE(shown(model), QList<Texts>({broken}));
    // A table shows from its first warning line on, before its end...
    feed.append({warned}, true);
    QCOMPARE(shown(model), QList<Texts>({broken, warned}));
    feed.append({warned_ok});
    QCOMPARE(shown(model), QList<Texts>({broken, warned, warned_ok}));
    // ...and one with a note alone only at its end, when no status line has called it done.
    feed.append({cannot}, true);
    QCOMPARE(shown(model), QList<Texts>({broken, warned, warned_ok}));
    // The append above left db.e open as table 4, so the test reports its end itself with 5. No
    // line arrives here, yet a row has to appear.
    model.end_tables(feed.table + 1);
    QCOMPARE(shown(model), QList<Texts>({broken, warned, warned_ok, cannot}));
    QCOMPARE(model.kept_index(1), std::size_t{4});
    QCOMPARE(model.shown_row(4), 1);
    QCOMPARE(model.shown_row(3), -1);

    model.set_problems_only(false);
    QCOMPARE(shown(model), QList<Texts>({ok, broken, noted, noted_ok, warned, warned_ok, cannot}));

    // A new run empties the grid and keeps the filter as the user left it.
    model.set_problems_only(true);
    model.clear();
    QCOMPARE(model.rowCount(), 0);
    // A fresh Feeder restarts at table 0, as the cleared model expects for a new run.
    Feeder next(model);
    next.append({ok, warned});
    QCOMPARE(shown(model), QList<Texts>({warned}));
    QVERIFY(model.problems_only());
}

void TestResultModel::copies_are_tab_separated_under_the_column_titles()
{
    ui::ResultModel model;
    // Texts go out exactly as received: spaces at either end, accents, an empty type.
    const Texts first = {QStringLiteral("belvorant.configuração"), QStringLiteral("check"), QStringLiteral("status"),
        QStringLiteral("OK")};
    const Texts second = {QStringLiteral(" belvorant.x "), QStringLiteral("repair"), QString(),
        QStringLiteral("  The storage engine for the table doesn't support repair ")};
    const Texts third = {QStringLiteral("belvorant.v"), QStringLiteral("check"), QStringLiteral("Error"),
        QStringLiteral("View 'belvorant.v' references invalid table(s)")};
    QCOMPARE(copied_text(model, ui::CopiedLines::all), header);
    append(model, {first, second, third});

    const QString all = header
        + QStringLiteral("belvorant.configuração\tcheck\tstatus\tOK\n"
                         " belvorant.x \trepair\t\t  The storage engine for the table doesn't support repair \n"
                         "belvorant.v\tcheck\tError\tView 'belvorant.v' references invalid table(s)\n");
    QCOMPARE(copied_text(model, ui::CopiedLines::all), all);
    // The filter is off, so this copy picks its lines by itself. The second table counts as a
    // problem although its type is empty, because it ended without a status line; the first ended
    // with "OK" and is left out.
    QCOMPARE(copied_text(model, ui::CopiedLines::problems),
        header
            + QStringLiteral(" belvorant.x \trepair\t\t  The storage engine for the table doesn't support repair \n"
                             "belvorant.v\tcheck\tError\tView 'belvorant.v' references invalid table(s)\n"));
    QCOMPARE(copied_text(model, std::size_t{1}),
        header + QStringLiteral(" belvorant.x \trepair\t\t  The storage engine for the table doesn't support repair \n"));
    // "Copiar tudo" takes every line, also those the filter hides.
    model.set_problems_only(true);
    QCOMPARE(copied_text(model, ui::CopiedLines::all), all);
}

void TestResultModel::copied_fields_paste_into_one_cell_each_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("copied");
    QTest::newRow("plain") << QStringLiteral("belvorant.pedidos") << QStringLiteral("belvorant.pedidos");
    // Quotes are added just for a tab, a line feed, a carriage return or a double quote; blanks
    // and an apostrophe do not call for them.
    QTest::newRow("blanks and a single quote stay as they are")
        << QStringLiteral(" it's ok ") << QStringLiteral(" it's ok ");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("a tab") << QStringLiteral("notas\tfiscais") << QStringLiteral("\"notas\tfiscais\"");
    QTest::newRow("a line feed") << QStringLiteral("notas\nfiscais") << QStringLiteral("\"notas\nfiscais\"");
    QTest::newRow("a carriage return") << QStringLiteral("notas\rfiscais") << QStringLiteral("\"notas\rfiscais\"");
    QTest::newRow("double quotes, doubled inside")
        << QStringLiteral("View \"v\" is \"broken\"") << QStringLiteral("\"View \"\"v\"\" is \"\"broken\"\"\"");
    // One quote becomes four: the opening one, the quote itself doubled, and the closing one.
    QTest::newRow("only a double quote") << QStringLiteral("\"") << QStringLiteral("\"\"\"\"");
}

void TestResultModel::copied_fields_paste_into_one_cell_each()
{
    QFETCH(QString, text);
    QFETCH(QString, copied);
    QCOMPARE(ui::copied_field(text), copied);

    // In a copied line, in any column: still one line of four cells for a reader of tab-separated text.
    ui::ResultModel model;
    // The text stands in the first and the last column, so its quoting is tried both at the start
    // of the line and right before the line end.
    append(model, {{text, QStringLiteral("check"), QStringLiteral("status"), text}});
    QCOMPARE(copied_text(model, std::size_t{0}),
        header + copied + QStringLiteral("\tcheck\tstatus\t") + copied + u'\n');
}

void TestResultModel::every_cell_carries_its_full_text_as_tooltip()
{
    ui::ResultModel model;
    const Texts long_line = {QStringLiteral("belvorant_loja.") + QString(200, u't'), QStringLiteral("check"),
        QStringLiteral("Error"),
        QStringLiteral("View 'belvorant.v' references invalid table(s) or column(s) or function(s) or "
                       "definer/invoker of view lack rights to use them")};
    append(model, {long_line});
    // These texts hold nothing that looks like a tag, so the tooltip must equal them character for
    // character, however long they are.
    for (int column = 0; column < 4; ++column)
        QCOMPARE(model.index(0, column).data(Qt::ToolTipRole).toString(), long_line[column]);

    // A name that looks like markup shows as it is, not as markup.
    const Texts marked_up = {QStringLiteral("belvorant.notas<br>fiscais"), QStringLiteral("check"),
        QStringLiteral("status"), QStringLiteral("<b>OK</b>")};
    append(model, {marked_up});
    for (int column : {0, 3}) {
        QTextDocument tooltip;
        // Reads the tooltip as rich text, as Qt does when a tooltip looks like markup. Left
        // unescaped, "<br>" would turn into a line break and "<b>OK</b>" into a plain "OK", and
        // the comparison would fail.
        tooltip.setHtml(model.index(1, column).data(Qt::ToolTipRole).toString());
        QCOMPARE(tooltip.toPlainText(), marked_up[column]);
    }
}

// Starts a QCoreApplication, so the tests run without a display; a test that needs widgets would
// need a different main macro.
QTEST_GUILESS_MAIN(TestResultModel)
#include "tst_result_model.moc"
