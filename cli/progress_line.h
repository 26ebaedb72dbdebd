// The line a run without a window keeps on a terminal's stderr, rewritten in place: the caption's words,
// "[ 12/300] Verificando pedidos — 1:02 — cerca de 3 min restantes". Never written when stderr is not a terminal.
#pragma once

#include <QString>

namespace cli {

// `in_hand` counts from 1 and is padded to the width of `total`, so the line does not jump as it grows.
// `time_left` is the caption's estimate as its rule words it ("cerca de 3 min restantes"); empty: none yet.
QString progress_line(qsizetype in_hand, qsizetype total, const QString& verb, const QString& table,
    qint64 elapsed_ms, const QString& time_left);

// The running clock: m:ss, or h:mm:ss past an hour, as the caption's.
QString clock(qint64 ms);

// What rewrites the line in place: a carriage return, the line, and blanks over what a longer line before it
// left. The cursor stays at its end, where the terminal shows it.
QString overwriting(const QString& line, qsizetype previous_length);
// What takes a line of that length away, before a row or the end goes to the same terminal.
QString clearing(qsizetype previous_length);

} // namespace cli
