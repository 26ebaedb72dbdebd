// Tooltips that show names from the server as they are: Qt reads a tooltip that looks like markup as rich
// text, so such a text goes out escaped, its white space kept.
#pragma once

#include <QString>
#include <QTextDocument>

namespace ui {

inline QString plain_tooltip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace ui
