// Find and save at the size a week of a busy band gives the log: 1,000,000 lines.
//
//     QT_QPA_PLATFORM=offscreen build/bench/logfind-bench [lines]
//
// Find: the time from setting the text to the first match becoming the current one, and to the
// full count, for a rare call (three lines of the log) searched from the start and from the end
// (where the search wraps), with and without regard to case, and for "CQ", which a third of the
// lines hold; also the longest single step the search takes on the UI thread, typing a call
// letter by letter included, alone and in the find bar of a window. Save: the time to write the
// whole log to a file and the resident memory the save adds at its peak. Alert steps (F8): the
// time of one step in a window's log, from the key's call until the view has been painted, with
// no alert line (the whole log read in vain), one (read all round to itself) and 5,000. Each
// figure is the median (and the worst) of 7 rounds.
#include "log/alertlines.h"
#include "log/logexport.h"
#include "log/logsearch.h"
#include "logview/alertstepper.h"
#include "logview/findbar.h"
#include "logview/linecolours.h"
#include "logview/messagelog.h"
#include "support/residentmemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <type_traits>
#include <vector>

namespace {

constexpr int Rounds = 7;
const QString Rare = QStringLiteral("VK9XRR");

QString callSign(QRandomGenerator &random)
{
    static const char *const prefixes[] = {"K", "W", "N", "DL", "G", "F", "JA", "VE", "EA", "I"};
    QString call = QString::fromLatin1(prefixes[random.bounded(10)]);
    call += QString::number(random.bounded(10));
    for (int i = 0; i < 2 + random.bounded(2); ++i)
        call += QChar(u'A' + random.bounded(26));
    return call;
}

// Lines for which alert() holds wear the alert look in a log view.
template <typename Log>
void fill(Log &store, qsizetype lines, const std::function<bool(qsizetype)> &alert = {})
{
    QRandomGenerator random(17);
    for (qsizetype i = 0; i < lines; ++i) {
        const bool rare = i == lines * 3 / 10 || i == lines * 6 / 10 || i == lines * 9 / 10;
        const QString message =
            random.bounded(3) == 0
                ? QStringLiteral("CQ %1 FN%2").arg(callSign(random)).arg(random.bounded(100))
                : QStringLiteral("%1 %2 R-%3")
                      .arg(rare ? Rare : callSign(random), callSign(random))
                      .arg(random.bounded(10, 25));
        const QString line = QStringLiteral("%1 %2 %3 ~ %4")
                                 .arg(i % 240000, 6, 10, QChar(u'0'))
                                 .arg(-24 + random.bounded(30), 3)
                                 .arg(200 + random.bounded(2800), 5)
                                 .arg(message);
        if constexpr (std::is_same_v<Log, LogStore>)
            store.append(line, 0);
        else
            store.addColoredLine(
                line, Qt::black,
                LineBackground(alert && alert(i) ? LineClass::Alert : LineClass::Cq), 8);
    }
}

struct Figures
{
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double median()
    {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0 : values[values.size() / 2];
    }
    double worst() { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

// Runs the event loop until done() holds, timing each step of the UI thread on the way.
void runUntil(const std::function<bool()> &done, double *longestStepMs,
              const std::function<void()> &eachStep = {})
{
    QElapsedTimer step;
    while (!done()) {
        step.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        *longestStepMs = std::max(*longestStepMs, step.nsecsElapsed() / 1e6);
        if (eachStep)
            eachStep();
    }
}

void find(const LogStore &store, const char *what, const QString &pattern,
          Qt::CaseSensitivity sensitivity, qint64 from)
{
    Figures first, all, longest;
    qsizetype count = 0;
    for (int round = 0; round < Rounds; ++round) {
        LogSearch search(store);
        double longestMs = 0;
        double firstMs = -1;
        QElapsedTimer clock;
        QObject::connect(&search, &LogSearch::currentChanged, [&] {
            if (search.current() >= 0 && firstMs < 0)
                firstMs = clock.nsecsElapsed() / 1e6;
        });
        clock.start();
        search.setPattern(pattern, sensitivity, from);
        longestMs = clock.nsecsElapsed() / 1e6;
        runUntil([&] { return !search.isSearching(); }, &longestMs);
        all.add(clock.nsecsElapsed() / 1e6);
        first.add(firstMs);
        longest.add(longestMs);
        count = search.count();
    }
    std::printf("find %-34s first match %7.1f ms (worst %7.1f)  full count %7.1f ms (worst %7.1f)"
                "  %7lld matches  longest UI step %5.2f ms\n",
                what, first.median(), first.worst(), all.median(), all.worst(),
                static_cast<long long>(count), longest.median());
}

void typing(const LogStore &store)
{
    Figures longest, done;
    for (int round = 0; round < Rounds; ++round) {
        LogSearch search(store);
        double longestMs = 0;
        QElapsedTimer clock;
        clock.start();
        // A key every 30 ms, each abandoning the search of the one before.
        for (int typed = 1; typed <= Rare.size(); ++typed) {
            QElapsedTimer step;
            step.start();
            search.setPattern(Rare.left(typed), Qt::CaseInsensitive,
                              store.lineStart(store.lineCount() - 20));
            longestMs = std::max(longestMs, step.nsecsElapsed() / 1e6);
            QElapsedTimer pause;
            pause.start();
            runUntil([&] { return pause.elapsed() >= 30; }, &longestMs);
        }
        runUntil([&] { return !search.isSearching(); }, &longestMs);
        longest.add(longestMs);
        done.add(clock.nsecsElapsed() / 1e6);
    }
    std::printf("typing \"%s\" one key per 30 ms: longest UI step %5.2f ms (worst %5.2f)\n",
                qPrintable(Rare), longest.median(), longest.worst());
}

// The find bar over a log view of the same size in a window, the keys typed as a user types
// them: each key's handling, and every later step of the event loop until the search is done,
// including the view scrolling to the match and painting.
void typingInTheWindow(qsizetype lines)
{
    QWidget window;
    window.setFixedSize(341, 434);
    MessageLog log(&window);
    log.setGeometry(8, 56, 325, 250);
    FindBar bar(log, &window);
    fill(log, lines);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return;
    Figures longest;
    QString counted;
    for (int round = 0; round < Rounds; ++round) {
        bar.open();
        bar.field()->clear();
        double longestMs = 0;
        for (const QChar c : Rare.toLower()) {
            QElapsedTimer step;
            step.start();
            QTest::keyClick(bar.field(), c.toLatin1());
            longestMs = std::max(longestMs, step.nsecsElapsed() / 1e6);
            QElapsedTimer pause;
            pause.start();
            runUntil([&] { return pause.elapsed() >= 30; }, &longestMs);
        }
        runUntil([&] { return !bar.search().isSearching(); }, &longestMs);
        QTest::qWait(40);
        longest.add(longestMs);
        // A closed bar forgets its matches: the count is read while it is open.
        counted = bar.countText();
        bar.close();
    }
    std::printf("typing \"%s\" into the find bar of a window: longest UI step %5.2f ms (worst "
                "%5.2f), %s\n",
                qPrintable(Rare.toLower()), longest.median(), longest.worst(), qPrintable(counted));
}

void save(const LogStore &store)
{
    QTemporaryDir folder(QStringLiteral("logfind-bench-XXXXXX"));
    const QString path = folder.filePath(QStringLiteral("log.txt"));
    Figures seconds, extraMb, longest;
    qint64 bytes = 0;
    for (int round = 0; round < Rounds; ++round) {
        LogExport exporter;
        bool ended = false;
        bool saved = false;
        QObject::connect(&exporter, &LogExport::finished, [&](bool ok, const QString &error) {
            ended = true;
            saved = ok;
            if (!ok)
                std::printf("save failed: %s\n", qPrintable(error));
        });
        const qint64 before = residentBytes();
        qint64 peak = before;
        double longestMs = 0;
        QElapsedTimer clock;
        clock.start();
        exporter.start(store, path);
        runUntil([&] { return ended; }, &longestMs,
                 [&] { peak = std::max(peak, residentBytes()); });
        seconds.add(clock.nsecsElapsed() / 1e9);
        extraMb.add((peak - before) / 1e6);
        longest.add(longestMs);
        bytes = saved ? QFile(path).size() : -1;
        QFile::remove(path);
    }
    std::printf("save %lld lines (%.1f MB) to %s: %.3f s (worst %.3f)  extra resident memory "
                "%.1f MB (worst %.1f)  longest UI step %.2f ms\n",
                static_cast<long long>(store.lineCount()), bytes / 1e6, qPrintable(folder.path()),
                seconds.median(), seconds.worst(), extraMb.median(), extraMb.worst(),
                longest.median());
}

// F8 in a log of the window's size, with the alert lines that alert() picks.
void alertSteps(qsizetype lines, const char *what, const std::function<bool(qsizetype)> &alert)
{
    QWidget window;
    window.setFixedSize(341, 434);
    MessageLog log(&window);
    log.setGeometry(8, 56, 325, 250);
    AlertStepper stepper(log, LineBackground(LineClass::Alert));
    fill(log, lines, alert);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return;
    QTest::qWait(40);
    Figures step;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        stepper.next();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        step.add(clock.nsecsElapsed() / 1e6);
    }
    const auto [from, to] = log.selectionRange();
    std::printf("F8 at %lld lines, %-28s %7.1f ms (worst %7.1f), selected line %lld\n",
                static_cast<long long>(lines), what, step.median(), step.worst(),
                from == to ? -1LL : static_cast<long long>(log.lineAt(from)));
}

// The plain scan alone, over the store without a view: no alert, the whole log read.
void alertScan(const LogStore &store)
{
    Figures scan;
    qsizetype found = 0;
    for (int round = 0; round < Rounds; ++round) {
        const AlertLines alerts(store, {false, true});
        QElapsedTimer clock;
        clock.start();
        found = alerts.after(-1);
        scan.add(clock.nsecsElapsed() / 1e6);
    }
    std::printf("alert scan of %lld lines without a view, none found (%lld): %7.1f ms (worst "
                "%7.1f)\n",
                static_cast<long long>(store.lineCount()), static_cast<long long>(found),
                scan.median(), scan.worst());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const qsizetype lines = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1'000'000;
    LogStore store;
    fill(store, lines);
    std::printf("log of %lld lines, %.1f MB of text\n", static_cast<long long>(lines),
                store.characterCount() / 1e6);
    const qint64 end = store.lineStart(lines - 20);
    find(store, "rare call, from the start", Rare.toLower(), Qt::CaseInsensitive, 0);
    find(store, "rare call, from the end (wraps)", Rare.toLower(), Qt::CaseInsensitive, end);
    find(store, "rare call, match case, from the end", Rare, Qt::CaseSensitive, end);
    find(store, "\"cq\", from the end", QStringLiteral("cq"), Qt::CaseInsensitive, end);
    typing(store);
    save(store);
    typingInTheWindow(lines);
    alertScan(store);
    alertSteps(lines, "no alert line:", [](qsizetype) { return false; });
    alertSteps(lines,
               "one alert line, in the middle:", [lines](qsizetype i) { return i == lines / 2; });
    alertSteps(lines,
               "5,000 alert lines:", [lines](qsizetype i) { return i % (lines / 5000) == 7; });
    return 0;
}
