#pragma once

#include <QChar>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>

// The pattern the clock at the bottom of the window is shown in.
inline constexpr QStringView ClockPattern = u"YYY MMM DD - HH:MM:SS";

// What the clock takes from the locale: month names and the time separator.
struct ClockLocale
{
    std::array<QString, 12> shortMonthNames;
    std::array<QString, 12> longMonthNames;
    QChar timeSeparator;

    // The built-in values, used wherever the locale gives none.
    static ClockLocale english();
    // The values of a locale, with english() filling whatever it lacks.
    static ClockLocale from(const QLocale &locale);
};

// The single ASCII character that stands for a locale's time separator text: its first non-blank
// character, with a non-ASCII one replaced by an ASCII look-alike, or ':' when there is none.
QChar ClockSeparator(QStringView separatorText);

// Formats a local date-time by a pattern read in runs of the same letter, letters compared
// without regard to case:
//   Y, YY: year, two digits         YYY and more: year, at least four digits
//   M: month number    MM: two digits    MMM: short name    MMMM and more: long name
//      but any run of M right after a run of H means minutes (one M: unpadded, more: two digits)
//   D: day of the month    DD: two digits
//   H: hour 0..23          HH: two digits
//   S: second              SS: two digits
//   ':' the locale's time separator
// A run of blanks is a run too (it breaks the H-then-M chain); any other character is no run, is
// copied, and leaves the chain as it is. Other letters are copied unchanged.
QString FormatClockText(QStringView pattern, const QDateTime &time, const ClockLocale &locale);
