#include "a11y/loginterfaces.h"
#include "logview/messagelog.h"

#include <QAccessible>
#include <QPlainTextEdit>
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

} // namespace

class TestLogAccessible : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The window installs the log's accessible interfaces; alone, the log has them from here.
    void initTestCase() { installLogInterfaces(); }
    void answers_asAPlainTextEditHoldingTheSameLines_data();
    void answers_asAPlainTextEditHoldingTheSameLines();
    void attributes_runsCoverEachLineWholeAndItsBreakApart();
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

QTEST_MAIN(TestLogAccessible)
#include "tst_logaccessible.moc"
