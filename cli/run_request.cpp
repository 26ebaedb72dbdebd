/*
 * Declares the run mode's options and turns a parsed command line into a checked RunRequest.
 * asked_in works on the raw arguments, so it can be called before parsing; add_to has to hand the
 * options over before the parser parses, and read then queries that parser with the same option
 * objects. read stops at the first problem, going from stray and repeated options to positional
 * arguments and then the single values. The function is settled before --option, because the
 * allowed options depend on it.
 */
#include "cli/run_request.h"

#include "run/function_catalogue.h"

#include <QCommandLineParser>

namespace cli {

namespace {

// The run mode's functions, by the word --run takes (the statement's keyword in small letters).
QStringList run_words()
{
    QStringList words;
    for (const run::MaintenanceFunction& function : run::functions())
        words.append(function.keyword.toLower());
    return words;
}

QString one_of(const QStringList& allowed)
{
    return allowed.join(QStringLiteral(", "));
}

// The option as the option box spells it, compared in any case and without blanks around it; nullopt when the
// function offers no such option.
std::optional<QString> offered_option(const QString& function_name, const QString& given)
{
    // Returns the catalogue's spelling, not the user's: where QUICK is offered, " quick " gives
    // QUICK. A blank value matches only if the function offers an empty option.
    for (const QString& option : run::options_of(function_name)) {
        if (option.compare(given.trimmed(), Qt::CaseInsensitive) == 0)
            return option;
    }
    return std::nullopt;
}

} // namespace

// The help for --run takes its words from the catalogue, so a function added there is listed
// without an edit here. Options built with a value name expect a value; skip_views_, dry_run_ and
// quiet_ have none and are plain switches.
RunOptions::RunOptions()
    : run_(QStringLiteral("run"),
          QStringLiteral("Runs the statement over the database's tables without a window: ") + one_of(run_words())
              + QStringLiteral("."),
          QStringLiteral("function"))
    , database_(QStringLiteral("database"), QStringLiteral("The database to run on (with --run)."),
          QStringLiteral("name"))
    , option_(QStringLiteral("option"), QStringLiteral("The statement's option, as the option box offers it."),
          QStringLiteral("option"))
    , table_(QStringLiteral("table"), QStringLiteral("Runs on this table only; may be repeated."),
          QStringLiteral("name"))
    , select_(QStringLiteral("select"),
          QStringLiteral("Runs on the tables the window's marking action selects: fragmented or repairable."),
          QStringLiteral("tables"))
    , skip_views_(QStringLiteral("skip-views"), QStringLiteral("Leaves the views out."))
    , format_(QStringLiteral("format"), QStringLiteral("text (the default) or json (JSON Lines)."),
          QStringLiteral("format"))
    , metrics_file_(QStringLiteral("metrics-file"),
          QStringLiteral("Writes the run's metrics there when it ends, in node_exporter's textfile format."),
          QStringLiteral("file"))
    , dry_run_(QStringLiteral("dry-run"),
          QStringLiteral("Says what would run and on which tables, and runs nothing."))
    , quiet_(QStringLiteral("quiet"),
          QStringLiteral("Prints nothing when every table is OK; otherwise only the faulty tables and the end line."))
{
}

void RunOptions::add_to(QCommandLineParser& parser) const
{
    parser.addOptions({run_, database_, option_, table_, select_, skip_views_, format_, metrics_file_, dry_run_,
        quiet_});
}

bool RunOptions::asked_in(const QStringList& arguments)
{
    // The parser has not run yet: --run, --run=WORD and (as Qt's single-dash words are read) -run.
    for (const QString& argument : arguments) {
        // Whatever follows a bare -- is positional, so a --run after it does not ask for the run
        // mode.
        if (argument == u"--")
            return false;
        for (const QString& form : {QStringLiteral("--run"), QStringLiteral("-run")}) {
            // Matching the whole form, or the form plus '=', keeps out longer words that begin
            // alike, such as --runs.
            if (argument == form || argument.startsWith(form + u'='))
                return true;
        }
    }
    return false;
}

RunOptions::Reading RunOptions::read(const QCommandLineParser& parser) const
{
    auto error = [](const QString& text) { return Reading{std::nullopt, text}; };
    if (!parser.isSet(run_)) {
        // The option named is the first one set in this list's order, not the first typed: --quiet
        // --database shop reports --database.
        for (const QCommandLineOption* option : {&database_, &option_, &table_, &select_, &skip_views_, &format_,
                 &metrics_file_, &dry_run_, &quiet_}) {
            if (parser.isSet(*option))
                return error(u"--" + option->names().first() + QStringLiteral(" needs --run."));
        }
        // Neither a request nor an error: the run mode was not asked for.
        return {};
    }
    // Each single-valued option once: two would leave the reader guessing which one counted.
    for (const QCommandLineOption* option : {&run_, &database_, &option_, &select_, &format_, &metrics_file_}) {
        // table_ is not in the list because it may be repeated, nor are the switches, where a
        // second one changes nothing.
        if (parser.values(*option).size() > 1)
            return error(u"--" + option->names().first() + QStringLiteral(" is given more than once."));
    }
    if (!parser.positionalArguments().isEmpty())
        return error(QStringLiteral("unexpected argument '") + parser.positionalArguments().first() + u'\'');

    RunRequest request;
    const QString word = parser.value(run_);
    const run::MaintenanceFunction* function = nullptr;
    // The word has to be among those the error message lists before the catalogue is searched; a
    // search that finds nothing ends in the same error, so function is not null below.
    if (run_words().contains(word.trimmed().toLower()))
        function = run::find_function(word);
    if (function == nullptr)
        return error(QStringLiteral("unknown --run '") + word + QStringLiteral("'; one of: ") + one_of(run_words())
            + u'.');
    request.function_name = function->name;

    // The second test catches an empty value, as in --database=, which isSet alone would accept.
    if (!parser.isSet(database_) || parser.value(database_).isEmpty())
        return error(QStringLiteral("--run needs --database NAME."));
    // As given, to the byte: it is compared with the listing's names exactly.
    request.database = parser.value(database_);

    if (parser.isSet(option_)) {
        const std::optional<QString> option = offered_option(function->name, parser.value(option_));
        if (!option) {
            QStringList allowed;
            // The empty entry means no option and would show as a gap between commas, so the
            // message leaves it out.
            for (const QString& offered : function->options) {
                if (!offered.isEmpty())
                    allowed.append(offered);
            }
            return error(QStringLiteral("unknown --option '") + parser.value(option_) + QStringLiteral("' for ")
                + function->keyword
                + (allowed.isEmpty() ? QStringLiteral("; it takes none.")
                                     : QStringLiteral("; one of: ") + one_of(allowed) + u'.'));
        }
        request.option = *option;
    }

    for (const QString& table : parser.values(table_)) {
        if (table.isEmpty())
            return error(QStringLiteral("--table needs a name."));
        // Repeats are dropped and the first mention keeps its place: a, b, a gives a, b. The
        // comparison is case-sensitive, so Orders and orders both stay.
        if (!request.tables.contains(table))
            request.tables.append(table);
    }

    // Without --select the request keeps Selection::all from its initialiser; that value has no
    // word of its own, so --select all is an error.
    if (parser.isSet(select_)) {
        const QString selection = parser.value(select_).trimmed().toLower();
        if (selection == u"fragmented")
            request.selection = Selection::fragmented;
        else if (selection == u"repairable")
            request.selection = Selection::repairable;
        else
            return error(QStringLiteral("unknown --select '") + parser.value(select_)
                + QStringLiteral("'; one of: fragmented, repairable."));
    }
    request.skip_views = parser.isSet(skip_views_);

    if (parser.isSet(format_)) {
        const QString format = parser.value(format_).trimmed().toLower();
        if (format == u"text")
            request.format = OutputFormat::text;
        else if (format == u"json")
            request.format = OutputFormat::json;
        else
            return error(QStringLiteral("unknown --format '") + parser.value(format_)
                + QStringLiteral("'; one of: text, json."));
    }

    if (parser.isSet(metrics_file_)) {
        if (parser.value(metrics_file_).isEmpty())
            return error(QStringLiteral("--metrics-file needs a file name."));
        // Kept as typed, without trimming; whether the file can be written is not tested here.
        request.metrics_file = parser.value(metrics_file_);
    }
    request.dry_run = parser.isSet(dry_run_);
    request.quiet = parser.isSet(quiet_);
    return {request, {}};
}

} // namespace cli
