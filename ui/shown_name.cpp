#include "ui/shown_name.h"

#include <QChar>
#include <QList>

namespace ui {

namespace {

// Whether a character leaves no mark of its own, so that two names could look the same: controls, format
// characters (U+200B, U+FEFF), separators but the plain space, unassigned and private code points.
bool is_invisible(char32_t code)
{
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    case QChar::Separator_Space:
        return code != U' ';
    default:
        return false;
    }
}

} // namespace

QString shown_name(const QString& name)
{
    QString shown;
    shown.reserve(name.size());
    for (const char32_t code : name.toUcs4()) {
        if (is_invisible(code))
            shown += QStringLiteral("⟨U+") + QString::number(code, 16).toUpper().rightJustified(4, u'0') + u'⟩';
        else
            shown += QStringView(QChar::fromUcs4(code));
    }
    return shown;
}

} // namespace ui
