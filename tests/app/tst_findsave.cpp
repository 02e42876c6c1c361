/*
 * Drives the whole main window through Qt Test to check two things a user does with the log:
 * finding text in it and saving it to a file. A test builds a FormFixture, calls activate() and
 * usually addLines(), then sends keys, clicks or signals to the window, the find bar or the log.
 * Results are read back from where the user would meet them: the log's selection and scroll
 * position, the count label, the dialogs, the clipboard and the saved file. The fixture is new for
 * each test, but the HOME variable, the clipboard and the application palette belong to the
 * process, so tests set, clear or restore them where the outcome depends on them.
 */
#include "app/logsaving.h"
#include "app/mainform.h"
#include "logview/findbar.h"
#include "logview/linecolours.h"
#include "logview/messagelog.h"
#include "support/darkscheme.h"
#include "support/logmenu.h"
#include "support/manualclock.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Both colours are compared for exact equality in pixelsOf(), so they have to equal what the log
// paints, to the last bit.
const QColor CqGreen(0x66, 0xFF, 0x66);
const QColor MarkFrame(0xC0, 0x00, 0xC0);

// The window shown and activated, the focus parked, with a home folder of its own.
struct FormFixture
{
    // The order of these members matters, as they are initialised from top to bottom: the folder
    // exists before HOME names it, and HOME is set before the form is built and can look it up.
    // Destruction runs the other way, so the form is gone before its home folder is deleted.
    QTemporaryDir home;
    bool homeSet = qputenv("HOME", home.path().toLocal8Bit());
    // A fixed time makes the proposed file name predictable: 21:30:42 on 15 December 2026 gives
    // "2026-12-15-2130". The pointer is shared with the form, so a test that advances this clock
    // moves the form's time as well.
    std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 15), QTime(21, 30, 42)));
    TMainForm form{clock};
    FindBar &bar = *form.findBar();

    // Has to succeed before any key is sent: the tests count on an active window whose focus rests
    // in DummyEdit, and compare QApplication::focusWidget() later on. The result is returned, not
    // checked here, so that QVERIFY in the test itself can stop it.
    bool activate()
    {
        form.show();
        return QTest::qWaitForWindowActive(&form) && QApplication::focusWidget() == form.DummyEdit;
    }

    // Decoder lines; the ones at the given indexes carry the call K1ABC.
    void addLines(int count, const std::vector<int> &calls = {}, int first = 0)
    {
        // The index goes into the text, not into the log's own line numbering. Passing the current
        // line count as first keeps the two in step; a line added with first = 400 still lands
        // right after the last one.
        for (int i = first; i < first + count; ++i) {
            const bool call = std::find(calls.begin(), calls.end(), i) != calls.end();
            // The columns are fixed, and other tests count on them: 134500 + i stays six digits
            // long and both calls have five letters, so the call fills columns 22 to 26, the
            // locator 28 to 31, and the line is 32 characters long.
            AddColoredLine(*form.Memo,
                           QStringLiteral("%1 -12  1234 ~ CQ %2 FN42")
                               .arg(134500 + i)
                               .arg(call ? QStringLiteral("K1ABC") : QStringLiteral("W9XYZ")),
                           LineTextColour, LineBackground(LineClass::Cq), form.state().logFontSize);
        }
        QTRY_VERIFY(!form.Memo->isCatchingUp()); // the view catches up a frame later
    }

    // Reads the label that the user sees, not the search's own count, so a search that has
    // finished without updating the label is noticed.
    QString countText() const
    {
        return form.findChild<QLabel *>(QStringLiteral("FindCount"))->text();
    }
    QString selected() const { return form.Memo->selectedText(); }
    // Whether the current match is in the view, above the find bar.
    bool matchInSight() const
    {
        // Judged by the first character of the selection alone. Its whole rectangle has to lie in
        // the viewport, which ends at the top of the open find bar, so a match hidden behind the
        // bar does not pass. An empty rectangle counts as out of sight.
        const QRect at = form.Memo->characterRect(form.Memo->selectionRange().first);
        return !at.isEmpty() && form.Memo->viewport()->rect().contains(at);
    }
    int topLine() const { return form.Memo->verticalScrollBar()->value(); }
};

// Counts exact matches only; a pixel blended at the edge of a letter or a frame is left out. Tests
// therefore ask for more than zero or for none, not for a certain number.
int pixelsOf(const QImage &image, const QColor &colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == colour;
    return count;
}

} // namespace

class TestFindSave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Slots ending in _data are not tests themselves: Qt Test calls them to fill the table for the
    // slot of the same name without the ending, which then runs once for each row.
    void find_opensOverTheLogWhileFocusParkedAndEscapeCloses();
    void contextMenu_findAndSaveEntriesOpenTheirUi_data();
    void contextMenu_findAndSaveEntriesOpenTheirUi();
    void typing_choosesTheMatchInSightElseTheNearestAbove_data();
    void typing_choosesTheMatchInSightElseTheNearestAbove();
    void steps_nextAndPreviousWrapFromTheFieldAndTheWindow();
    void newLines_whileOpen_raiseTheCountAndLeaveTheView();
    void matchInLineTallerThanView_isScrolledIntoSight();
    void otherMatches_framedKeepingTheClassColour_data();
    void otherMatches_framedKeepingTheClassColour();
    void doubleClickClear_emptiesTheMatchesAndKeepsTheFocusInTheField();
    void newMatch_whenNoneIsCurrent_isSelectedAndShown();
    void escape_returnsToTheNewestLineAtOnce();
    void closedBar_movesNeitherTheViewNorTheSelection();
    void copy_inTheField_takesTheMatchUnlessTheFieldHasASelection();
    void f3_withTheBarClosed_opensAndFindsTheLastText_data();
    void f3_withTheBarClosed_opensAndFindsTheLastText();
    void ctrlF_takesASelectionOfOneLineAtMost_data();
    void ctrlF_takesASelectionOfOneLineAtMost();
    void findKeys_withTheWholeLogSelected_readNoneOfItsText_data();
    void findKeys_withTheWholeLogSelected_readNoneOfItsText();
    void keyboard_altCAndTabStayWithinTheBar();
    void count_ofMillionsLeavesTheFieldItsWidth();
    void alertsOnly_matchesAlertLinesAlsoAfterAClear();
    void screenReader_hearsFieldCountAndFoundText();
    void save_ctrlS_proposesDatedNameInHomeThenLastFolder();
    void save_failure_isOnePlainLogLineAndABoxNamingTheFile();
    void slowSave_showsProgressWithCancelAndLeavesNoFile();
};

void TestFindSave::find_opensOverTheLogWhileFocusParkedAndEscapeCloses()
{
    FormFixture f;
    QVERIFY(f.activate());
    f.addLines(40);
    // Geometries are kept by object name, so the window's direct children need names that differ.
    // The find bar is one of these children too, and is left out when they are compared, since
    // opening moves it.
    QMap<QString, QRect> places;
    for (QWidget *control : f.form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        places[control->objectName()] = control->geometry();

    const QRect viewportBefore = f.form.Memo->viewport()->geometry();
    QTest::keyClick(f.form.DummyEdit, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(f.bar.isOpen());
    QCOMPARE(QApplication::focusWidget(), f.bar.field());
    // Over the log's bottom rows, beside its scroll bar; no control moved.
    const QRect log = f.form.Memo->geometry();
    QVERIFY(log.contains(f.bar.geometry()));
    QCOMPARE(f.bar.geometry().bottom(), log.bottom() - f.form.Memo->frameWidth());
    const QScrollBar *bar = f.form.Memo->verticalScrollBar();
    // The scroll bar's geometry is relative to its own parent, so it is mapped to the form before
    // it is compared with the bar, whose geometry is in the form's coordinates.
    QVERIFY(!f.bar.geometry().intersects(QRect(bar->mapTo(&f.form, QPoint()), bar->size())));
    for (QWidget *control : f.form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (control != &f.bar)
            QCOMPARE(control->geometry(), places.value(control->objectName()));
    // The viewport's geometry is relative to the log and the bar's to the form, hence the
    // subtraction. QRect::bottom() is the last row inside, hence the + 1. With the log at 100 and
    // the bar at 400, the viewport's last row has to be 299: no gap, and no row of the log under
    // the bar.
    QCOMPARE(f.form.Memo->viewport()->geometry().bottom() + 1, f.bar.geometry().top() - log.top());

    QTest::keyClick(f.bar.field(), Qt::Key_Escape);
    QVERIFY(!f.bar.isOpen());
    QCOMPARE(QApplication::focusWidget(), f.form.DummyEdit);
    QCOMPARE(f.form.Memo->viewport()->geometry(), viewportBefore);

    // From the context menu's entry as well; Escape closes it while the focus rests elsewhere.
    Q_EMIT f.form.Memo->findRequested();
    QVERIFY(f.bar.isOpen());
    // Puts the focus back in DummyEdit with the bar still open, so Escape arrives outside the bar
    // and the window has to pass the closing on.
    f.form.parkFocus();
    QTest::keyClick(f.form.DummyEdit, Qt::Key_Escape);
    QVERIFY(!f.bar.isOpen());
}

void TestFindSave::contextMenu_findAndSaveEntriesOpenTheirUi_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("shortcut");
    QTest::newRow("find") << QStringLiteral("Find\u2026") << QStringLiteral("Ctrl+F");
    QTest::newRow("save") << QStringLiteral("Save Log As\u2026") << QStringLiteral("Ctrl+S");
}

void TestFindSave::contextMenu_findAndSaveEntriesOpenTheirUi()
{
    QFETCH(QString, entry);
    QFETCH(QString, shortcut);
    FormFixture f;
    QVERIFY(f.activate());
    f.addLines(3);
    QCOMPARE(ChooseLogMenuEntry(*f.form.Memo, entry), shortcut);
    // The first letter tells the two rows apart: "Find" opens the bar, "Save" the file dialog. The
    // checks wait, since what an entry opens may come only after the menu has closed.
    if (entry.startsWith(u'F')) {
        QTRY_VERIFY(f.bar.isOpen());
        // The window's focus, which the keyboard reaches once the menu has gone.
        QTRY_COMPARE(f.form.focusWidget(), f.bar.field());
    } else {
        auto *dialog = f.form.findChild<QFileDialog *>(QStringLiteral("SaveDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        dialog->reject();
    }
}

void TestFindSave::typing_choosesTheMatchInSightElseTheNearestAbove_data()
{
    QTest::addColumn<int>("topLine"); // -1: following the newest line
    QTest::addColumn<std::vector<int>>("calls");
    QTest::addColumn<int>("chosen"); // -1: none
    QTest::addColumn<QString>("count");
    QTest::newRow("in sight, the first of two")
        << 100 << std::vector{20, 102, 104, 180} << 102 << QStringLiteral("2 of 4");
    QTest::newRow("none in sight: the nearest above")
        << 100 << std::vector{20, 60, 180} << 60 << QStringLiteral("2 of 3");
    QTest::newRow("none in sight nor above: the first below")
        << 100 << std::vector{150, 180} << 150 << QStringLiteral("1 of 2");
    // A call sent a while ago, looked for from the newest line: the recent one, not the oldest.
    QTest::newRow("following the newest line")
        << -1 << std::vector{5, 60, 160} << 160 << QStringLiteral("3 of 3");
    QTest::newRow("no match") << 100 << std::vector<int>{} << -1 << QStringLiteral("0 of 0");
}

void TestFindSave::typing_choosesTheMatchInSightElseTheNearestAbove()
{
    QFETCH(int, topLine);
    QFETCH(std::vector<int>, calls);
    QFETCH(int, chosen);
    QFETCH(QString, count);
    FormFixture f;
    QVERIFY(f.activate());
    f.addLines(200, calls);
    // Scrolled before the bar opens, because the choice starts from what is in view. With -1 the
    // view is left where addLines() brought it, at the newest line.
    if (topLine >= 0)
        f.form.Memo->verticalScrollBar()->setValue(topLine);
    QTest::keyClick(f.form.DummyEdit, Qt::Key_F, Qt::ControlModifier);
    // Typed in lower case against K1ABC in the log, so the row also needs the search to ignore
    // case as long as "Match case" is off. The selection checked below then holds the log's
    // spelling.
    QTest::keyClicks(f.bar.field(), QStringLiteral("k1abc"));
    QCOMPARE(f.countText(), count);
    if (chosen < 0) {
        QVERIFY(!f.form.Memo->hasSelection());
        return;
    }
    QCOMPARE(f.selected(), QStringLiteral("K1ABC"));
    QCOMPARE(f.form.Memo->lineAt(f.form.Memo->selectionRange().first), qsizetype(chosen));
    QVERIFY(f.matchInSight());
}

void TestFindSave::steps_nextAndPreviousWrapFromTheFieldAndTheWindow()
{
    FormFixture f;
    QVERIFY(f.activate());
    f.addLines(200, {20, 120, 180});
    f.form.Memo->verticalScrollBar()->setValue(100);
    QTest::keyClick(f.form.DummyEdit, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(f.bar.field(), QStringLiteral("k1abc"));
    QCOMPARE(f.form.Memo->lineAt(f.form.Memo->selectionRange().first), qsizetype(20));

    struct Step
    {
        QWidget *to;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int line;
        const char *count;
    };
    QWidget *field = f.bar.field();
    QWidget *parked = f.form.DummyEdit;
    const Step steps[] = {
        {field, Qt::Key_Return, {}, 120, "2 of 3"},
        {field, Qt::Key_Enter, Qt::KeypadModifier, 180, "3 of 3"},
        {field, Qt::Key_Return, {}, 20, "1 of 3"},                 // wraps at the end
        {field, Qt::Key_Return, Qt::ShiftModifier, 180, "3 of 3"}, // and at the start
        {parked, Qt::Key_F3, {}, 20, "1 of 3"},
        {parked, Qt::Key_F3, Qt::ShiftModifier, 180, "3 of 3"},
        {parked, Qt::Key_F3, Qt::ShiftModifier, 120, "2 of 3"},
    };
    for (const Step &step : steps) {
        // With the focus out of the field, F3 has to work as a key of the window and not of the
        // find field.
        if (step.to == parked)
            f.form.parkFocus();
        QTest::keyClick(step.to, step.key, step.modifiers);
        QCOMPARE(f.form.Memo->lineAt(f.form.Memo->selectionRange().first), qsizetype(step.line));
        QCOMPARE(f.countText(), QString::fromLatin1(step.count));
        QVERIFY(f.matchInSight());
    }
    // The current match is the selection that Ctrl+C copies.
    f.form.Memo->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("K1ABC"));

    // Setting the text anew runs the search with the box ticked: "k1abc" then matches nothing and
    // the old selection goes, while "K1ABC" finds all three again. Only the total is compared at
    // the end, since which match becomes current depends on where the view stood.
    f.bar.matchCase()->setChecked(true);
    f.bar.field()->setText(QStringLiteral("k1abc"));
    QCOMPARE(f.countText(), QStringLiteral("0 of 0"));
    QVERIFY(!f.form.Memo->hasSelection());
    f.bar.field()->setText(QStringLiteral("K1ABC"));
    QCOMPARE(f.countText().endsWith(QLatin1String(" of 3")), true);
}

void TestFindSave::newLines_whileOpen_raiseTheCountAndLeaveTheView()
{
    FormFixture f;
    QVERIFY(f.activate());
    f.addLines(300, {10, 150});
    QTest::keyClick(f.form.DummyEdit, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(f.bar.field(), QStringLiteral("K1ABC"));
    QCOMPARE(f.form.Memo->lineAt(f.form.Memo->selectionRange().first), qsizetype(150));
    const int top = f.topLine();

    f.addLines(100, {320, 350}, 300);
    QCOMPARE(f.countText(), QStringLiteral("2 of 4"));
    QCOMPARE(f.topLine(), top);
    QVERIFY(f.matchInSight());

    QTest::keyClick(f.bar.field(), Qt::Key_Escape);
    QTRY_COMPARE(f.topLine(), f.form.Memo->verticalScrollBar()->maximum());
    // Following again: the next line brings the view to the end too.
    f.form.Memo->verticalScrollBar()->setValue(0);
    f.addLines(1, {}, 400);
    QCOMPARE(f.topLine(), f.form.Memo->verticalScrollBar()->maximum());
}

void TestFindSave::matchInLineTallerThanView_isScrolledIntoSight()
{
    FormFixture f;
    QVERIFY(f.activate());
    f.addLines(30);
    // A single line of 12,009 characters, wrapped over more rows than the view holds, with the
    // text to find in its middle. Scrolling to the start of the line would leave the match out of
    // sight; the view has to go to the row of the match itself.
    f.form.AddPlainLine(QString(6000, u'x') + QStringLiteral(" VK2RARE ") + QString(6000, u'y'));
    f.addLines(30, {}, 30);
    QTest::keyClick(f.form.DummyEdit, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(f.bar.field(), QStringLiteral("vk2rare"));
    QCOMPARE(f.selected(), QStringLiteral("VK2RARE"));
    QVERIFY(f.matchInSight());
    // Back to it from a match elsewhere in the same tall line's neighbourhood.
    f.form.Memo->verticalScrollBar()->setValue(0);
    // There is just one match, so F3 wraps from it to itself. The current match does not change,
    // yet the view has to be scrolled to it again.
    QTest::keyClick(f.bar.field(), Qt::Key_F3);
    QVERIFY(f.matchInSight());
}

void TestFindSave::otherMatches_framedKeepingTheClassColour_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light scheme") << false;
    QTest::newRow("dark scheme") << true;
}

void TestFindSave::otherMatches_framedKeepingTheClassColour()
{
    QFETCH(bool, dark);
    const QPalette light = QApplication::palette();
    // The palette belongs to the application and would carry over into later tests. The guard puts
    // it back even when a failed check returns early, and as it is declared before the fixture, it
    // does so after the form has gone.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(light); });
    if (dark)
        QApplication::setPalette(DarkScheme(light));
    FormFixture f;
    QVERIFY(f.activate());
    f.addLines(12, {2, 4, 6});
    QTest::keyClick(f.form.DummyEdit, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(f.bar.field(), QStringLiteral("K1ABC"));
    QWidget *viewport = f.form.Memo->viewport();
    // Two matches besides the current one are framed; inside each frame the line's class
    // colour still shows.
    const QImage shown = viewport->grab().toImage();
    QVERIFY(pixelsOf(shown, MarkFrame) > 0);
    for (int line : {4, 6}) {
        const qint64 start = f.form.Memo->lineStart(line) + 22;
        const QRect from = f.form.Memo->characterRect(start);
        // One past the call's five characters: the left edge of this rectangle is the right edge
        // of the match.
        const QRect to = f.form.Memo->characterRect(start + 5);
        // Three pixels are taken off each side to leave the frame out, so any green found there is
        // the line's own background showing between the letters.
        const QRect inside = QRect(from.topLeft(), to.bottomLeft()).adjusted(3, 3, -3, -3);
        QVERIFY(pixelsOf(shown.copy(inside), CqGreen) > 0);
        QVERIFY(pixelsOf(shown.copy(QRect(from.topLeft(), to.bottomLeft())), MarkFrame) > 0);
    }
    // The bar's count reads in either scheme.
    auto *count = f.form.findChild<QLabel *>(QStringLiteral("FindCount"));
    const QImage bar = f.bar.grab().toImage();
    const double contrast =
        StrongestContrast(bar, count->geometry(), f.bar.palette().color(QPalette::Window));
    QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));

    QTest::keyClick(f.bar.field(), Qt::Key_Escape);
    // Closing the bar has to take the frames away with it, not leave them until the log is painted
    // anew for another reason.
    QCOMPARE(pixelsOf(viewport->grab().toImage(), MarkFrame), 0);
}

void TestFindSave::doubleClickClear_emptiesTheMatchesAndKeepsTheFocusInTheField()
{
    FormFixture f;
    QVERIFY(f.activate());
    f.addLines(10, {3, 5});
    QTest::keyClick(f.form.DummyEdit, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(f.bar.field(), QStringLiteral("K1ABC"));
    QCOMPARE(f.countText(), QStringLiteral("1 of 2"));
    // Sent to the viewport as a real double click, since the point is what a mouse click does to
    // the focus. Calling the clearing method directly would not show whether the field loses it.
    QTest::mouseDClick(f.form.Memo->viewport(), Qt::LeftButton, {},
                       f.form.Memo->viewport()->rect().center());
    QCOMPARE(f.form.Memo->lineCount(), qsizetype(0));
    QCOMPARE(f.countText(), QStringLiteral("0 of 0"));
    QCOMPARE(f.bar.search().count(), 0);
    QCOMPARE(QApplication::focusWidget(), f.bar.field());
    // Nothing was current: the first new match is, selected; Enter and typing reach the field.
    f.addLines(6, {1, 4});
    QCOMPARE(f.countText(), QStringLiteral("1 of 2"));
    QCOMPARE(f.form.Memo->lineAt(f.form.Memo->selectionRange().first), qsizetype(1));
    // Keys go to whatever widget has the focus, not to the field by name, so they reach the field
    // only if the focus is truly there. The "x" is added at the end, which shows that the arriving
    // match did not select or replace the typed text.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(f.countText(), QStringLiteral("2 of 2"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
    QCOMPARE(f.bar.field()->text(), QStringLiteral("K1ABCx"));
}

void TestFindSave::newMatch_whenNoneIsCurrent_isSelectedAndShown()
{
    FormFixture f;
    QVERIFY(f.activate());
    f.addLines(300, {40});
    QTest::keyClick(f.form.DummyEdit, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(f.bar.field(), QStringLiteral("vk2rare"));
    QCOMPARE(f.countText(), QStringLiteral("0 of 0"));
    QVERIFY(f.bar.showsNoMatch());
    // The bar's own background serves as the reference: the field departs from it while nothing
    // matches and has to return to it as soon as something does.
    const QColor plainBase = f.bar.palette().color(QPalette::Base);
    QVERIFY(f.bar.field()->palette().color(QPalette::Base) != plainBase);
    // The user looks at older lines meanwhile; the held view keeps them.
    f.form.Memo->verticalScrollBar()->setValue(20);

    f.form.AddPlainLine(QStringLiteral("134600 -3 1500 ~ VK2RARE DL1XYZ R-05"));
    // Also makes the test wait: addLines() returns once the view has caught up, so the plain line
    // before it has been taken in when the count is read. That line is at index 300, hence the
    // 301.
    f.addLines(30, {}, 301);
    QCOMPARE(f.countText(), QStringLiteral("1 of 1"));
    QCOMPARE(f.selected(), QStringLiteral("VK2RARE"));
    QVERIFY(f.matchInSight());
    QVERIFY(!f.bar.showsNoMatch());
    QCOMPARE(f.bar.field()->palette().color(QPalette::Base), plainBase);
    // A further match raises the count and leaves the current one.
    const int top = f.topLine();
    f.form.AddPlainLine(QStringLiteral("134615 -3 1500 ~ VK2RARE DL1XYZ RR73"));
    f.addLines(1, {}, 400);
    QCOMPARE(f.countText(), QStringLiteral("1 of 2"));
    QCOMPARE(f.topLine(), top);
}

void TestFindSave::escape_returnsToTheNewestLineAtOnce()
{
    FormFixture f;
    QVERIFY(f.activate());
    f.addLines(300, {10});
    QTest::keyClick(f.form.DummyEdit, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(f.bar.field(), QStringLiteral("K1ABC"));
    QVERIFY(f.topLine() < 20);
    QTest::keyClick(f.bar.field(), Qt::Key_Escape);
    // No line has come since: the view is back all the same, without waiting for one.
    QCOMPARE(f.topLine(), f.form.Memo->verticalScrollBar()->maximum());
}

void TestFindSave::closedBar_movesNeitherTheViewNorTheSelection()
{
    FormFixture f;
    QVERIFY(f.activate());
    // Enough for the search to run on its worker.
    for (int i = 0; i < 100'000; ++i)
        f.form.Memo->addPlainLine(i == 500 ? QStringLiteral("134500 -12  1234 ~ CQ K1ABC FN42")
                                           : QStringLiteral("134500 -12  1234 ~ CQ W9XYZ FN42"));
    QTRY_VERIFY(!f.form.Memo->isCatchingUp());
    QTest::keyClick(f.form.DummyEdit, Qt::Key_F, Qt::ControlModifier);
    // Closed before the search could hand anything back.
    f.bar.field()->setText(QStringLiteral("k1abc"));
    // Escape comes right after the text is set, with no check that waits in between, so the search
    // may still be running when the bar closes. Its result must then be dropped.
    QTest::keyClick(f.bar.field(), Qt::Key_Escape);
    QVERIFY(!f.bar.isOpen());
    const int top = f.topLine();
    QCOMPARE(top, f.form.Memo->verticalScrollBar()->maximum());
    const qint64 mine = f.form.Memo->lineStart(99'990);
    f.form.Memo->setSelection(mine, mine + 6);
    QTest::qWait(100);
    QCOMPARE(f.topLine(), top);
    QCOMPARE(f.form.Memo->selectionRange(), std::pair(mine, mine + 6));
    QCOMPARE(f.bar.search().count(), 0);

    // Nor after a clear, when the log fills again.
    f.form.MemoDblClick();
    f.addLines(700, {500});
    QTRY_VERIFY(!f.form.Memo->isCatchingUp());
    QVERIFY(!f.form.Memo->hasSelection());
    QCOMPARE(f.topLine(), f.form.Memo->verticalScrollBar()->maximum());
}

void TestFindSave::copy_inTheField_takesTheMatchUnlessTheFieldHasASelection()
{
    FormFixture f;
    QVERIFY(f.activate());
    f.addLines(10, {4});
    QTest::keyClick(f.form.DummyEdit, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(f.bar.field(), QStringLiteral("k1a"));
    // Emptied first, so that text left by an earlier copy cannot pass for this one. The case tells
    // the source: "K1A" can only come from the log, "k1a" only from the field.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(f.bar.field(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("K1A"));
    // The field's own selection is what the user means to copy.
    f.bar.field()->selectAll();
    QTest::keyClick(f.bar.field(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("k1a"));
}

void TestFindSave::f3_withTheBarClosed_opensAndFindsTheLastText_data()
{
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<int>("line");
    // From the view on lines 100 and after: the next is below it, the previous above.
    QTest::newRow("F3: the next") << false << 120;
    QTest::newRow("Shift+F3: the previous") << true << 20;
}

void TestFindSave::f3_withTheBarClosed_opensAndFindsTheLastText()
{
    QFETCH(bool, backwards);
    QFETCH(int, line);
    FormFixture f;
    QVERIFY(f.activate());
    f.addLines(200, {20, 120, 180});
    QTest::keyClick(f.form.DummyEdit, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(f.bar.field(), QStringLiteral("k1abc"));
    QTest::keyClick(f.bar.field(), Qt::Key_Escape);
    f.form.Memo->verticalScrollBar()->setValue(100);
    QTest::keyClick(f.form.DummyEdit, Qt::Key_F3, backwards ? Qt::ShiftModifier : Qt::NoModifier);
    QVERIFY(f.bar.isOpen());
    QCOMPARE(f.bar.field()->text(), QStringLiteral("k1abc"));
    QCOMPARE(f.form.Memo->lineAt(f.form.Memo->selectionRange().first), qsizetype(line));
    QVERIFY(f.matchInSight());
}

void TestFindSave::ctrlF_takesASelectionOfOneLineAtMost_data()
{
    QTest::addColumn<int>("fromLine");
    QTest::addColumn<int>("fromColumn");
    QTest::addColumn<int>("toLine");
    QTest::addColumn<int>("toColumn");
    QTest::addColumn<QString>("field");
    const QString before = QStringLiteral("earlier");
    QTest::newRow("a call") << 3 << 22 << 3 << 27 << QStringLiteral("K1ABC");
    QTest::newRow("a whole line with its break")
        << 3 << 0 << 4 << 0 << QStringLiteral("134503 -12  1234 ~ CQ K1ABC FN42");
    QTest::newRow("over two lines") << 3 << 22 << 4 << 5 << before;
    QTest::newRow("a line's break alone") << 3 << 32 << 4 << 0 << before;
    QTest::newRow("to the line's end with its break")
        << 3 << 22 << 4 << 0 << QStringLiteral("K1ABC FN42");
    QTest::newRow("nothing selected") << 3 << 0 << 3 << 0 << before;
}

void TestFindSave::ctrlF_takesASelectionOfOneLineAtMost()
{
    QFETCH(int, fromLine);
    QFETCH(int, fromColumn);
    QFETCH(int, toLine);
    QFETCH(int, toColumn);
    QFETCH(QString, field);
    FormFixture f;
    QVERIFY(f.activate());
    f.addLines(10, {3});
    QTest::keyClick(f.form.DummyEdit, Qt::Key_F, Qt::ControlModifier);
    // Leaves a known text in the field. A selection that is not taken over must keep it, so the
    // rows with "earlier" can tell a refused selection from one that emptied the field.
    f.bar.field()->setText(QStringLiteral("earlier"));
    QTest::keyClick(f.bar.field(), Qt::Key_Escape);
    f.form.Memo->setSelection(f.form.Memo->lineStart(fromLine) + fromColumn,
                              f.form.Memo->lineStart(toLine) + toColumn);
    QTest::keyClick(f.form.DummyEdit, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(f.bar.field()->text(), field);
    // Searched as if typed.
    if (field != QLatin1String("earlier"))
        QCOMPARE(f.countText(), QStringLiteral("1 of 1"));
    // The user's own selection, which the find came to match, outlasts a text that matches
    // nothing.
    if (field == QLatin1String("K1ABC")) {
        // Nothing in the log contains "jj", so the text matches nothing whether the letters
        // replace the field's text or are added to it.
        QTest::keyClicks(f.bar.field(), QStringLiteral("jj"));
        QCOMPARE(f.countText(), QStringLiteral("0 of 0"));
        QCOMPARE(f.selected(), QStringLiteral("K1ABC"));
    }
}

void TestFindSave::findKeys_withTheWholeLogSelected_readNoneOfItsText_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Ctrl+F") << Qt::Key_F << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("F3") << Qt::Key_F3 << Qt::KeyboardModifiers(Qt::NoModifier);
    QTest::newRow("Shift+F3") << Qt::Key_F3 << Qt::KeyboardModifiers(Qt::ShiftModifier);
}

void TestFindSave::findKeys_withTheWholeLogSelected_readNoneOfItsText()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    FormFixture f;
    QVERIFY(f.activate());
    const QString line = QStringLiteral("134500 -12  1234 ~ CQ W9XYZ FN42");
    for (int i = 0; i < 200'000; ++i)
        f.form.Memo->addPlainLine(line);
    f.form.Memo->selectAll();
    const LogStore &store = f.form.Memo->store();
    // Taken after selectAll(), so that only what the key itself causes to be read is counted. The
    // selection spans 200,000 lines of 32 characters, about 6.4 million, against a limit of 65,536
    // bytes.
    const qint64 before = store.bytesRead();
    QTest::keyClick(f.form.DummyEdit, key, modifiers);
    const qint64 read = store.bytesRead() - before;
    QVERIFY(f.bar.isOpen());
    // A selection over many lines is no text to find, which its range tells: what the key
    // reads, if anything, is a few lines in sight, never the megabytes selected.
    QVERIFY2(read < 64 * 1024, qPrintable(QStringLiteral("%1 bytes read").arg(read)));
    // The field was empty in this new window, and a selection over many lines must not fill it.
    QCOMPARE(f.bar.field()->text(), QString());
}

void TestFindSave::keyboard_altCAndTabStayWithinTheBar()
{
    FormFixture f;
    QVERIFY(f.activate());
    f.addLines(10, {3});
    QTest::keyClick(f.form.DummyEdit, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(f.bar.field(), QStringLiteral("k1abc"));
    QCOMPARE(f.countText(), QStringLiteral("1 of 1"));
    // A mnemonic clicks its box as a click does, after showing it pressed.
    QTest::keyClick(f.bar.field(), Qt::Key_C, Qt::AltModifier);
    QTRY_VERIFY(f.bar.matchCase()->isChecked());
    QCOMPARE(f.countText(), QStringLiteral("0 of 0"));
    QTest::keyClick(f.bar.field(), Qt::Key_A, Qt::AltModifier);
    QTRY_VERIFY(f.bar.alertsOnly()->isChecked());
    QCOMPARE(QApplication::focusWidget(), f.bar.field());

    // The order starts with the control after the field and ends with the field, so the sixth Tab
    // closes the circle inside the bar. The buttons are stops even now, with the count at "0 of
    // 0".
    const QStringList forward{QStringLiteral("MatchCaseBox"), QStringLiteral("AlertsOnlyBox"),
                              QStringLiteral("FindPrevious"), QStringLiteral("FindNext"),
                              QStringLiteral("FindClose"),    QStringLiteral("FindEdit")};
    for (const QString &name : forward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), name);
    }
    // Shift+Tab reaches a widget as Key_Backtab with the Shift modifier, not as Key_Tab. From the
    // field it has to go round to the last control.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("FindClose"));
    // A control reached by Tab works from the keyboard: Space on the close button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(!f.bar.isOpen());
}

void TestFindSave::count_ofMillionsLeavesTheFieldItsWidth()
{
    FormFixture f;
    QVERIFY(f.activate());
    QTest::keyClick(f.form.DummyEdit, Qt::Key_F, Qt::ControlModifier);
    auto *count = f.form.findChild<QLabel *>(QStringLiteral("FindCount"));
    const int fieldWidth = f.bar.field()->width();
    QVERIFY2(fieldWidth >= f.bar.width() / 2, qPrintable(QString::number(fieldWidth)));
    // The label is set by hand, so no log of millions of lines is needed. Processing events lets
    // the layout react; the field must keep its width, and the label must have had room for the
    // long text from the start.
    count->setText(QStringLiteral("12345678 of 35000000"));
    QApplication::processEvents();
    QCOMPARE(f.bar.field()->width(), fieldWidth);
    QVERIFY(count->contentsRect().width() >= count->fontMetrics().horizontalAdvance(count->text()));
    QVERIFY(f.bar.rect().contains(count->geometry()));
}

void TestFindSave::alertsOnly_matchesAlertLinesAlsoAfterAClear()
{
    FormFixture f;
    QVERIFY(f.activate());
    // Adds a line with the background of the given class, which is what makes it an alert line
    // here; the texts play no part in that.
    const auto add = [&f](LineClass lineClass, const QString &line) {
        AddColoredLine(*f.form.Memo, line, LineTextColour, LineBackground(lineClass),
                       f.form.state().logFontSize);
    };
    const QString alert1 = QStringLiteral("134500 -5  800 ~ K1ABC W9XYZ -07");
    const QString alert2 = QStringLiteral("134515 -5  800 ~ DL1ABC W9XYZ -09");
    add(LineClass::Cq, QStringLiteral("134500 -12 1234 ~ CQ K1ABC FN42"));
    add(LineClass::Alert, alert1);
    add(LineClass::Plain, QStringLiteral("134500 -3  900 ~ W9XYZ K1ABC R-12"));
    add(LineClass::Alert, alert2);
    f.form.AddPlainLine(QStringLiteral("Error: port in use"));
    QTRY_VERIFY(!f.form.Memo->isCatchingUp());
    QTest::keyClick(f.form.DummyEdit, Qt::Key_F, Qt::ControlModifier);
    f.bar.alertsOnly()->setChecked(true);
    // An empty field: every alert line is a match, as a whole, and the count counts them.
    QCOMPARE(f.countText(), QStringLiteral("1 of 2"));
    QCOMPARE(f.selected(), alert1);
    QTest::keyClick(f.bar.field(), Qt::Key_Return);
    QCOMPARE(f.selected(), alert2);
    QTest::keyClick(f.bar.field(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), alert2);
    // With text: the alert lines that hold it.
    QTest::keyClicks(f.bar.field(), QStringLiteral("k1abc"));
    QCOMPARE(f.countText(), QStringLiteral("1 of 1"));
    QCOMPARE(f.form.Memo->lineAt(f.form.Memo->selectionRange().first), qsizetype(1));

    // After a clear the log numbers its looks anew: the alert look comes first this time.
    f.form.MemoDblClick();
    // Only the text is cleared; the box stays ticked, so the lines added next are matched by their
    // class alone.
    f.bar.field()->clear();
    add(LineClass::Alert, alert2);
    add(LineClass::Cq, QStringLiteral("134530 -12 1234 ~ CQ K1ABC FN42"));
    add(LineClass::Alert, alert1);
    QTRY_VERIFY(!f.form.Memo->isCatchingUp());
    QCOMPARE(f.bar.search().count(), 2);
    QCOMPARE(f.bar.search().matchStart(1), f.form.Memo->lineStart(2));
}

void TestFindSave::screenReader_hearsFieldCountAndFoundText()
{
    // What a screen reader reads back when told of a change: the field's name and the count
    // with it, the count's label, and the log's selection, which is the found text.
    FormFixture f;
    QVERIFY(f.activate());
    f.addLines(20, {5, 15});
    QTest::keyClick(f.form.DummyEdit, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(f.bar.field(), QStringLiteral("k1a"));
    QTest::keyClick(f.bar.field(), Qt::Key_F3);

    QAccessibleInterface *field = QAccessible::queryAccessibleInterface(f.bar.field());
    QCOMPARE(field->text(QAccessible::Name), QStringLiteral("Find"));
    QCOMPARE(field->text(QAccessible::Description), QStringLiteral("2 of 2"));
    QAccessibleInterface *count = QAccessible::queryAccessibleInterface(
        f.form.findChild<QLabel *>(QStringLiteral("FindCount")));
    QCOMPARE(count->text(QAccessible::Name), QStringLiteral("2 of 2"));
    QAccessibleInterface *box = QAccessible::queryAccessibleInterface(f.bar.matchCase());
    QCOMPARE(box->text(QAccessible::Name), QStringLiteral("Match case"));

    QAccessibleTextInterface *log =
        QAccessible::queryAccessibleInterface(f.form.Memo)->textInterface();
    QVERIFY(log);
    QCOMPARE(log->selectionCount(), 1);
    int start = 0;
    int end = 0;
    log->selection(0, &start, &end);
    QCOMPARE(log->text(start, end), QStringLiteral("K1A"));
    // The accessible offsets are used as positions in the log directly, so this also needs both to
    // count characters in the same way.
    QCOMPARE(f.form.Memo->lineAt(start), qsizetype(15));
}

void TestFindSave::save_ctrlS_proposesDatedNameInHomeThenLastFolder()
{
    FormFixture f;
    QVERIFY(f.activate());
    f.addLines(25, {7});
    // Text outside ASCII, which takes two bytes for each accented letter and four for the last
    // character in UTF-8. The comparison of bytes below would show a wrong encoding or a split
    // surrogate pair.
    f.form.AddPlainLine(QStringLiteral("Error: \u00E9t\u00E9 \U0001F600"));
    QTest::keyClick(f.form.DummyEdit, Qt::Key_S, Qt::ControlModifier);
    auto *dialog = f.form.findChild<QFileDialog *>(QStringLiteral("SaveDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog->nameFilters(),
             (QStringList{QStringLiteral("Text (*.txt)"), QStringLiteral("All files (*)")}));
    // Compared as canonical paths, since the temporary folder may be reached through a symbolic
    // link and the dialog may name it differently.
    QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(f.home.path()).canonicalPath());
    QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(),
             QStringLiteral("mirelox-log-2026-12-15-2130.txt"));

    QTemporaryDir elsewhere;
    const QString path = elsewhere.filePath(QStringLiteral("evening.txt"));
    // Both spies are set up before the dialog is accepted, so a save that ends quickly cannot send
    // its signals unseen.
    QSignalSpy finished(f.form.logSaving(), &LogSaving::finished);
    QSignalSpy savedTo(f.form.logSaving(), &LogSaving::saved);
    dialog->selectFile(path);
    // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the call
    // through the base class still runs the file dialog's own version.
    static_cast<QDialog *>(dialog)->accept(); // as the Save button does
    QVERIFY(finished.wait(10'000));
    QCOMPARE(savedTo.size(), 1);
    QCOMPARE(savedTo.first().at(0).toString(), path);
    f.form.Memo->selectAll();
    f.form.Memo->copy();
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The file has to hold byte for byte what selecting and copying the whole log gives, including
    // its line breaks and whether the last line ends with one.
    QCOMPARE(saved.readAll(), QGuiApplication::clipboard()->text().toUtf8());

    // Next time in the folder chosen last, with the time of then.
    f.clock->advanceMs(61'000);
    Q_EMIT f.form.Memo->saveRequested();
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(elsewhere.path()).canonicalPath());
    QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(),
             QStringLiteral("mirelox-log-2026-12-15-2131.txt"));
    dialog->reject();
    QCOMPARE(f.form.findChildren<QFileDialog *>().size(), 1); // built once
}

void TestFindSave::save_failure_isOnePlainLogLineAndABoxNamingTheFile()
{
    FormFixture f;
    QVERIFY(f.activate());
    f.addLines(5);
    QSignalSpy finished(f.form.logSaving(), &LogSaving::finished);
    QSignalSpy failed(f.form.logSaving(), &LogSaving::failed);
    // The folder in this path does not exist, so the file cannot be created. The save still ends
    // with finished(), after which failed() must have come once, with the reason first and the
    // path second.
    const QString path = f.home.filePath(QStringLiteral("no such folder/log.txt"));
    f.form.logSaving()->saveTo(path);
    QVERIFY(finished.wait(10'000));
    QCOMPARE(f.form.Memo->lineCount(), qsizetype(6));
    QCOMPARE(failed.size(), 1);
    const QString reason = failed.first().at(0).toString();
    QVERIFY(!reason.isEmpty());
    QCOMPARE(failed.first().at(1).toString(), path);
    QCOMPARE(f.form.Memo->lineText(5),
             QStringLiteral("Error: log not saved: \"%1\": %2").arg(path, reason));
    // An invalid colour means the line has no background, as a plain line should; a class colour
    // would make it look like a decoded message.
    QCOMPARE(f.form.Memo->attributesAt(f.form.Memo->lineStart(5)).background, QColor());
    QVERIFY(!QFile::exists(path));

    // Where the user is looking: over the window, with the file and the reason, and the window
    // goes on logging under it.
    auto *box = f.form.findChild<QMessageBox *>(QStringLiteral("SaveFailureBox"));
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QVERIFY2(box->text().contains(path), qPrintable(box->text()));
    QCOMPARE(box->informativeText(), reason);
    f.addLines(1, {}, 5);
    QCOMPARE(f.form.Memo->lineCount(), qsizetype(7));
    box->button(QMessageBox::Ok)->click();
    // The box is gone for good once dismissed, not just hidden, so its pointer must not be used
    // after the click. The lookup is repeated because the deletion may come a little later.
    QTRY_VERIFY(!f.form.findChild<QMessageBox *>(QStringLiteral("SaveFailureBox")));
}

void TestFindSave::slowSave_showsProgressWithCancelAndLeavesNoFile()
{
    FormFixture f;
    QVERIFY(f.activate());
    const QString line = QStringLiteral("134500 -12  1234 ~ CQ W9XYZ FN42");
    for (int i = 0; i < 300'000; ++i)
        f.form.Memo->addPlainLine(line);
    LogSaving &saving = *f.form.logSaving();
    // Any save counts as slow here, so that the progress shows before this one ends.
    saving.setProgressDelay(0);
    const QString path = f.home.filePath(QStringLiteral("big.txt"));
    // Asks for the dialog first, as there is none once a save has ended.
    const auto progressShown = [&] {
        return saving.progressDialog() && saving.progressDialog()->isVisible();
    };
    // The save and the click on Cancel race with the end of the save, which a stalled machine
    // may reach first; then the whole log is saved and the round is tried again.
    bool cancelled = false;
    for (int attempt = 0; attempt < 5 && !cancelled; ++attempt) {
        QFile::remove(path);
        saving.saveTo(path);
        // Waits for either outcome, the progress showing or the save being over, so a save that
        // ends too fast leads to another round and not to a timeout.
        QVERIFY(QTest::qWaitFor([&] { return progressShown() || !saving.isSaving(); }, 10'000));
        if (!progressShown())
            continue;
        // The window goes on logging under the progress.
        f.form.AddPlainLine(QStringLiteral("Error: meanwhile %1").arg(attempt));
        QCOMPARE(f.form.Memo->lineText(f.form.Memo->lineCount() - 1),
                 QStringLiteral("Error: meanwhile %1").arg(attempt));
        auto *cancel = saving.progressDialog()->findChild<QPushButton *>();
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        cancel->click();
        QVERIFY(QTest::qWaitFor([&] { return !saving.isSaving(); }, 10'000));
        QVERIFY(!saving.progressDialog());
        // The click may come too late to stop the save, in which case the file is there and the
        // loop goes on. A missing file is what proves the cancel took effect.
        cancelled = !QFile::exists(path);
    }
    QVERIFY(cancelled);
    // Hidden files are listed too, so a partly written or temporary file left beside the target
    // would be found as well.
    QCOMPARE(QDir(f.home.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    // Cancelled is no failure: nothing was logged about it.
    QVERIFY(f.form.Memo->lineText(f.form.Memo->lineCount() - 1).startsWith(u"Error: meanwhile"));
}

// The test class with its Q_OBJECT macro stands in this source file and not in a header, so the
// output of moc has to be included after it.
QTEST_MAIN(TestFindSave)
#include "tst_findsave.moc"
