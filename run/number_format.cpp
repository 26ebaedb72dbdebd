#include "run/number_format.h"

namespace run {

QString number(qint64 count)
{
    // The magnitude as unsigned, so that the smallest qint64 has one too.
    const auto magnitude = count < 0 ? 0 - static_cast<quint64>(count) : static_cast<quint64>(count);
    const QString digits = QString::number(magnitude);
    QString grouped = count < 0 ? QStringLiteral("-") : QString();
    grouped.reserve(digits.size() + digits.size() / 3 + 1);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += u'.';
        grouped += digits[i];
    }
    return grouped;
}

} // namespace run
