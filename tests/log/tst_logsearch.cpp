/*
 * Checks LogSearch by holding its matches against those a plain QString search finds in the same
 * LogStore. A test fills a store, gives the search a pattern and a place to start from, and then
 * compares the count, the match positions and the current match. Small logs are finished when
 * setPattern() returns, while logs of 100'000 lines and more go to a worker, so those tests let
 * events run until isSearching() is false. When a test changes the store after that, it calls
 * update() before it asks the search again. Each test declares the store ahead of the search that
 * reads it, so the store is destroyed last.
 */
#include "log/logsearch.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace {

// The matches as QString's own search finds them in the text read back from the store.
std::vector<qint64> reference(const LogStore &store, const QString &pattern,
                              Qt::CaseSensitivity sensitivity)
{
    std::vector<qint64> found;
    // This return also keeps the loop below finite: with an empty pattern it would step on by zero
    // characters and find the same place again and again.
    if (pattern.isEmpty())
        return found; // an empty text is no match, though indexOf() finds it everywhere
    for (qsizetype line = 0; line < store.lineCount(); ++line) {
        const QString text = store.text(line);
        // Stepping on by the pattern's length keeps matches from overlapping: "aa" in "aaaaa" is
        // found at 0 and 2, and the single character left at 4 is no match. The search starts
        // afresh on each line, so no match spans a line break.
        for (qsizetype at = text.indexOf(pattern, 0, sensitivity); at >= 0;
             at = text.indexOf(pattern, at + pattern.size(), sensitivity))
            found.push_back(store.lineStart(line) + at);
    }
    return found;
}

// The same with a filter on the looks: an empty pattern matches each line it lets through.
std::vector<qint64> reference(const LogStore &store, const QString &pattern,
                              const std::function<bool(LogLines::Look)> &looks)
{
    std::vector<qint64> found;
    for (qsizetype line = 0; line < store.lineCount(); ++line) {
        if (!looks(store.look(line)))
            continue;
        // With no text to look for, a line that passes the filter counts once, at its start, even
        // if it is empty. The continue also keeps the zero step out of the loop below.
        if (pattern.isEmpty()) {
            found.push_back(store.lineStart(line));
            continue;
        }
        // The case is ignored here, so this overload is a fair yardstick only for searches set up
        // with Qt::CaseInsensitive.
        const QString text = store.text(line);
        for (qsizetype at = text.indexOf(pattern, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(pattern, at + pattern.size(), Qt::CaseInsensitive))
            found.push_back(store.lineStart(line) + at);
    }
    return found;
}

// Reads the positions by index in rising order, so comparing the result with a reference checks
// the order of the matches as well as their places.
std::vector<qint64> matchesOf(const LogSearch &search)
{
    std::vector<qint64> found;
    for (qsizetype i = 0; i < search.count(); ++i)
        found.push_back(search.matchStart(i));
    return found;
}

// The remainder keeps the first field at six digits, 134500 to 134559. None of these lines holds
// K1ABC, so a test can plant that call among them and know where it is.
QString decoderLine(qsizetype i)
{
    return QStringLiteral("%1 -12  1234 ~ CQ W%2XYZ FN42").arg(134500 + i % 60).arg(i % 10);
}

// A log big enough to be searched on the worker thread, with the rare call at the given lines.
void fillLarge(LogStore &store, qsizetype lines, const std::vector<qsizetype> &rare)
{
    // The numbers in rare are line numbers only if the store is empty at the call. In a planted
    // line the call starts 19 characters in, after "134500 -12  1234 ~ ", and the other lines do
    // not hold it.
    for (qsizetype i = 0; i < lines; ++i) {
        if (std::find(rare.begin(), rare.end(), i) != rare.end())
            store.append(QStringLiteral("134500 -12  1234 ~ K1ABC W9XYZ -15"), 0);
        else
            store.append(QStringLiteral("134500 -12  1234 ~ CQ W9XYZ FN42"), 0);
    }
}

} // namespace

// Qt Test runs a slot ending in _data first and then the slot of the same name once for each row.
// The column names and types there have to agree with the QFETCH lines of the test.
class TestLogSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matches_agreeWithQStringSearch_data();
    void matches_agreeWithQStringSearch();
    void firstMatch_atOrAfterThePlaceElseWrapsToTheStart();
    void nextAndPrevious_wrapAtTheEnds();
    void largeLog_searchedOffTheUiThreadAndNewLinesRaiseTheCount();
    void clear_whileSearching_forgetsEveryMatch();
    void choice_followsTheView_data();
    void choice_followsTheView();
    void lookFilter_onlyLinesOfTheLooksMatch_data();
    void lookFilter_onlyLinesOfTheLooksMatch();
    void compactMatches_placesAgreeWithTheReference_data();
    void compactMatches_placesAgreeWithTheReference();
    void stop_whileSearching_nothingArrivesAfterwards();
};

void TestLogSearch::matches_agreeWithQStringSearch_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matchCase");
    // A count worked out by hand, independent of reference(): an error that the search and the
    // reference had in common would still show here.
    QTest::addColumn<int>("expected");

    // The call appears in three spellings, K1ABC, k1abc and K1Abc, hence three matches in any case
    // and one with the case matched. The empty line among them must not disturb the positions of
    // the lines after it.
    const QStringList decoder{QStringLiteral("134500 -12  1234 ~ CQ K1ABC FN42"),
                              QStringLiteral("134515   5  2345 ~ k1abc W9XYZ RR73"),
                              QStringLiteral("Error: port in use"), QString(),
                              QStringLiteral("134530 -20   800 ~ W9XYZ K1Abc -07")};
    QTest::newRow("any case") << decoder << QStringLiteral("k1abc") << false << 3;
    QTest::newRow("match case") << decoder << QStringLiteral("K1ABC") << true << 1;
    QTest::newRow("no match") << decoder << QStringLiteral("VK2") << false << 0;
    QTest::newRow("whole line") << decoder << QStringLiteral("Error: port in use") << true << 1;
    QTest::newRow("longer than any line") << decoder << QString(200, u'x') << false << 0;
    QTest::newRow("matches do not overlap")
        << QStringList{QStringLiteral("aaaaa"), QStringLiteral("AAAA")} << QStringLiteral("aa")
        << false << 4;
    // Characters outside ASCII ahead of a match shift its position in UTF-16, not in bytes.
    QTest::newRow("after wide characters")
        << QStringList{QStringLiteral("\U0001F600 é 中文 CQ DL1ÄBC"), QStringLiteral("cq")}
        << QStringLiteral("cq") << false << 2;
    // The CQ starts at UTF-16 position 8, as the emoji takes two units, but at byte 15 in UTF-8. A
    // byte offset passed on as a position would fail the comparison with the reference.
    QTest::newRow("after wide characters, match case")
        << QStringList{QStringLiteral("\U0001F600 é 中文 CQ DL1ÄBC cq")} << QStringLiteral("CQ")
        << true << 1;
    QTest::newRow("outside ASCII, any case")
        << QStringList{QStringLiteral("SM5ÅÄÖ sm5åäö"), QStringLiteral("Straße")}
        << QStringLiteral("5åäÖ") << false << 2;
    QTest::newRow("outside ASCII, match case")
        << QStringList{QStringLiteral("SM5ÅÄÖ sm5åäö")} << QStringLiteral("5åäö") << true << 1;
    // The Kelvin sign folds to k: an ASCII pattern still finds it, as QString does.
    QTest::newRow("kelvin sign") << QStringList{QStringLiteral("\u212A1ABC and K1ABC")}
                                 << QStringLiteral("k1abc") << false << 2;
    // The mark counts as a character of its line, so TEST is at position 4, not 3. The second
    // line, nothing but the mark, has no match.
    QTest::newRow("byte order mark first")
        << QStringList{QStringLiteral("\uFEFFCQ TEST"), QStringLiteral("\uFEFF")}
        << QStringLiteral("test") << false << 1;
    QTest::newRow("pictures of line breaks") << QStringList{QStringLiteral("a\u240Ab\u240Dc")}
                                             << QStringLiteral("\u240Ab") << false << 1;
    QTest::newRow("empty pattern") << decoder << QString() << false << 0;
}

void TestLogSearch::matches_agreeWithQStringSearch()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, pattern);
    QFETCH(bool, matchCase);
    QFETCH(int, expected);
    LogStore store;
    for (const QString &line : lines)
        store.append(line, 0);
    const auto sensitivity = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;

    LogSearch search(store);
    search.setPattern(pattern, sensitivity);
    // QTRY_VERIFY lets events run while it waits, which a search handed to the worker needs; for a
    // search that is already done it passes at once.
    QTRY_VERIFY(!search.isSearching());
    QCOMPARE(search.count(), expected);
    QCOMPARE(matchesOf(search), reference(store, pattern, sensitivity));
    // The length is in UTF-16 units like the positions, whatever number of bytes the pattern takes
    // in UTF-8.
    QCOMPARE(search.matchLength(), pattern.size());
}

void TestLogSearch::firstMatch_atOrAfterThePlaceElseWrapsToTheStart()
{
    LogStore store;
    for (int i = 0; i < 40; ++i)
        store.append(i % 10 == 3 ? QStringLiteral("CQ K1ABC FN42") : decoderLine(i), 0);
    LogSearch search(store);
    // Matches on lines 3, 13, 23 and 33.
    search.setPattern(QStringLiteral("k1abc"), Qt::CaseInsensitive, store.lineStart(13));
    // Read without waiting, since a log of 40 lines is searched before setPattern() returns.
    QCOMPARE(search.count(), 4);
    QCOMPARE(search.current(), 1);
    QCOMPARE(search.matchStart(1), store.lineStart(13) + 3);

    search.setPattern(QStringLiteral("k1abc"), Qt::CaseInsensitive, store.lineStart(34));
    QCOMPARE(search.current(), 0);

    search.setPattern(QStringLiteral("K1abc"), Qt::CaseSensitive, 0);
    QCOMPARE(search.count(), 0);
    QCOMPARE(search.current(), -1);
}

void TestLogSearch::nextAndPrevious_wrapAtTheEnds()
{
    LogStore store;
    for (int i = 0; i < 3; ++i)
        store.append(QStringLiteral("CQ CQ"), 0);
    LogSearch search(store);
    search.setPattern(QStringLiteral("cq"), Qt::CaseInsensitive, store.lineStart(2));
    QCOMPARE(search.current(), 4);
    // Set up after setPattern(), so that the signal of the first choice is not counted and one
    // signal for each step remains.
    QSignalSpy moved(&search, &LogSearch::currentChanged);
    // Starting from index 4 of 0 to 5, the second step wraps forward from 5 to 0 and the third
    // wraps back from 0 to 5.
    const std::vector<std::pair<bool, qsizetype>> steps{
        {true, 5}, {true, 0}, {false, 5}, {false, 4}, {true, 5}};
    for (const auto &[forward, expected] : steps) {
        forward ? search.next() : search.previous();
        QCOMPARE(search.current(), expected);
    }
    QCOMPARE(moved.size(), qsizetype(steps.size()));
    // The range is 7 up to but not including 12. The match at 6 to 8 begins before it but reaches
    // into it, and is given whole rather than cut; the match starting at 12 is left out.
    QCOMPARE(
        search.matchesWithin(store.lineStart(1) + 1, store.lineStart(2)),
        (std::vector<std::pair<qint64, qint64>>{{store.lineStart(1), store.lineStart(1) + 2},
                                                {store.lineStart(1) + 3, store.lineStart(1) + 5}}));
}

void TestLogSearch::largeLog_searchedOffTheUiThreadAndNewLinesRaiseTheCount()
{
    LogStore store;
    const std::vector<qsizetype> rare{7, 50'000, 99'999};
    fillLarge(store, 100'000, rare);
    LogSearch search(store);
    QSignalSpy changed(&search, &LogSearch::matchesChanged);
    search.setPattern(QStringLiteral("k1abc"), Qt::CaseInsensitive, store.lineStart(30'000));
    // Handed to the worker: nothing is known yet when setPattern returns.
    QVERIFY(search.isSearching());
    // Lines arriving while the worker reads the store are searched after it.
    store.append(QStringLiteral("134600 -3 1500 ~ K1ABC DL1XYZ R-05"), 0);
    search.update();
    QTRY_VERIFY(!search.isSearching());
    QCOMPARE(search.count(), 4);
    QCOMPARE(matchesOf(search), reference(store, QStringLiteral("k1abc"), Qt::CaseInsensitive));
    QCOMPARE(search.current(), 1);
    QCOMPARE(search.matchStart(1), store.lineStart(50'000) + 19);
    // A lower bound, because how many times the matches are announced depends on how the worker's
    // results arrive.
    QVERIFY(changed.size() >= 2);
}

void TestLogSearch::clear_whileSearching_forgetsEveryMatch()
{
    LogStore store;
    fillLarge(store, 100'000, {10, 60'000});
    LogSearch search(store);
    QSignalSpy moved(&search, &LogSearch::currentChanged);
    search.setPattern(QStringLiteral("K1ABC"), Qt::CaseSensitive);
    // The store lets its blocks go while the worker may still read them.
    store.clear();
    store.append(QStringLiteral("after the clear"), 0);
    search.update();
    QVERIFY(!search.isSearching());
    QCOMPARE(search.count(), 0);
    QCOMPARE(search.current(), -1);
    store.append(QStringLiteral("134700 -9 900 ~ CQ K1ABC FN42"), 0);
    search.update();
    QCOMPARE(search.count(), 1);
    QCOMPARE(search.matchStart(0), store.lineStart(1) + 19);
    // Nothing was current: the first new match becomes the current one.
    QCOMPARE(search.current(), 0);
    QTest::qWait(20); // whatever the abandoned search had still queued is dropped
    QCOMPARE(search.count(), 1);
}

void TestLogSearch::choice_followsTheView_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<LogSearch::Choice>("choice");
    // The end is exclusive and may equal the line count: lineStart() of the line after the last is
    // the end of the text.
    QTest::addColumn<int>("viewFrom"); // lines in sight, [viewFrom, viewTo)
    QTest::addColumn<int>("viewTo");
    QTest::addColumn<std::vector<qsizetype>>("calls");
    QTest::addColumn<int>("chosen"); // -1: none
    using C = LogSearch::Choice;
    const std::vector<qsizetype> some{3, 13, 15, 33};
    QTest::newRow("nearest: first in sight") << 40 << C::Nearest << 10 << 20 << some << 13;
    QTest::newRow("nearest: the nearest above") << 40 << C::Nearest << 16 << 30 << some << 15;
    QTest::newRow("nearest: the first below")
        << 40 << C::Nearest << 0 << 3 << std::vector<qsizetype>{13, 33} << 13;
    QTest::newRow("nearest: none") << 40 << C::Nearest << 0 << 40 << std::vector<qsizetype>{} << -1;
    QTest::newRow("forward: at or after the view") << 40 << C::Forward << 14 << 20 << some << 15;
    QTest::newRow("forward: wraps to the first") << 40 << C::Forward << 34 << 40 << some << 3;
    QTest::newRow("backward: before the view's end") << 40 << C::Backward << 0 << 14 << some << 13;
    QTest::newRow("backward: wraps to the last") << 40 << C::Backward << 0 << 3 << some << 33;
    // On the worker, where the counts come in several batches.
    const std::vector<qsizetype> far{5, 70'000, 139'000};
    QTest::newRow("worker, nearest above, batches back")
        << 150'000 << C::Nearest << 149'980 << 150'000 << far << 139'000;
    QTest::newRow("worker, nearest in sight early") << 150'000 << C::Nearest << 0 << 20 << far << 5;
    QTest::newRow("worker, nearest below, batches on")
        << 150'000 << C::Nearest << 10 << 30 << std::vector<qsizetype>{70'000, 139'000} << 70'000;
    // Wrapping backward needs the last match of the log, which is not known until the search has
    // reached the end.
    QTest::newRow("worker, backward wraps") << 150'000 << C::Backward << 0 << 4 << far << 139'000;
    QTest::newRow("worker, forward wraps")
        << 150'000 << C::Forward << 149'990 << 150'000 << far << 5;
}

void TestLogSearch::choice_followsTheView()
{
    QFETCH(int, lines);
    QFETCH(LogSearch::Choice, choice);
    QFETCH(int, viewFrom);
    QFETCH(int, viewTo);
    QFETCH(std::vector<qsizetype>, calls);
    QFETCH(int, chosen);
    LogStore store;
    fillLarge(store, lines, calls);
    LogSearch search(store);
    std::vector<qsizetype> currents;
    // Connected ahead of setPattern(), because a small log makes its choice inside that call.
    // Changes to no current match are passed over, so the list holds actual choices alone.
    connect(&search, &LogSearch::currentChanged, this, [&] {
        if (search.current() >= 0)
            currents.push_back(search.current());
    });
    search.setPattern(QStringLiteral("k1abc"), Qt::CaseInsensitive,
                      LogSearch::Start{store.lineStart(viewFrom), store.lineStart(viewTo), choice});
    QTRY_VERIFY(!search.isSearching());
    QCOMPARE(search.count(), qsizetype(calls.size()));
    if (chosen < 0) {
        QCOMPARE(search.current(), -1);
        QVERIFY(currents.empty());
        return;
    }
    QVERIFY(search.current() >= 0);
    // Compared by line and not by index, as the rows name the lines that hold the calls.
    QCOMPARE(store.lineAt(search.matchStart(search.current())), qsizetype(chosen));
    // Chosen once, when enough was known: the selection does not hop while the count grows.
    QCOMPARE(currents.size(), std::size_t(1));
}

void TestLogSearch::lookFilter_onlyLinesOfTheLooksMatch_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("every alert line, whole") << 50 << QString();
    QTest::newRow("alert lines with the text") << 50 << QStringLiteral("k1abc");
    QTest::newRow("worker, every alert line") << 120'000 << QString();
    QTest::newRow("worker, alert lines with the text") << 120'000 << QStringLiteral("k1abc");
}

void TestLogSearch::lookFilter_onlyLinesOfTheLooksMatch()
{
    QFETCH(int, lines);
    QFETCH(QString, pattern);
    // Looks 0 to 2: plain, calls, alerts; every seventh line an alert, every third a K1ABC.
    LogStore store;
    for (int i = 0; i < lines; ++i) {
        const LogLines::Look look = i % 7 == 3 ? 2 : i % 2;
        store.append(i % 3 == 0 ? QStringLiteral("134500 -5 800 ~ K1ABC W9XYZ -07")
                                : QStringLiteral("134500 -5 800 ~ CQ W9XYZ FN42"),
                     look);
    }
    store.append(QString(), 2); // an empty alert line is a match too, without text
    const auto alerts = [](LogLines::Look look) { return look == 2; };
    LogSearch search(store);
    // The filter is set before the pattern, so that the search started by setPattern() already
    // goes by it. With a filter, a search is active even when its pattern is empty.
    search.setLookFilter(alerts);
    search.setPattern(pattern, Qt::CaseInsensitive, store.lineStart(lines / 2));
    QVERIFY(search.isActive());
    QTRY_VERIFY(!search.isSearching());
    const std::vector<qint64> expected = reference(store, pattern, alerts);
    QCOMPARE(matchesOf(search), expected);
    const qsizetype last = search.count() - 1;
    const qint64 lastLine = store.lineAt(search.matchStart(last));
    // Without text a match covers its whole line. The last one is then the empty alert line, whose
    // end equals its start; with the text, the last match is five characters long.
    QCOMPARE(search.matchEnd(last),
             search.matchStart(last) +
                 (pattern.isEmpty() ? store.length(lastLine) : pattern.size()));
    QVERIFY(search.current() >= 0);

    // Without the filter, and without text, there is nothing to find.
    search.setLookFilter({});
    search.setPattern(QString(), Qt::CaseInsensitive);
    QVERIFY(!search.isActive());
    QVERIFY(!search.isSearching());
    QCOMPARE(search.count(), 0);
}

void TestLogSearch::compactMatches_placesAgreeWithTheReference_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matchCase");
    QTest::newRow("one space, bytes compared") << QStringLiteral(" ") << true;
    QTest::newRow("cq, any case") << QStringLiteral("cq") << false;
    QTest::newRow("outside ASCII, any case") << QStringLiteral("é") << false;
}

void TestLogSearch::compactMatches_placesAgreeWithTheReference()
{
    QFETCH(QString, pattern);
    QFETCH(bool, matchCase);
    const auto sensitivity = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Short lines, lines without a match, and now and then a line longer than any run.
    LogStore store;
    const auto fill = [&store](int from, int to) {
        for (int i = from; i < to; ++i) {
            if (i % 20'000 == 7)
                store.append(QString(QString(30'000, u'x') + QStringLiteral(" CQ Été ") +
                                     QString(30'000, u'y')),
                             0);
            else if (i % 5 == 0)
                store.append(QStringLiteral("nomatchhere"), 0);
            else
                store.append(QStringLiteral("%1 -12 1234 ~ CQ DL%2É cq").arg(i).arg(i % 10), 0);
        }
    };
    fill(0, 100'000);
    LogSearch search(store);
    search.setPattern(pattern, sensitivity, store.lineStart(50'000));
    QTRY_VERIFY(!search.isSearching());
    QCOMPARE(matchesOf(search), reference(store, pattern, sensitivity));

    // New lines join the last run of matches, whose places were looked at just before.
    for (int round = 0; round < 10; ++round) {
        QVERIFY(search.matchStart(search.count() - 1) > 0);
        fill(100'000 + 5 * round, 100'005 + 5 * round);
        search.update();
        QCOMPARE(search.count(), qsizetype(reference(store, pattern, sensitivity).size()));
        QCOMPARE(search.matchStart(search.count() - 1),
                 reference(store, pattern, sensitivity).back());
    }
    const std::vector<qint64> expected = reference(store, pattern, sensitivity);
    QCOMPARE(matchesOf(search), expected);

    // The matches in a range are those of the reference that overlap it, also inside a long line.
    for (const qsizetype line : {qsizetype(3), qsizetype(20'007), qsizetype(99'990)}) {
        const qint64 from = store.lineStart(line) + 2;
        const qint64 to = store.lineStart(line + 3) - 1;
        std::vector<std::pair<qint64, qint64>> within;
        // Both ends are exclusive where they touch: a match that ends at from or starts at to does
        // not overlap the range.
        for (const qint64 start : expected)
            if (start < to && start + pattern.size() > from)
                within.emplace_back(start, start + pattern.size());
        QCOMPARE(search.matchesWithin(from, to), within);
    }
}

void TestLogSearch::stop_whileSearching_nothingArrivesAfterwards()
{
    LogStore store;
    fillLarge(store, 200'000, {10, 190'000});
    LogSearch search(store);
    search.setPattern(QStringLiteral("k1abc"), Qt::CaseInsensitive, store.lineStart(100'000));
    QVERIFY(search.isSearching());
    QSignalSpy changed(&search, &LogSearch::matchesChanged);
    QSignalSpy moved(&search, &LogSearch::currentChanged);
    search.stop();
    QVERIFY(!search.isSearching());
    QCOMPARE(search.count(), 0);
    QCOMPARE(search.current(), -1);
    // Signals sent up to here, stop() itself included, do not count; the checks below are about
    // what comes after it.
    changed.clear();
    moved.clear();
    // Whatever the worker had queued is dropped, and new lines are not searched.
    store.append(QStringLiteral("134700 -9 900 ~ CQ K1ABC FN42"), 0);
    search.update();
    QTest::qWait(50);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(moved.size(), 0);
    QCOMPARE(search.count(), 0);
}

// A QCoreApplication without a GUI is enough: these tests need an event loop for signals and
// waiting, but no window or display.
QTEST_GUILESS_MAIN(TestLogSearch)
#include "tst_logsearch.moc"
