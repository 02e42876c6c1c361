/*
 * Checks how a pattern and a time become the clock's text. FormatClockText reads the pattern in
 * runs of letters, taking month names and the time separator from a ClockLocale, and
 * ClockSeparator reduces a piece of text to one ASCII separator. The first table covers the
 * standard pattern across locales, the second the meaning of single runs with English values held
 * fixed, and the third the choice of separator.
 */
#include "status/clocktext.h"

#include <QTest>

namespace {
// Month 4 and minute 5 differ, so the output tells which of the two an M run was taken for. Single
// digits in all but year and hour show the padding, and hour 14 shows a 24-hour clock.
const QDateTime Instant(QDate(2019, 4, 5), QTime(14, 5, 9));
}

class TestClockText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clockPattern_followsLocale_data();
    void clockPattern_followsLocale();
    void runs_letterCountAndHourBeforeMinuteDecide_data();
    void runs_letterCountAndHourBeforeMinuteDecide();
    void separator_firstNonBlankAsciiOrLookAlike_data();
    void separator_firstNonBlankAsciiOrLookAlike();
};

void TestClockText::clockPattern_followsLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("shown");

    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << Instant
                             << QStringLiteral("2019 Apr 05 - 14:05:09");
    QTest::newRow("C locale gives the English values")
        << QLocale::c() << Instant << QStringLiteral("2019 Apr 05 - 14:05:09");
    QTest::newRow("French month names") << QLocale(QLocale::French, QLocale::France) << Instant
                                        << QStringLiteral("2019 avr. 05 - 14:05:09");
    QTest::newRow("Russian month names, Cyrillic kept")
        << QLocale(QLocale::Russian, QLocale::Russia) << Instant
        << QStringLiteral("2019 апр. 05 - 14:05:09");
    // Only the separators within the time follow the locale; the blanks and the dash between date
    // and time stay.
    QTest::newRow("Finnish names and a dot as separator")
        << QLocale(QLocale::Finnish, QLocale::Finland) << Instant
        << QStringLiteral("2019 huhti 05 - 14.05.09");
    QTest::newRow("Danish dot separator") << QLocale(QLocale::Danish, QLocale::Denmark)
                                          << QDateTime(QDate(2021, 12, 31), QTime(23, 59, 58))
                                          << QStringLiteral("2021 dec. 31 - 23.59.58");
    // This locale writes a letter h between hour and minute. A letter is not accepted as
    // separator, so the colon stands in.
    QTest::newRow("word between hour and minute is no separator")
        << QLocale(QLocale::French, QLocale::Canada) << Instant
        << QStringLiteral("2019 avr. 05 - 14:05:09");
    QTest::newRow("zero padding and midnight")
        << QLocale(QLocale::English, QLocale::UnitedStates)
        << QDateTime(QDate(2020, 1, 2), QTime(0, 0, 0)) << QStringLiteral("2020 Jan 02 - 00:00:00");
    // Year 987 has three digits, which shows that the year run pads with a zero.
    QTest::newRow("year padded to four digits") << QLocale(QLocale::English, QLocale::UnitedStates)
                                                << QDateTime(QDate(987, 11, 30), QTime(9, 8, 7))
                                                << QStringLiteral("0987 Nov 30 - 09:08:07");
}

void TestClockText::clockPattern_followsLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QDateTime, time);
    QFETCH(QString, shown);
    // The locale reaches the formatter only through ClockLocale::from, so each row tests that
    // conversion along with the formatting.
    QCOMPARE(FormatClockText(ClockPattern, time, ClockLocale::from(locale)), shown);
}

void TestClockText::runs_letterCountAndHourBeforeMinuteDecide_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("shown");

    // Without an hour run before it, M means the month: one or two letters give its number, three
    // the short name, and the row with five gives the long one.
    QTest::newRow("M alone: month number") << QStringLiteral("M") << QStringLiteral("4");
    QTest::newRow("MM alone: padded month") << QStringLiteral("MM") << QStringLiteral("04");
    QTest::newRow("MMM: short name") << QStringLiteral("MMM") << QStringLiteral("Apr");
    QTest::newRow("MMMMM: long name") << QStringLiteral("MMMMM") << QStringLiteral("April");
    // The run before MM is HH, so it means minutes: 05, where the month would give 04.
    QTest::newRow("MM after HH and colon: minutes")
        << QStringLiteral("HH:MM") << QStringLiteral("14:05");
    QTest::newRow("M after H: unpadded minutes") << QStringLiteral("H:M") << QStringLiteral("14:5");
    QTest::newRow("case does not matter")
        << QStringLiteral("hh:mm:ss") << QStringLiteral("14:05:09");
    // Signs such as the dash are copied without counting as a run, so HH is still the run before
    // MM.
    QTest::newRow("dash is no run") << QStringLiteral("HH-MM") << QStringLiteral("14-05");
    // A blank does count as a run. It comes between HH and MM, so MM falls back to the month, 04.
    QTest::newRow("blank run breaks the chain")
        << QStringLiteral("HH MM") << QStringLiteral("14 04");
    QTest::newRow("run straight after HH") << QStringLiteral("HHMM") << QStringLiteral("1405");
    QTest::newRow("MM after DD is the month") << QStringLiteral("DD.MM") << QStringLiteral("05.04");
    QTest::newRow("YY: two digits") << QStringLiteral("YY") << QStringLiteral("19");
    // Extra letters do not widen the padding: five of them still give four digits.
    QTest::newRow("YYYYY: whole year") << QStringLiteral("YYYYY") << QStringLiteral("2019");
    QTest::newRow("single D and S unpadded") << QStringLiteral("D S") << QStringLiteral("5 9");
    QTest::newRow("other letters and signs copied")
        << QStringLiteral("Q/X DD") << QStringLiteral("Q/X 05");
}

void TestClockText::runs_letterCountAndHourBeforeMinuteDecide()
{
    QFETCH(QString, pattern);
    QFETCH(QString, shown);
    // The English values are fixed here, so a row's result does not depend on the locale of the
    // machine.
    QCOMPARE(FormatClockText(pattern, Instant, ClockLocale::english()), shown);
}

void TestClockText::separator_firstNonBlankAsciiOrLookAlike_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("separator");

    QTest::newRow("colon") << QStringLiteral(":") << QChar(u':');
    QTest::newRow("dot within blanks") << QStringLiteral(" . ") << QChar(u'.');
    // The first usable character wins, even though a colon follows.
    QTest::newRow("first of several") << QStringLiteral("-:") << QChar(u'-');
    QTest::newRow("no-break space then colon") << QStringLiteral("\u00A0:") << QChar(u':');
    // With nothing usable in the text the result is a colon, so callers get a visible separator
    // even for empty or blank input.
    QTest::newRow("nothing") << QString() << QChar(u':');
    QTest::newRow("blanks only") << QStringLiteral("  ") << QChar(u':');
    // This row and the next three map a non-ASCII sign to the ASCII character it resembles; the en
    // dash becomes a plain hyphen.
    QTest::newRow("ratio sign") << QStringLiteral("\u2236") << QChar(u':');
    QTest::newRow("fullwidth colon") << QStringLiteral("\uFF1A") << QChar(u':');
    QTest::newRow("fullwidth full stop") << QStringLiteral("\uFF0E") << QChar(u'.');
    QTest::newRow("en dash") << QStringLiteral("\u2013") << QChar(u'-');
    // A sign with no ASCII counterpart is not passed through but gives the colon, as do the CJK
    // sign, the letter and the control characters below.
    QTest::newRow("non-ASCII without look-alike") << QStringLiteral("\u2605") << QChar(u':');
    QTest::newRow("CJK hour sign") << QStringLiteral("\u6642") << QChar(u':');
    QTest::newRow("letter") << QStringLiteral("h") << QChar(u':');
    QTest::newRow("control character") << QStringLiteral("\t\u0001") << QChar(u':');
}

void TestClockText::separator_firstNonBlankAsciiOrLookAlike()
{
    QFETCH(QString, text);
    QFETCH(QChar, separator);
    QCOMPARE(ClockSeparator(text), separator);
}

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestClockText)
#include "tst_clocktext.moc"
