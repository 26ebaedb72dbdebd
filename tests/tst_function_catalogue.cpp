// Without a server: what the function catalogue says of each function (the boxes' items, the caption's verb,
// the question before a run), the statement it words for a table, and which engines do the work.
#include "run/function_catalogue.h"

#include <QTest>

// Compares the free functions in the run namespace with literal expected values, so that a change
// of wording, order or letter case fails a named row. Three of the tests are driven by data: one
// slot declares typed columns and fills rows, and its partner runs once per row, fetching the
// values before it compares them. The rows share no state, so one can be added or removed without
// touching the others. Together they fix how names and options are matched and what a name outside
// the catalogue gets.
class TestFunctionCatalogue final : public QObject {
    Q_OBJECT

private slots:
    void the_function_box_offers_the_functions_in_order();
    // Qt Test pairs a slot with its data by the suffix _data, so renaming one of the two means
    // renaming the other.
    void each_function_data();
    void each_function();
    void statement_data();
    void statement();
    void engines_data();
    void engines();
};

void TestFunctionCatalogue::the_function_box_offers_the_functions_in_order()
{
    // The order counts as well as the content. The parentheses around the list keep its commas
    // from being read as further arguments of the macro.
    QCOMPARE(run::function_names(),
        (QStringList{QStringLiteral("Check"), QStringLiteral("Optimize"), QStringLiteral("Repair"),
            QStringLiteral("Analyze")}));
}

void TestFunctionCatalogue::each_function_data()
{
    // Each row must stream its values in this column order and with these types, and the QFETCH
    // calls repeat both name and type.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("verb");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("title"); // the statement as the confirmation names it, with `option`

    QTest::newRow("Check: five options, asks nothing")
        << QStringLiteral("Check")
        << QStringList{QStringLiteral("Quick"), QStringLiteral("Extended"), QStringLiteral("Fast"),
               QStringLiteral("Medium"), QStringLiteral("Changed")}
        << QStringLiteral("Verificando") << false << QStringLiteral("Quick") << QStringLiteral("CHECK TABLE QUICK");
    // A list holding one empty string is not an empty list: the function has one choice, which
    // adds nothing to the title. The unknown function below has no choices at all.
    QTest::newRow("Optimize: the one empty option, asks first")
        << QStringLiteral("Optimize") << QStringList{QString()} << QStringLiteral("Otimizando") << true << QString()
        << QStringLiteral("OPTIMIZE TABLE");
    QTest::newRow("Repair: three options, asks first, the option in capitals")
        << QStringLiteral("Repair")
        << QStringList{QStringLiteral("Quick"), QStringLiteral("Extended"), QStringLiteral("Use_FRM")}
        << QStringLiteral("Reparando") << true << QStringLiteral("Use_FRM") << QStringLiteral("REPAIR TABLE USE_FRM");
    QTest::newRow("Analyze: the one empty option, asks nothing")
        << QStringLiteral("Analyze") << QStringList{QString()} << QStringLiteral("Analisando") << false << QString()
        << QStringLiteral("ANALYZE TABLE");
    // With an empty option the title ends at TABLE, with no blank after it.
    QTest::newRow("the worker's name in capitals is the same function")
        << QStringLiteral("REPAIR")
        << QStringList{QStringLiteral("Quick"), QStringLiteral("Extended"), QStringLiteral("Use_FRM")}
        << QStringLiteral("Reparando") << true << QString() << QStringLiteral("REPAIR TABLE");
    // The option is dropped along with the unknown name: Vacuum with Full gives CHECK TABLE, not
    // CHECK TABLE FULL.
    QTest::newRow("an unknown function offers nothing, runs as a check and asks nothing")
        << QStringLiteral("Vacuum") << QStringList{} << QStringLiteral("Verificando") << false
        << QStringLiteral("Full") << QStringLiteral("CHECK TABLE");
}

void TestFunctionCatalogue::each_function()
{
    QFETCH(QString, name);
    QFETCH(QStringList, options);
    QFETCH(QString, verb);
    QFETCH(bool, asks);
    QFETCH(QString, option);
    QFETCH(QString, title);
    // A failed QCOMPARE returns from the slot, so the later comparisons are skipped for that row
    // only.
    QCOMPARE(run::options_of(name), options);
    QCOMPARE(run::verb_of(name), verb);
    QCOMPARE(run::asks_confirmation(name), asks);
    QCOMPARE(run::statement_title(name, option), title);
}

void TestFunctionCatalogue::statement_data()
{
    QTest::addColumn<QString>("function_name");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("expected");

    // Blanks around the function name and the option are trimmed, and only the function name is
    // put in capitals: "  check " and " Quick " give CHECK and Quick.
    QTest::newRow("check in small letters with blanks around it and the option") << QStringLiteral(
        "  check ") << QStringLiteral(" Quick ") << QStringLiteral("t") << QStringLiteral("CHECK TABLE `t` Quick");
    QTest::newRow("optimize with the empty option ends at the closing backtick") << QStringLiteral(
        "Optimize") << QString() << QStringLiteral("clientes") << QStringLiteral("OPTIMIZE TABLE `clientes`");
    // Here the option stays Use_FRM, while the title of the same choice says USE_FRM.
    QTest::newRow("repair keeps the option's letter case")
        << QStringLiteral("Repair") << QStringLiteral("Use_FRM") << QStringLiteral("t")
        << QStringLiteral("REPAIR TABLE `t` Use_FRM");
    QTest::newRow("an unknown function is a check without the option") << QStringLiteral(
        "Vacuum") << QStringLiteral("Extended") << QStringLiteral("t") << QStringLiteral("CHECK TABLE `t`");
    QTest::newRow("analyze with the empty option") << QStringLiteral("Analyze") << QString()
                                                   << QStringLiteral("pedidos")
                                                   << QStringLiteral("ANALYZE TABLE `pedidos`");
    // Each backtick is doubled on its own, so one becomes two and two become four; otherwise the
    // first would close the quoted identifier early.
    QTest::newRow("a backtick in the name is doubled")
        << QStringLiteral("Check") << QStringLiteral("Fast") << QStringLiteral("a`b``c")
        << QStringLiteral("CHECK TABLE `a``b````c` Fast");
    // Unlike the function name and the option, the table name is not trimmed, since blanks inside
    // the backticks belong to the identifier.
    QTest::newRow("blanks and non-ASCII in the name stay as they are") << QStringLiteral(
        "Check") << QString() << QStringLiteral(" tãbela ção ") << QStringLiteral("CHECK TABLE ` tãbela ção `");
}

void TestFunctionCatalogue::statement()
{
    QFETCH(QString, function_name);
    QFETCH(QString, option);
    QFETCH(QString, table);
    QFETCH(QString, expected);
    QCOMPARE(run::statement(function_name, option, table), expected);
}

void TestFunctionCatalogue::engines_data()
{
    QTest::addColumn<QString>("function_name");
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("expected");
    // Both spellings of each engine are listed because the match must ignore letter case.
    for (const char* engine : {"MyISAM", "Aria", "ARCHIVE", "CSV", "myisam", "aria", "Archive", "csv"})
        QTest::addRow("REPAIR serves %s", engine) << QStringLiteral("REPAIR") << QString::fromLatin1(engine) << true;
    // MRG_MyISAM guards against matching by part of a name: it contains MyISAM yet must be
    // refused.
    for (const char* engine : {"InnoDB", "MEMORY", "MRG_MyISAM", "SEQUENCE", ""}) {
        QTest::addRow("REPAIR does not serve %s", *engine ? engine : "no engine (a view)")
            << QStringLiteral("REPAIR") << QString::fromLatin1(engine) << false;
    }
    // The two lists differ both ways: InnoDB is served here but not by REPAIR, and CSV the other
    // way round.
    for (const char* engine : {"MyISAM", "Aria", "InnoDB", "innodb"})
        QTest::addRow("ANALYZE serves %s", engine) << QStringLiteral("ANALYZE") << QString::fromLatin1(engine) << true;
    for (const char* engine : {"MEMORY", "CSV", "MRG_MyISAM", "SEQUENCE", ""}) {
        // The empty engine gets a readable label in the row name, while the value passed on stays
        // empty.
        QTest::addRow("ANALYZE does not serve %s", *engine ? engine : "no engine (a view)")
            << QStringLiteral("ANALYZE") << QString::fromLatin1(engine) << false;
    }
    // MEMORY is refused for REPAIR and ANALYZE above, so this row shows that CHECK is not held to
    // their lists.
    QTest::newRow("CHECK runs on any engine") << QStringLiteral("CHECK") << QStringLiteral("MEMORY") << true;
    // The fallback to CHECK applies to the wording only: here an unknown name is refused, even for
    // an engine that ANALYZE serves.
    QTest::newRow("an unknown function serves none") << QStringLiteral("VACUUM") << QStringLiteral("InnoDB") << false;
}

void TestFunctionCatalogue::engines()
{
    QFETCH(QString, function_name);
    QFETCH(QString, engine);
    QFETCH(bool, expected);
    QCOMPARE(run::accepts(function_name, engine), expected);
}

// No application object is created, so a test added here cannot rely on one. The moc file is
// included below because the Q_OBJECT class is declared in a source file.
QTEST_APPLESS_MAIN(TestFunctionCatalogue)
#include "tst_function_catalogue.moc"
