/*
 * Reads ASCII digits alone as an int; empty text, signs, spaces and overflow give no value.
 */
#include "intake/porttext.h"

#include <limits>

std::optional<int> ReadPortText(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
        // Checked after each digit, so the 64-bit value cannot overflow.
        if (value > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    return static_cast<int>(value);
}
