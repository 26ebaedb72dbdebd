#include "run/copied_line.h"

namespace run {

namespace {

// Whether a spreadsheet would read the field as more than one cell or line unless it is quoted.
bool needs_quotes(const QString& text)
{
    for (const QChar c : text) {
        if (c == u'\t' || c == u'\n' || c == u'\r' || c == u'"')
            return true;
    }
    return false;
}

} // namespace

QString copied_field(const QString& text)
{
    if (!needs_quotes(text))
        return text;
    return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString copied_line(const QString& table, const QString& operation, const QString& message_type,
    const QString& message_text)
{
    return copied_field(table) + u'\t' + copied_field(operation) + u'\t' + copied_field(message_type) + u'\t'
        + copied_field(message_text);
}

} // namespace run
