// What --quiet lets through: nothing when every table is OK (cron mails whatever a job prints), and otherwise
// only the faulty tables' lines and the end line. A table's lines are held until its outcome is known, since
// an "OK" table may still end with a warning row; they are text or JSON lines alike.
#pragma once

#include "run/run_summary.h"
#include "run/run_tally.h"

#include <QString>
#include <QStringList>

namespace cli {

class QuietLines final {
public:
    // A line of the table in hand (one of its answer rows, or its JSON table line).
    void take(const QString& line);
    // The table in hand ended (also a table whose statement the server refused, as an error): its lines when
    // it came out with errors or warnings, else none; either way they are let go.
    QStringList table_ended(run::TableOutcome outcome);
    // Whether the end line (the end sentence, or the JSON summary) is printed: unless every table was OK.
    static bool prints_end(const run::RunSummary& summary);

private:
    QStringList held_;
};

} // namespace cli
