// The command line of a run without a window (`--run check --database NAME ...`), read into one request value.
// Only what the arguments alone can tell is checked here; whether the database and the tables exist is for the
// run to ask the server's listings.
#pragma once

#include <QCommandLineOption>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class QCommandLineParser;

namespace cli {

// Whether the run picks tables by one of the window's marking actions, on top of --table and --skip-views.
enum class Selection : std::uint8_t { all, fragmented, repairable };
enum class OutputFormat : std::uint8_t { text, json };

struct RunRequest {
    // As the catalogue names it ("Check"), and the option as its option box spells it ("QUICK"; empty: none).
    QString function_name;
    QString option;
    QString database;
    // In the order given, each as given: names may hold commas and blanks. Empty: every table of the listing.
    QStringList tables;
    Selection selection = Selection::all;
    bool skip_views = false;
    OutputFormat format = OutputFormat::text;
    // Empty: no metrics file.
    QString metrics_file;
    bool dry_run = false;
    bool quiet = false;
};

// A usage error of the run mode exits with this status (UNKNOWN: the run did not happen).
inline constexpr int exit_run_usage = 3;

// The run mode's options, added to the program's one parser so that --help lists them with the others.
class RunOptions final {
public:
    RunOptions();
    void add_to(QCommandLineParser& parser) const;

    // Whether the arguments ask for the run mode: then a usage error, also one the parser finds itself (an
    // unknown option), exits with exit_run_usage instead of the window's 2.
    static bool asked_in(const QStringList& arguments);

    struct Reading {
        std::optional<RunRequest> request;
        // One line, without the program's name, when the arguments are wrong.
        QString error;
    };
    // The request of a parsed command line. Without --run, any run option is an error too.
    Reading read(const QCommandLineParser& parser) const;

private:
    QCommandLineOption run_;
    QCommandLineOption database_;
    QCommandLineOption option_;
    QCommandLineOption table_;
    QCommandLineOption select_;
    QCommandLineOption skip_views_;
    QCommandLineOption format_;
    QCommandLineOption metrics_file_;
    QCommandLineOption dry_run_;
    QCommandLineOption quiet_;
};

} // namespace cli
