// Answers of the server to a table's statement, as the unit tests of the run's rules feed them to a tally.
#pragma once

#include "run/run_tally.h"

#include <QList>
#include <QStringList>

namespace testing {

// One answer row: message type and message text.
using Answer = QList<QStringList>;

// A tally that has taken, table by table, these answers (each followed by its progress report).
inline run::RunTally tally_after(const QStringList& tables, const QList<Answer>& answers)
{
    run::RunTally tally;
    tally.start(QStringLiteral("belvorant"), tables);
    for (const Answer& answer : answers) {
        for (const QStringList& row : answer)
            tally.take_row(row[0], row[1]);
        tally.take_table_end();
    }
    return tally;
}

inline const Answer ok = {{QStringLiteral("status"), QStringLiteral("OK")}};
inline const Answer corrupt = {{QStringLiteral("Error"), QStringLiteral("Table 'belvorant.r' doesn't exist")},
    {QStringLiteral("error"), QStringLiteral("Corrupt")}};
inline const Answer cannot_repair = {
    {QStringLiteral("note"), QStringLiteral("The storage engine for the table doesn't support repair")}};

} // namespace testing
