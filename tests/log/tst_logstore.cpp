#include "log/logblock.h"
#include "log/logstore.h"
#include "support/residentmemory.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace {

// Lines of printable noise, each a datagram's largest, as a hostile sender may send: they
// compress to little less than their size.
QStringList noiseLines(int count)
{
    QRandomGenerator random(7);
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        QString line(65'507, Qt::Uninitialized);
        for (QChar &c : line)
            c = QChar(char16_t(0x21 + random.bounded(0x5E)));
        lines.append(line);
    }
    return lines;
}

} // namespace

class TestLogStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void append_keepsEveryLineWithItsLookInOrder_data();
    void append_keepsEveryLineWithItsLookInOrder();
    void positions_countCharactersWithOneForEachLineBreak();
    void rangeText_isExactlyTheWholeTextBetweenTwoPositions_data();
    void rangeText_isExactlyTheWholeTextBetweenTwoPositions();
    void snapshot_readsTheSameLinesAfterMoreLinesAndAClear();
    void snapshot_readsOnAnotherThreadWhileTheStoreGrowsAndCompresses();
    void settle_compressesRepetitiveLinesAndLeavesNoiseAsItIs();
    void clear_emptiesAndTheStoreFillsAgain();
    void clear_whileBlocksAreBeingCompressedKeepsOnlyTheNewLines();
    void clear_givesTheMemoryBack();
    void idle_compressedBlocksAreTakenInWithoutAnotherLine();
    void flood_ofLongLinesLeavesFewBlocksUncompressed();
    void clear_givesTheMemoryBackOnAThreadOfItsOwn();
};

void TestLogStore::append_keepsEveryLineWithItsLookInOrder_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("decoder lines")
        << QStringList{QStringLiteral("134500 -12  1234 ~ CQ K1ABC FN42"),
                       QStringLiteral("134515   5  2345 ~ W9XYZ K1ABC RR73")};
    QTest::newRow("empty lines") << QStringList{QString(), QStringLiteral("x"), QString()};
    QTest::newRow("outside ASCII")
        << QStringList{QStringLiteral("CQ ÅÄÖ é e\u0301 Ω"), QStringLiteral("\U0001F600 中文 ok"),
                       QStringLiteral("\uFFFD\u2424")};
    // A sender may begin its text with U+FEFF; it is a character of the line like any other.
    QTest::newRow("byte order mark first")
        << QStringList{QStringLiteral("\uFEFF1138 ~ CQ"), QStringLiteral("\uFEFF\uFEFF")};
    // Longer than a block's share, next to short ones that go on filling the current block.
    QTest::newRow("very long lines")
        << QStringList{QStringLiteral("short"), QString(300'000, u'A'), QStringLiteral("between"),
                       QString(2'000'000, u'\u00E9'), QStringLiteral("after")};
    QTest::newRow("very long line first")
        << QStringList{QString(300'000, u'B'), QStringLiteral("short"), QStringLiteral("more")};
    QTest::newRow("a datagram's largest line")
        << QStringList{QString(65'507, u'x'), QStringLiteral("short"), QString(65'507, u'y')};
    QTest::newRow("lines that do not compress") << noiseLines(3);
}

void TestLogStore::append_keepsEveryLineWithItsLookInOrder()
{
    QFETCH(QStringList, lines);
    LogStore store;
    // Enough rounds to spill over several blocks of text and of index.
    const int rounds =
        int(std::clamp<qsizetype>(4'000'000 / (lines.join(QString()).size() + 1), 3, 20'000));
    for (int round = 0; round < rounds; ++round)
        for (qsizetype i = 0; i < lines.size(); ++i)
            store.append(lines.at(i), LogStore::Look((round + i) % 5));

    QCOMPARE(store.lineCount(), rounds * lines.size());
    qint64 characters = 0;
    for (const QString &line : lines)
        characters += line.size() + 1;
    QCOMPARE(store.characterCount(), characters * rounds);
    const QString whole = QString(lines.join(u'\n') + u'\n').repeated(rounds);
    // As the lines come, while full blocks may be being compressed, and once they all are.
    for (const bool settled : {false, true}) {
        if (settled)
            store.settle();
        // Random access, from the far end back and across the middle.
        for (qsizetype at : {store.lineCount() - 1, store.lineCount() / 2, qsizetype(0),
                             store.lineCount() / 3 + 1}) {
            const qsizetype i = at % lines.size();
            const qsizetype round = at / lines.size();
            QCOMPARE(store.text(at), lines.at(i));
            QCOMPARE(store.utf8(at), lines.at(i).toUtf8());
            QCOMPARE(store.length(at), lines.at(i).size());
            QCOMPARE(store.look(at), LogStore::Look((round + i) % 5));
        }
        QCOMPARE(store.text(0, store.characterCount()), whole);
    }
}

void TestLogStore::positions_countCharactersWithOneForEachLineBreak()
{
    LogStore store;
    store.append(QStringLiteral("ab"), 1);          // 0..1, break at 2
    store.append(QString(), 0);                     // break at 3
    store.append(QStringLiteral("\U0001F600c"), 2); // 4..6, break at 7
    QCOMPARE(store.lineStart(0), 0);
    QCOMPARE(store.lineStart(1), 3);
    QCOMPARE(store.lineStart(2), 4);
    QCOMPARE(store.lineStart(3), 8);
    const QList<qsizetype> lineOf{0, 0, 0, 1, 2, 2, 2, 2};
    for (int position = 0; position < lineOf.size(); ++position)
        QCOMPARE(store.lineAt(position), lineOf.at(position));
    QCOMPARE(store.lineAt(8), 3); // past the end
    QCOMPARE(store.lineAt(-1), 0);
}

namespace {

const QStringList &rangeLines()
{
    static const QStringList lines{
        QStringLiteral("CQ K1ABC"),        QString(),
        QStringLiteral("\uFEFFbom first"), QStringLiteral("\U0001F600 x"),
        QString(300'000, u'\u00E9'),       QStringLiteral("last")};
    return lines;
}

} // namespace

void TestLogStore::rangeText_isExactlyTheWholeTextBetweenTwoPositions_data()
{
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    const qint64 long0 = 9 + 1 + 11 + 5; // start of the long line
    QTest::newRow("everything") << qint64(0) << qint64(long0 + 300'001 + 5);
    QTest::newRow("nothing") << qint64(4) << qint64(4);
    QTest::newRow("inside a line") << qint64(1) << qint64(5);
    QTest::newRow("up to a break") << qint64(3) << qint64(9);
    QTest::newRow("from a break on") << qint64(8) << qint64(12);
    QTest::newRow("across an empty line") << qint64(6) << qint64(14);
    QTest::newRow("the mark that begins a line") << qint64(10) << qint64(11);
    QTest::newRow("half of a pair of surrogates") << qint64(21) << qint64(22);
    QTest::newRow("into a long line") << qint64(20) << qint64(long0 + 1000);
    QTest::newRow("out of a long line") << qint64(long0 + 299'000) << qint64(long0 + 300'003);
    QTest::newRow("past the end") << qint64(long0 + 300'000) << qint64(long0 + 900'000);
    QTest::newRow("before the start") << qint64(-50) << qint64(3);
    QTest::newRow("backwards") << qint64(9) << qint64(3);
}

// A selection, a copy and a screen reader read any range of the log; what they get is exactly
// that range of the whole text, also where it cuts a line or a character in two.
void TestLogStore::rangeText_isExactlyTheWholeTextBetweenTwoPositions()
{
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    LogStore store;
    QString whole;
    for (const QString &line : rangeLines()) {
        store.append(line, 1);
        whole += line + u'\n';
    }
    QCOMPARE(store.characterCount(), whole.size());
    const qsizetype begin = qsizetype(std::clamp<qint64>(from, 0, whole.size()));
    const qsizetype end = qsizetype(std::clamp<qint64>(to, begin, whole.size()));
    const QString expected = whole.mid(begin, end - begin);
    QCOMPARE(store.text(from, to), expected);
    QCOMPARE(store.utf8(from, to), expected.toUtf8());
}

// A copy of the log on the clipboard reads from a snapshot: the lines it was taken from, however
// many come after it and also once the log is cleared and filled again.
void TestLogStore::snapshot_readsTheSameLinesAfterMoreLinesAndAClear()
{
    LogStore store;
    QString whole;
    // Several blocks of text and of index, and a line with a block of its own.
    for (int i = 0; i < 70'000; ++i) {
        const QString line = i == 500 ? QString(400'000, u'L') : QStringLiteral("line %1").arg(i);
        store.append(line, LogStore::Look(i % 3));
        whole += line + u'\n';
    }
    const LogLines snapshot = store.snapshot();
    const auto readsAsTaken = [&] {
        QCOMPARE(snapshot.lineCount(), 70'000);
        QCOMPARE(snapshot.characterCount(), whole.size());
        QCOMPARE(snapshot.text(0, snapshot.characterCount()), whole);
        QCOMPARE(snapshot.text(69'999), QStringLiteral("line 69999"));
        QCOMPARE(snapshot.look(69'999), LogStore::Look(69'999 % 3));
    };
    readsAsTaken();

    // Past the block the snapshot's last lines are in, so that it is compressed.
    for (int i = 0; i < 200'000; ++i)
        store.append(QStringLiteral("after %1").arg(i), 0);
    store.settle();
    readsAsTaken();
    QCOMPARE(store.text(69'999), QStringLiteral("line 69999"));
    store.clear();
    readsAsTaken();
    for (int i = 0; i < 70'000; ++i)
        store.append(QStringLiteral("refilled %1").arg(i), 2);
    readsAsTaken();
    QCOMPARE(store.text(0), QStringLiteral("refilled 0"));
}

// A search or a save reads a snapshot on a thread of its own while the window goes on logging.
void TestLogStore::snapshot_readsOnAnotherThreadWhileTheStoreGrowsAndCompresses()
{
    LogStore store;
    const auto lineText = [](int i) {
        return QStringLiteral("%1 ~ CQ K%2ABC FN42").arg(i).arg(i % 7);
    };
    constexpr int Taken = 150'000;
    for (int i = 0; i < Taken; ++i)
        store.append(lineText(i), LogStore::Look(i % 4));
    store.settle();
    // Blocks the store has decompressed already, which the snapshot shares with it.
    for (const int i : {0, Taken / 2, Taken - 1})
        QCOMPARE(store.text(i), lineText(i));
    std::atomic<int> wrong = -1;
    std::thread reader([lines = store.snapshot(), &wrong, &lineText] {
        for (int pass = 0; pass < 2 && wrong < 0; ++pass)
            for (int i = pass * 3; i < Taken; ++i)
                if (lines.text(i) != lineText(i) || lines.look(i) != LogStore::Look(i % 4)) {
                    wrong = i;
                    break;
                }
    });
    for (int i = Taken; i < 3 * Taken; ++i) {
        store.append(lineText(i), LogStore::Look(i % 4));
        if (i % 997 == 0)
            QCOMPARE(store.text(i / 2), lineText(i / 2));
    }
    store.clear();
    store.append(QStringLiteral("after the clear"), 1);
    reader.join();
    QCOMPARE(wrong.load(), -1);
}

// Lines like the decoder's take less than their own bytes, the index's few bytes a line
// included (kept as they came, they would take more); lines that do not compress stay as they are
// rather than in a larger copy.
void TestLogStore::settle_compressesRepetitiveLinesAndLeavesNoiseAsItIs()
{
    LogStore decoded;
    qint64 bytes = 0;
    for (int i = 0; i < 100'000; ++i) {
        const QString line = QStringLiteral("%1 %2 %3 ~ CQ K%4ABC FN42")
                                 .arg(130'000 + i % 5'000)
                                 .arg(-(i % 24))
                                 .arg(i % 3'000)
                                 .arg(i % 10);
        bytes += line.size();
        decoded.append(line, 0);
    }
    decoded.settle();
    QVERIFY2(
        qint64(decoded.heldBytes()) < bytes,
        qPrintable(QStringLiteral("%1 bytes held for %2").arg(decoded.heldBytes()).arg(bytes)));

    // Text always compresses a little, being UTF-8; random bytes do not at all.
    QRandomGenerator random(11);
    LogBlock noise(1 << 20);
    QList<QByteArray> lines;
    while (noise.fits(65'507)) {
        QByteArray line(65'507, '\0');
        random.fillRange(reinterpret_cast<quint32 *>(line.data()), line.size() / 4);
        noise.append(line);
        lines.append(line);
    }
    QVERIFY(!noise.compressed());
    QCOMPARE(noise.line(3), lines.at(3));

    LogStore noisyText;
    for (const QString &line : noiseLines(40))
        noisyText.append(line, 0);
    noisyText.settle();
    QVERIFY(noisyText.heldBytes() <= std::size_t(41 * 65'507));
}

void TestLogStore::clear_emptiesAndTheStoreFillsAgain()
{
    LogStore store;
    for (int i = 0; i < 50'000; ++i)
        store.append(QStringLiteral("line %1").arg(i), 3);
    store.clear();
    QCOMPARE(store.lineCount(), 0);
    QCOMPARE(store.characterCount(), 0);
    QCOMPARE(store.lineAt(0), 0);

    store.append(QStringLiteral("again"), 2);
    store.append(QStringLiteral("and again"), 0);
    QCOMPARE(store.lineCount(), 2);
    QCOMPARE(store.text(0), QStringLiteral("again"));
    QCOMPARE(store.look(0), LogStore::Look(2));
    QCOMPARE(store.text(1), QStringLiteral("and again"));
    QCOMPARE(store.lineStart(1), 6);
}

// A clear comes at any moment, also while the sealed blocks are being compressed: what was
// compressed for the lines before it must not come back among the lines after it.
void TestLogStore::clear_whileBlocksAreBeingCompressedKeepsOnlyTheNewLines()
{
    LogStore store;
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 100'000; ++i)
            store.append(QStringLiteral("round %1 line %2").arg(round).arg(i),
                         LogStore::Look(round));
        store.clear();
    }
    QString whole;
    for (int i = 0; i < 100'000; ++i) {
        const QString line = QStringLiteral("kept %1").arg(i);
        store.append(line, 7);
        whole += line + u'\n';
    }
    store.settle();
    QCOMPARE(store.text(0, store.characterCount()), whole);
    QCOMPARE(store.look(0), LogStore::Look(7));
}

// A cleared log must not keep its lines' memory: the monitor runs for days and the user clears
// the log to make room. The margin covers the test's own allocations only.
void TestLogStore::clear_givesTheMemoryBack()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer keeps freed memory in quarantine");
#endif
#if defined(MIRELOX_CROSS_EMULATOR)
    // Measured there, resident memory is the emulator's: after the earlier cases of this run it
    // kept 2.9 to 3.1 MB more across the same fill and clear, while the case alone passes.
    QSKIP("under user-mode emulation the process's resident memory is the emulator's");
#endif
    const qint64 before = residentBytes();
    {
        LogStore store;
        for (int i = 0; i < 500'000; ++i)
            store.append(
                QStringLiteral("%1 -12      1234 ~ CQ K1ABC FN42 and some more text").arg(i), 1);
        store.settle();
        // Compressed, at least the index's few bytes a line.
        QVERIFY(residentBytes() - before > 500'000 * 6);
        store.text(0); // a decompressed block is held too
        store.clear();
        store.settle(); // the memory goes back on a thread of its own
        QVERIFY2(residentBytes() - before < 2'000'000,
                 qPrintable(QStringLiteral("%1 bytes kept").arg(residentBytes() - before)));
    }
}

// The decoder stops, or the user presses STOP: the blocks compressed after the last line are
// taken in all the same, and their raw copies given back, though no line comes to take them in.
void TestLogStore::idle_compressedBlocksAreTakenInWithoutAnotherLine()
{
    LogStore store;
    const auto lineText = [](int i) {
        return QStringLiteral("%1 -%2 %3 ~ CQ K%4ABC FN42")
            .arg(i)
            .arg(i % 24)
            .arg(i % 3000)
            .arg(i % 7);
    };
    constexpr int Lines = 100'000; // a few blocks
    for (int i = 0; i < Lines - 1; ++i)
        store.append(lineText(i), LogStore::Look(i % 3));
    // The last line, longer than a block, seals the block before it: that one is being
    // compressed, or waits to be taken in, once the lines stop.
    const QString last(1'100'000, u'z');
    store.append(last, 2);
    const std::size_t filled = store.heldBytes();
    QVERIFY(store.blocksNotTakenIn() > 0);

    QTRY_COMPARE_WITH_TIMEOUT(store.blocksNotTakenIn(), std::size_t(0), 60'000);
    QVERIFY2(
        store.heldBytes() < filled,
        qPrintable(QStringLiteral("%1 bytes held, %2 before").arg(store.heldBytes()).arg(filled)));
    QCOMPARE(store.text(Lines - 1), last);
    QCOMPARE(store.lineCount(), Lines);
    for (const int i : {0, Lines / 2, Lines - 2}) {
        QCOMPARE(store.text(i), lineText(i));
        QCOMPARE(store.look(i), LogStore::Look(i % 3));
    }
}

// Lines of a datagram's largest size arrive far faster than the compressing thread, which runs
// at a low priority, compresses them: the blocks it has not got to yet stay few, whatever the
// machine does, so that the log's memory never grows with what waits.
void TestLogStore::flood_ofLongLinesLeavesFewBlocksUncompressed()
{
    LogStore store;
    const auto lineText = [](int i) -> QString {
        return QStringLiteral("%1 ").arg(i) + QString(65'480, QChar(u'a' + i % 26));
    };
    constexpr int Lines = 1'600; // a hundred blocks
    std::size_t mostWaiting = 0;
    for (int i = 0; i < Lines; ++i) {
        store.append(lineText(i), 0);
        mostWaiting = std::max(mostWaiting, store.blocksNotTakenIn());
    }
    QVERIFY2(mostWaiting <= LogStore::MostBlocksBehind,
             qPrintable(QStringLiteral("%1 blocks waited").arg(mostWaiting)));
    store.settle();
    QVERIFY2(store.heldBytes() < std::size_t(Lines) * 65'490 / 10,
             qPrintable(QStringLiteral("%1 bytes held").arg(store.heldBytes())));
    for (const int i : {0, Lines / 3, Lines - 1})
        QCOMPARE(store.text(i), lineText(i));
}

// Unmapping a long log's thousands of blocks takes a fraction of a second, which the window's
// thread must not spend: a clear hands them over, and they are given back on another thread.
void TestLogStore::clear_givesTheMemoryBackOnAThreadOfItsOwn()
{
    LogStore store;
    for (int i = 0; i < 100'000; ++i)
        store.append(QStringLiteral("%1 ~ CQ K%2ABC FN42").arg(i).arg(i % 7), 1);
    std::mutex mutex;
    std::vector<std::thread::id> releasedOn;
    store.setClearReleased([&] {
        const std::lock_guard lock(mutex);
        releasedOn.push_back(std::this_thread::get_id());
    });
    store.clear();
    QCOMPARE(store.lineCount(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const std::lock_guard lock(mutex);
            return !releasedOn.empty();
        }(),
        60'000);
    const std::lock_guard lock(mutex);
    QCOMPARE(releasedOn.size(), std::size_t(1));
    QVERIFY(releasedOn.front() != std::this_thread::get_id());
}

QTEST_GUILESS_MAIN(TestLogStore)
#include "tst_logstore.moc"
