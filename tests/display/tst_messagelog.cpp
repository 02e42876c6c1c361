/*
 * Checks how MessageLog keeps, colours, wraps and scrolls its lines. Lines go in through
 * AddColoredLine() with a background for their class, or through addPlainLine() without one, and
 * the tests read back text, attributes per character position, wrapped rows or the pixels of the
 * drawn view. A position counts UTF-16 units over the whole log, with one more for the break
 * behind each line. Tests that depend on the drawn view first show the log, wait until it is
 * exposed and let events run, because the view follows its lines with a delay.
 */
#include "display/linecolours.h"
#include "display/messagelog.h"

#include <QScrollBar>
#include <QTest>

namespace {

// Passed in with the coloured lines and expected back as their point size; plain lines report 0
// instead.
constexpr qint16 LogFontSize = 8;

// One action on the log: append a message line of a class, append a plain line, or clear.
struct LogStep
{
    // Alert, Cq and Plain are coloured lines that differ only in background, and even Plain has
    // one, white. Error is a line without colours or size of its own. Clear ignores the text.
    enum Kind { Alert, Cq, Plain, Error, Clear } kind;
    QString text;
};
using LogScript = QList<LogStep>;

QFont windowFont()
{
    // A size in pixels keeps the wrapping independent of the screen's resolution. The style hint
    // asks for a typewriter-like font where the named family is not installed.
    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(11);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

// A log the size it has in the window, in the window's font.
struct LogFixture
{
    MessageLog log;
    LogFixture()
    {
        // The log is not shown here. Text and attributes can be read without that; a test that
        // needs rows on screen or scrolling calls show() itself.
        log.setFont(windowFont());
        log.resize(325, 250);
    }

    void run(const LogStep &step)
    {
        switch (step.kind) {
        case LogStep::Alert:
        case LogStep::Cq:
        case LogStep::Plain: {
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

// 161 characters: 27 in the first part, ten groups of 11 and two of 12. To fit on one row of a log
// 325 pixels wide they would have to be about 2 pixels each, so the line must wrap.
QString longLine()
{
    QString line = QStringLiteral("134500 -12  1234567 ~ CQ DX");
    for (int i = 0; i < 12; ++i)
        line += QStringLiteral(" K%1ABC FN42").arg(i);
    return line;
}

} // namespace

// Lets a LogScript be a column of test data and be fetched again. The macro specialises a template
// of Qt's, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(LogScript)

class TestMessageLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void append_coloursExactlyEachLinesCharacters_data();
    void append_coloursExactlyEachLinesCharacters();
    void append_takesMarkupAsPlainText();
    void append_keepsLineBreakCharactersInOneLine_data();
    void append_keepsLineBreakCharactersInOneLine();
    void longestLine_wrapsWithinTheViewAsOneLine_data();
    void longestLine_wrapsWithinTheViewAsOneLine();
    void wrappedLine_isColouredOnEveryRowAndRowEndStaysWhite();
    void append_bringsViewBackToTheNewestLine();
};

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
    // The emoji and the e with its combining accent take two positions each, and both positions
    // must carry the colour.
    QTest::newRow("characters outside ASCII")
        << LogScript{{LogStep::Cq, QStringLiteral("134500 -12 1234 ~ CQ ÅÄÖ é e\u0301 Ω")},
                     {LogStep::Alert, QStringLiteral("134500 -12 1234 ~ \U0001F600 中文 ok")},
                     {LogStep::Plain, plain}};
    // The empty line leaves only its break at position 0, without colour, and the next line's
    // colour starts at position 1.
    QTest::newRow("empty coloured line colours nothing")
        << LogScript{{LogStep::Alert, QString()}, {LogStep::Cq, cq}};
    QTest::newRow("after a clear, again from position 0") << LogScript{{LogStep::Alert, alert},
                                                                       {LogStep::Error, error},
                                                                       {LogStep::Clear, {}},
                                                                       {LogStep::Cq, cq},
                                                                       {LogStep::Plain, plain}};
}

void TestMessageLog::append_coloursExactlyEachLinesCharacters()
{
    QFETCH(LogScript, script);

    LogFixture f;
    const QString family = f.log.font().family();
    const LogCharAttributes defaults{family, 0, {}, {}};
    QString text;
    // One entry for each position of text, so the same index serves both. In the row "plain line
    // first" the error's 21 characters are entries 0 to 20, its break is 21 and the alert's colour
    // starts at 22.
    QList<LogCharAttributes> expected;
    for (const LogStep &step : script) {
        f.run(step);
        if (step.kind == LogStep::Clear) {
            // A clear takes the earlier lines out of the expectation too, so the next line is
            // expected from position 0 again.
            text.clear();
            expected.clear();
            continue;
        }
        LogCharAttributes line = defaults;
        if (step.kind != LogStep::Error) {
            line.pointSize = LogFontSize;
            line.textColour = QColor(0, 0, 0);
            // The colours are written out rather than taken from LineBackground(), so a change
            // there fails this test.
            line.background = step.kind == LogStep::Alert ? QColor(0xFF, 0xAF, 0x00)
                              : step.kind == LogStep::Cq  ? QColor(0x66, 0xFF, 0x66)
                                                          : QColor(0xFF, 0xFF, 0xFF);
        }
        text += step.text + u'\n';
        expected.append(QList<LogCharAttributes>(step.text.size(), line));
        expected.append(defaults); // the line break
    }

    // Compared first: if the texts differed, the positions below would not mean the same
    // characters.
    QCOMPARE(f.log.text(), text);
    for (int position = 0; position < expected.size(); ++position) {
        const LogCharAttributes actual = f.log.attributesAt(position);
        if (!(actual == expected.at(position))) {
            const auto describe = [](const LogCharAttributes &a) {
                return QStringLiteral("%1 %2pt text %3 on %4")
                    .arg(a.fontFamily)
                    .arg(a.pointSize)
                    .arg(a.textColour.isValid() ? a.textColour.name() : QStringLiteral("-"),
                         a.background.isValid() ? a.background.name() : QStringLiteral("-"));
            };
            // Ends the test at the first wrong position, since one shifted colour would make many
            // more positions wrong. An invalid colour, one that was never set, is printed as "-".
            QFAIL(qPrintable(QStringLiteral("position %1 (%2): got %3, want %4")
                                 .arg(position)
                                 .arg(text.mid(position, 1).toHtmlEscaped(), describe(actual),
                                      describe(expected.at(position)))));
        }
    }
}

void TestMessageLog::append_takesMarkupAsPlainText()
{
    LogFixture f;
    const QString markup = QStringLiteral("<b>CQ</b> &amp; <img src=x>");
    AddColoredLine(f.log, markup, LineTextColour, LineBackground(LineClass::Cq), LogFontSize);
    f.log.addPlainLine(QStringLiteral("Error: <i>x</i>"));
    QCOMPARE(f.log.text(), markup + u'\n' + QStringLiteral("Error: <i>x</i>\n"));
    QCOMPARE(f.log.attributesAt(0).background, QColor(0x66, 0xFF, 0x66));
    // The last character shows that the colour spans the markup as typed; tags or &amp; taken as
    // markup would make the line shorter.
    QCOMPARE(f.log.attributesAt(markup.size() - 1).background, QColor(0x66, 0xFF, 0x66));
    QCOMPARE(f.log.lineText(0), markup);
}

void TestMessageLog::append_keepsLineBreakCharactersInOneLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown");
    QTest::newRow("LF, CR, CR LF")
        << QStringLiteral("a\nb\rc\r\nd") << QStringLiteral("a\u240Ab\u240Dc\u240D\u240Ad");
    QTest::newRow("VT, FF") << QStringLiteral("a\vb\fc") << QStringLiteral("a\u240Bb\u240Cc");
    // These three share one picture, the general newline symbol.
    QTest::newRow("line and paragraph separators, NEL")
        << QStringLiteral("a\u2028b\u2029c\u0085d") << QStringLiteral("a\u2424b\u2424c\u2424d");
    // These code points are not characters, so they show as the replacement character.
    QTest::newRow("frame marks") << QStringLiteral("a\uFDD0b\uFDD1c")
                                 << QStringLiteral("a\uFFFDb\uFFFDc");
    // A break at either end is neither trimmed nor opens an empty line.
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

    QCOMPARE(f.log.lineCount(), 3);
    QCOMPARE(f.log.text(),
             QStringLiteral("Error: x\n") + shown + QStringLiteral("\nError:\u240Ay\n"));
    // The 8 characters of "Error: x" and its line break.
    const int start = 9;
    const QColor orange(0xFF, 0xAF, 0x00);
    for (int i = 0; i < shown.size(); ++i)
        QCOMPARE(f.log.attributesAt(start + i).background, orange);
    // The positions on both sides of the line, its own break and the break of the line before,
    // must have no background.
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
    QFETCH(QString, unit);
    LogFixture f;
    f.log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.log));
    QString line;
    // Adds whole units only, up to 65,480 characters: the five-character unit and the single
    // letter reach that exactly, the six-character "CQ DX " stops at 65,478.
    while (line.size() + unit.size() <= 65'480)
        line += unit;
    AddColoredLine(f.log, line, LineTextColour, LineBackground(LineClass::Cq), LogFontSize);
    AddColoredLine(f.log, longLine(), LineTextColour, LineBackground(LineClass::Cq), LogFontSize);
    QCoreApplication::processEvents();

    QCOMPARE(f.log.lineCount(), 2);
    QCOMPARE(f.log.lineText(0), line);
    const QList<LogRow> rows = f.log.rowsOf(0);
    // Asks for more than 818 rows, an average below 80 characters a row. At 80 a character would
    // have only some 4 pixels of the log's width.
    QVERIFY(rows.size() > line.size() / 80);
    qsizetype covered = 0;
    for (const LogRow &row : rows) {
        QVERIFY(row.width <= f.log.viewport()->width());
        covered += row.length;
    }
    // The row lengths add up to the line, so wrapping neither drops a character nor counts one
    // twice.
    QCOMPARE(covered, line.size());
    QCOMPARE(f.log.attributesAt(int(line.size()) - 1).background, QColor(0x66, 0xFF, 0x66));

    // The readable line behind it breaks between words: no row starts inside one.
    const QString next = f.log.lineText(1);
    const QList<LogRow> nextRows = f.log.rowsOf(1);
    QVERIFY(nextRows.size() > 1);
    // Starts at row 1, as the first row has no character ahead of it. Row starts count from the
    // start of the line, and the space at a break belongs to the row above.
    for (qsizetype row = 1; row < nextRows.size(); ++row)
        QCOMPARE(next.at(nextRows.at(row).start - 1), QLatin1Char(' '));
}

void TestMessageLog::wrappedLine_isColouredOnEveryRowAndRowEndStaysWhite()
{
    LogFixture f;
    f.log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.log));
    const QString shortLine = QStringLiteral("134500 -12 1234 ~ CQ K1ABC");
    AddColoredLine(f.log, longLine(), LineTextColour, LineBackground(LineClass::Alert),
                   LogFontSize);
    AddColoredLine(f.log, shortLine, LineTextColour, LineBackground(LineClass::Alert), LogFontSize);
    // The view follows the newest line, so it is put back to the top to have the long line's first
    // rows in the picture.
    f.log.verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();

    const QImage image = f.log.viewport()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QColor orange(0xFF, 0xAF, 0x00);
    // Takes a rectangle in the view's coordinates and counts its pixels of exactly this orange;
    // blended pixels at the edges of letters do not count. The picture is in device pixels: at a
    // ratio of 2, a rectangle from x = 5 and 10 wide covers pixels 10 to 29. Pixels outside the
    // picture are skipped.
    const auto orangeIn = [&](QRectF rect) {
        int count = 0;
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
        const QRect last = caretAt(line.start + line.length - 1);
        // Letters cover part of the background, so a small minimum is enough to prove the row is
        // coloured.
        QVERIFY2(orangeIn(QRectF(first.topLeft(), last.bottomLeft())) > 20,
                 qPrintable(QStringLiteral("row %1 of the wrapped line").arg(row)));
    }

    // Right of the short line's characters the row keeps the log's own white.
    const qint64 next = f.log.lineStart(1);
    const QRect start = caretAt(next);
    const QRect end = caretAt(next + shortLine.size());
    // Both ends must be on one row; if the short line wrapped, the rectangles below would not
    // follow its characters.
    QCOMPARE(end.top(), start.top());
    QVERIFY(orangeIn(QRectF(start.topLeft(), end.bottomLeft())) > 20);
    // Starts 2 pixels to the right, so that rounding to whole device pixels does not take in the
    // edge of the last character's colour.
    QCOMPARE(orangeIn(QRectF(QPointF(end.left() + 2, end.top()),
                             QPointF(f.log.viewport()->width() - 1, end.bottom()))),
             0);
}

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
    // Makes sense only after the wait for a maximum above 0: before the view has caught up, value
    // and maximum could both be 0 and this would pass at once.
    QTRY_COMPARE(bar->value(), bar->maximum());
    // Looks at the first character of the last line. An empty rectangle counts as not in sight.
    const auto newestInSight = [&] {
        const QRect newest = f.log.characterRect(f.log.lineStart(f.log.lineCount() - 1));
        return !newest.isEmpty() && f.log.viewport()->rect().contains(newest);
    };
    QVERIFY(newestInSight());

    // The user scrolls back; the log stays there until the next line comes.
    bar->setValue(0);
    // Lets several frames pass, so that a late update which moved the view would be noticed.
    QTest::qWait(50);
    QCOMPARE(bar->value(), 0);
    QVERIFY(!newestInSight());

    f.log.addPlainLine(QStringLiteral("Error: next"));
    QTRY_COMPARE(bar->value(), bar->maximum());
    QVERIFY(newestInSight());
    // Going back to the newest line must not leave anything selected.
    QVERIFY(!f.log.hasSelection());
}

QTEST_MAIN(TestMessageLog)
#include "tst_messagelog.moc"
