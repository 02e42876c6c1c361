#include "a11y/loginterfaces.h"
#include "logview/logfocusrest.h"
#include "logview/messagelog.h"

#include <QAccessible>
#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

namespace {

enum class Query { Before, At, After };

struct Answer
{
    QString text;
    int start = -1;
    int end = -1;
};

Answer ask(QAccessibleTextInterface *text, Query query, int offset,
           QAccessible::TextBoundaryType boundary)
{
    Answer answer;
    switch (query) {
    case Query::Before:
        answer.text = text->textBeforeOffset(offset, boundary, &answer.start, &answer.end);
        break;
    case Query::At:
        answer.text = text->textAtOffset(offset, boundary, &answer.start, &answer.end);
        break;
    case Query::After:
        answer.text = text->textAfterOffset(offset, boundary, &answer.start, &answer.end);
        break;
    }
    return answer;
}

// What the log answers where Qt's plain text edit answers as it does. The log's lines each end
// in their line break, which belongs to the line; the edit gives half a character outside the
// BMP where the log gives all of it; and where the edit has nothing before the first item, it
// warns and gives that item again, where the log gives nothing.
Answer asTheLogAnswers(Answer edit, const QString &all, Query query, int offset,
                       QAccessible::TextBoundaryType boundary)
{
    const auto charAt = [&](int i) { return i >= 0 && i < all.size() ? all.at(i) : QChar(); };
    if (edit.end - edit.start == 1 && charAt(edit.start).isLowSurrogate() &&
        charAt(edit.start - 1).isHighSurrogate())
        --edit.start;
    else if (edit.end - edit.start == 1 && charAt(edit.start).isHighSurrogate() &&
             charAt(edit.end).isLowSurrogate())
        ++edit.end;
    if (boundary == QAccessible::LineBoundary && edit.start >= 0 && charAt(edit.end) == u'\n')
        ++edit.end;
    if (query == Query::Before && edit.end > offset)
        return {};
    if (edit.start >= 0)
        edit.text = all.mid(edit.start, edit.end - edit.start);
    return edit;
}

// However long the log, a screen reader is given no more characters than this at once.
constexpr int MostGiven = 200'000;

// A log of two million characters, ten times what a reader is given, beside the field that
// keeps the focus for it, in a shown window.
struct LongLog
{
    static constexpr int Lines = 400;
    QWidget window;
    MessageLog *log = new MessageLog(&window);
    LogFocusRest *rest = new LogFocusRest(QStringLiteral("DummyEdit"), *log, &window);

    explicit LongLog(int lines = Lines)
    {
        log->setGeometry(0, 0, 325, 250);
        rest->setGeometry(0, 0, 0, 0);
        window.resize(325, 250);
        window.show();
        rest->setFocus();
        QApplication::setActiveWindow(&window);
        for (int i = 0; i < lines; ++i)
            log->addPlainLine(line(i));
    }

    // Each line as long as a long datagram's text, told apart by its start.
    static QString line(int i)
    {
        return QStringLiteral("line %1:").arg(i) +
               QStringLiteral(" 1205 -14 +0.3 ~ CQ PK23 JO62").repeated(170);
    }

    QAccessibleTextInterface *logText() const
    {
        return QAccessible::queryAccessibleInterface(log)->textInterface();
    }
    QAccessibleTextInterface *restText() const
    {
        return QAccessible::queryAccessibleInterface(rest)->textInterface();
    }
    static QString lineAt(QAccessibleTextInterface *text, int offset)
    {
        int start = -1;
        int end = -1;
        return text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
    }
};

enum class Call {
    WholeText,
    LineAtTheEnd,
    LineAtTheCaret,
    CaretToTheFirstLine,
    CaretToTheFirstLineAndBack,
    OffsetAtAPointInSight,
    CharacterRectInSight,
    LogSelection,
    LogCursor,
    CursorSetByTheReader,
    AttributesOfTheNewestLine,
};

} // namespace

Q_DECLARE_METATYPE(Call)

class TestLogAccessible : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The window installs the log's accessible interfaces; alone, the log has them from here.
    void initTestCase() { installLogInterfaces(); }
    void answers_asAPlainTextEditHoldingTheSameLines_data();
    void answers_asAPlainTextEditHoldingTheSameLines();
    void attributes_runsCoverEachLineWholeAndItsBreakApart();
    void longLog_answersFromABoundedRunOfItsLines_data();
    void longLog_answersFromABoundedRunOfItsLines();
};

void TestLogAccessible::answers_asAPlainTextEditHoldingTheSameLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("boundaryValue");

    const QStringList ascii = {QStringLiteral("L0 aa"), QStringLiteral("L1 bb")};
    const QStringList wide = {QStringLiteral("\u00C5r \u00FC"),
                              QStringLiteral("b\U0001F600c \U0001F4E1"), QStringLiteral("x")};
    const auto rows = [](const char *name, const QStringList &lines,
                         std::initializer_list<int> offsets) {
        for (const int offset : offsets) {
            QTest::addRow("%s char %d", name, offset)
                << lines << offset << int(QAccessible::CharBoundary);
            QTest::addRow("%s line %d", name, offset)
                << lines << offset << int(QAccessible::LineBoundary);
        }
    };
    // First position, inside a line, a line's end (its break), the next line's start, the last
    // character and the end of the text.
    rows("ascii", ascii, {0, 1, 3, 4, 5, 6, 8, 10, 11, 12});
    // Letters with accents, a pair at the start of a word and one at the end of a line.
    rows("outside ascii", wide, {0, 1, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15});
}

void TestLogAccessible::answers_asAPlainTextEditHoldingTheSameLines()
{
    QFETCH(QStringList, lines);
    QFETCH(int, offset);
    QFETCH(int, boundaryValue);
    const auto boundary = QAccessible::TextBoundaryType(boundaryValue);

    MessageLog log;
    log.resize(325, 250);
    for (const QString &line : lines)
        log.addPlainLine(line);
    QPlainTextEdit edit;
    edit.setReadOnly(true);
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.setPlainText(log.text());
    QAccessibleTextInterface *logText =
        QAccessible::queryAccessibleInterface(&log)->textInterface();
    QAccessibleTextInterface *editText =
        QAccessible::queryAccessibleInterface(&edit)->textInterface();
    QVERIFY(logText && editText);
    QCOMPARE(logText->characterCount(), editText->characterCount());

    for (const Query query : {Query::Before, Query::At, Query::After}) {
        // The edit answers a line's textAfterOffset with the line it stands in; no screen reader
        // wants that line again, so the log's next line is not compared with it.
        if (boundary == QAccessible::LineBoundary && query == Query::After)
            continue;
        const Answer expected = asTheLogAnswers(ask(editText, query, offset, boundary), log.text(),
                                                query, offset, boundary);
        const Answer got = ask(logText, query, offset, boundary);
        const char *name = query == Query::Before ? "before" : query == Query::At ? "at" : "after";
        QVERIFY2(got.text == expected.text,
                 qPrintable(QStringLiteral("%1: \"%2\" where the edit gives \"%3\"")
                                .arg(QLatin1String(name), got.text, expected.text)));
        // Nothing is nothing, wherever it is said to be.
        if (!expected.text.isEmpty()) {
            QCOMPARE(got.start, expected.start);
            QCOMPARE(got.end, expected.end);
        }
    }
}

void TestLogAccessible::attributes_runsCoverEachLineWholeAndItsBreakApart()
{
    MessageLog log;
    log.resize(325, 250);
    const QColor orange(0xFF, 0xA5, 0x00);
    log.addColoredLine(QStringLiteral("0001 -14 +0.2 ~ CQ PK23"), Qt::black, orange, 8);
    log.addPlainLine(QStringLiteral("Error: \U0001F4E1 x"));
    log.addColoredLine(QStringLiteral("Z"), Qt::black, orange, 8);
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(&log)->textInterface();

    // Walking run by run, as a screen reader splits a line, reaches every character once.
    QStringList runs;
    int at = 0;
    while (at < text->characterCount()) {
        int start = -1;
        int end = -1;
        const QString attributes = text->attributes(at, &start, &end);
        QCOMPARE(start, at);
        QVERIFY2(end > start, qPrintable(QStringLiteral("empty run at %1").arg(at)));
        QVERIFY(attributes.contains(QLatin1String("color:rgb(")));
        runs.append(text->text(start, end));
        at = end;
    }
    QCOMPARE(runs, (QStringList{QStringLiteral("0001 -14 +0.2 ~ CQ PK23"), QStringLiteral("\n"),
                                QStringLiteral("Error: \U0001F4E1 x"), QStringLiteral("\n"),
                                QStringLiteral("Z"), QStringLiteral("\n")}));

    // Asked from inside: the run around the offset, with the line's own colours.
    int start = -1;
    int end = -1;
    const QString alert = text->attributes(20, &start, &end);
    QCOMPARE(std::pair(start, end), std::pair(0, 23));
    QVERIFY2(alert.contains(QLatin1String("background-color:rgb(255,165,0)")), qPrintable(alert));
    QVERIFY2(alert.contains(QLatin1String("font-size:8pt")), qPrintable(alert));
    const QString plain = text->attributes(30, &start, &end);
    QCOMPARE(std::pair(start, end), std::pair(24, 35));
    QVERIFY2(plain.contains(QLatin1String("background-color:rgb(255,255,255)")), qPrintable(plain));
    // Past the end there is no run.
    text->attributes(text->characterCount(), &start, &end);
    QCOMPARE(std::pair(start, end), std::pair(-1, -1));
}

void TestLogAccessible::longLog_answersFromABoundedRunOfItsLines_data()
{
    QTest::addColumn<Call>("call");
    QTest::newRow("text(0, -1)") << Call::WholeText;
    QTest::newRow("textAtOffset at the end") << Call::LineAtTheEnd;
    QTest::newRow("textAtOffset at the focus sink's caret") << Call::LineAtTheCaret;
    QTest::newRow("caret at the first line") << Call::CaretToTheFirstLine;
    QTest::newRow("caret at the first line, then the newest") << Call::CaretToTheFirstLineAndBack;
    QTest::newRow("offsetAtPoint in sight") << Call::OffsetAtAPointInSight;
    QTest::newRow("characterRect in sight") << Call::CharacterRectInSight;
    QTest::newRow("selection") << Call::LogSelection;
    QTest::newRow("cursorPosition of the log") << Call::LogCursor;
    QTest::newRow("setCursorPosition") << Call::CursorSetByTheReader;
    QTest::newRow("attributes") << Call::AttributesOfTheNewestLine;
}

void TestLogAccessible::longLog_answersFromABoundedRunOfItsLines()
{
    QFETCH(Call, call);
    LongLog f;
    const QString newest = LongLog::line(LongLog::Lines - 1) + u'\n';
    QAccessibleTextInterface *text = f.logText();
    QScrollBar *bar = f.log->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum()); // the view caught up
    const int count = text->characterCount();
    int start = -1;
    int end = -1;
    const QPoint inSight(40, 30);
    // Each answer is an offset into a text of at most MostGiven characters.
    const auto given = [](int offset) { return offset >= 0 && offset <= MostGiven; };
    switch (call) {
    case Call::WholeText: {
        // A run of whole lines that ends with the newest.
        const QString whole = text->text(0, count);
        QCOMPARE(whole.size(), count);
        QVERIFY(given(int(whole.size())));
        const QString all = f.log->text();
        QVERIFY(all.endsWith(whole));
        QCOMPARE(all.at(all.size() - whole.size() - 1), u'\n');
        QVERIFY(whole.endsWith(newest));
        break;
    }
    case Call::LineAtTheEnd:
        QCOMPARE(text->textAtOffset(count - 1, QAccessible::LineBoundary, &start, &end), newest);
        QCOMPARE(std::pair(start, end), std::pair(count - int(newest.size()), count));
        QVERIFY(given(end));
        break;
    case Call::LineAtTheCaret:
        QCOMPARE(LongLog::lineAt(f.restText(), f.restText()->cursorPosition()), newest);
        QCOMPARE(f.restText()->cursorPosition(), count - int(newest.size()));
        QVERIFY(given(f.restText()->cursorPosition()));
        break;
    case Call::CaretToTheFirstLine:
        QTest::keyClick(f.rest, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(LongLog::lineAt(f.restText(), f.restText()->cursorPosition()),
                 LongLog::line(0) + u'\n');
        QCOMPARE(f.restText()->cursorPosition(), 0);
        QCOMPARE(LongLog::lineAt(text, 0), LongLog::line(0) + u'\n');
        QVERIFY(given(f.restText()->characterCount()));
        break;
    case Call::CaretToTheFirstLineAndBack:
        QTest::keyClick(f.rest, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(f.rest, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(LongLog::lineAt(f.restText(), f.restText()->cursorPosition()), newest);
        QCOMPARE(f.restText()->cursorPosition(), text->characterCount() - int(newest.size()));
        QVERIFY(given(f.restText()->cursorPosition()));
        break;
    case Call::OffsetAtAPointInSight: {
        const int offset = text->offsetAtPoint(f.log->viewport()->mapToGlobal(inSight));
        const qint64 position = f.log->positionAt(inSight);
        QCOMPARE(LongLog::lineAt(text, offset), f.log->lineText(f.log->lineAt(position)) + u'\n');
        QCOMPARE(text->text(offset, offset + 20), f.log->text(position, position + 20));
        QVERIFY(given(offset));
        break;
    }
    case Call::CharacterRectInSight: {
        const int offset = text->offsetAtPoint(f.log->viewport()->mapToGlobal(inSight));
        const QRect inView = f.log->characterRect(f.log->positionAt(inSight));
        QVERIFY(!inView.isEmpty());
        QCOMPARE(text->characterRect(offset),
                 QRect(f.log->viewport()->mapToGlobal(inView.topLeft()), inView.size()));
        QVERIFY(given(offset));
        break;
    }
    case Call::LogSelection: {
        const qint64 from = f.log->lineStart(LongLog::Lines - 1);
        f.log->setSelection(from, from + 8);
        QCOMPARE(text->selectionCount(), 1);
        text->selection(0, &start, &end);
        QCOMPARE(text->text(start, end), QStringLiteral("line 399"));
        QCOMPARE(start, count - int(newest.size()));
        QVERIFY(given(end));
        break;
    }
    case Call::LogCursor: {
        const qint64 at = f.log->lineStart(LongLog::Lines - 2) + 5;
        f.log->setSelection(at, at);
        QCOMPARE(text->textAtOffset(text->cursorPosition(), QAccessible::CharBoundary, &start,
                                    &end),
                 QStringLiteral("3"));
        QCOMPARE(text->text(start, start + 8), QStringLiteral("398: 120"));
        QVERIFY(given(text->cursorPosition()));
        break;
    }
    case Call::CursorSetByTheReader:
        QVERIFY(given(count - 2));
        text->setCursorPosition(count - 2);
        QCOMPARE(f.log->selectionRange().second, f.log->characterCount() - 2);
        text->setCursorPosition(0);
        QCOMPARE(f.log->lineText(f.log->lineAt(f.log->selectionRange().second)),
                 LongLog::lineAt(text, 0).chopped(1));
        break;
    case Call::AttributesOfTheNewestLine:
        text->attributes(count - 2, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(count - int(newest.size()), count - 1));
        text->attributes(count - 1, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(count - 1, count));
        QVERIFY(given(end));
        break;
    }
    QVERIFY(text->characterCount() <= MostGiven);
}

QTEST_MAIN(TestLogAccessible)
#include "tst_logaccessible.moc"
