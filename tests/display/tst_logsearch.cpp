/*
 * Checks LogSearch, which finds a text in the lines of a LogStore and keeps one match as the
 * current one. The tests fill a store, set a pattern and compare the count, the positions and the
 * current index with hand-counted values or with a plain QString search over the lines read back.
 * A small log is searched by the time setPattern() returns; a large one goes to a worker, so its
 * results have to be awaited in the event loop. After a later change to the store the tests call
 * update() before they look at the search again.
 */
#include "display/logsearch.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The matches as QString's own search finds them in the text read back from the store.
std::vector<qint64> reference(const LogStore &store, const QString &pattern,
                              Qt::CaseSensitivity sensitivity)
{
    std::vector<qint64> found;
    // Leaving early also keeps the loop below finite: with an empty pattern, at + pattern.size()
    // would stay where it is.
    if (pattern.isEmpty())
        return found; // an empty text is no match, though indexOf() finds it everywhere
    for (qsizetype line = 0; line < store.lineCount(); ++line) {
        const QString text = store.text(line);
        // The next look starts behind the whole match, so matches never overlap: "aa" in "aaaaa"
        // is found at 0 and 2, not at 1.
        for (qsizetype at = text.indexOf(pattern, 0, sensitivity); at >= 0;
             at = text.indexOf(pattern, at + pattern.size(), sensitivity))
            found.push_back(store.lineStart(line) + at);
    }
    return found;
}

// Reads the matches in index order. The result is compared with reference() as a whole, so the
// search must number its matches by ascending position.
std::vector<qint64> matchesOf(const LogSearch &search)
{
    std::vector<qint64> found;
    for (qsizetype i = 0; i < search.count(); ++i)
        found.push_back(search.matchStart(i));
    return found;
}

// The call is W, one digit and XYZ, so these lines never hold the K1ABC the tests look for.
QString decoderLine(qsizetype i)
{
    return QStringLiteral("%1 -12  1234 ~ CQ W%2XYZ FN42").arg(134500 + i % 60).arg(i % 10);
}

// A log big enough to be searched on the worker thread, with the rare call at the given lines.
void fillLarge(LogStore &store, qsizetype lines, const std::vector<qsizetype> &rare)
{
    // In the rare lines K1ABC starts at character 19, behind "134500 -12  1234 ~ "; the tests add
    // that number to the line's start.
    for (qsizetype i = 0; i < lines; ++i) {
        if (std::find(rare.begin(), rare.end(), i) != rare.end())
            store.append(QStringLiteral("134500 -12  1234 ~ K1ABC W9XYZ -15"), 0);
        else
            store.append(QStringLiteral("134500 -12  1234 ~ CQ W9XYZ FN42"), 0);
    }
}

} // namespace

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
};

void TestLogSearch::matches_agreeWithQStringSearch_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matchCase");
    // Counted by hand, so an error that LogSearch shares with reference() still shows.
    QTest::addColumn<int>("expected");

    // K1ABC stands here in three spellings, on the first, second and last line: three matches in
    // any case, one when case counts. The empty line checks that the lines behind it keep their
    // positions.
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
    // The first CQ is at position 8, since the emoji takes two UTF-16 units, but 15 UTF-8 bytes
    // stand ahead of it. The small cq at the end must not count.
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
    // The second line is nothing but the mark and adds no match.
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
    // Waits because setPattern() may hand the search to the worker; count and positions are final
    // only once isSearching() is false.
    QTRY_VERIFY(!search.isSearching());
    QCOMPARE(search.count(), expected);
    QCOMPARE(matchesOf(search), reference(store, pattern, sensitivity));
    // The length is in UTF-16 units, like the positions, and not in bytes: "5åäö" has length 4.
    QCOMPARE(search.matchLength(), pattern.size());
}

void TestLogSearch::firstMatch_atOrAfterThePlaceElseWrapsToTheStart()
{
    LogStore store;
    for (int i = 0; i < 40; ++i)
        store.append(i % 10 == 3 ? QStringLiteral("CQ K1ABC FN42") : decoderLine(i), 0);
    // No wait follows in this test: 40 lines are few enough for the results to be there when
    // setPattern() returns.
    LogSearch search(store);
    // Matches on lines 3, 13, 23 and 33.
    search.setPattern(QStringLiteral("k1abc"), Qt::CaseInsensitive, store.lineStart(13));
    QCOMPARE(search.count(), 4);
    QCOMPARE(search.current(), 1);
    // The 3 is the length of "CQ " ahead of the call.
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
    // Created after setPattern(), so it counts only the signals of the steps below, one for each.
    QSignalSpy moved(&search, &LogSearch::currentChanged);
    const std::vector<std::pair<bool, qsizetype>> steps{
        {true, 5}, {true, 0}, {false, 5}, {false, 4}, {true, 5}};
    for (const auto &[forward, expected] : steps) {
        forward ? search.next() : search.previous();
        QCOMPARE(search.current(), expected);
    }
    QCOMPARE(moved.size(), qsizetype(steps.size()));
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
    // Three rare lines and the one appended during the search. That one lies at the end, so the
    // indexes of the others, and the current match, stay as they are.
    QCOMPARE(search.count(), 4);
    QCOMPARE(matchesOf(search), reference(store, QStringLiteral("k1abc"), Qt::CaseInsensitive));
    QCOMPARE(search.current(), 1);
    QCOMPARE(search.matchStart(1), store.lineStart(50'000) + 19);
    // Only a lower bound, as the test does not fix how often the count is reported.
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
    // Checked without waiting: update() must drop the running search at once, not when the worker
    // gets round to it.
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

// No window is needed, but the application object is: its event loop brings in the worker's
// results.
QTEST_GUILESS_MAIN(TestLogSearch)
#include "tst_logsearch.moc"
