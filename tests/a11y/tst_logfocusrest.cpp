/*
 * Drives the field that holds keyboard focus on the log's behalf and checks what a screen reader
 * would then hear. Each test builds a shown window, sends key clicks to the field, and reads the
 * result three ways: from the caret object, from the field's accessible text, and from the log
 * itself. Rows in the data functions hold key sequences that are replayed one by one on a fresh
 * window. Signal spies are created only once the starting position is reached, so they count just
 * the moves under test.
 */
#include "a11y/loginterfaces.h"
#include "logview/logcaret.h"
#include "logview/logfocusrest.h"
#include "logview/messagelog.h"

#include <QAccessible>
#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <vector>

namespace {

// A log of numbered lines beside the field that keeps the focus for it, in a shown window.
struct Window
{
    // Members are initialised in this order, and the order matters: the log is handed the window's
    // address, and the field is handed both the log and the window.
    QWidget window;
    MessageLog *log = new MessageLog(&window);
    LogFocusRest *rest = new LogFocusRest(QStringLiteral("DummyEdit"), *log, &window);

    // The lines go in before the window is shown, and focus is requested only after that. The
    // window is made active last so that the field can count as the focus widget, which the tests
    // compare against.
    explicit Window(int lines)
    {
        log->setGeometry(0, 0, 325, 250);
        log->setAccessibleName(QStringLiteral("message log"));
        // An empty rectangle: the field takes no room in the window and still receives the keys.
        rest->setGeometry(0, 0, 0, 0);
        window.resize(325, 250);
        for (int i = 0; i < lines; ++i)
            log->addPlainLine(line(i));
        window.show();
        rest->setFocus();
        QApplication::setActiveWindow(&window);
    }

    // The number tells lines apart and also sets their length: 27 characters for 0 to 9, 28 for 10
    // to 99.
    static QString line(int i) { return QStringLiteral("1205 -14 +0.3 ~ CQ PK%1 JO62").arg(i); }

    // Asks the field and not the log, so what the tests read is what a reader gets from the widget
    // that has focus.
    QAccessibleTextInterface *text() const
    {
        return QAccessible::queryAccessibleInterface(rest)->textInterface();
    }

    // The line the caret stands on, as a screen reader reads it at the caret.
    QString lineAtCaret() const
    {
        // Required outputs of the call; only the text is of interest here.
        int start = 0;
        int end = 0;
        return text()->textAtOffset(text()->cursorPosition(), QAccessible::LineBoundary, &start,
                                    &end);
    }

    bool caretLineInSight() const
    {
        return !log->characterRect(log->lineStart(rest->caret().line())).isEmpty();
    }
};

// The default modifier lets a row name a bare key, as in Key{Qt::Key_Up}.
struct Key
{
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

} // namespace

// Needed so that a whole key sequence can travel through a test data column and QFETCH.
Q_DECLARE_METATYPE(std::vector<Key>)

class TestLogFocusRest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The window installs the log's accessible interfaces; alone, the log has them from here.
    void initTestCase() { installLogInterfaces(); }
    void presentsItselfAsTheLogWithTheCaretOnTheNewestLine();
    void caretKeys_moveThroughTheLinesAndTakeTheViewAlong_data();
    void caretKeys_moveThroughTheLinesAndTakeTheViewAlong();
    void caret_staysOnItsLineAsLinesComeAndFollowsOnceBackOnTheNewest();
    void caret_startsOnTheNewestLineAfterAClear();
    void typing_changesNothing();
    void lineKeys_moveAlongTheLineAndSelectWithShift_data();
    void lineKeys_moveAlongTheLineAndSelectWithShift();
    void caret_alongTheNewestLineStaysThereAsLinesCome();
    void lineReached_onlyForTheLineKeys();
};

void TestLogFocusRest::presentsItselfAsTheLogWithTheCaretOnTheNewestLine()
{
    Window w(30);
    QAccessibleInterface *rest = QAccessible::queryAccessibleInterface(w.rest);
    QCOMPARE(rest->text(QAccessible::Name), QStringLiteral("message log"));
    QCOMPARE(rest->role(), QAccessible::EditableText);
    QVERIFY(rest->state().readOnly);
    QVERIFY(rest->state().multiLine);
    QVERIFY(rest->state().focused);
    // A log this short is given whole. Its 30 lines make 860 characters with their breaks: ten
    // lines of 28 and twenty of 29.
    QCOMPARE(w.text()->characterCount(), int(w.log->characterCount()));
    QCOMPARE(w.text()->text(0, w.text()->characterCount()), w.log->text());
    QCOMPARE(w.lineAtCaret(), Window::line(29) + u'\n');
    // The mouse selection of the log is not the reader's.
    w.log->setSelection(0, 40);
    QCOMPARE(w.text()->selectionCount(), 0);
    QCOMPARE(w.lineAtCaret(), Window::line(29) + u'\n');
}

// Each row starts with the caret on the newest line, so with 100 lines a single Up leads from 99
// to 98. Moves beyond either end are clamped and do not wrap.
void TestLogFocusRest::caretKeys_moveThroughTheLinesAndTakeTheViewAlong_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<std::vector<Key>>("keys");
    QTest::addColumn<int>("expectedLine");

    const Key up{Qt::Key_Up};
    const Key down{Qt::Key_Down};
    const Key pageUp{Qt::Key_PageUp};
    const Key pageDown{Qt::Key_PageDown};
    const Key first{Qt::Key_Home, Qt::ControlModifier};
    const Key last{Qt::Key_End, Qt::ControlModifier};
    QTest::newRow("up") << 100 << std::vector{up} << 98;
    QTest::newRow("up, up, down") << 100 << std::vector{up, up, down} << 98;
    QTest::newRow("down at the newest line") << 100 << std::vector{down} << 99;
    QTest::newRow("to the first line") << 100 << std::vector{first} << 0;
    QTest::newRow("up at the first line") << 100 << std::vector{first, up} << 0;
    QTest::newRow("first, then last") << 100 << std::vector{first, last} << 99;
    QTest::newRow("page up past the start") << 5 << std::vector{pageUp} << 0;
    // The last two keys settle the result whatever a page holds: Ctrl+End goes to 99 and Up to 98.
    QTest::newRow("page down past the end")
        << 100 << std::vector{first, pageDown, pageDown, last, up} << 98;
    // Arrow keys from the keypad carry an extra modifier, which must not keep them from being
    // recognised.
    QTest::newRow("keypad up") << 100 << std::vector{Key{Qt::Key_Up, Qt::KeypadModifier}} << 98;
    // The only line is both first and newest, so every key leaves the caret on 0.
    QTest::newRow("one line") << 1 << std::vector{up, pageUp, first} << 0;
}

void TestLogFocusRest::caretKeys_moveThroughTheLinesAndTakeTheViewAlong()
{
    QFETCH(int, lines);
    QFETCH(std::vector<Key>, keys);
    QFETCH(int, expectedLine);

    Window w(lines);
    // Created after the window is filled and focused, so only the keys below are counted.
    QSignalSpy told(w.rest, &LogFocusRest::caretMoved);
    for (const Key &key : keys)
        QTest::keyClick(w.rest, key.key, key.modifiers);

    QCOMPARE(w.rest->caret().line(), qsizetype(expectedLine));
    QCOMPARE(w.lineAtCaret(), Window::line(expectedLine) + u'\n');
    QVERIFY(w.caretLineInSight());
    // Each key tells where the caret stands, also where it could not go further.
    QCOMPARE(qsizetype(told.size()), qsizetype(keys.size()));
    // The signal carries a position in the log, not a line number. These keys leave the caret at
    // the start of its line, so that position is the line's start. The count compared above
    // ensures there is a last entry to read.
    QCOMPARE(told.last().at(0).toLongLong(), w.log->lineStart(expectedLine));
    QCOMPARE(QApplication::focusWidget(), w.rest);
}

void TestLogFocusRest::caret_staysOnItsLineAsLinesComeAndFollowsOnceBackOnTheNewest()
{
    Window w(50);
    // The log's scroll bar counts in lines, so its page step is also the number of lines Page Up
    // moves the caret.
    const int page = w.log->verticalScrollBar()->pageStep();
    // With a page of 0 the caret would never leave the newest line, and the rest of the test would
    // prove nothing.
    QVERIFY(page > 1);
    QTest::keyClick(w.rest, Qt::Key_PageUp);
    QCOMPARE(w.rest->caret().line(), qsizetype(49 - page));

    QSignalSpy told(w.rest, &LogFocusRest::caretMoved);
    w.log->addPlainLine(Window::line(50));
    QTRY_VERIFY(!w.log->isCatchingUp()); // the view catches up a frame later
    QCOMPARE(w.lineAtCaret(), Window::line(49 - page) + u'\n');
    QVERIFY2(told.isEmpty(), "a new line is not a caret move");

    QTest::keyClick(w.rest, Qt::Key_End, Qt::ControlModifier);
    w.log->addPlainLine(Window::line(51));
    QCOMPARE(w.lineAtCaret(), Window::line(51) + u'\n');
}

void TestLogFocusRest::caret_startsOnTheNewestLineAfterAClear()
{
    Window w(20);
    QTest::keyClick(w.rest, Qt::Key_Up);
    QTest::keyClick(w.rest, Qt::Key_Up);
    QCOMPARE(w.rest->caret().line(), qsizetype(17));
    w.log->clear();
    QCOMPARE(w.text()->cursorPosition(), 0);
    QCOMPARE(w.lineAtCaret(), QString());
    for (int i = 0; i < 19; ++i)
        w.log->addPlainLine(Window::line(100 + i));
    QCOMPARE(w.lineAtCaret(), Window::line(118) + u'\n');
}

void TestLogFocusRest::typing_changesNothing()
{
    Window w(3);
    QTest::keyClicks(w.rest, QStringLiteral("ab"));
    QTest::keyClick(w.rest, Qt::Key_Backspace);
    QTest::keyClick(w.rest, Qt::Key_Delete);
    // At column 0 Left has nowhere to go, and it must not step back into the line above.
    QTest::keyClick(w.rest, Qt::Key_Left);
    // The field's own text is a fixed placeholder; keys that would edit an ordinary line edit must
    // leave it as it is.
    QCOMPARE(w.rest->text(), QStringLiteral("DummyEdit"));
    QCOMPARE(w.log->text(),
             Window::line(0) + u'\n' + Window::line(1) + u'\n' + Window::line(2) + u'\n');
    QCOMPARE(w.lineAtCaret(), Window::line(2) + u'\n');
}

void TestLogFocusRest::lineKeys_moveAlongTheLineAndSelectWithShift_data()
{
    QTest::addColumn<std::vector<Key>>("keys");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("atCaret"); // the character a screen reader says there
    QTest::addColumn<QString>("selected");

    // The line: "1205 -14 +0.3 ~ CQ PK1 JO62", its words starting at 0, 5, 9, 14, 16, 19, 23.
    const Key left{Qt::Key_Left};
    const Key right{Qt::Key_Right};
    const Key home{Qt::Key_Home};
    const Key end{Qt::Key_End};
    const Key wordLeft{Qt::Key_Left, Qt::ControlModifier};
    const Key wordRight{Qt::Key_Right, Qt::ControlModifier};
    const Key selectLeft{Qt::Key_Left, Qt::ShiftModifier};
    const Key selectEnd{Qt::Key_End, Qt::ShiftModifier};
    const Key selectWordLeft{Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier};
    // Column 27 is the length of the line, where its break stands. The test strips the break from
    // what it reads, so the expected character is empty.
    QTest::newRow("End: after the last character") << std::vector{end} << 27 << ""
                                                   << "";
    QTest::newRow("End, Left: the last character") << std::vector{end, left} << 26 << "2"
                                                   << "";
    QTest::newRow("End, Ctrl+Left: the last word") << std::vector{end, wordLeft} << 23 << "J"
                                                   << "";
    // From 27 the first jump reaches 23, the second skips the blank and reaches 19. Word jumps
    // land on the start of a word.
    QTest::newRow("Ctrl+Left over the blanks to the word before")
        << std::vector{end, wordLeft, wordLeft} << 19 << "P"
        << "";
    QTest::newRow("Right, Right") << std::vector{right, right} << 2 << "0"
                                  << "";
    // From column 0 the jumps go to 5 and then 9.
    QTest::newRow("Ctrl+Right: the next word") << std::vector{wordRight, wordRight} << 9 << "+"
                                               << "";
    // From 23 there is no further word, so the jump stops at 27 and does not go on to the next
    // line.
    QTest::newRow("Ctrl+Right past the last word: the end")
        << std::vector{end, wordLeft, wordRight} << 27 << ""
        << "";
    QTest::newRow("Left at the start stays") << std::vector{left} << 0 << "1"
                                             << "";
    QTest::newRow("Right at the end stays") << std::vector{end, right} << 27 << ""
                                            << "";
    QTest::newRow("Home") << std::vector{end, left, home} << 0 << "1"
                          << "";
    // The selection runs from 0 to 27 and leaves the line break out.
    QTest::newRow("Shift+End: the whole line") << std::vector{selectEnd} << 27 << ""
                                               << "1205 -14 +0.3 ~ CQ PK1 JO62";
    QTest::newRow("End, Ctrl+Shift+Left: the last word")
        << std::vector{end, selectWordLeft} << 23 << "J"
        << "JO62";
    // The anchor stays at 27 while the caret goes to 26 and 25, which selects the two characters
    // between 25 and 27.
    QTest::newRow("Shift+Left, Shift+Left: two characters")
        << std::vector{end, selectLeft, selectLeft} << 25 << "6"
        << "62";
    // The selection covers 23 to 27 with the caret at 23. Left then moves one character from the
    // caret, to 22, and does not jump to an edge of the selection.
    QTest::newRow("a move without Shift lets the selection go")
        << std::vector{end, selectWordLeft, left} << 22 << " "
        << "";
}

void TestLogFocusRest::lineKeys_moveAlongTheLineAndSelectWithShift()
{
    QFETCH(std::vector<Key>, keys);
    QFETCH(int, column);
    QFETCH(QString, atCaret);
    QFETCH(QString, selected);

    Window w(3);
    // With a line above and one below, a key that wrongly left the line would show.
    QTest::keyClick(w.rest, Qt::Key_Up); // line 1, not the newest
    QSignalSpy told(w.rest, &LogFocusRest::caretMoved);
    for (const Key &key : keys)
        QTest::keyClick(w.rest, key.key, key.modifiers);

    QCOMPARE(qsizetype(told.size()), qsizetype(keys.size()));
    QCOMPARE(w.rest->caret().line(), 1);
    QCOMPARE(w.rest->caret().column(), column);
    const int at = int(w.log->lineStart(1)) + column;
    QCOMPARE(w.text()->cursorPosition(), at);
    QCOMPARE(w.text()->text(at, at + 1).remove(u'\n'), atCaret);
    QCOMPARE(w.lineAtCaret(), Window::line(1) + u'\n');
    QCOMPARE(w.text()->selectionCount(), selected.isEmpty() ? 0 : 1);
    // A selection is asked for only where one is expected, since the row's count may be 0.
    if (!selected.isEmpty()) {
        int start = 0;
        int end = 0;
        w.text()->selection(0, &start, &end);
        QCOMPARE(w.text()->text(start, end), selected);
    }
    // What the reader selected the log shows selected, where Copy and the find take it from.
    QCOMPARE(w.log->selectedText(), selected);
    QCOMPARE(w.rest->text(), QStringLiteral("DummyEdit"));
}

// The caret follows new lines only from the start of the newest line. Once moved along that line
// it stays, so that a reader going through it word by word is not carried off.
void TestLogFocusRest::caret_alongTheNewestLineStaysThereAsLinesCome()
{
    Window w(3);
    QTest::keyClick(w.rest, Qt::Key_End);
    QTest::keyClick(w.rest, Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(w.rest->caret().line(), 2);
    w.log->addPlainLine(Window::line(3));
    QCOMPARE(w.rest->caret().line(), 2);
    QCOMPARE(w.rest->caret().column(), 23);
    // Back at the start of the newest line it follows again.
    QTest::keyClick(w.rest, Qt::Key_Down);
    QTest::keyClick(w.rest, Qt::Key_Home);
    w.log->addPlainLine(Window::line(4));
    QCOMPARE(w.rest->caret().line(), 4);
    QCOMPARE(w.rest->caret().column(), 0);
}

void TestLogFocusRest::lineReached_onlyForTheLineKeys()
{
    Window w(5);
    QSignalSpy reached(w.rest, &LogFocusRest::lineReached);
    QTest::keyClick(w.rest, Qt::Key_Up);
    QTest::keyClick(w.rest, Qt::Key_End);
    QTest::keyClick(w.rest, Qt::Key_Left, Qt::ControlModifier);
    QTest::keyClick(w.rest, Qt::Key_Home, Qt::ControlModifier);
    w.rest->moveCaretTo(w.log->lineStart(2) + 4);
    QCOMPARE(reached.size(), 3);
    QCOMPARE(reached.at(0).at(0).value<qsizetype>(), 3);
    QCOMPARE(reached.at(1).at(0).value<qsizetype>(), 0);
    QCOMPARE(reached.at(2).at(0).value<qsizetype>(), 2);
    QCOMPARE(w.rest->caret().column(), 0);
}

QTEST_MAIN(TestLogFocusRest)
#include "tst_logfocusrest.moc"
