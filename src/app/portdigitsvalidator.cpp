/*
 * Refuses a sixth character or any non-digit outright, never as Intermediate; empty text passes,
 * and so does 99999.
 */
#include "app/portdigitsvalidator.h"

#include <algorithm>

QValidator::State PortDigitsValidator::validate(QString &input, int &) const
{
    constexpr qsizetype MaxDigits = 5;
    const bool digitsOnly = std::all_of(input.cbegin(), input.cend(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    return digitsOnly && input.size() <= MaxDigits ? Acceptable : Invalid;
}
