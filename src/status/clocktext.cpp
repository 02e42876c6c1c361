#include "status/clocktext.h"

namespace {

constexpr QChar DefaultSeparator = u':';

QString twoDigits(int value)
{
    return QString::number(value).rightJustified(2, u'0');
}

QString number(int value, qsizetype run)
{
    return run >= 2 ? twoDigits(value) : QString::number(value);
}

// The text between the hour field and the minute field of a locale's time format, with the
// quotes of quoted literals taken out; empty when the format has no such pair.
QString hourMinuteSeparator(const QString &format)
{
    const qsizetype hour = format.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
    if (hour < 0)
        return {};
    qsizetype from = hour;
    while (from < format.size() && format.at(from).toLower() == u'h')
        ++from;
    const qsizetype minute = format.indexOf(u'm', from);
    if (minute < 0)
        return {};
    QString between = format.mid(from, minute - from);
    between.remove(u'\'');
    return between;
}

} // namespace

ClockLocale ClockLocale::english()
{
    return {{QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
             QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
             QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
             QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")},
            {QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
             QStringLiteral("April"), QStringLiteral("May"), QStringLiteral("June"),
             QStringLiteral("July"), QStringLiteral("August"), QStringLiteral("September"),
             QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")},
            DefaultSeparator};
}

ClockLocale ClockLocale::from(const QLocale &locale)
{
    ClockLocale result = english();
    for (int month = 1; month <= 12; ++month) {
        // The stand-alone forms: the clock shows the month as a word of its own.
        const QString shortName = locale.standaloneMonthName(month, QLocale::ShortFormat);
        if (!shortName.isEmpty())
            result.shortMonthNames[month - 1] = shortName;
        const QString longName = locale.standaloneMonthName(month, QLocale::LongFormat);
        if (!longName.isEmpty())
            result.longMonthNames[month - 1] = longName;
    }
    result.timeSeparator =
        ClockSeparator(hourMinuteSeparator(locale.timeFormat(QLocale::ShortFormat)));
    return result;
}

QChar ClockSeparator(QStringView separatorText)
{
    const QStringView trimmed = separatorText.trimmed();
    if (trimmed.isEmpty())
        return DefaultSeparator;
    const QChar first = trimmed.front();
    // Letters and digits are words or numbers of the format, never a separator.
    if (first.isLetterOrNumber())
        return DefaultSeparator;
    if (first.unicode() < 0x80)
        return first.isPrint() ? first : DefaultSeparator;
    switch (first.unicode()) {
    case 0x2024: // one dot leader
    case 0x2027: // hyphenation point
    case 0x00B7: // middle dot
    case 0xFE52: // small full stop
    case 0xFF0E: // fullwidth full stop
        return u'.';
    case 0x060C: // arabic comma
    case 0xFE50: // small comma
    case 0xFF0C: // fullwidth comma
        return u',';
    case 0x2010: // hyphen
    case 0x2011: // non-breaking hyphen
    case 0x2012: // figure dash
    case 0x2013: // en dash
    case 0x2212: // minus sign
        return u'-';
    case 0x2044: // fraction slash
    case 0x2215: // division slash
    case 0xFF0F: // fullwidth solidus
        return u'/';
    default: // ratio, modifier and fullwidth colons, and everything without a look-alike
        return DefaultSeparator;
    }
}

QString FormatClockText(QStringView pattern, const QDateTime &time, const ClockLocale &locale)
{
    const QDate date = time.date();
    const QTime clock = time.time();
    QString out;
    QChar previousRun; // letter (upper case) or blank of the run read last
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern.at(i);
        const bool isRun = c.isLetter() || c == u' ';
        if (!isRun) {
            out += c == u':' ? locale.timeSeparator : c;
            ++i;
            continue;
        }
        const QChar key = c.toUpper();
        qsizetype end = i;
        while (end < pattern.size() && pattern.at(end).toUpper() == key)
            ++end;
        const qsizetype run = end - i;
        switch (key.unicode()) {
        case u'Y':
            out += run >= 3 ? QString::number(date.year()).rightJustified(4, u'0')
                            : twoDigits(date.year() % 100);
            break;
        case u'M':
            if (previousRun == u'H')
                out += number(clock.minute(), run);
            else if (run >= 4)
                out += locale.longMonthNames[date.month() - 1];
            else if (run == 3)
                out += locale.shortMonthNames[date.month() - 1];
            else
                out += number(date.month(), run);
            break;
        case u'D':
            out += number(date.day(), run);
            break;
        case u'H':
            out += number(clock.hour(), run);
            break;
        case u'S':
            out += number(clock.second(), run);
            break;
        default:
            out += pattern.sliced(i, run);
            break;
        }
        previousRun = key;
        i = end;
    }
    return out;
}
