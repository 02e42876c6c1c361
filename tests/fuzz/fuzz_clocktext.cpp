// libFuzzer target: the clock text with month names and a time separator taken from outside
// (the system's regional settings), and arbitrary clock patterns.
// Besides "no crash", it checks the shape of the clock's own pattern: the year, the month name
// exactly as given, the day, and hours, minutes and seconds joined by one ASCII separator.
#include "status/clocktext.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

QString takeText(FuzzedDataProvider &input, size_t longest)
{
    const std::string bytes = input.ConsumeRandomLengthString(longest);
    // Locale texts reach the program as UTF-16; any unit sequence, unpaired surrogates included.
    return QString(reinterpret_cast<const QChar *>(bytes.data()),
                   static_cast<qsizetype>(bytes.size() / 2));
}

QString twoDigits(int value)
{
    return QString::number(value).rightJustified(2, u'0');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);

    const QChar separator = ClockSeparator(takeText(input, 16));
    require(separator.unicode() > 0x20 && separator.unicode() < 0x7F);
    require(!separator.isLetterOrNumber());

    ClockLocale locale = ClockLocale::english();
    locale.timeSeparator = separator;
    for (QString &name : locale.shortMonthNames)
        name = takeText(input, 40);
    for (QString &name : locale.longMonthNames)
        name = takeText(input, 60);

    const QDate date(input.ConsumeIntegralInRange(1, 9999), input.ConsumeIntegralInRange(1, 12),
                     input.ConsumeIntegralInRange(1, 28));
    const QTime time(input.ConsumeIntegralInRange(0, 23), input.ConsumeIntegralInRange(0, 59),
                     input.ConsumeIntegralInRange(0, 59));
    const QDateTime when(date, time);

    const QString text = FormatClockText(ClockPattern, when, locale);
    const QString expected = QString::number(date.year()).rightJustified(4, u'0') + u' ' +
                             locale.shortMonthNames[date.month() - 1] + u' ' +
                             twoDigits(date.day()) + QStringLiteral(" - ") +
                             twoDigits(time.hour()) + separator + twoDigits(time.minute()) +
                             separator + twoDigits(time.second());
    require(text == expected);

    // Any other pattern: no crash, and no more output than the longest month name per letter.
    const QString pattern = takeText(input, 64);
    qsizetype longestName = 4;
    for (const QString &name : locale.longMonthNames)
        longestName = std::max(longestName, name.size());
    for (const QString &name : locale.shortMonthNames)
        longestName = std::max(longestName, name.size());
    require(FormatClockText(pattern, when, locale).size() <= pattern.size() * longestName);

    // The values of every locale Qt knows: a printable ASCII separator and twelve names.
    const QList<QLocale> all =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    const QLocale system = all.at(input.ConsumeIntegralInRange<qsizetype>(0, all.size() - 1));
    const ClockLocale fromSystem = ClockLocale::from(system);
    require(fromSystem.timeSeparator.unicode() > 0x20 && fromSystem.timeSeparator.unicode() < 0x7F);
    for (const QString &name : fromSystem.shortMonthNames)
        require(!name.isEmpty());
    return 0;
}
