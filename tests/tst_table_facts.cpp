// What the window says of tables from what the server knows of them: units, fragmentation, tooltips, the marks line,
// the confirmation's warnings, the time left and the space given back; and the index of it that both faces keep,
// with the marking rules drawn from it.
#include "run/number_format.h"
#include "run/table_facts.h"
#include "run/table_index.h"

#include <QTest>

#include <limits>

using namespace run::facts;

namespace {

// Binary units, typed qint64 so that products are worked out in 64 bits: 2048 * GB is 2^41, far
// beyond a 32-bit int. The type also matches the qint64 test columns, so a product can be streamed
// into a row without a cast.
constexpr qint64 KB = 1024;
constexpr qint64 MB = 1024 * KB;
constexpr qint64 GB = 1024 * MB;

// Builds a size that counts as read. The name is fixed to "pedidos" because the tooltip rows
// expect it; rows, check time, the system tablespace mark and the problem stay at their defaults,
// and a test that needs one sets it on the returned copy.
tasks::TableSize sized(qint64 bytes, qint64 free_bytes, const QString& engine = QStringLiteral("MyISAM"))
{
    tasks::TableSize size;
    size.name = QStringLiteral("pedidos");
    size.engine = engine;
    // Without this the numbers below would be ignored: the "no size given" row of
    // fragmentation_data() clears it and expects false although the free space is large.
    size.known = true;
    size.bytes = bytes;
    size.free_bytes = free_bytes;
    return size;
}

// Turns a plain list of engines into kinds, so a confirmation row can be written as names alone.
// The word "view" stands for a view, whose engine is left empty.
tasks::TableKinds kinds(const QStringList& engines)
{
    tasks::TableKinds list;
    for (const QString& engine : engines) {
        const bool view = engine == u"view";
        // The name takes the list's length before the append, so the tables are t0, t1, t2 and so
        // on, without duplicates even when an engine repeats.
        list.append({QStringLiteral("t%1").arg(list.size()), view, view ? QString() : engine});
    }
    return list;
}

// Same as sized(), under a name of its own: the index looks tables up by name, so the fixed
// "pedidos" would make them all one.
tasks::TableSize sized_table(const QString& name, const QString& engine, qint64 bytes, qint64 free_bytes)
{
    tasks::TableSize size = sized(bytes, free_bytes, engine);
    size.name = name;
    return size;
}

// One database as its listings answered: a view; InnoDB, MyISAM and Aria tables, fragmented or not; an engine
// REPAIR does not serve; a table made after the sizes were read; one the server could not open; and "sumida",
// which the table listing named but the listing of kinds did not (dropped in between).
run::TableIndex listed_database()
{
    // Kinds and sizes are set apart, as two separate answers, and do not cover the same tables:
    // "resumo" and "nova" have a kind but no size, and "sumida" has neither. The rows of
    // table_index_data() rest on these gaps.
    run::TableIndex index;
    index.set_kinds({{QStringLiteral("resumo"), true, {}},
        {QStringLiteral("clientes"), false, QStringLiteral("InnoDB")},
        {QStringLiteral("pedidos"), false, QStringLiteral("MyISAM")},
        {QStringLiteral("eventos"), false, QStringLiteral("Aria")},
        {QStringLiteral("sessoes"), false, QStringLiteral("MEMORY")},
        {QStringLiteral("nova"), false, QStringLiteral("MyISAM")},
        {QStringLiteral("historico"), false, QStringLiteral("MyISAM")}});
    // Only the mark, the engine and the server's text are filled in. The byte counts stay at their
    // defaults, and the rows expect 0 bytes and no fragmentation for it.
    tasks::TableSize unopened;
    unopened.name = QStringLiteral("historico");
    unopened.engine = QStringLiteral("MyISAM");
    unopened.unopened = true;
    unopened.problem = QStringLiteral("Index for table 'historico' is corrupt; try to repair it");
    // Views have no sizes: the size listing leaves them out.
    index.set_sizes({sized_table(QStringLiteral("clientes"), QStringLiteral("InnoDB"), 60 * MB, 20 * MB),
        sized_table(QStringLiteral("pedidos"), QStringLiteral("MyISAM"), 8 * MB, 100 * KB),
        sized_table(QStringLiteral("eventos"), QStringLiteral("Aria"), 9 * MB, MB),
        sized_table(QStringLiteral("sessoes"), QStringLiteral("MEMORY"), MB, 0), unopened});
    return index;
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus "_data". QFETCH finds
// a column by its name and type, so a column and its fetch must be changed together.
class TableFactsTest final : public QObject {
    Q_OBJECT

private slots:
    void numbers_and_sizes_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("as_size");
        QTest::addColumn<QString>("expected");
        // The braces give the literal the column's exact type: Qt Test checks the type of each
        // streamed value against the column, and a bare 0 would be an int.
        QTest::newRow("zero") << qint64{0} << false << QStringLiteral("0");
        QTest::newRow("three digits have no dot") << qint64{999} << false << QStringLiteral("999");
        QTest::newRow("a thousand") << qint64{1000} << false << QStringLiteral("1.000");
        QTest::newRow("millions") << qint64{1204332} << false << QStringLiteral("1.204.332");
        // Six digits and a sign make seven characters, so grouping by threes over the whole text
        // would give "-.123.456". The sign has to stay out of the count.
        QTest::newRow("no dot after the minus") << qint64{-123456} << false << QStringLiteral("-123.456");
        QTest::newRow("negative, short head") << qint64{-1234} << false << QStringLiteral("-1.234");
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << false
                                 << QStringLiteral("9.223.372.036.854.775.807");
        // Its magnitude, 9223372036854775808, is one more than qint64 can hold, so the digits
        // cannot be had by simply negating the value as a qint64.
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << false
                                  << QStringLiteral("-9.223.372.036.854.775.808");
        QTest::newRow("no bytes") << qint64{0} << true << QStringLiteral("0 bytes");
        QTest::newRow("one byte") << qint64{1} << true << QStringLiteral("1 byte");
        // The last value shown in bytes; the count is grouped with a dot like any other number.
        QTest::newRow("just under a KB") << qint64{1023} << true << QStringLiteral("1.023 bytes");
        QTest::newRow("4 KB keeps its decimal") << 4 * KB << true << QStringLiteral("4,0 KB");
        // The multiplication comes first on purpose: 18 / 10 alone is 1 in integers. The result,
        // 1932735283 bytes, is a hair under 1.8 GB and is rounded to it.
        QTest::newRow("1.8 GB") << GB * 18 / 10 << true << QStringLiteral("1,8 GB");
        QTest::newRow("12.4 GB") << GB * 124 / 10 << true << QStringLiteral("12,4 GB");
        QTest::newRow("312 MB drops the decimal") << 312 * MB << true << QStringLiteral("312 MB");
        // 102359 / 1024 is 99.96, which becomes 100.0 at one decimal. From 100 on the decimal is
        // dropped, so the choice must look at the rounded value; judged on the raw one, the text
        // would be "100,0 KB".
        QTest::newRow("99.96 KB rounds to 100") << qint64{102359} << true << QStringLiteral("100 KB");
        // 1048535 / 1024 is 1023.96, which rounds to 1024 KB. The rounded value must move up a
        // unit, or the text would read "1.024 KB" for what is shown as "1,0 MB".
        QTest::newRow("1023.96 KB is 1.0 MB") << qint64{1048535} << true << QStringLiteral("1,0 MB");
        QTest::newRow("a binary MB") << MB << true << QStringLiteral("1,0 MB");
        // The unit changes at 1024, not at 1000, so a four-digit count of MB is possible and takes
        // its dot.
        QTest::newRow("1000 MB") << 1000 * MB << true << QStringLiteral("1.000 MB");
        QTest::newRow("beyond GB stays in GB") << 2048 * GB << true << QStringLiteral("2.048 GB");
    }
    void numbers_and_sizes()
    {
        QFETCH(qint64, value);
        QFETCH(bool, as_size);
        QFETCH(QString, expected);
        // One table of rows serves both functions, as_size choosing between them, since size texts
        // follow the same dot grouping as plain numbers.
        QCOMPARE(as_size ? size_text(value) : run::number(value), expected);
    }

    void fragmentation_data()
    {
        QTest::addColumn<tasks::TableSize>("size");
        QTest::addColumn<bool>("expected");
        // free / (data + index + free)
        QTest::newRow("10% and 1 MB free") << sized(9 * MB, MB) << true;
        // One byte more of data makes the share 1048576 / 10485761, just below a tenth. A
        // percentage rounded before the comparison would wrongly pass it as 10%.
        QTest::newRow("just under 10%") << sized(9 * MB + 1, MB) << false;
        // Here half of the space is free, yet it is one byte short of 1 MB. Both limits must be
        // met, so a large share alone does not count.
        QTest::newRow("just under 1 MB free") << sized(MB, MB - 1) << false;
        // The free space may far exceed the data, as it is counted apart from it: 500 MB over 500
        // MB and 1 KB is nearly 100%.
        QTest::newRow("mostly free") << sized(KB, 500 * MB) << true;
        QTest::newRow("nothing free") << sized(GB, 0) << false;
        // By the numbers it would qualify, 64 MB of 65 MB being free. Only the mark set on the
        // next line turns the answer to false.
        tasks::TableSize system = sized(MB, 64 * MB, QStringLiteral("InnoDB"));
        system.in_system_tablespace = true;
        QTest::newRow("system tablespace: the shared file's space") << system << false;
        // The same 64 MB free of 65 MB, this time with the size marked as not known: the numbers
        // must then not be looked at.
        tasks::TableSize unknown = sized(MB, 64 * MB);
        unknown.known = false;
        QTest::newRow("no size given") << unknown << false;
    }
    void fragmentation()
    {
        QFETCH(tasks::TableSize, size);
        QFETCH(bool, expected);
        QCOMPARE(fragmented(size), expected);
    }

    void tooltip_data()
    {
        QTest::addColumn<tasks::TableKind>("kind");
        // Tells a missing size from an empty one. When it is false, the TableSize{} in the row
        // only fills the column and never reaches name_tooltip().
        QTest::addColumn<bool>("has_size");
        QTest::addColumn<tasks::TableSize>("size");
        QTest::addColumn<QString>("expected");
        const tasks::TableKind innodb{QStringLiteral("pedidos"), false, QStringLiteral("InnoDB")};
        const tasks::TableKind myisam{QStringLiteral("pedidos"), false, QStringLiteral("MyISAM")};
        QTest::newRow("engine only") << innodb << false << tasks::TableSize{} << QStringLiteral("pedidos — InnoDB");
        QTest::newRow("a view") << tasks::TableKind{QStringLiteral("pedidos"), true, {}} << false << tasks::TableSize{}
                                << QStringLiteral("pedidos — visão");
        // An empty engine on something that is not a view means the kind has not arrived; the
        // tooltip is then the name alone, with no dangling dash.
        QTest::newRow("kind not known yet") << tasks::TableKind{QStringLiteral("pedidos"), false, {}} << false
                                            << tasks::TableSize{} << QStringLiteral("pedidos");

        // 1536 + 307 is 1843 MB, or 1.8 GB at one decimal. The free share is taken over data and
        // free space together: 312 / (1843 + 312) is 14.48%, shown as 14%. Over the data alone it
        // would be 17%.
        tasks::TableSize big = sized(1536 * MB + 307 * MB, 312 * MB, QStringLiteral("InnoDB"));
        big.rows = 1204332;
        QTest::newRow("InnoDB: rows and free space are the server's estimates")
            << innodb << true << big
            << QStringLiteral("pedidos — InnoDB — cerca de 1.204.332 linhas — 1,8 GB, 312 MB livres (14%, estimado "
                              "pelo servidor)");
        // 1 MB free beside 3 MB of data is 1 / 4, hence 25%. Unlike InnoDB's, the row count
        // carries no "cerca de", while the free space is still told as an estimate.
        tasks::TableSize aria = sized(3 * MB, MB, QStringLiteral("Aria"));
        aria.rows = 98630;
        QTest::newRow("Aria: exact rows, free space the server's estimate")
            << tasks::TableKind{QStringLiteral("pedidos"), false, QStringLiteral("Aria")} << true << aria
            << QStringLiteral("pedidos — Aria — 98.630 linhas — 3,0 MB, 1,0 MB livres (25%, estimado pelo servidor)");
        // For MyISAM neither the rows nor the free space are called estimates. One row takes the
        // singular "linha".
        tasks::TableSize checked = sized(3 * MB, MB);
        checked.rows = 1;
        // The 59 seconds are there to show that the time is cut to the minute, not rounded:
        // 03:10:59 reads 03:10.
        checked.check_time = QDateTime(QDate(2026, 12, 12), QTime(3, 10, 59));
        QTest::newRow("last check, one row")
            << myisam << true << checked
            << QStringLiteral(
                   "pedidos — MyISAM — 1 linha — 3,0 MB, 1,0 MB livres (25%) — verificada em 12/12/2026 03:10");
        // The 4 MB free must not appear, since in the system tablespace they belong to the shared
        // file. The row count was left unset and reads "cerca de 0 linhas".
        tasks::TableSize system = sized(16 * KB, 4 * MB, QStringLiteral("InnoDB"));
        system.in_system_tablespace = true;
        QTest::newRow("system tablespace names no free space")
            << innodb << true << system << QStringLiteral("pedidos — InnoDB — cerca de 0 linhas — 16,0 KB");
        // With the size not known, the row count and the bytes are both left out, rather than
        // shown as zeros.
        tasks::TableSize unknown = sized(0, 0);
        unknown.known = false;
        QTest::newRow("size not given") << myisam << true << unknown << QStringLiteral("pedidos — MyISAM");
        // Copied from the unknown size, so known stays false; the server's text then takes the
        // place where rows and sizes would stand.
        tasks::TableSize crashed = unknown;
        crashed.unopened = true;
        crashed.problem = QStringLiteral("Index for table './belvorant/pedidos.MYI' is corrupt; try to repair it");
        QTest::newRow("not opened: the server's reason")
            << myisam << true << crashed
            << QStringLiteral("pedidos — MyISAM — Index for table './belvorant/pedidos.MYI' is corrupt; try to repair "
                              "it");
        // The missing engine takes its separator with it, so the reason follows the name directly.
        QTest::newRow("not opened, engine not known yet")
            << tasks::TableKind{QStringLiteral("pedidos"), false, {}} << true << crashed
            << QStringLiteral("pedidos — Index for table './belvorant/pedidos.MYI' is corrupt; try to repair it");
    }
    void tooltip()
    {
        QFETCH(tasks::TableKind, kind);
        QFETCH(bool, has_size);
        QFETCH(tasks::TableSize, size);
        QFETCH(QString, expected);
        // The size goes in as an optional, so that "no size read" is a case of its own and not a
        // table of 0 bytes.
        QCOMPARE(name_tooltip(kind, has_size ? std::optional(size) : std::nullopt), expected);
    }

    void marks_line_data()
    {
        QTest::addColumn<qsizetype>("marked");
        QTest::addColumn<qsizetype>("total");
        QTest::addColumn<qint64>("bytes"); // negative: sizes not read
        QTest::addColumn<QString>("expected");
        QTest::newRow("sizes not read") << qsizetype{300} << qsizetype{3201} << qint64{-1}
                                        << QStringLiteral("300 de 3.201 tabelas marcadas");
        QTest::newRow("with the marked size") << qsizetype{300} << qsizetype{3201} << GB * 124 / 10
                                              << QStringLiteral("300 de 3.201 tabelas marcadas — 12,4 GB");
        // Zero bytes with the sizes read is a real answer and is shown; only the -1 of the other
        // rows leaves the size out.
        QTest::newRow("none marked") << qsizetype{0} << qsizetype{12} << qint64{0}
                                     << QStringLiteral("0 de 12 tabelas marcadas — 0 bytes");
        // A database of one table puts noun and participle in the singular: "tabela marcada". The
        // row above keeps the plural with none marked, its database having 12 tables.
        QTest::newRow("a database of one table") << qsizetype{1} << qsizetype{1} << qint64{-1}
                                                 << QStringLiteral("1 de 1 tabela marcada");
    }
    void marks_line()
    {
        QFETCH(qsizetype, marked);
        QFETCH(qsizetype, total);
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        // Only a negative value becomes nullopt. Testing for zero here would lose the "none
        // marked" case.
        QCOMPARE(marks_text(marked, total, bytes < 0 ? std::nullopt : std::optional(bytes)), expected);
    }

    void confirmation_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QStringList>("engines"); // "view" for a view
        QTest::addColumn<QStringList>("expected");
        // These three lines are shared between rows; the counts of 2 in the first two come from
        // the mixed list below, so changing that list means changing them too.
        const QString rebuilt =
            QStringLiteral("2 tabelas InnoDB serão recriadas (OPTIMIZE recria a tabela e atualiza estatísticas).");
        const QString views = QStringLiteral("2 visões não são tabelas e terminarão com erro.");
        const QString use_frm = QStringLiteral("USE_FRM recria o índice a partir da definição: "
                                               "use somente se REPAIR comum falhar; linhas podem ser perdidas.");
        // InnoDB appears in two spellings that must be counted as one engine, giving 2 under the
        // name "InnoDB". MyISAM and Aria are there to add no line, and the two views are counted
        // apart from the tables.
        const QStringList mixed{QStringLiteral("InnoDB"), QStringLiteral("MyISAM"), QStringLiteral("view"),
            QStringLiteral("MEMORY"), QStringLiteral("innodb"), QStringLiteral("Aria"), QStringLiteral("view")};

        QTest::newRow("CHECK warns of nothing") << QStringLiteral("CHECK") << QString() << mixed << QStringList{};
        QTest::newRow("OPTIMIZE over mixed tables")
            << QStringLiteral("OPTIMIZE") << QString() << mixed << QStringList{rebuilt, views};
        // Spaces around the function and lower case must not matter: a strict comparison would
        // drop both warnings without a sign.
        QTest::newRow("OPTIMIZE as the box spells it")
            << QStringLiteral(" optimize ") << QString() << mixed << QStringList{rebuilt, views};
        QTest::newRow("OPTIMIZE over MyISAM and Aria only")
            << QStringLiteral("OPTIMIZE") << QString() << QStringList{QStringLiteral("MyISAM"), QStringLiteral("Aria")}
            << QStringList{};
        // InnoDB and MEMORY each get a line with their own count, so plural and singular verbs are
        // both covered; the views come last.
        QTest::newRow("REPAIR over mixed tables, a line per engine")
            << QStringLiteral("REPAIR") << QString() << mixed
            << QStringList{QStringLiteral("2 tabelas InnoDB não suportam REPAIR e serão apenas relatadas."),
                   QStringLiteral("1 tabela MEMORY não suporta REPAIR e será apenas relatada."), views};
        // CSV and ARCHIVE count as repairable alongside MyISAM, so the only line left is the
        // warning about the option itself.
        QTest::newRow("REPAIR USE_FRM over repairable tables")
            << QStringLiteral("REPAIR") << QStringLiteral("USE_FRM")
            << QStringList{QStringLiteral("MyISAM"), QStringLiteral("CSV"), QStringLiteral("ARCHIVE")}
            << QStringList{use_frm};
        // QUICK brings no warning of its own, unlike USE_FRM, and a single view changes the whole
        // sentence to the singular.
        QTest::newRow("REPAIR QUICK over one view")
            << QStringLiteral("REPAIR") << QStringLiteral("QUICK") << QStringList{QStringLiteral("view")}
            << QStringList{QStringLiteral("1 visão não é tabela e terminará com erro.")};
        // The parentheses ask for 1234 copies of the same engine, enough for the count to need a
        // dot.
        QTest::newRow("counts in dots")
            << QStringLiteral("OPTIMIZE") << QString() << QStringList(1234, QStringLiteral("InnoDB"))
            << QStringList{QStringLiteral(
                   "1.234 tabelas InnoDB serão recriadas (OPTIMIZE recria a tabela e atualiza estatísticas).")};
    }
    void confirmation()
    {
        QFETCH(QString, function);
        QFETCH(QString, option);
        QFETCH(QStringList, engines);
        QFETCH(QStringList, expected);
        QCOMPARE(confirmation_lines(function, option, kinds(engines)), expected);
    }

    void time_left_data()
    {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("left");
        QTest::addColumn<qint64>("elapsed_ms");
        QTest::addColumn<qsizetype>("tables_done");
        QTest::addColumn<QString>("expected");
        // At 1 MB a second: `left` MB take `left` seconds.
        QTest::newRow("before 5 s") << 4 * MB << 600 * MB << qint64{4999} << qsizetype{3} << QString();
        // With nothing done there is no speed to work from: dividing by the bytes done would be a
        // division by zero. The text must be empty although 9 s have passed.
        QTest::newRow("no table done") << qint64{0} << 600 * MB << qint64{9000} << qsizetype{0} << QString();
        // Four tables are finished but hold no bytes, so a check on the number of tables alone
        // would not be enough to avoid that division.
        QTest::newRow("only empty tables done") << qint64{0} << 600 * MB << qint64{9000} << qsizetype{4} << QString();
        // 5 MB in 5 s is 1 MB/s, so 150 MB take 150 s, or 2.5 min, and the half goes up to 3. The
        // 5000 ms are also the first moment at which an estimate is given.
        QTest::newRow("150 s is 3 min") << 5 * MB << 150 * MB << qint64{5000} << qsizetype{1}
                                        << QStringLiteral(" — cerca de 3 min restantes");
        QTest::newRow("90 s is 2 min") << 5 * MB << 90 * MB << qint64{5000} << qsizetype{1}
                                       << QStringLiteral(" — cerca de 2 min restantes");
        // 89 s is 1.48 min and goes down to 1, one second below the row above, where 1.5 goes up
        // to 2.
        QTest::newRow("89 s is about 1 min") << 10 * MB << 89 * MB << qint64{10000} << qsizetype{2}
                                             << QStringLiteral(" — cerca de 1 min restantes");
        QTest::newRow("45 s is about 1 min") << 10 * MB << 45 * MB << qint64{10000} << qsizetype{2}
                                             << QStringLiteral(" — cerca de 1 min restantes");
        // The change to "menos de 1 min" lies between 44 and 45 s. Plain rounding would not give
        // it, as 44 s is 0.73 min and would still round to 1, so this limit is a rule of its own.
        QTest::newRow("44 s") << 10 * MB << 44 * MB << qint64{10000} << qsizetype{2}
                              << QStringLiteral(" — menos de 1 min restantes");
        // No bytes left is still an answer, not an empty text: the speed is known and the time
        // comes to 0 s.
        QTest::newRow("nothing left with a size") << 10 * MB << qint64{0} << qint64{10000} << qsizetype{2}
                                                  << QStringLiteral(" — menos de 1 min restantes");
        // This row runs slower than the others: 1 MB in 5 s is 0.2 MB/s, so 7200 MB take 36000 s,
        // which is 600 min. Long times are not turned into hours.
        QTest::newRow("hours in minutes") << MB << 7200 * MB << qint64{5000} << qsizetype{1}
                                          << QStringLiteral(" — cerca de 600 min restantes");
    }
    void time_left()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, left);
        QFETCH(qint64, elapsed_ms);
        QFETCH(qsizetype, tables_done);
        QFETCH(QString, expected);
        QCOMPARE(time_left_text(done, left, elapsed_ms, tables_done), expected);
    }

    // The marking rules both faces apply ("Desmarcar visões" and --skip-views, the REPAIR marking and --select
    // repairable, the fragmented marking and --select fragmented) and what the question and the run learn of
    // each table.
    void table_index_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("view");
        QTest::addColumn<bool>("accepts_repair");
        QTest::addColumn<bool>("fragmented");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("unopened");
        QTest::newRow("a view is neither repaired nor sized") << QStringLiteral("resumo") << true << false << false
                                                              << QString() << qint64{0} << false;
        // 20 MB free of 80 MB is 25%, so it is fragmented, while its engine keeps it out of
        // REPAIR: the two marks are independent.
        QTest::newRow("InnoDB: fragmented, not repaired") << QStringLiteral("clientes") << false << false << true
                                                          << QStringLiteral("InnoDB") << 60 * MB << false;
        // 100 KB free misses both limits, being under 1 MB and only about 1% of the whole.
        QTest::newRow("MyISAM with little free space") << QStringLiteral("pedidos") << false << true << false
                                                       << QStringLiteral("MyISAM") << 8 * MB << false;
        QTest::newRow("Aria at 10% and 1 MB free") << QStringLiteral("eventos") << false << true << true
                                                  << QStringLiteral("Aria") << 9 * MB << false;
        QTest::newRow("an engine REPAIR does not serve") << QStringLiteral("sessoes") << false << false << false
                                                         << QStringLiteral("MEMORY") << MB << false;
        // The sizes were read but hold no entry for it, so it adds 0 bytes instead of making the
        // whole sum unknown.
        QTest::newRow("a table without sizes is not fragmented") << QStringLiteral("nova") << false << true << false
                                                                 << QStringLiteral("MyISAM") << qint64{0} << false;
        QTest::newRow("unopened: REPAIR is for it, no size") << QStringLiteral("historico") << false << true << false
                                                            << QStringLiteral("MyISAM") << qint64{0} << true;
        // Without an engine REPAIR is not assumed to work, and the table is not taken for a view
        // either.
        QTest::newRow("no kind known: a table of unknown engine") << QStringLiteral("sumida") << false << false
                                                                  << false << QString() << qint64{0} << false;
    }
    void table_index()
    {
        QFETCH(QString, table);
        QFETCH(bool, view);
        QFETCH(bool, accepts_repair);
        QFETCH(bool, fragmented);
        QFETCH(QString, engine);
        QFETCH(qint64, bytes);
        QFETCH(bool, unopened);
        const run::TableIndex index = listed_database();
        QCOMPARE(index.is_view(table), view);
        QCOMPARE(index.accepts_repair(table), accepts_repair);
        QCOMPARE(index.fragmented(table), fragmented);
        // Asked for one name, the index must give back one kind, even for "sumida", which it was
        // never told of: the name returns with an empty engine. A caller can thus rely on one kind
        // for each name asked.
        const tasks::TableKinds kinds = index.kinds_of({table});
        QCOMPARE(kinds.size(), 1);
        QCOMPARE(kinds.first().name, table);
        QCOMPARE(kinds.first().is_view, view);
        QCOMPARE(kinds.first().engine, engine);
        // The optional holds a value in every row, 0 included, because the sizes have been set;
        // nullopt is kept for an index that has none.
        QCOMPARE(index.bytes_of({table}), std::optional<qint64>(bytes));
        QCOMPARE(index.each_bytes_of({table}), std::optional<QList<qint64>>(QList<qint64>{bytes}));
        QCOMPARE(index.unopened_tables().contains(table), unopened);
    }

    // Kinds come after every listing, sizes only on request and again after an OPTIMIZE: until sizes are read
    // nothing counts as fragmented and no size is given (the question then says none, and a run reads its own);
    // a new reading replaces the old; a new listing forgets both.
    void table_index_follows_the_listings()
    {
        // The order differs from that of the listing on purpose: each_bytes_of() has to answer in
        // the order of the names asked, as checked further down.
        const QStringList three{QStringLiteral("eventos"), QStringLiteral("resumo"), QStringLiteral("pedidos")};
        run::TableIndex index;
        QVERIFY(!index.kinds_known() && !index.sizes_known());
        QVERIFY(!index.accepts_repair(QStringLiteral("pedidos")));
        // Before any reading the sum is nullopt, not 0, so a caller can tell "not read" from
        // "empty".
        QVERIFY(!index.bytes_of(three));

        const run::TableIndex full = listed_database();
        // What kinds_of() returns can be fed to another index, which then knows these three tables
        // only.
        index.set_kinds(full.kinds_of(three));
        QVERIFY(index.kinds_known() && !index.sizes_known());
        QVERIFY(index.accepts_repair(QStringLiteral("pedidos")));
        QVERIFY(index.is_view(QStringLiteral("resumo")));
        // "eventos" will count as fragmented once its size is set; with kinds alone the answer has
        // to be no.
        QVERIFY(!index.fragmented(QStringLiteral("eventos")));
        QVERIFY(!index.each_bytes_of(three));

        index.set_sizes(full.sizes());
        // 9 MB for "eventos", 0 for the view and 8 MB for "pedidos" make 17 MB. Tables with sizes
        // that were not asked for stay out of the sum.
        QCOMPARE(index.bytes_of(three), std::optional<qint64>(17 * MB));
        // The view holds its place with a 0, so the list stays in step with the names position by
        // position.
        QCOMPARE(index.each_bytes_of(three), std::optional<QList<qint64>>(QList<qint64>{9 * MB, 0, 8 * MB}));
        QVERIFY(index.fragmented(QStringLiteral("eventos")));
        // "historico" is not among the three kinds given to this index, yet it is reported: the
        // set of unopened tables comes from the sizes alone.
        QCOMPARE(index.unopened_tables(), QSet<QString>{QStringLiteral("historico")});

        // After an OPTIMIZE of "eventos": its free space given back, "historico" no longer in the answer.
        index.set_sizes({sized_table(QStringLiteral("eventos"), QStringLiteral("Aria"), 9 * MB, 0)});
        QVERIFY(!index.fragmented(QStringLiteral("eventos")));
        // "pedidos" had 8 MB in the earlier reading and is absent from this one, so it now counts
        // 0. Were the readings merged, the sum would still be 17 MB.
        QCOMPARE(index.bytes_of(three), std::optional<qint64>(9 * MB));
        QVERIFY(index.unopened_tables().isEmpty());
        QCOMPARE(index.sizes().size(), 1);

        index.clear();
        QVERIFY(!index.kinds_known() && !index.sizes_known());
        // Kinds must go along with the sizes: a leftover entry would make a table of the next
        // listing pass for a view if it bore the same name.
        QVERIFY(!index.is_view(QStringLiteral("resumo")));
        QVERIFY(index.sizes().isEmpty());
        QVERIFY(!index.bytes_of(three));
    }

    // What the caption adds for the space an OPTIMIZE gave back (the rule itself is the run's, tst_run_rules).
    void space_given_back()
    {
        // GB / 5 is cut to whole bytes, leaving the sum just under 1.2 GB; rounding to one decimal
        // brings it to "1,2 GB". The text opens with its own dash, ready to be added to a caption.
        QCOMPARE(freed_text(GB + GB / 5), QStringLiteral(" — 1,2 GB liberados"));
        // Nothing given back yields an empty text, so a caller can append the result without a
        // test of its own.
        QCOMPARE(freed_text(0), QString());
    }
};

// Runs under a QCoreApplication, with no display needed, as these tests only compare values and
// text. The .moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TableFactsTest)
#include "tst_table_facts.moc"
