#include "display/alertlines.h"
#include "display/alertstepper.h"
#include "display/linecolours.h"
#include "display/logstore.h"
#include "display/messagelog.h"

#include <QScrollBar>
#include <QTest>

namespace {

constexpr LogStore::Look PlainLook = 0;
constexpr LogStore::Look AlertLook = 1;
constexpr LogStore::Look CqLook = 2;
const std::vector<bool> AlertLooks{false, true, false};

// A store from a picture of its lines: 'A' an alert, 'c' a call, '.' a plain line.
void fill(LogStore &store, const QString &picture)
{
    for (const QChar c : picture) {
        const LogStore::Look look = c == u'A' ? AlertLook : c == u'c' ? CqLook : PlainLook;
        store.append(QStringLiteral("line %1").arg(store.lineCount()), look);
    }
}

constexpr qint16 LogFontSize = 8;

// A log of the window's size with 'count' lines; those listed are alerts.
struct LogFixture
{
    MessageLog log;
    AlertStepper stepper{log, LineBackground(LineClass::Alert)};

    explicit LogFixture(int count, const std::vector<int> &alerts)
    {
        log.resize(325, 250);
        log.show();
        add(0, count, alerts);
    }
    void add(int first, int count, const std::vector<int> &alerts = {})
    {
        for (int i = first; i < first + count; ++i) {
            const bool alert = std::find(alerts.begin(), alerts.end(), i) != alerts.end();
            AddColoredLine(log, QStringLiteral("1345%1 -12  1234 ~ K1ABC W9XYZ R-%2").arg(i).arg(i),
                           LineTextColour, LineBackground(alert ? LineClass::Alert : LineClass::Cq),
                           LogFontSize);
        }
        // The view catches up a frame later: then its scroll range and page cover every line.
        QTRY_COMPARE(log.verticalScrollBar()->maximum() + log.verticalScrollBar()->pageStep(),
                     int(log.store().lineCount()));
    }
    // The line that is the whole selection, -1 when the selection is not one whole line.
    qsizetype selectedLine() const
    {
        const auto [from, to] = log.selectionRange();
        const qsizetype line = log.lineAt(from);
        return from == log.lineStart(line) && to == from + log.lineText(line).size() ? line : -1;
    }
    bool selectionInSight() const
    {
        const QRect at = log.characterRect(log.selectionRange().first);
        return !at.isEmpty() && log.viewport()->rect().contains(at);
    }
    QScrollBar *bar() const { return log.verticalScrollBar(); }
    bool followsNewest() const { return bar()->value() == bar()->maximum(); }
};

} // namespace

class TestAlertSteps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void alertLines_stepsWithWrapping_data();
    void alertLines_stepsWithWrapping();
    void alertLines_seeLinesThatArriveAndForgetClearedOnes();
    void stepper_selectsWholeAlertLinesFromTheViewAndWraps();
    void stepper_previous_takesNewestWhileFollowingElseGoesAbove();
    void stepper_holdsViewUntilReturnToNewestOrLetGo();
    void stepper_clear_letsGoAndFindsNothing();
};

void TestAlertSteps::alertLines_stepsWithWrapping_data()
{
    QTest::addColumn<QString>("lines");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("before");

    QTest::newRow("empty log") << QString() << 0 << -1 << -1;
    QTest::newRow("no alerts") << QStringLiteral("..c..") << 2 << -1 << -1;
    QTest::newRow("one, around it") << QStringLiteral("..A..") << 0 << 2 << 2;
    QTest::newRow("one, from itself") << QStringLiteral("..A..") << 2 << 2 << 2;
    QTest::newRow("between two") << QStringLiteral(".A.A.A.") << 3 << 5 << 1;
    QTest::newRow("first and last, from the last") << QStringLiteral("A..c.A") << 5 << 0 << 0;
    QTest::newRow("first and last, from the first") << QStringLiteral("A..c.A") << 0 << 5 << 5;
    QTest::newRow("from before the start") << QStringLiteral("A..A") << -1 << 0 << 3;
    QTest::newRow("from past the end") << QStringLiteral("A..A") << 4 << 0 << 3;
    QTest::newRow("next to each other") << QStringLiteral("cAAc") << 1 << 2 << 2;
}

void TestAlertSteps::alertLines_stepsWithWrapping()
{
    QFETCH(QString, lines);
    QFETCH(int, from);
    QFETCH(int, after);
    QFETCH(int, before);
    LogStore store;
    fill(store, lines);
    const AlertLines alerts(store, AlertLooks);
    QCOMPARE(alerts.after(from), after);
    QCOMPARE(alerts.before(from), before);
}

void TestAlertSteps::alertLines_seeLinesThatArriveAndForgetClearedOnes()
{
    LogStore store;
    fill(store, QStringLiteral("..A.."));
    // A look the table does not know of, as a log's looks grow, is no alert.
    store.append(QStringLiteral("unknown look"), 7);
    const AlertLines alerts(store, AlertLooks);
    QCOMPARE(alerts.after(2), 2);
    QCOMPARE(alerts.newest(), 2);

    fill(store, QStringLiteral("..A"));
    QCOMPARE(alerts.after(2), 8);
    QCOMPARE(alerts.newest(), 8);
    QCOMPARE(alerts.after(8), 2);

    store.clear();
    QCOMPARE(alerts.after(-1), -1);
    QCOMPARE(alerts.newest(), -1);
    fill(store, QStringLiteral(".A"));
    QCOMPARE(alerts.after(-1), 1);
    QCOMPARE(alerts.before(1), 1);
}

void TestAlertSteps::stepper_selectsWholeAlertLinesFromTheViewAndWraps()
{
    LogFixture f(200, {10, 150, 190, 198});
    QVERIFY(QTest::qWaitForWindowExposed(&f.log));
    f.bar()->setValue(100); // lines from 100 on in sight, no selection
    f.stepper.next();
    QCOMPARE(f.selectedLine(), 150);
    QVERIFY(f.selectionInSight());
    QCOMPARE(f.log.selectedText(), f.log.lineText(150));
    f.stepper.next();
    QCOMPARE(f.selectedLine(), 190);
    f.stepper.next();
    QCOMPARE(f.selectedLine(), 198);
    f.stepper.next(); // wraps to the oldest
    QCOMPARE(f.selectedLine(), 10);
    QVERIFY(f.selectionInSight());
    f.stepper.previous(); // and back over the end
    QCOMPARE(f.selectedLine(), 198);
    QVERIFY(f.selectionInSight());
    f.stepper.previous();
    QCOMPARE(f.selectedLine(), 190);

    // An alert that is itself the top line in sight is the next one.
    f.log.setSelection(0, 0);
    f.bar()->setValue(10);
    f.stepper.next();
    QCOMPARE(f.selectedLine(), 10);

    // Below a selection of several lines: after its last line.
    f.log.setSelection(f.log.lineStart(140), f.log.lineStart(151));
    f.stepper.next();
    QCOMPARE(f.selectedLine(), 190);
}

void TestAlertSteps::stepper_previous_takesNewestWhileFollowingElseGoesAbove()
{
    LogFixture f(200, {10, 150, 190});
    QVERIFY(QTest::qWaitForWindowExposed(&f.log));
    QVERIFY(f.followsNewest());
    // A selection left from earlier does not count while the view follows the newest line.
    f.log.setSelection(f.log.lineStart(20), f.log.lineStart(21));
    f.stepper.previous();
    QCOMPARE(f.selectedLine(), 190);
    f.stepper.previous();
    QCOMPARE(f.selectedLine(), 150);

    // Not following and nothing selected: the one above the top line in sight.
    f.stepper.letGo();
    f.log.setSelection(0, 0);
    f.bar()->setValue(160);
    f.stepper.previous();
    QCOMPARE(f.selectedLine(), 150);
}

void TestAlertSteps::stepper_holdsViewUntilReturnToNewestOrLetGo()
{
    LogFixture f(200, {10});
    QVERIFY(QTest::qWaitForWindowExposed(&f.log));
    f.stepper.next();
    QCOMPARE(f.selectedLine(), 10);
    const int held = f.bar()->value();
    QVERIFY(f.stepper.isHolding());

    // New lines, alerts among them, leave the view and the selection where they are.
    f.add(200, 100, {250});
    QCOMPARE(f.bar()->value(), held);
    QCOMPARE(f.selectedLine(), 10);
    QVERIFY(f.selectionInSight());
    QVERIFY(!f.followsNewest());

    // Scrolled back to the newest line: the view follows new lines again.
    f.bar()->setValue(f.bar()->maximum());
    QVERIFY(!f.stepper.isHolding());
    f.add(300, 20);
    QTRY_VERIFY(f.followsNewest());
    QCOMPARE(f.bar()->maximum(), f.log.lineCount() - f.bar()->pageStep());

    // Let go while scrolled back (Escape): following at once.
    f.stepper.next(); // below the selection: the alert that came while held
    QCOMPARE(f.selectedLine(), 250);
    QVERIFY(f.selectionInSight());
    f.add(320, 20);
    QVERIFY(!f.followsNewest());
    f.stepper.letGo();
    QTRY_VERIFY(f.followsNewest());
}

void TestAlertSteps::stepper_clear_letsGoAndFindsNothing()
{
    LogFixture f(100, {5});
    QVERIFY(QTest::qWaitForWindowExposed(&f.log));
    f.stepper.next();
    QCOMPARE(f.selectedLine(), 5);
    f.bar()->setValue(0);
    f.log.clear();
    QVERIFY(!f.stepper.isHolding());
    f.stepper.next();
    f.stepper.previous();
    QVERIFY(!f.log.hasSelection());
    // The looks are counted anew after a clear: the first new alert is found.
    f.add(0, 100, {60});
    QTRY_VERIFY(f.followsNewest());
    f.stepper.previous();
    QCOMPARE(f.selectedLine(), 60);
}

QTEST_MAIN(TestAlertSteps)
#include "tst_alertsteps.moc"
