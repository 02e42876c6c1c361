// What a find costs the window while the log is large:
//
//     QT_QPA_PLATFORM=offscreen build/bench/findcost-bench
//
// Keystrokes: a call typed letter by letter, a key every 5 ms, each setting the text while the
// search of the key before still runs on its worker; each key's time on the UI thread, median
// and worst of 30 keys, over 1,300 lines of 60,000 characters and over 2,000,000 lines of 40,
// with the UI thread's own CPU time beside it: a wait for the worker shows in the first only.
// Memory: the resident memory that a search for one space adds over 2,000,000 lines, at its
// peak and once the count is complete, with the time to the complete count.
#include "log/logsearch.h"
#include "support/residentmemory.h"
#include "support/threadtime.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int Keys = 30;

void fillLong(LogStore &store)
{
    QString line;
    for (int i = 0; line.size() < 60'000; ++i)
        line += QStringLiteral("134500 -12 1234 ~ CQ W%1XYZ FN42 ").arg(i % 10);
    line.truncate(60'000);
    for (int i = 0; i < 1'300; ++i)
        store.append(line, 0);
}

void fillShort(LogStore &store)
{
    for (int i = 0; i < 2'000'000; ++i)
        store.append(
            QStringLiteral("%1 -12  1234 ~ CQ W%2XYZ FN42").arg(100000 + i % 900000).arg(i % 10),
            0);
}

void keystrokes(const LogStore &store, const char *what)
{
    const QString call = QStringLiteral("VK9XRR");
    LogSearch search(store);
    std::vector<double> ms;
    std::vector<double> cpuMs;
    for (int key = 0; key < Keys; ++key) {
        const QString typed = call.left(1 + key % call.size());
        QElapsedTimer clock;
        const double cpuBefore = threadCpuMs();
        clock.start();
        search.setPattern(typed, Qt::CaseInsensitive, store.lineStart(store.lineCount() - 20));
        ms.push_back(clock.nsecsElapsed() / 1e6);
        cpuMs.push_back(threadCpuMs() - cpuBefore);
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < 5)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpuMs.begin(), cpuMs.end());
    std::printf("keystroke while searching, %-32s median %7.2f ms  worst %7.2f ms  "
                "(UI thread's own CPU time: median %5.2f ms, worst %5.2f ms)\n",
                what, ms[ms.size() / 2], ms.back(), cpuMs[cpuMs.size() / 2], cpuMs.back());
}

void oneSpace(const LogStore &store)
{
    const qint64 before = residentBytes();
    qint64 peak = before;
    QElapsedTimer clock;
    clock.start();
    {
        LogSearch search(store);
        search.setPattern(QStringLiteral(" "), Qt::CaseSensitive,
                          store.lineStart(store.lineCount() - 20));
        while (search.isSearching()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            peak = std::max(peak, residentBytes());
        }
        const double countMs = clock.nsecsElapsed() / 1e6;
        const qint64 kept = residentBytes();
        peak = std::max(peak, kept);
        std::printf("one space over %lld lines (%.1f MB of text): %lld matches in %.0f ms; "
                    "resident memory added at the peak %+.1f MB, kept after the count %+.1f MB\n",
                    static_cast<long long>(store.lineCount()), store.characterCount() / 1e6,
                    static_cast<long long>(search.count()), countMs, (peak - before) / 1e6,
                    (kept - before) / 1e6);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    {
        LogStore store;
        fillLong(store);
        keystrokes(store, "1,300 lines of 60,000 characters");
    }
    LogStore store;
    fillShort(store);
    keystrokes(store, "2,000,000 lines of 40 characters");
    oneSpace(store);
    return 0;
}
