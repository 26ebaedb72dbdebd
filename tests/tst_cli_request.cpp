// The run mode's command line read into a request, with no server: what each option gives, and that every
// wrong command line is refused with one line that says what was wrong (the run then exits 3 without starting).
#include "cli/run_request.h"

#include <QCommandLineParser>
#include <QTest>

// Lets the enum travel in a QVariant, which is how QTest stores a data column of this type and how
// QFETCH gets it back.
Q_DECLARE_METATYPE(cli::Selection)
Q_DECLARE_METATYPE(cli::OutputFormat)

namespace {

// QCommandLineParser takes the first element of the list as the program's name and skips it.
// Without this prefix the first option of each row would be lost: "--run check" would be read as a
// lone "check". The list is taken by value, so the caller's own stays as it was.
QStringList with_program(QStringList arguments)
{
    arguments.prepend(QStringLiteral("belvorant-maintenance"));
    return arguments;
}

// Takes the two steps from words to request: the parser splits the words by the options that
// RunOptions registered, then RunOptions judges the values. A failure in the first step is put
// into the same Reading, with no request and the parser's text, so the tests need not know which
// step refused.
cli::RunOptions::Reading read(const QStringList& arguments)
{
    const cli::RunOptions options;
    QCommandLineParser parser;
    // Makes "-run" mean the long option "run" and not the short options r, u and n. It has to be
    // set before parse().
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    options.add_to(parser);
    // parse() returns false on a bad command line, whereas process() would print the error and end
    // the whole test program.
    if (!parser.parse(with_program(arguments)))
        return {std::nullopt, parser.errorText()};
    return options.read(parser);
}

} // namespace

// QTest runs each private slot as a test and feeds it the rows of the slot with the same name plus
// "_data"; run_mode_asked has no such slot and runs once.
class TestCliRequest final : public QObject {
    Q_OBJECT

private slots:
    void a_request_data();
    void a_request();
    void usage_errors_data();
    void usage_errors();
    void run_mode_asked();
};

void TestCliRequest::a_request_data()
{
    // Each row must stream its values in the order of these columns and with exactly these types,
    // and QFETCH finds them by these names.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("function_name");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<cli::Selection>("selection");
    QTest::addColumn<cli::OutputFormat>("format");
    QTest::addColumn<bool>("flags"); // --skip-views, --dry-run and --quiet all given

    // The same name is written out in a_request(), which has no column for the database; change
    // both together.
    const auto d = QStringLiteral("belvorant_loja");
    QTest::newRow("the least: a function and a database; no option, every table, text")
        << QStringList {QStringLiteral("--run"), QStringLiteral("check"), QStringLiteral("--database"), d}
        << QStringLiteral("Check") << QString() << QStringList() << cli::Selection::all << cli::OutputFormat::text
        << false;
    // "REPAIR" comes back as "Repair" and "use_frm" as "Use_FRM": the request holds the fixed
    // spelling, not the typed one. This row also covers the "--run=value" form.
    QTest::newRow("an option in any case, as the option box spells it")
        << QStringList {QStringLiteral("--run=REPAIR"), QStringLiteral("--database"), d, QStringLiteral("--option"),
               QStringLiteral("use_frm")}
        << QStringLiteral("Repair") << QStringLiteral("Use_FRM") << QStringList() << cli::Selection::all
        << cli::OutputFormat::text << false;
    // Three values go in and two come out: "pedidos, 2026" stays one name despite its comma, "
    // clientes " keeps its blanks, and the third, equal to the first, is dropped.
    QTest::newRow("tables repeated, with commas and blanks, in order; a repeat taken once")
        << QStringList {QStringLiteral("--run"), QStringLiteral("optimize"), QStringLiteral("--database"), d,
               QStringLiteral("--table"), QStringLiteral("pedidos, 2026"), QStringLiteral("--table"),
               QStringLiteral(" clientes "), QStringLiteral("--table"), QStringLiteral("pedidos, 2026")}
        << QStringLiteral("Optimize") << QString()
        << QStringList {QStringLiteral("pedidos, 2026"), QStringLiteral(" clientes ")} << cli::Selection::all
        << cli::OutputFormat::text << false;
    QTest::newRow("the marking actions, JSON and the flags")
        << QStringList {QStringLiteral("--run"), QStringLiteral("analyze"), QStringLiteral("--database"), d,
               QStringLiteral("--select"), QStringLiteral("fragmented"), QStringLiteral("--skip-views"),
               QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--dry-run"),
               QStringLiteral("--quiet")}
        << QStringLiteral("Analyze") << QString() << QStringList() << cli::Selection::fragmented
        << cli::OutputFormat::json << true;
    QTest::newRow("repairable")
        << QStringList {QStringLiteral("--run"), QStringLiteral("repair"), QStringLiteral("--database"), d,
               QStringLiteral("--select"), QStringLiteral("repairable")}
        << QStringLiteral("Repair") << QString() << QStringList() << cli::Selection::repairable
        << cli::OutputFormat::text << false;
}

void TestCliRequest::a_request()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, function_name);
    QFETCH(QString, option);
    QFETCH(QStringList, tables);
    QFETCH(cli::Selection, selection);
    QFETCH(cli::OutputFormat, format);
    QFETCH(bool, flags);

    const cli::RunOptions::Reading reading = read(arguments);
    // On failure this returns from the test, so the dereference below never meets an empty
    // optional.
    QVERIFY2(reading.request.has_value(), qPrintable(reading.error));
    const cli::RunRequest& request = *reading.request;
    QCOMPARE(request.function_name, function_name);
    QCOMPARE(request.option, option);
    QCOMPARE(request.database, QStringLiteral("belvorant_loja"));
    QCOMPARE(request.tables, tables);
    QCOMPARE(request.selection, selection);
    QCOMPARE(request.format, format);
    QCOMPARE(request.skip_views, flags);
    QCOMPARE(request.dry_run, flags);
    QCOMPARE(request.quiet, flags);
    // No row gives --metrics-file, so the path must stay empty.
    QVERIFY(request.metrics_file.isEmpty());
}

void TestCliRequest::usage_errors_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Fragments that must all occur in the one error text, so its wording can change around them.
    QTest::addColumn<QStringList>("error_has");

    // Complete and valid by itself, so in the rows built on it the refusal can only come from what
    // they add.
    const QStringList base {QStringLiteral("--run"), QStringLiteral("check"), QStringLiteral("--database"),
        QStringLiteral("belvorant")};
    QTest::newRow("an unknown function, with the allowed list")
        << QStringList {QStringLiteral("--run"), QStringLiteral("vacuum"), QStringLiteral("--database"),
               QStringLiteral("belvorant")}
        << QStringList {QStringLiteral("'vacuum'"), QStringLiteral("check, optimize, repair, analyze")};
    QTest::newRow("the function box's name is not a --run word either")
        << QStringList {QStringLiteral("--run"), QStringLiteral("Verificando"), QStringLiteral("--database"),
               QStringLiteral("belvorant")}
        << QStringList {QStringLiteral("'Verificando'")};
    QTest::newRow("no database") << QStringList {QStringLiteral("--run"), QStringLiteral("check")}
                                 << QStringList {QStringLiteral("--database")};
    QTest::newRow("an empty database")
        << QStringList {QStringLiteral("--run"), QStringLiteral("check"), QStringLiteral("--database="),}
        << QStringList {QStringLiteral("--database")};
    // The same word is accepted in a_request_data() with repair; here the function is check, so
    // validity depends on the pair.
    QTest::newRow("an option of another function, with this one's list")
        << base + QStringList {QStringLiteral("--option"), QStringLiteral("use_frm")}
        << QStringList {QStringLiteral("'use_frm'"), QStringLiteral("Quick, Extended, Fast, Medium, Changed")};
    QTest::newRow("an option for a function that takes none")
        << QStringList {QStringLiteral("--run"), QStringLiteral("optimize"), QStringLiteral("--database"),
               QStringLiteral("belvorant"), QStringLiteral("--option"), QStringLiteral("quick")}
        << QStringList {QStringLiteral("OPTIMIZE"), QStringLiteral("takes none")};
    QTest::newRow("an unknown selection") << base + QStringList {QStringLiteral("--select"), QStringLiteral("views")}
                                          << QStringList {QStringLiteral("fragmented, repairable")};
    QTest::newRow("an unknown format") << base + QStringList {QStringLiteral("--format"), QStringLiteral("xml")}
                                       << QStringList {QStringLiteral("text, json")};
    QTest::newRow("an empty table name") << base + QStringList {QStringLiteral("--table="),}
                                         << QStringList {QStringLiteral("--table")};
    QTest::newRow("an empty metrics file") << base + QStringList {QStringLiteral("--metrics-file="),}
                                           << QStringList {QStringLiteral("--metrics-file")};
    // With the base's own --database this makes two. A second value is refused rather than
    // replacing the first, unlike --table, which may be repeated.
    QTest::newRow("two databases") << base + QStringList {QStringLiteral("--database"), QStringLiteral("outra")}
                                   << QStringList {QStringLiteral("--database"), QStringLiteral("more than once")};
    QTest::newRow("a stray argument") << base + QStringList {QStringLiteral("pedidos")}
                                      << QStringList {QStringLiteral("'pedidos'")};
    QTest::newRow("a run option without --run")
        << QStringList {QStringLiteral("--database"), QStringLiteral("belvorant")}
        << QStringList {QStringLiteral("--database needs --run")};
}

void TestCliRequest::usage_errors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, error_has);

    const cli::RunOptions::Reading reading = read(arguments);
    QVERIFY(!reading.request.has_value());
    QVERIFY(!reading.error.contains(u'\n'));
    // The match is case-sensitive, and a miss prints the whole error.
    for (const QString& text : error_has)
        QVERIFY2(reading.error.contains(text), qPrintable(reading.error));
}

void TestCliRequest::run_mode_asked()
{
    using cli::RunOptions;
    // The unknown option ahead of --run must not hide it: the answer is needed even when the rest
    // of the line is wrong.
    QVERIFY(RunOptions::asked_in(with_program({QStringLiteral("--frobnicate"), QStringLiteral("--run")})));
    QVERIFY(RunOptions::asked_in(with_program({QStringLiteral("--run=check")})));
    QVERIFY(RunOptions::asked_in(with_program({QStringLiteral("-run"), QStringLiteral("check")})));
    QVERIFY(!RunOptions::asked_in(with_program({QStringLiteral("--frobnicate")})));
    // Only the whole name counts, so a longer word that begins with "--run" does not match.
    QVERIFY(!RunOptions::asked_in(with_program({QStringLiteral("--runner")})));
    // After "--" it is an argument, not an option.
    QVERIFY(!RunOptions::asked_in(with_program({QStringLiteral("--"), QStringLiteral("--run")})));
    // Without --run, the window's command line is read as before: no request, no error.
    const cli::RunOptions::Reading window = read({});
    // A third outcome besides a request or an error: both are empty, so a caller can't take a
    // missing request alone as a failure.
    QVERIFY(!window.request.has_value());
    QVERIFY(window.error.isEmpty());
}

// Creates a QCoreApplication only, so the test runs without a display.
QTEST_GUILESS_MAIN(TestCliRequest)
#include "tst_cli_request.moc"
