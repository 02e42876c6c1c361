/*
 * Drives a MessageLog widget the way the window and its user do, and checks its text, colours,
 * scrolling, copying, memory and accessible interface. Each test works on a fresh log held in a
 * LogFixture, appends lines by AddColoredLine() or addPlainLine(), and then reads the result from
 * the log's own queries or from pixels. Appending does not move the view at once: lines wait while
 * isCatchingUp() is true, so a test that looks at the scroll bar or the screen first lets the
 * event loop run or calls catchUp(). Positions count UTF-16 units over the whole text with one
 * line break after each line, which lineStart() converts from a line number.
 */
#include "a11y/loginterfaces.h"
#include "logview/linecolours.h"
#include "logview/loglayout.h"
#include "logview/messagelog.h"
#include "support/logfont.h"
#include "support/residentmemory.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The point size handed over with coloured lines and expected back from attributesAt(). Lines from
// addPlainLine() carry no size of their own and report 0 instead.
constexpr qint16 LogFontSize = 8;

// One action on the log: append a message line of a class, append a plain line, or clear.
struct LogStep
{
    // Plain is still a coloured line, black on white at LogFontSize, and goes through
    // AddColoredLine(). Error is the one that goes through addPlainLine() and so has no attributes
    // of its own; a mix-up of the two changes what the tests must expect.
    enum Kind { Alert, Cq, Plain, Error, Clear } kind;
    // Unused for Clear, whose rows pass an empty string.
    QString text;
};
using LogScript = QList<LogStep>;

// A log the size it has in the window, in the window's font.
struct LogFixture
{
    // Starts hidden. Tests that need exposure, real painting or a window to grab from the screen
    // call show() themselves.
    MessageLog log;
    // The width matters to the tests: at 325 pixels longLine() takes several rows, while the
    // ordinary decoder lines stay on one. A wider log or a smaller font would take the wrapping
    // out of the wrapping tests.
    LogFixture()
    {
        log.setFont(WindowLogFont());
        log.resize(325, 250);
    }

    // Carries out one step and waits for nothing, so a script's lines may all still be waiting for
    // the view when it returns. The text and the attributes can be read at once all the same.
    void run(const LogStep &step)
    {
        switch (step.kind) {
        case LogStep::Alert:
        case LogStep::Cq:
        case LogStep::Plain: {
            // Inside this case the step can be just one of three kinds, so whatever is neither
            // Alert nor Cq is Plain.
            const LineClass lineClass = step.kind == LogStep::Alert ? LineClass::Alert
                                        : step.kind == LogStep::Cq  ? LineClass::Cq
                                                                    : LineClass::Plain;
            AddColoredLine(log, step.text, LineTextColour, LineBackground(lineClass), LogFontSize);
            break;
        }
        case LogStep::Error:
            log.addPlainLine(step.text);
            break;
        case LogStep::Clear:
            log.clear();
            break;
        }
    }
};

// Pixels of the shown log, counted by what they are.
struct Shot
{
    QImage image;

    // grab() has the viewport paint itself into a pixmap, so a shot works without reading the
    // screen and shows what a full paint gives, not what earlier partial paints left in the
    // window.
    explicit Shot(MessageLog &log) : image(log.viewport()->grab().toImage())
    {
        image.setDevicePixelRatio(1);
    }

    // Takes any test on a colour, so callers can count ranges of colours as well as exact ones. A
    // rectangle that hangs over the image's edge is cut to it, and one wholly outside counts 0.
    // Callers rely on this when they pass the viewport's full width from a point in mid-row.
    template <typename Pick> int count(QRect rect, Pick pick) const
    {
        int n = 0;
        rect = rect.intersected(image.rect());
        // QRect's bottom() and right() are the last row and column inside the rectangle, hence <=
        // in both loops: a rectangle at 5 of width 3 covers 5, 6 and 7, and its right() is 7.
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (pick(image.pixelColor(x, y)))
                    ++n;
        return n;
    }
    // Matches the exact colour, so the blended pixels at the edges of letters do not count.
    // Thresholds on a background's share have to leave room for them.
    int countOf(QRect rect, const QColor &colour) const
    {
        return count(rect, [&](const QColor &c) { return c == colour; });
    }
};

// The rectangles a widget was asked to paint.
struct PaintedRects : QObject
{
    QList<QRect> rects;
    // Qt drops the filter when this object is destroyed, so it may go before the widget it
    // watches.
    explicit PaintedRects(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // rect() is the rectangle around the whole region to paint. Two separate parts asked for
        // in one event are recorded as the one span that holds both.
        if (event->type() == QEvent::Paint)
            rects.append(static_cast<QPaintEvent *>(event)->rect());
        // The event must go on to the widget: returning true would swallow the paint, and the
        // widget would show nothing new.
        return false;
    }
};

// What the screen shows of a widget, and what a paint of the whole widget gives.
QImage shownOf(QWidget *widget)
{
    QWidget *window = widget->window();
    // grabWindow() counts from the window's corner, and the widget may be a child such as the
    // viewport or the scroll bar, so its place is mapped first.
    const QPoint at = widget->mapTo(window, QPoint(0, 0));
    // Reads back what has really been put on the screen, the leftovers of partial paints included.
    // Where the platform can't do this the pixmap is null, and the null image survives the
    // conversion, which is how callers know to skip.
    return QGuiApplication::primaryScreen()
        ->grabWindow(window->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The counterpart to shownOf(): a paint from nothing of the whole widget. Both end in the same
// format so that comparing the two images compares their pixels.
QImage wholeOf(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Holds for black, white and every blend of the two, which is what a plain line consists of. Any
// tint from a coloured background makes the channels differ.
bool isGrey(const QColor &c)
{
    return c.red() == c.green() && c.green() == c.blue();
}

// Gives 161 characters: 27 at the head, ten groups of 11 and, for the two-digit numbers 10 and 11,
// two groups of 12. It has spaces throughout, so it can wrap between words.
QString longLine()
{
    QString line = QStringLiteral("134500 -12  1234567 ~ CQ DX");
    for (int i = 0; i < 12; ++i)
        line += QStringLiteral(" K%1ABC FN42").arg(i);
    return line;
}

} // namespace

// Lets a QVariant carry a script, which is how the test table stores the column and QFETCH reads
// it back. The macro has to stand outside any namespace and after the type is complete.
Q_DECLARE_METATYPE(LogScript)

class TestMessageLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The window installs the log's accessible interfaces; alone, the log has them from here.
    void initTestCase() { installLogInterfaces(); }
    // Qt Test finds a test's table by name: the slot with _data added runs first, then the test
    // runs once for each row. Renaming one of a pair without the other leaves the test without its
    // columns.
    void append_coloursExactlyEachLinesCharacters_data();
    void append_coloursExactlyEachLinesCharacters();
    void append_takesMarkupAsPlainText();
    void append_keepsLineBreakCharactersInOneLine_data();
    void append_keepsLineBreakCharactersInOneLine();
    void longestLine_wrapsWithinTheViewAsOneLine_data();
    void longestLine_wrapsWithinTheViewAsOneLine();
    void hardestLines_keepTheirTextAndColoursOnEveryRow_data();
    void hardestLines_keepTheirTextAndColoursOnEveryRow();
    void wrappedLine_isColouredOnEveryRowAndRowEndStaysWhite();
    void append_bringsViewBackToTheNewestLine();
    void append_picturePaintedInPartsIsTheWholePicture();
    void append_catchesUpAFewTimesASecondWhileLinesKeepComing();
    void catchUp_showsTheWaitingLinesAtOnceAndKeepsThePace();
    void scrollBar_paintsAMovedHandleWhereItWasAndIsAndShowsTheWholeBar();
    void paint_coloursExactlyTheLinesCharactersOnEveryRow_data();
    void paint_coloursExactlyTheLinesCharactersOnEveryRow();
    void paint_staysWhiteWithBlackTextUnderADarkScheme();
    void layouts_stayWithinTheirBoundsWhenTheLogIsNotPainted_data();
    void layouts_stayWithinTheirBoundsWhenTheLogIsNotPainted();
    void wheel_scrollsAndControlWheelKeepsTheFont();
    void wheel_goesRowByRowThroughALineTallerThanTheView();
    void wheel_touchpadStepsGoThroughATallLineAsNotchesDo_data();
    void wheel_touchpadStepsGoThroughATallLineAsNotchesDo();
    void selection_copiesExactlyTheSelectedCharacters_data();
    void selection_copiesExactlyTheSelectedCharacters();
    void copy_keepsTheSelectedTextWhateverTheLogDoesAfter_data();
    void copy_keepsTheSelectedTextWhateverTheLogDoesAfter();
    void copyOfAFewLines_letsAClearGiveTheMemoryBack();
    void contextMenu_offersCopyOfTheSelectionAndSelectAll();
    void accessible_readsTheLogAsReadOnlyText();
};

// The rows hold only the steps. What each character should look like is worked out by the test
// while it plays them, so a new row needs no expected values.
void TestMessageLog::append_coloursExactlyEachLinesCharacters_data()
{
    QTest::addColumn<LogScript>("script");

    const QString cq = QStringLiteral("134500 -12      1234 ~ CQ K1ABC FN42");
    const QString plain = QStringLiteral("134500  -3       987 ~ K1ABC W9XYZ -15");
    const QString alert = QStringLiteral("134515   5      2345 ~ W9XYZ K1ABC RR73");
    const QString error = QStringLiteral("Error: address in use");

    QTest::newRow("first line from position 0") << LogScript{{LogStep::Cq, cq}};
    QTest::newRow("two coloured lines in a row")
        << LogScript{{LogStep::Alert, alert}, {LogStep::Cq, cq}};
    QTest::newRow("plain line between coloured ones")
        << LogScript{{LogStep::Alert, alert}, {LogStep::Error, error}, {LogStep::Plain, plain}};
    QTest::newRow("plain line first")
        << LogScript{{LogStep::Error, error}, {LogStep::Alert, alert}};
    QTest::newRow("line wider than the log")
        << LogScript{{LogStep::Plain, plain}, {LogStep::Cq, longLine()}, {LogStep::Alert, alert}};
    // Characters of more than one unit: the emoji is a surrogate pair and the second é a letter
    // plus a combining mark. Each unit is a position with attributes of its own to check.
    QTest::newRow("characters outside ASCII")
        << LogScript{{LogStep::Cq, QStringLiteral("134500 -12 1234 ~ CQ ÅÄÖ é e\u0301 Ω")},
                     {LogStep::Alert, QStringLiteral("134500 -12 1234 ~ \U0001F600 中文 ok")},
                     {LogStep::Plain, plain}};
    // An empty line still takes up one position for its break. The break at position 0 has the
    // defaults, and the next line's colour starts at position 1.
    QTest::newRow("empty coloured line colours nothing")
        << LogScript{{LogStep::Alert, QString()}, {LogStep::Cq, cq}};
    QTest::newRow("after a clear, again from position 0") << LogScript{{LogStep::Alert, alert},
                                                                       {LogStep::Error, error},
                                                                       {LogStep::Clear, {}},
                                                                       {LogStep::Cq, cq},
                                                                       {LogStep::Plain, plain}};
}

// Builds the expected text and one set of attributes per character alongside the log, then
// compares the two position by position.
void TestMessageLog::append_coloursExactlyEachLinesCharacters()
{
    QFETCH(LogScript, script);

    LogFixture f;
    const QString family = f.log.font().family();
    // Point size 0 and two invalid colours stand for a character that follows the log's own
    // settings. Plain lines and every line break look like this, even the break after a coloured
    // line.
    const LogCharAttributes defaults{family, 0, {}, {}};
    QString text;
    QList<LogCharAttributes> expected;
    for (const LogStep &step : script) {
        f.run(step);
        // A clear throws away the expectations too, so the positions of later lines count from 0
        // again, as they must in the log.
        if (step.kind == LogStep::Clear) {
            text.clear();
            expected.clear();
            continue;
        }
        LogCharAttributes line = defaults;
        if (step.kind != LogStep::Error) {
            line.pointSize = LogFontSize;
            line.textColour = QColor(0, 0, 0);
            // The colours are written out here, not taken from LineBackground(), so that a changed
            // colour in the shared table shows up as a failure.
            line.background = step.kind == LogStep::Alert ? QColor(0xFF, 0xAF, 0x00)
                              : step.kind == LogStep::Cq  ? QColor(0x66, 0xFF, 0x66)
                                                          : QColor(0xFF, 0xFF, 0xFF);
        }
        text += step.text + u'\n';
        // One entry for each UTF-16 unit of the line and one more for its break keeps the list as
        // long as the text. A line of 36 units adds 37 entries.
        expected.append(QList<LogCharAttributes>(step.text.size(), line));
        expected.append(defaults); // the line break
    }

    // Comes before the loop because the positions below mean something only if the text itself is
    // right.
    QCOMPARE(f.log.text(), text);
    for (int position = 0; position < expected.size(); ++position) {
        const LogCharAttributes actual = f.log.attributesAt(position);
        if (!(actual == expected.at(position))) {
            // Writes an invalid colour as a dash, so a missing attribute can be told from black or
            // white in the message.
            const auto describe = [](const LogCharAttributes &a) {
                return QStringLiteral("%1 %2pt text %3 on %4")
                    .arg(a.fontFamily)
                    .arg(a.pointSize)
                    .arg(a.textColour.isValid() ? a.textColour.name() : QStringLiteral("-"),
                         a.background.isValid() ? a.background.name() : QStringLiteral("-"));
            };
            // The last three strings go in by a single arg() call, so a per cent sign in the
            // line's own text isn't taken for another place to fill. QFAIL leaves the test, so the
            // first wrong position is the one reported.
            QFAIL(qPrintable(QStringLiteral("position %1 (%2): got %3, want %4")
                                 .arg(position)
                                 .arg(text.mid(position, 1).toHtmlEscaped(), describe(actual),
                                      describe(expected.at(position)))));
        }
    }
}

// Both ways of appending get text that a rich text widget would interpret. It has to come back
// character for character, tags and entities included, with the colour from its first character to
// its last.
void TestMessageLog::append_takesMarkupAsPlainText()
{
    LogFixture f;
    const QString markup = QStringLiteral("<b>CQ</b> &amp; <img src=x>");
    AddColoredLine(f.log, markup, LineTextColour, LineBackground(LineClass::Cq), LogFontSize);
    f.log.addPlainLine(QStringLiteral("Error: <i>x</i>"));
    QCOMPARE(f.log.text(), markup + u'\n' + QStringLiteral("Error: <i>x</i>\n"));
    QCOMPARE(f.log.attributesAt(0).background, QColor(0x66, 0xFF, 0x66));
    QCOMPARE(f.log.attributesAt(markup.size() - 1).background, QColor(0x66, 0xFF, 0x66));
    QCOMPARE(f.log.lineText(0), markup);
}

// Each replacement is one unit for one unit, so both columns of a row have the same length and
// positions in the log match positions in the text received.
void TestMessageLog::append_keepsLineBreakCharactersInOneLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown");
    // CR LF becomes two pictures, not one: both strings here are 8 units long.
    QTest::newRow("LF, CR, CR LF")
        << QStringLiteral("a\nb\rc\r\nd") << QStringLiteral("a\u240Ab\u240Dc\u240D\u240Ad");
    QTest::newRow("VT, FF") << QStringLiteral("a\vb\fc") << QStringLiteral("a\u240Bb\u240Cc");
    // These three have no picture of their own and share the general newline symbol, U+2424.
    QTest::newRow("line and paragraph separators, NEL")
        << QStringLiteral("a\u2028b\u2029c\u0085d") << QStringLiteral("a\u2424b\u2424c\u2424d");
    // U+FDD0 and U+FDD1 are noncharacters. They are replaced by U+FFFD, again one for one.
    QTest::newRow("frame marks") << QStringLiteral("a\uFDD0b\uFDD1c")
                                 << QStringLiteral("a\uFFFDb\uFFFDc");
    QTest::newRow("break at both ends")
        << QStringLiteral("\nCQ\n") << QStringLiteral("\u240ACQ\u240A");
}

// One datagram is one line of the log, whatever it holds: the characters that would start a new
// row show as pictures of themselves, one for one, so the colour covers exactly the line.
void TestMessageLog::append_keepsLineBreakCharactersInOneLine()
{
    QFETCH(QString, line);
    QFETCH(QString, shown);
    LogFixture f;
    f.log.addPlainLine(QStringLiteral("Error: x"));
    AddColoredLine(f.log, line, LineTextColour, LineBackground(LineClass::Alert), LogFontSize);
    f.log.addPlainLine(QStringLiteral("Error:\ny"));

    // The three appends hold several break characters between them and must still count as three
    // lines.
    QCOMPARE(f.log.lineCount(), 3);
    QCOMPARE(f.log.text(),
             QStringLiteral("Error: x\n") + shown + QStringLiteral("\nError:\u240Ay\n"));
    // "Error: x" is 8 characters and its break the ninth, so the tested line begins at position 9.
    const int start = 9;
    const QColor orange(0xFF, 0xAF, 0x00);
    for (int i = 0; i < shown.size(); ++i)
        QCOMPARE(f.log.attributesAt(start + i).background, orange);
    // The positions just outside the line are the two breaks around it. Neither may take the
    // colour, or it would run on past the line's end or start before it.
    QVERIFY(!f.log.attributesAt(start + int(shown.size())).background.isValid());
    QVERIFY(!f.log.attributesAt(start - 1).background.isValid());
}

void TestMessageLog::longestLine_wrapsWithinTheViewAsOneLine_data()
{
    QTest::addColumn<QString>("unit");
    // One unbroken word of mixed scripts is the costliest text to wrap at word boundaries.
    QTest::newRow("mixed scripts") << QStringLiteral("a\u0645\u05E9\u0E01\u0915");
    QTest::newRow("one letter") << QStringLiteral("A");
    QTest::newRow("words") << QStringLiteral("CQ DX ");
}

// The largest datagram's message, shown as one line wrapped over many rows, all of them
// within the view's width and coloured; a line of readable length still wraps at words.
void TestMessageLog::longestLine_wrapsWithinTheViewAsOneLine()
{
    // The log is shown before the lines are added, so that the rows are laid out for the
    // viewport's real width, the one they are checked against below.
    QFETCH(QString, unit);
    LogFixture f;
    f.log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.log));
    QString line;
    // Adds whole units up to 65,480 characters. The five-character unit fits 13,096 times exactly;
    // the six-character one stops at 65,478.
    while (line.size() + unit.size() <= 65'480)
        line += unit;
    AddColoredLine(f.log, line, LineTextColour, LineBackground(LineClass::Cq), LogFontSize);
    AddColoredLine(f.log, longLine(), LineTextColour, LineBackground(LineClass::Cq), LogFontSize);
    QCoreApplication::processEvents();

    QCOMPARE(f.log.lineCount(), 2);
    QCOMPARE(f.log.lineText(0), line);
    const QList<LogRow> rows = f.log.rowsOf(0);
    // At most 80 characters a row on average: 65,480 / 80 gives 818, so the line must take at
    // least 819 rows. Text left on a few overlong rows fails here.
    QVERIFY(rows.size() > line.size() / 80);
    qsizetype covered = 0;
    for (const LogRow &row : rows) {
        QVERIFY(row.width <= f.log.viewport()->width());
        covered += row.length;
    }
    // The rows' lengths add up to the line's, so wrapping has neither dropped a character nor
    // shown one twice.
    QCOMPARE(covered, line.size());
    QCOMPARE(f.log.attributesAt(int(line.size()) - 1).background, QColor(0x66, 0xFF, 0x66));

    // The readable line behind it breaks between words: no row starts inside one.
    const QString next = f.log.lineText(1);
    const QList<LogRow> nextRows = f.log.rowsOf(1);
    QVERIFY(nextRows.size() > 1);
    // Starts at row 1, as row 0 has no character before it and the index would be -1. The space
    // between two words stays at the end of the upper row, so the character before each row's
    // start is a space.
    for (qsizetype row = 1; row < nextRows.size(); ++row)
        QCOMPARE(next.at(nextRows.at(row).start - 1), QLatin1Char(' '));
}

// Each unit joins on to what stands before it, so a line made of them is one long run of joined
// characters with no word boundary in it to wrap at.
void TestMessageLog::hardestLines_keepTheirTextAndColoursOnEveryRow_data()
{
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("unit");
    QTest::newRow("letter and combining marks") << QStringLiteral("a") << QStringLiteral("\u0301");
    QTest::newRow("consonant and viramas") << QStringLiteral("\u0915") << QStringLiteral("\u094D");
    QTest::newRow("emoji, joined")
        << QStringLiteral("\U0001F468") << QStringLiteral("\u200D\U0001F469");
}

// Lines of a whole datagram that are costliest to shape are laid out their own way; what shows
// is still every character of the line, in order, on its colour on every row it takes.
void TestMessageLog::hardestLines_keepTheirTextAndColoursOnEveryRow()
{
    QFETCH(QString, head);
    QFETCH(QString, unit);
    LogFixture f;
    f.log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.log));
    QString line = head;
    // Measured in bytes of UTF-8, not in QString units. For the combining mark, 1 byte of head and
    // 32,753 marks of 2 bytes make 65,507 exactly, which is a string of 32,754 units.
    while ((line + unit).toUtf8().size() <= 65'507)
        line += unit;
    f.log.addPlainLine(QStringLiteral("Error: before"));
    AddColoredLine(f.log, line, LineTextColour, LineBackground(LineClass::Alert), LogFontSize);
    // The pixel check below can count only rows in sight, and it starts from the line's first row.
    f.log.verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();

    QCOMPARE(f.log.lineText(1), line);
    const QList<LogRow> rows = f.log.rowsOf(1);
    qsizetype next = 0;
    for (const LogRow &row : rows) {
        // Each row has to start where the one before ended. Together with the sum checked after
        // the loop, this rules out gaps, overlaps and rows out of order.
        QCOMPARE(row.start, next);
        next += row.length;
    }
    QCOMPARE(next, line.size());
    // rowsOf() gives starts within the line, while attributesAt() and characterRect() take
    // positions in the whole log; this start is added to go from one to the other.
    const qint64 start = f.log.lineStart(1);
    const QColor orange(0xFF, 0xAF, 0x00);
    for (qint64 at : {qint64(0), qint64(line.size() / 2), qint64(line.size() - 1)})
        QCOMPARE(f.log.attributesAt(start + at).background, orange);

    const Shot shot(f.log);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // A row with an empty rectangle, or one that reaches past the bottom, ends the loop, as
        // nothing can be counted there.
        const QRect caret = f.log.characterRect(start + rows.at(i).start);
        if (caret.isEmpty() || caret.bottom() >= f.log.viewport()->height())
            break;
        // One pixel is left out above and below so that a neighbouring row's colour isn't counted
        // for this one. The width runs past the right edge on purpose and is cut by count().
        const QRect row(LogLayout::Margin, caret.top() + 1, f.log.viewport()->width(),
                        caret.height() - 2);
        QVERIFY2(shot.countOf(row, orange) > 0, qPrintable(QStringLiteral("row %1").arg(i)));
    }
}

// Two lines of the same colour: a wrapped one, to see the colour on each of its rows, and a short
// one, to see that it ends with the text.
void TestMessageLog::wrappedLine_isColouredOnEveryRowAndRowEndStaysWhite()
{
    LogFixture f;
    f.log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.log));
    const QString shortLine = QStringLiteral("134500 -12 1234 ~ CQ K1ABC");
    AddColoredLine(f.log, longLine(), LineTextColour, LineBackground(LineClass::Alert),
                   LogFontSize);
    AddColoredLine(f.log, shortLine, LineTextColour, LineBackground(LineClass::Alert), LogFontSize);
    f.log.verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();

    const QImage image = f.log.viewport()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QColor orange(0xFF, 0xAF, 0x00);
    const auto orangeIn = [&](QRectF rect) {
        int count = 0;
        // The log gives rectangles in widget coordinates, while the image has the screen's pixels.
        // At a ratio of 2, a rectangle at (10, 20) of 30 by 12 is looked up at (20, 40) as 60 by
        // 24.
        const QRect pixels = QRectF(rect.topLeft() * ratio, rect.size() * ratio).toAlignedRect();
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                if (image.rect().contains(x, y) && image.pixelColor(x, y) == orange)
                    ++count;
        return count;
    };

    const auto caretAt = [&](qint64 position) { return f.log.characterRect(position); };

    const QList<LogRow> rows = f.log.rowsOf(0);
    QVERIFY2(rows.size() > 1, "the long line should wrap");
    for (qsizetype row = 0; row < rows.size(); ++row) {
        const LogRow &line = rows.at(row);
        const QRect first = caretAt(line.start);
        // The rectangle of the row's last character, whose left edge bounds the area counted
        // below. That character itself lies outside the area, which doesn't matter for a count
        // that need only pass 20.
        const QRect last = caretAt(line.start + line.length - 1);
        QVERIFY2(orangeIn(QRectF(first.topLeft(), last.bottomLeft())) > 20,
                 qPrintable(QStringLiteral("row %1 of the wrapped line").arg(row)));
    }

    // Right of the short line's characters the row keeps the log's own white.
    const qint64 next = f.log.lineStart(1);
    const QRect start = caretAt(next);
    // The position just after the last character is the line's break, and its rectangle marks
    // where the text ends. The equal tops confirm that the line is on one row, so the area between
    // the two is the text.
    const QRect end = caretAt(next + shortLine.size());
    QCOMPARE(end.top(), start.top());
    QVERIFY(orangeIn(QRectF(start.topLeft(), end.bottomLeft())) > 20);
    // Begins two pixels past the end of the text to keep clear of its edge, and then allows not a
    // single orange pixel up to the edge of the view.
    QCOMPARE(orangeIn(QRectF(QPointF(end.left() + 2, end.top()),
                             QPointF(f.log.viewport()->width() - 1, end.bottom()))),
             0);
}

// Follows the view through three states: at the newest line after many appends, where the user
// scrolled to, and back at the newest line after one more append.
void TestMessageLog::append_bringsViewBackToTheNewestLine()
{
    LogFixture f;
    f.log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.log));
    for (int i = 0; i < 100; ++i)
        AddColoredLine(f.log, QStringLiteral("line %1").arg(i), LineTextColour,
                       LineBackground(LineClass::Plain), LogFontSize);
    QScrollBar *bar = f.log.verticalScrollBar();
    // The view catches up with the lines once a frame.
    QTRY_VERIFY(bar->maximum() > 0);
    QTRY_COMPARE(bar->value(), bar->maximum());
    // Wants the whole rectangle of the newest line's first character inside the viewport; a line
    // cut off at the bottom edge does not count as in sight.
    const auto newestInSight = [&] {
        const QRect newest = f.log.characterRect(f.log.lineStart(f.log.lineCount() - 1));
        return !newest.isEmpty() && f.log.viewport()->rect().contains(newest);
    };
    QVERIFY(newestInSight());

    // The user scrolls back; the log stays there until the next line comes.
    bar->setValue(0);
    // Gives the event loop time to move the view if anything still would. Checking at once would
    // pass even if the log soon jumped back.
    QTest::qWait(50);
    QCOMPARE(bar->value(), 0);
    QVERIFY(!newestInSight());

    f.log.addPlainLine(QStringLiteral("Error: next"));
    QTRY_COMPARE(bar->value(), bar->maximum());
    QVERIFY(newestInSight());
    // Coming back to the newest line must be a matter of scrolling alone and leave nothing
    // selected.
    QVERIFY(!f.log.hasSelection());
}

// Each frame paints only the new lines and moves the rest: what the window shows then is what a
// paint of the whole view shows, whether the view fills, scrolls, has lines wrapped or in
// another size, or is scrolled back while lines come.
void TestMessageLog::append_picturePaintedInPartsIsTheWholePicture()
{
    LogFixture f;
    f.log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.log));
    QWidget *view = f.log.viewport();
    if (shownOf(view).isNull())
        QSKIP("this platform does not show what a window has painted");
    QScrollBar *bar = f.log.verticalScrollBar();
    for (int i = 0; i < 60; ++i) {
        if (i == 40)
            bar->setValue(bar->maximum() / 2); // the user scrolls back; lines go on coming
        const QString text = i % 7 == 3 ? longLine() : QStringLiteral("line %1 ~ CQ K1ABC").arg(i);
        const LineClass lineClass = i % 3 == 0 ? LineClass::Alert : LineClass::Plain;
        AddColoredLine(f.log, text, LineTextColour, LineBackground(lineClass),
                       i % 5 == 1 ? qint16(12) : LogFontSize);
        // The line is left waiting and the next one joins it before anything is compared. The last
        // line, 59, isn't skipped (59 % 4 is 3), so the final picture is compared as well.
        if (i % 4 == 2)
            continue; // two lines in one frame
        // Until the view has caught up, the window rightly shows the older lines. The comparison
        // after it retries too, as the screen may follow the paint a moment later.
        QTRY_VERIFY(!f.log.isCatchingUp());
        QTRY_VERIFY2(shownOf(view) == wholeOf(view), qPrintable(QStringLiteral("after line %1").arg(i)));
    }
}

// Each catching up costs a frame, so while lines keep coming the view shows them a few times a
// second, however fast they come; when they stop, the last one is shown.
void TestMessageLog::append_catchesUpAFewTimesASecondWhileLinesKeepComing()
{
    LogFixture f;
    f.log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.log));
    // Numbers the lines, so that the failure message can tell how many really came.
    int lines = 0;
    int catchUps = 0; // lines that found the view caught up with the ones before
    QTimer source;
    source.setInterval(5);
    QObject::connect(&source, &QTimer::timeout, &f.log, [&] {
        // Looked at before the append, as the append itself makes the view wait again. The first
        // line finds a view with nothing to do and counts as well, one reason for the allowance in
        // the limit below.
        if (!f.log.isCatchingUp())
            ++catchUps;
        f.log.addPlainLine(QStringLiteral("line %1").arg(++lines));
    });
    QElapsedTimer elapsed;
    elapsed.start();
    source.start();
    // Runs the event loop for a second and a half by the clock. The 60 seconds are only for a
    // machine that stalls.
    QVERIFY(QTest::qWaitFor([&] { return elapsed.elapsed() >= 1'500; }, 60'000));
    source.stop();
    // The time is measured again because a busy machine may stream for longer than asked, and the
    // limit grows with it. For 1,500 ms it is 1500 / 190 + 3, in whole numbers 10 catch-ups,
    // against up to some 300 lines.
    const qint64 streamMs = elapsed.elapsed();
    const QByteArray counts = QByteArray::number(lines) + " lines, " +
                              QByteArray::number(catchUps) + " catch-ups in " +
                              QByteArray::number(streamMs) + " ms";
    // A timer may fire a little early; nothing else may bring a catching up forward.
    QVERIFY2(catchUps >= 2 && catchUps <= streamMs / 190 + 3, counts.constData());

    // With the source stopped no further line will bring the view on, so the last lines must be
    // shown by the wait already under way.
    QTRY_VERIFY(!f.log.isCatchingUp());
    QScrollBar *bar = f.log.verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    const QRect newest = f.log.characterRect(f.log.lineStart(f.log.lineCount() - 1));
    QVERIFY(f.log.viewport()->rect().contains(newest));
}

// A window that repaints anyway has the view catch up in its frame; the lines that come after
// wait for the view's own pace again.
void TestMessageLog::catchUp_showsTheWaitingLinesAtOnceAndKeepsThePace()
{
    LogFixture f;
    f.log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.log));
    for (int i = 0; i < 40; ++i)
        f.log.addPlainLine(QStringLiteral("line %1").arg(i));
    // No event has been handled since the appends, so all 40 lines are still waiting at this
    // point.
    QVERIFY(f.log.isCatchingUp());
    // Works at once, without the event loop: the checks that follow use plain comparisons and no
    // retries.
    f.log.catchUp();
    QVERIFY(!f.log.isCatchingUp());
    QScrollBar *bar = f.log.verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    const QRect newest = f.log.characterRect(f.log.lineStart(f.log.lineCount() - 1));
    QVERIFY(f.log.viewport()->rect().contains(newest));

    // Started straight after the catch-up, so that it measures the pause the view keeps before the
    // next one.
    QElapsedTimer sinceCatchUp;
    sinceCatchUp.start();
    f.log.addPlainLine(QStringLiteral("next"));
    QVERIFY(f.log.isCatchingUp());
    QTRY_VERIFY(!f.log.isCatchingUp());
    // Not at the next frame, 16 ms on: a coarse timer may fire a twentieth early, no more.
    QVERIFY2(sinceCatchUp.elapsed() >= 150, QByteArray::number(sinceCatchUp.elapsed()));
    QCOMPARE(bar->value(), bar->maximum());

    f.log.catchUp(); // nothing waits: nothing changes
    QCOMPARE(bar->value(), bar->maximum());
}

// As lines come the handle shrinks, a few pixels at a time: each frame paints the bar again only
// where the handle was and is, and the screen then shows what a paint of the whole bar shows.
void TestMessageLog::scrollBar_paintsAMovedHandleWhereItWasAndIsAndShowsTheWholeBar()
{
    LogFixture f;
    f.log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.log));
    QScrollBar *bar = f.log.verticalScrollBar();
    if (shownOf(bar).isNull())
        QSKIP("this platform does not show what a window has painted");
    // Set up once the window is exposed, so that what it records comes mostly from the moving
    // handle.
    const PaintedRects painted(bar);
    int lines = 0;
    // Until the handle is at its shortest, a few pages of lines on.
    while (lines < 400) {
        // Five lines a round up to 400 make 80 rounds, each moving or shrinking the handle a
        // little.
        for (const int end = lines + 5; lines < end; ++lines)
            f.log.addPlainLine(QStringLiteral("line %1").arg(lines));
        // Called directly, as waiting for the view's own pace in each of the 80 rounds would take
        // many seconds.
        f.log.catchUp();
        // The bar looks at its handle once the moves of the moment are done.
        QCoreApplication::sendPostedEvents(bar, QEvent::MetaCall);
        QTRY_COMPARE(shownOf(bar), wholeOf(bar));
    }
    // A paint lower than the bar covered only part of it. Some full paints are allowed, but at
    // least ten must be partial; otherwise the comparison in the loop would prove nothing about
    // painting in parts.
    const auto partly = std::count_if(painted.rects.begin(), painted.rects.end(),
                                      [&](const QRect &r) { return r.height() < bar->height(); });
    QVERIFY2(partly >= 10, qPrintable(QStringLiteral("%1 of %2 paints were of part of the bar")
                                          .arg(partly)
                                          .arg(painted.rects.size())));
}

void TestMessageLog::paint_coloursExactlyTheLinesCharactersOnEveryRow_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QColor>("background"); // invalid: a plain line in the log's defaults
    const QColor orange(0xFF, 0xAF, 0x00);
    const QColor green(0x66, 0xFF, 0x66);
    QTest::newRow("coloured") << QStringLiteral("134515   5      2345 ~ W9XYZ K1ABC RR73")
                              << orange;
    QTest::newRow("plain") << QStringLiteral("Error: address in use") << QColor();
    QTest::newRow("wrapped") << longLine() << orange;
    QTest::newRow("outside ASCII")
        << QStringLiteral("134500 -12 1234 ~ CQ \u00C5\u00C4\u00D6 \u4E2D\u6587 \U0001F600 ok")
        << green;
    // Has no space to break at, so each row has to end between two letters.
    QTest::newRow("unbroken, wrapped anywhere") << QString(2500, u'W') << green;
}

// What the user sees of a line: its background behind exactly its characters on every row it
// takes, white from its end to the edge, and plain lines black on white.
void TestMessageLog::paint_coloursExactlyTheLinesCharactersOnEveryRow()
{
    QFETCH(QString, line);
    QFETCH(QColor, background);
    LogFixture f;
    f.log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.log));
    // Puts the tested line at index 1, with plain neighbours above and below it, so that it
    // doesn't start at position 0.
    f.log.addPlainLine(QStringLiteral("Error: before"));
    if (background.isValid())
        AddColoredLine(f.log, line, LineTextColour, background, LogFontSize);
    else
        f.log.addPlainLine(line);
    f.log.addPlainLine(QStringLiteral("after"));
    f.log.verticalScrollBar()->setValue(0);

    const Shot shot(f.log);
    const QColor white(Qt::white);
    const qint64 start = f.log.lineStart(1);
    const QList<LogRow> rows = f.log.rowsOf(1);
    // Ties each row's expectation to its length: longLine() with 161 characters and the 2,500
    // letters must wrap, and the rows under 60 characters must not.
    QCOMPARE(rows.size() > 1, line.size() > 60);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const LogRow &row = rows.at(i);
        const QRect caret = f.log.characterRect(start + row.start);
        if (caret.isEmpty() || caret.bottom() >= f.log.viewport()->height())
            break; // the rest of a very long line is out of sight
        // Leaves out one pixel on each side. A row 100 wide from x = 4 covers 4 to 103, and the
        // span covers 5 to 102.
        const QRect span(caret.left() + 1, caret.top() + 1, int(row.width) - 2, caret.height() - 2);
        // What lies right of the text. For the same row it starts at 105, one pixel clear of the
        // text's end, and its extra width is cut off at the image's edge.
        const QRect rest(span.right() + 3, span.top(), f.log.viewport()->width(), span.height());
        const QString where = QStringLiteral("row %1").arg(i);
        // Letters cover part of the background, so a third of the area in the exact colour is
        // enough. White is not tolerated at all: a single white pixel inside the span would be a
        // gap in the colour.
        if (background.isValid()) {
            QVERIFY2(shot.countOf(span, background) > span.width() * span.height() / 3,
                     qPrintable(where));
            QVERIFY2(shot.countOf(span, white) == 0, qPrintable(where));
        } else {
            // A plain line may have no tint anywhere, and it needs more than 20 dark pixels as
            // well, since an empty white row would also pass as grey.
            QVERIFY2(shot.count(span, isGrey) == span.width() * span.height(), qPrintable(where));
            QVERIFY2(shot.count(span, [](const QColor &c) { return c.lightness() < 64; }) > 20,
                     qPrintable(where));
        }
        // Looks at white up to the edge for the line's last row alone. The expected number uses
        // the part inside the image for the width; the height needs no cutting, as the row was
        // found to be wholly in sight.
        if (i == rows.size() - 1)
            QVERIFY2(shot.countOf(rest, white) ==
                         rest.intersected(shot.image.rect()).width() * rest.height(),
                     qPrintable(where));
    }
}

void TestMessageLog::paint_staysWhiteWithBlackTextUnderADarkScheme()
{
    LogFixture f;
    QPalette dark;
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::AlternateBase})
        dark.setColor(role, QColor(0x20, 0x20, 0x20));
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText})
        dark.setColor(role, QColor(0xEE, 0xEE, 0xEE));
    // Set on the log itself before it is shown, so the first paint already has the dark colours to
    // resist.
    f.log.setPalette(dark);
    f.log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.log));
    f.log.addPlainLine(QStringLiteral("Error: address in use"));

    const Shot shot(f.log);
    const QRect caret = f.log.characterRect(0);
    // Just the area of the text, as wide as the line's single row.
    const QRect text(caret.left(), caret.top(), int(f.log.rowsOf(0).constFirst().width),
                     caret.height());
    // Dark pixels must be there: text drawn in the palette's light colour on white would leave
    // none.
    QVERIFY(shot.count(text, [](const QColor &c) { return c.lightness() < 64; }) > 20);
    // Counts what is neither dark nor pure white. Blended edges of letters fall in here and may
    // fill up to half the area; a light but not white background would fill more and fail.
    QCOMPARE(
        shot.count(text, [](const QColor &c) { return c.lightness() > 64 && c != Qt::white; }) >
            text.width() * text.height() / 2,
        false);
    // The empty part of the view under the line. It must be white to the last pixel, which a
    // background taken from the dark palette can't be.
    const QRect below(0, caret.bottom() + 2, f.log.viewport()->width(),
                      f.log.viewport()->height() - caret.bottom() - 2);
    QCOMPARE(shot.countOf(below, Qt::white), below.width() * below.height());
}

// The first three rows add 1,800 characters a frame in 30 lines and press on the limit of lines.
// The last adds 15,000 in 3 lines, where the limit of characters matters.
void TestMessageLog::layouts_stayWithinTheirBoundsWhenTheLogIsNotPainted_data()
{
    QTest::addColumn<QString>("sight"); // how the log is out of sight while the lines come
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("linesPerFrame");
    QTest::newRow("never shown") << QStringLiteral("never shown") << 60 << 30;
    QTest::newRow("minimized") << QStringLiteral("minimized") << 60 << 30;
    QTest::newRow("hidden after showing") << QStringLiteral("hidden") << 60 << 30;
    QTest::newRow("never shown, long lines") << QStringLiteral("never shown") << 5000 << 3;
}

// A window left minimized for days paints nothing, while lines keep coming a frame at a time:
// what the log keeps laid out stays within its bounds, and on showing again the newest line is
// in sight.
void TestMessageLog::layouts_stayWithinTheirBoundsWhenTheLogIsNotPainted()
{
    QFETCH(QString, sight);
    QFETCH(int, length);
    QFETCH(int, linesPerFrame);
    LogFixture f;
    // The log is shown and exposed first in the two other cases, so that it has been laid out and
    // painted once before it goes out of sight.
    if (sight != QLatin1String("never shown")) {
        f.log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.log));
        if (sight == QLatin1String("minimized"))
            f.log.showMinimized();
        else
            f.log.hide();
    }
    int paints = 0;
    struct PaintCounter : QObject
    {
        int *paints;
        explicit PaintCounter(int *p) : paints(p) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++*paints;
            return false;
        }
    } paintCounter(&paints);
    // Installed after the log has been hidden or minimized, so the paints of its first showing
    // aren't counted.
    f.log.viewport()->installEventFilter(&paintCounter);

    QString line = QStringLiteral("134500 -12 1234 ~ CQ K1ABC FN42 ");
    while (line.size() < length)
        line += QStringLiteral("73 GL ");
    // Cuts the line to the exact length on which the limit of characters relies. For 60 the text
    // grows from 32 in steps of 6 to 62 and loses two.
    line.truncate(length);
    constexpr int Frames = 40;
    QScrollBar *bar = f.log.verticalScrollBar();
    for (int frame = 0; frame < Frames; ++frame) {
        for (int i = 0; i < linesPerFrame; ++i)
            AddColoredLine(f.log, line, LineTextColour, LineBackground(LineClass::Cq), LogFontSize);
        QTRY_VERIFY(!f.log.isCatchingUp()); // a frame passes: the view catches up
        // The scroll bar counts lines, so its page step tells how many lines the view holds. These
        // may be laid out on top of the fixed number kept.
        const qsizetype inSight = bar->pageStep();
        QVERIFY2(f.log.laidOutLines() <= MessageLog::LayoutsKept + inSight,
                 qPrintable(QStringLiteral("frame %1: %2 lines laid out")
                                .arg(frame)
                                .arg(f.log.laidOutLines())));
        QVERIFY2(f.log.laidOutCharacters() <= MessageLog::CharactersKept + inSight * length,
                 qPrintable(QStringLiteral("frame %1: %2 characters laid out")
                                .arg(frame)
                                .arg(f.log.laidOutCharacters())));
    }
    QCOMPARE(f.log.lineCount(), Frames * linesPerFrame);
    // No paint means that the limits above were kept without painting's help. Whether a minimized
    // window still gets paint events is up to the platform, so that case isn't held to it.
    if (sight != QLatin1String("minimized"))
        QCOMPARE(paints, 0);

    // Serves the three ways of being out of sight alike: it restores a minimized window and shows
    // a hidden or never shown one.
    f.log.showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&f.log));
    QTRY_COMPARE(bar->value(), bar->maximum());
    const auto newestInSight = [&] {
        const QRect newest = f.log.characterRect(f.log.lineStart(f.log.lineCount() - 1));
        return !newest.isEmpty() && f.log.viewport()->rect().contains(newest);
    };
    QTRY_VERIFY(newestInSight());
}

void TestMessageLog::wheel_scrollsAndControlWheelKeepsTheFont()
{
    LogFixture f;
    f.log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.log));
    for (int i = 0; i < 200; ++i)
        AddColoredLine(f.log, QStringLiteral("line %1").arg(i), LineTextColour,
                       LineBackground(LineClass::Cq), LogFontSize);
    QScrollBar *bar = f.log.verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    QTRY_COMPARE(bar->value(), bar->maximum());
    const QFont plainFont = f.log.font();
    const QFont lineFont = f.log.shownFont(0);

    // Sends one notch upwards: an angle of 120 and no pixel delta, as from an ordinary mouse
    // wheel.
    const auto wheel = [&](Qt::KeyboardModifiers modifiers) {
        const QPointF at(f.log.viewport()->rect().center());
        QWheelEvent event(at, f.log.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.log.viewport(), &event);
    };
    wheel(Qt::NoModifier);
    const int afterWheel = bar->value();
    QVERIFY(afterWheel < bar->maximum());
    for (int notch = 0; notch < 3; ++notch)
        wheel(Qt::ControlModifier);
    QCOMPARE(f.log.font(), plainFont);
    QCOMPARE(f.log.shownFont(0), lineFont);
    // Wheeling up with Control held may scroll further up or do nothing; it must not move the view
    // down.
    QVERIFY(bar->value() <= afterWheel);
}

// The text these positions refer to has 23 units: line starts at 0, 7, 13 and 14, breaks at 6, 12,
// 13 and 22, and the emoji at 14 and 15. So 3 to 8 takes in the break at 6 and the first letter
// after it, 5 to 20 runs over three breaks, and 1000 lies beyond the end.
void TestMessageLog::selection_copiesExactlyTheSelectedCharacters_data()
{
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("cursor");
    QTest::newRow("inside a line") << 2 << 6;
    QTest::newRow("backwards") << 6 << 2;
    QTest::newRow("up to a line break") << 3 << 8;
    QTest::newRow("across three lines") << 5 << 20;
    QTest::newRow("to the end") << 12 << 1000;
    QTest::newRow("nothing") << 4 << 4;
}

void TestMessageLog::selection_copiesExactlyTheSelectedCharacters()
{
    QFETCH(int, anchor);
    QFETCH(int, cursor);
    LogFixture f;
    AddColoredLine(f.log, QStringLiteral("CQ AB1"), LineTextColour, LineBackground(LineClass::Cq),
                   LogFontSize);
    f.log.addPlainLine(QStringLiteral("\u00C5rror"));
    f.log.addPlainLine(QString());
    AddColoredLine(f.log, QStringLiteral("\U0001F600 K1ABC"), LineTextColour,
                   LineBackground(LineClass::Alert), LogFontSize);
    const QString all = f.log.text();

    f.log.setSelection(anchor, cursor);
    // The selection is the same whichever end came first: 6 to 2 gives the characters of 2 to 6,
    // the one at 6 left out.
    const int from = std::min(anchor, cursor);
    // An end beyond the text counts as its end, so 12 to 1000 selects from 12 to 23.
    const int to = std::min<int>(std::max(anchor, cursor), int(all.size()));
    QCOMPARE(f.log.hasSelection(), to > from);
    QCOMPARE(f.log.selectedText(), all.mid(from, to - from));
    f.log.copy();
    // With nothing selected the clipboard isn't looked at, as it may still hold the text of an
    // earlier row.
    if (to > from)
        QCOMPARE(QGuiApplication::clipboard()->text(), all.mid(from, to - from));

    f.log.selectAll();
    QCOMPARE(f.log.selectedText(), all);
}

void TestMessageLog::copy_keepsTheSelectedTextWhateverTheLogDoesAfter_data()
{
    QTest::addColumn<QString>("after");
    QTest::newRow("more lines") << QStringLiteral("more lines");
    QTest::newRow("cleared") << QStringLiteral("cleared");
    QTest::newRow("cleared and filled again") << QStringLiteral("refilled");
    QTest::newRow("closed") << QStringLiteral("closed");
}

// The copy's text is built when a program pastes it, which may be long after the copy: by then
// the log may have new lines, have been cleared or be gone with its window. What is pasted is
// still what was selected.
void TestMessageLog::copy_keepsTheSelectedTextWhateverTheLogDoesAfter()
{
    QFETCH(QString, after);
    // On the heap so that the "closed" row can destroy the log in the middle of the test.
    auto f = std::make_unique<LogFixture>();
    for (int i = 0; i < 30'000; ++i)
        AddColoredLine(f->log, QStringLiteral("134500 -12 1234 ~ CQ K%1ABC \u00C5").arg(i),
                       LineTextColour, LineBackground(LineClass::Cq), LogFontSize);
    // Both ends lie inside a line, three and five characters in, so the copy has to cut its first
    // and last lines as well as keep the thousands between.
    const qint64 from = f->log.lineStart(7) + 3;
    const qint64 to = f->log.lineStart(29'000) + 5;
    f->log.setSelection(from, to);
    // Taken as a plain string while the log is untouched, to have something to compare that
    // doesn't depend on the log later.
    const QString selected = f->log.text().mid(from, to - from);
    f->log.copy();

    if (after == QLatin1String("more lines")) {
        for (int i = 0; i < 1000; ++i)
            f->log.addPlainLine(QStringLiteral("Error: after"));
    } else if (after == QLatin1String("closed")) {
        // The log is gone from here on; nothing below may use f.
        f.reset();
    } else {
        f->log.clear();
        if (after == QLatin1String("refilled"))
            for (int i = 0; i < 30'000; ++i)
                f->log.addPlainLine(QStringLiteral("Error: refilled %1").arg(i));
    }
    // Lets work put off by the clear or the closing run before the paste, so that the copy is read
    // after it and not just ahead of it.
    QCoreApplication::processEvents();

    const QMimeData *pasted = QGuiApplication::clipboard()->mimeData();
    QVERIFY(pasted);
    QVERIFY(pasted->hasText());
    // Pasting programs may ask for the text or for the raw bytes of text/plain, and both must give
    // the selection, the bytes in UTF-8.
    QCOMPARE(pasted->text(), selected);
    QCOMPARE(pasted->data(QStringLiteral("text/plain")), selected.toUtf8());
}

// A user copies a line, then clears a log of days to make room: the clear gives the log's memory
// back though the copy is still on the clipboard. The margin covers the test's own allocations.
void TestMessageLog::copyOfAFewLines_letsAClearGiveTheMemoryBack()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer keeps freed memory in quarantine");
#endif
    LogFixture f;
    // Lines that differ, as the decoder's do: the log keeps them compressed, and the same line
    // over and over would take next to nothing.
    const auto line = [](int i) {
        return QStringLiteral("%1 -12 %2 ~ CQ K%3ABC FN%4 and some more text")
            .arg(130'000 + i)
            .arg(i * 7919 % 100'003, 6)
            .arg(i % 10)
            .arg(i % 97, 2, 10, QLatin1Char('0'));
    };
    // The process's memory before the log is filled. The limits below are on the growth since
    // then.
    const qint64 before = residentBytes();
    for (int i = 0; i < 500'000; ++i)
        AddColoredLine(f.log, line(i), LineTextColour, LineBackground(LineClass::Cq), LogFontSize);
    // Makes sure that the log has taken enough for its release to show: more than 6 million bytes
    // now against less than 3 million later means that at least half has gone back.
    QVERIFY2(residentBytes() - before > 6'000'000,
             qPrintable(QStringLiteral("%1 bytes taken").arg(residentBytes() - before)));
    f.log.setSelection(f.log.lineStart(1000), f.log.lineStart(1002));
    f.log.copy();
    f.log.clear();
    // The memory goes back on a thread of its own, at once but not within the clear.
    QTRY_VERIFY2_WITH_TIMEOUT(
        residentBytes() - before < 3'000'000,
        qPrintable(QStringLiteral("%1 bytes kept").arg(residentBytes() - before)), 60'000);
    // Read after the memory has gone back, so the copy must have kept the text of its two lines
    // apart from the rest of the log.
    QCOMPARE(QGuiApplication::clipboard()->text(), line(1000) + u'\n' + line(1001) + u'\n');
}

void TestMessageLog::contextMenu_offersCopyOfTheSelectionAndSelectAll()
{
    LogFixture f;
    f.log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.log));
    AddColoredLine(f.log, QStringLiteral("CQ AB1CD FN42"), LineTextColour,
                   LineBackground(LineClass::Cq), LogFontSize);
    f.log.addPlainLine(QStringLiteral("Error: x"));
    // Positions 3 to 7 of the first line, "AB1CD"; the end, 8, is not included.
    f.log.setSelection(3, 8);

    // The menu runs its own loop; it is read and worked from inside it.
    QStringList offered;
    bool copyEnabled = false;
    // Has to be set up before the event is sent, because sending it doesn't return until the menu
    // closes. The timer then fires in the menu's own loop, and the variables it refers to are
    // still alive.
    QTimer::singleShot(0, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            // Takes out the ampersand that marks a shortcut letter, so that names compare as they
            // read. Separators have no text and turn up as empty strings in the expected list.
            const QString name = action->text().remove(u'&');
            offered << name;
            if (name == QLatin1String("Copy"))
                copyEnabled = action->isEnabled();
        }
        // The first entry is Copy, and triggering it puts the selection on the clipboard for the
        // last check. Closing the menu ends its loop; otherwise the test would hang in it.
        menu->actions().constFirst()->trigger();
        menu->close();
    });
    const QPoint at = f.log.viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, f.log.viewport()->mapToGlobal(at));
    QApplication::sendEvent(f.log.viewport(), &event);

    QCOMPARE(
        offered,
        (QStringList{QStringLiteral("Copy"), QStringLiteral("Select All"), QString(),
                     QStringLiteral("Find\u2026"), QStringLiteral("Save Log As\u2026"), QString(),
                     QStringLiteral("Next Alert"), QStringLiteral("Previous Alert")}));
    QVERIFY(copyEnabled);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("AB1CD"));
}

void TestMessageLog::wheel_goesRowByRowThroughALineTallerThanTheView()
{
    LogFixture f;
    f.log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.log));
    // Words of five digits and a space, until 3,334 of them make 20,004 characters: far more rows
    // than the view has.
    QString tall;
    for (int i = 0; tall.size() < 20'000; ++i)
        tall += QStringLiteral("%1 ").arg(i, 5, 10, QLatin1Char('0'));
    AddColoredLine(f.log, tall, LineTextColour, LineBackground(LineClass::Alert), LogFontSize);
    f.log.addPlainLine(QStringLiteral("after"));
    QScrollBar *bar = f.log.verticalScrollBar();
    QTRY_COMPARE(bar->maximum(), 1); // the short line fits below the tall one, not more
    QCOMPARE(bar->value(), 1);
    bar->setValue(0);

    const auto wheel = [&](int notches) {
        const QPointF at(f.log.viewport()->rect().center());
        QWheelEvent event(at, f.log.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.log.viewport(), &event);
    };
    const QList<LogRow> rows = f.log.rowsOf(0);
    // Row starts serve as positions here without an offset, as the tall line is the log's first.
    // The whole height of the row's first character must be in the view.
    const auto rowInSight = [&](int row) {
        const QRect caret = f.log.characterRect(rows.at(row).start);
        return caret.top() >= 0 && caret.bottom() < f.log.viewport()->height();
    };
    QVERIFY(rowInSight(0));
    QVERIFY(!rowInSight(int(rows.size()) - 1));

    // Two notches down. The scroll bar counts lines and stays at 0, so the position inside the
    // tall line shows only in which rows are in sight. At the usual three rows a notch, row 6 has
    // come to the top.
    wheel(-2);
    QCOMPARE(bar->value(), 0);
    QVERIFY(!rowInSight(0));
    QVERIFY(rowInSight(6));
    wheel(2);
    QVERIFY(rowInSight(0));

    // Past its last row the next line comes to the top.
    for (qsizetype notch = 0; notch < rows.size() && bar->value() == 0; ++notch)
        wheel(-1);
    // The loop above gives up after as many notches as there are rows, so a view stuck inside the
    // tall line fails here and doesn't wheel for ever.
    QCOMPARE(bar->value(), 1);
    QVERIFY(f.log.viewport()->rect().contains(f.log.characterRect(f.log.lineStart(1))));
}

void TestMessageLog::wheel_touchpadStepsGoThroughATallLineAsNotchesDo_data()
{
    QTest::addColumn<int>("angleStep"); // 0: steps of one pixel, as a touchpad reports them
    QTest::newRow("angle steps of 15") << 15;
    QTest::newRow("angle steps of 1") << 1;
    // 120 isn't a multiple of 7: seventeen steps make 119, and a last one of 1 completes the
    // notch.
    QTest::newRow("angle steps of 7, and the rest") << 7;
    QTest::newRow("pixel steps") << 0;
}

void TestMessageLog::wheel_touchpadStepsGoThroughATallLineAsNotchesDo()
{
    QFETCH(int, angleStep);

    // Where the view stands after each notch's worth of wheeling down through a tall line, up to
    // the line after it: the tall line's first row in sight, or -1 once the next line is on top.
    const auto walk = [](const std::function<void(MessageLog &)> &notch) {
        // A fresh log for each walk, so that notches and steps start from the same place.
        LogFixture f;
        f.log.show();
        // The check macros can't be used in a function that returns a value, so a failed
        // preparation is reported as a list of one impossible row, -2 here and -3 below. Both are
        // too short for the size check at the end.
        if (!QTest::qWaitForWindowExposed(&f.log))
            return QList<int>{-2};
        QString tall;
        for (int i = 0; tall.size() < 3'000; ++i) // some seventy rows, four views
            tall += QStringLiteral("%1 ").arg(i, 5, 10, QLatin1Char('0'));
        AddColoredLine(f.log, tall, LineTextColour, LineBackground(LineClass::Alert), LogFontSize);
        f.log.addPlainLine(QStringLiteral("after"));
        QScrollBar *bar = f.log.verticalScrollBar();
        if (!QTest::qWaitFor([&] { return bar->maximum() == 1; }))
            return QList<int>{-3};
        bar->setValue(0);
        const QList<LogRow> rows = f.log.rowsOf(0);
        QList<int> tops;
        // Ends when the next line reaches the top. The limit on the number of entries stops a walk
        // in which wheeling moves nothing.
        while (bar->value() == 0 && tops.size() <= rows.size()) {
            notch(f.log);
            int top = -1;
            for (int row = 0; bar->value() == 0 && row < rows.size() && top < 0; ++row)
                if (f.log.characterRect(rows.at(row).start).top() >= 0)
                    top = row;
            tops << top;
        }
        return tops;
    };
    // Carries either pixels or an angle, the other being null, in the phase a touchpad reports in
    // the middle of a scroll.
    const auto send = [](MessageLog &log, QPoint pixels, QPoint angle) {
        const QPointF at(log.viewport()->rect().center());
        QWheelEvent event(at, log.viewport()->mapToGlobal(at), pixels, angle, Qt::NoButton,
                          Qt::NoModifier, Qt::ScrollUpdate, false);
        QApplication::sendEvent(log.viewport(), &event);
    };

    const QList<int> byNotches =
        walk([&](MessageLog &log) { send(log, QPoint(), QPoint(0, -120)); });
    int notches = 0;
    qreal rowPitch = 0;
    const QList<int> bySteps = walk([&](MessageLog &log) {
        ++notches;
        if (angleStep > 0) {
            for (int sent = 0; sent < 120; sent += angleStep)
                send(log, QPoint(), QPoint(0, -std::min(angleStep, 120 - sent)));
            return;
        }
        // A notch's worth of pixels: as many of the tall line's rows as a notch wheels through,
        // measured over fifteen rows and rounded up a little, counted from the first notch so
        // that nothing drifts.
        if (rowPitch == 0) {
            // Measured once, before the first step is sent. Rows 14 pixels apart give a pitch of
            // 14.1.
            const QList<LogRow> rows = log.rowsOf(0);
            rowPitch = (log.characterRect(rows.at(15).start).top() -
                        log.characterRect(rows.at(0).start).top()) /
                           15.0 +
                       0.1;
        }
        const qreal notchPixels = rowPitch * QApplication::wheelScrollLines();
        // The difference of two rounded totals, not a rounded share. With 42.3 pixels a notch, the
        // first four notches send 43, 42, 42 and 43, and the sum stays within one pixel of the
        // exact one.
        const int pixels =
            int(std::ceil(notches * notchPixels)) - int(std::ceil((notches - 1) * notchPixels));
        for (int sent = 0; sent < pixels; ++sent)
            send(log, QPoint(0, -1), QPoint());
    });
    // More than three stops are needed for the comparison to say something, and this also turns
    // away the one-entry lists of a walk that could not start.
    QVERIFY(byNotches.size() > 3);
    QCOMPARE(byNotches.constLast(), -1);
    // After each notch's worth of small steps the same row has to be on top, so fractions of a row
    // must be carried from step to step, neither lost nor rounded up.
    QCOMPARE(bySteps, byNotches);
}

void TestMessageLog::accessible_readsTheLogAsReadOnlyText()
{
    LogFixture f;
    f.log.setAccessibleName(QStringLiteral("message log"));
    f.log.setAccessibleDescription(QStringLiteral("double click to clear"));
    f.log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.log));
    const QString first = QStringLiteral("134500 -12 1234 ~ CQ K1ABC FN42");
    const QString second = QStringLiteral("Error: \u00C5 x");
    AddColoredLine(f.log, first, LineTextColour, LineBackground(LineClass::Cq), LogFontSize);
    f.log.addPlainLine(second);

    // Finds the log's interface because initTestCase() has installed it for the whole run.
    QAccessibleInterface *log = QAccessible::queryAccessibleInterface(&f.log);
    QVERIFY(log);
    QCOMPARE(log->text(QAccessible::Name), QStringLiteral("message log"));
    QCOMPARE(log->text(QAccessible::Description), QStringLiteral("double click to clear"));
    QVERIFY(log->state().readOnly);
    QAccessibleTextInterface *text = log->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), f.log.text().size());
    QCOMPARE(text->text(0, text->characterCount()), f.log.text());
    // The end offset is left out of the result: 3 to 40 is 37 characters.
    QCOMPARE(text->text(3, 40), f.log.text().mid(3, 37));

    int start = -1;
    int end = -1;
    // Three characters into the second line. The first has 31 and a break, so the second starts at
    // 32 and this is 34.
    const int inSecond = int(first.size()) + 3;
    // A line here is a whole line of the log with its break. It runs from 32 to 43, which is also
    // the end of the text.
    QCOMPARE(text->textAtOffset(inSecond, QAccessible::LineBoundary, &start, &end), second + u'\n');
    QCOMPARE(start, int(first.size()) + 1);
    QCOMPARE(end, text->characterCount());
    // The line before the one that holds the offset, again with its break, and not the part of the
    // same line in front of the offset.
    QCOMPARE(text->textBeforeOffset(inSecond, QAccessible::LineBoundary, &start, &end),
             first + u'\n');
    QCOMPARE(start, 0);
    // A word comes without the space behind it.
    QCOMPARE(text->textAtOffset(2, QAccessible::WordBoundary, &start, &end),
             QStringLiteral("134500"));
}

// Provides a main() with the QApplication that widgets need. The generated code is included after
// it because the test class, with its Q_OBJECT, is defined in a source file and not in a header.
QTEST_MAIN(TestMessageLog)
#include "tst_messagelog.moc"
