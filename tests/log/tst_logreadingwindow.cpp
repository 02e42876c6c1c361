#include "log/logreadingwindow.h"
#include "log/logstore.h"

#include <QTest>

namespace {

// Each line nine characters and its break: line i starts at 10 * i.
QString line(int i)
{
    return QStringLiteral("line %1").arg(i, 4, 10, QLatin1Char('0'));
}

void addLines(LogStore &store, int count)
{
    for (int i = 0; i < count; ++i)
        store.append(line(int(store.lineCount())), 0);
}

constexpr qint64 Budget = 100; // ten lines

} // namespace

class TestLogReadingWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hold_placesARunOfWholeLinesAroundThePlace_data();
    void hold_placesARunOfWholeLinesAroundThePlace();
    void hold_leavesARunThatHoldsThePlaceWhereItIs();
    void following_takesNewLinesAndLetsTheOldestGoInOneStep();
    void following_neverLetsTheReadersPlaceGo();
};

void TestLogReadingWindow::hold_placesARunOfWholeLinesAroundThePlace_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("longLine"); // a line of 500 characters there; -1: none
    QTest::addColumn<int>("place");    // -1: the log's end
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("end");
    QTest::addColumn<bool>("follows");

    QTest::newRow("empty log") << 0 << -1 << -1 << 0 << 0 << true;
    QTest::newRow("the newest line") << 100 << -1 << -1 << 90 << 100 << true;
    QTest::newRow("the first line") << 100 << -1 << 0 << 0 << 10 << false;
    QTest::newRow("a line in the middle") << 100 << -1 << 50 << 45 << 55 << false;
    QTest::newRow("a line near the newest") << 100 << -1 << 97 << 92 << 100 << true;
    QTest::newRow("a line longer than the budget") << 100 << 50 << 50 << 45 << 51 << false;
    QTest::newRow("a newest line longer than the budget") << 100 << 99 << -1 << 99 << 100
                                                          << true;
}

void TestLogReadingWindow::hold_placesARunOfWholeLinesAroundThePlace()
{
    QFETCH(int, lines);
    QFETCH(int, longLine);
    QFETCH(int, place);
    QFETCH(int, first);
    QFETCH(int, end);
    QFETCH(bool, follows);

    LogStore store;
    for (int i = 0; i < lines; ++i)
        store.append(i == longLine ? QString(500, u'x') : line(i), 0);
    LogReadingWindow window(Budget);
    window.trim(store); // as each line's append does
    // A run placed afresh: first somewhere else, then at the place.
    window.hold(store, place == 0 ? store.characterCount() : 0);
    window.hold(store, place < 0 ? store.characterCount() : store.lineStart(place));

    QCOMPARE(window.firstLine(), qsizetype(first));
    QCOMPARE(window.endLine(store), qsizetype(end));
    QCOMPARE(window.followsNewest(), follows);
    QCOMPARE(window.characterCount(store),
             int(store.lineStart(end) - store.lineStart(first)));
    QCOMPARE(window.offsetOf(store, store.lineStart(end)), window.characterCount(store));
    QCOMPARE(window.positionOf(store, 0), store.lineStart(first));
    // Positions outside the run are its nearer end.
    QCOMPARE(window.offsetOf(store, -5), 0);
    QCOMPARE(window.positionOf(store, window.characterCount(store) + 7), store.lineStart(end));
}

void TestLogReadingWindow::hold_leavesARunThatHoldsThePlaceWhereItIs()
{
    LogStore store;
    addLines(store, 100);
    LogReadingWindow window(Budget);
    window.trim(store);
    QVERIFY(window.hold(store, store.lineStart(50)));
    for (const int place : {45, 54, 50})
        QVERIFY2(!window.hold(store, store.lineStart(place) + 3), qPrintable(line(place)));
    QCOMPARE(window.firstLine(), qsizetype(45));
    // Out of it, the run moves, and says from where to where.
    const std::optional<LogReadingWindow::Move> move = window.hold(store, store.lineStart(55));
    QVERIFY(move);
    QCOMPARE(move->oldStart, qint64(450));
    QCOMPARE(move->oldEnd, qint64(550));
    QCOMPARE(move->newStart, qint64(500));
    QCOMPARE(move->newEnd, qint64(600));
}

void TestLogReadingWindow::following_takesNewLinesAndLetsTheOldestGoInOneStep()
{
    LogStore store;
    LogReadingWindow window(Budget);
    addLines(store, 10);
    const int offsetOfLine5 = window.offsetOf(store, store.lineStart(5));
    // Up to twice the budget the run only grows, and offsets keep their lines.
    for (int i = 10; i < 20; ++i) {
        addLines(store, 1);
        QVERIFY(!window.trim(store));
        QCOMPARE(window.offsetOf(store, store.lineStart(5)), offsetOfLine5);
        QCOMPARE(window.characterCount(store), int(store.characterCount()));
    }
    addLines(store, 1);
    const std::optional<LogReadingWindow::Move> move = window.trim(store);
    QVERIFY(move);
    QCOMPARE(move->oldStart, qint64(0));
    QCOMPARE(move->newStart, qint64(110));
    QCOMPARE(move->newEnd, qint64(210));
    QCOMPARE(window.firstLine(), qsizetype(11));
    QVERIFY(window.followsNewest());
    QCOMPARE(window.positionOf(store, 0), qint64(110));
    QCOMPARE(window.offsetOf(store, store.lineStart(20)), 90);
}

void TestLogReadingWindow::following_neverLetsTheReadersPlaceGo()
{
    LogStore store;
    LogReadingWindow window(Budget);
    addLines(store, 20);
    QVERIFY(!window.hold(store, store.lineStart(5))); // in the run that follows the newest
    addLines(store, 1);
    window.trim(store);
    QCOMPARE(window.firstLine(), qsizetype(5));
    QVERIFY(window.followsNewest());
    // Once the place keeps more than twice the budget, new lines wait for the reader.
    addLines(store, 5);
    window.trim(store);
    QCOMPARE(window.firstLine(), qsizetype(5));
    QVERIFY(!window.followsNewest());
    QCOMPARE(window.endLine(store), qsizetype(26));
    addLines(store, 3);
    QVERIFY(!window.trim(store));
    QCOMPARE(window.endLine(store), qsizetype(26));
    // The reader at the newest line: the run ends there again.
    QVERIFY(window.hold(store, store.characterCount()));
    QCOMPARE(window.firstLine(), qsizetype(19));
    QCOMPARE(window.endLine(store), qsizetype(29));
    QVERIFY(window.followsNewest());
}

QTEST_MAIN(TestLogReadingWindow)
#include "tst_logreadingwindow.moc"
