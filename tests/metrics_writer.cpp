// Writes the metrics file of one fixed run for tests/metrics_exporter to have a real node exporter read: an
// OPTIMIZE over five tables (2 OK, 1 with a warning, 1 with an error, then cancelled: 1 not processed), 2.5 s
// long, ended at 1797000000, 4096 bytes given back.
//   metrics_writer FILE SERVER DATABASE
#include "cli/metrics_file.h"
#include "run/run_tally.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::fputs("usage: metrics_writer FILE SERVER DATABASE\n", stderr);
        return 2;
    }
    run::RunTally tally;
    tally.start(arguments[3], {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                                  QStringLiteral("e")});
    for (const auto& [type, text] : {std::pair{"status", "OK"}, std::pair{"status", "OK"},
             std::pair{"warning", "1 client is using or hasn't closed the table properly"},
             std::pair{"error", "Corrupt"}}) {
        tally.take_row(QString::fromLatin1(type), QString::fromLatin1(text));
        tally.take_table_end();
    }
    run::RunSummary summary = run::summarize(tally, run::RunEnd::cancelled, 2500);
    summary.function_name = QStringLiteral("OPTIMIZE");
    const QString error = cli::write_metrics_file(arguments[1],
        cli::metrics_text(cli::metrics_of(summary, arguments[2], QDateTime::fromSecsSinceEpoch(1797000000), 4096)));
    if (!error.isEmpty()) {
        std::fputs((error + u'\n').toLocal8Bit().constData(), stderr);
        return 1;
    }
    return 0;
}
