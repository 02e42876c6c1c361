#include "display/linecolours.h"
#include "display/messagelog.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

namespace {

constexpr qint16 LogFontSize = 8;

// One action on the log: append a message line of a class, append a plain line, or clear.
struct LogStep
{
    enum Kind { Alert, Cq, Plain, Error, Clear } kind;
    QString text;
};
using LogScript = QList<LogStep>;

QFont windowFont()
{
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

QString longLine()
{
    QString line = QStringLiteral("134500 -12  1234567 ~ CQ DX");
    for (int i = 0; i < 12; ++i)
        line += QStringLiteral(" K%1ABC FN42").arg(i);
    return line;
}

} // namespace

Q_DECLARE_METATYPE(LogScript)

class TestMessageLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void append_coloursExactlyEachLinesCharacters_data();
    void append_coloursExactlyEachLinesCharacters();
    void append_takesMarkupAsPlainText();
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
    QTest::newRow("characters outside ASCII")
        << LogScript{{LogStep::Cq, QStringLiteral("134500 -12 1234 ~ CQ ÅÄÖ é e\u0301 Ω")},
                     {LogStep::Alert, QStringLiteral("134500 -12 1234 ~ \U0001F600 中文 ok")},
                     {LogStep::Plain, plain}};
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
    QList<LogCharAttributes> expected;
    for (const LogStep &step : script) {
        f.run(step);
        if (step.kind == LogStep::Clear) {
            text.clear();
            expected.clear();
            continue;
        }
        LogCharAttributes line = defaults;
        if (step.kind != LogStep::Error) {
            line.pointSize = LogFontSize;
            line.textColour = QColor(0, 0, 0);
            line.background = step.kind == LogStep::Alert ? QColor(0xFF, 0xAF, 0x00)
                              : step.kind == LogStep::Cq  ? QColor(0x66, 0xFF, 0x66)
                                                          : QColor(0xFF, 0xFF, 0xFF);
        }
        text += step.text + u'\n';
        expected.append(QList<LogCharAttributes>(step.text.size(), line));
        expected.append(defaults); // the line break
    }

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
            QFAIL(qPrintable(QStringLiteral("position %1 (%2): got %3, want %4")
                                 .arg(position)
                                 .arg(text.mid(position, 1).toHtmlEscaped(), describe(actual),
                                      describe(expected.at(position)))));
        }
    }
    // A day's log must not carry an undo history, not even after a clear.
    QVERIFY(!f.log.document()->isUndoRedoEnabled());
}

void TestMessageLog::append_takesMarkupAsPlainText()
{
    LogFixture f;
    const QString markup = QStringLiteral("<b>CQ</b> &amp; <img src=x>");
    AddColoredLine(f.log, markup, LineTextColour, LineBackground(LineClass::Cq), LogFontSize);
    f.log.addPlainLine(QStringLiteral("Error: <i>x</i>"));
    QCOMPARE(f.log.text(), markup + u'\n' + QStringLiteral("Error: <i>x</i>\n"));
    QCOMPARE(f.log.attributesAt(0).background, QColor(0x66, 0xFF, 0x66));
    QCOMPARE(f.log.attributesAt(markup.size() - 1).background, QColor(0x66, 0xFF, 0x66));
    QVERIFY(!f.log.document()->toHtml().contains(QLatin1String("<img")));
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
    f.log.verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();

    const QImage image = f.log.viewport()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QColor orange(0xFF, 0xAF, 0x00);
    const auto orangeIn = [&](QRectF rect) {
        int count = 0;
        const QRect pixels = QRectF(rect.topLeft() * ratio, rect.size() * ratio).toAlignedRect();
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                if (image.rect().contains(x, y) && image.pixelColor(x, y) == orange)
                    ++count;
        return count;
    };

    const auto caretAt = [&](int position) {
        QTextCursor cursor(f.log.document());
        cursor.setPosition(position);
        return f.log.cursorRect(cursor);
    };

    const QTextBlock block = f.log.document()->firstBlock();
    const QTextLayout *layout = block.layout();
    QVERIFY2(layout->lineCount() > 1, "the long line should wrap");
    for (int row = 0; row < layout->lineCount(); ++row) {
        const QTextLine line = layout->lineAt(row);
        const QRect first = caretAt(block.position() + line.textStart());
        const QRect last = caretAt(block.position() + line.textStart() + line.textLength() - 1);
        QVERIFY2(orangeIn(QRectF(first.topLeft(), last.bottomLeft())) > 20,
                 qPrintable(QStringLiteral("row %1 of the wrapped line").arg(row)));
    }

    // Right of the short line's characters the row keeps the log's own white.
    const QTextBlock next = block.next();
    const QRect start = caretAt(next.position());
    const QRect end = caretAt(next.position() + shortLine.size());
    QCOMPARE(end.top(), start.top());
    QVERIFY(orangeIn(QRectF(start.topLeft(), end.bottomLeft())) > 20);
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
    QCoreApplication::processEvents();
    QScrollBar *bar = f.log.verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(f.log.textCursor().position(), f.log.document()->characterCount() - 1);

    // The user scrolls back; the log stays there until the next line comes.
    bar->setValue(0);
    QCoreApplication::processEvents();
    QCOMPARE(bar->value(), 0);

    f.log.addPlainLine(QStringLiteral("Error: next"));
    QCoreApplication::processEvents();
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(f.log.textCursor().position(), f.log.document()->characterCount() - 1);
    QVERIFY(!f.log.textCursor().hasSelection());
}

QTEST_MAIN(TestMessageLog)
#include "tst_messagelog.moc"
