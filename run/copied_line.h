// One answer row as "Copiar tudo" writes it: the four texts separated by tabs, each as it is unless it holds a
// tab, a line break or a double quote, which puts it in double quotes with its own doubled, as spreadsheets
// read it. The command line prints its rows the same way.
#pragma once

#include <QString>

namespace run {

QString copied_field(const QString& text);
// The line without its line break.
QString copied_line(const QString& table, const QString& operation, const QString& message_type,
    const QString& message_text);

} // namespace run
