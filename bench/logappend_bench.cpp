// Cost of appending one line to the message log as the log grows: time per line at 0, 100,000
// and 1,000,000 lines, the resident memory each line adds, the cost of painting a full view of
// a short and of a long log, the memory left after clearing a long log, and the memory each line
// adds at a busy pace to a log in sight and to one that paints nothing (a minimized window). A busy
// band fills about half a million lines a day, and the log is never trimmed, so the cost must stay
// flat.
//
//     QT_QPA_PLATFORM=offscreen build/bench/logappend-bench
//
// Times are CPU time of the window's thread, so that other work on the machine does not count.
// Each timed step is one coloured append followed by the event processing it causes (layout and
// repaint of the view), which is what the window spends per received message. The benchmark is
// not part of the test run.
#include "logview/linecolours.h"
#include "logview/messagelog.h"
#include "support/logfont.h"
#include "support/residentmemory.h"
#include "support/threadtime.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QScrollBar>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <vector>

namespace {

constexpr qint16 LogFontSize = 8;
constexpr int LinesPerRepetition = 2000;
constexpr int Repetitions = 9;

// The log sizes to measure at; "--log_sizes=0,5000" picks others for a quick look.
std::vector<int> takeLogSizes(int &argc, char **argv)
{
    std::vector<int> sizes{0, 100'000, 1'000'000};
    const QByteArray flag("--log_sizes=");
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (!arg.startsWith(flag))
            continue;
        sizes.clear();
        for (const QByteArray &size : arg.mid(flag.size()).split(','))
            sizes.push_back(size.toInt());
        std::sort(sizes.begin(), sizes.end());
        std::copy(argv + i + 1, argv + argc, argv + i);
        --argc;
        break;
    }
    return sizes;
}

// The log as the window holds it: its size, its font, shown, with lines like the decoder's.
class LogUnderTest
{
public:
    // Lines padded with more of a message to exactly `length` characters when it is above 0.
    explicit LogUnderTest(int length = 0)
    {
        m_log.setFont(WindowLogFont());
        m_log.resize(325, 250);
        m_log.show();
        QCoreApplication::processEvents();
        for (int i = 0; i < 1024; ++i) {
            const bool cq = i % 3 == 0;
            m_lines.append(
                QStringLiteral("%1 %2 %3 ~ %4 K%5ABC FN%6")
                    .arg(130000 + i * 15 % 86400, 6, 10, QLatin1Char('0'))
                    .arg(-24 + i % 40, 3)
                    .arg(200 + i * 37 % 2800, 9)
                    .arg(cq ? QStringLiteral("CQ") : QStringLiteral("W%1XYZ").arg(i % 10))
                    .arg(i % 10)
                    .arg(i % 90, 2, 10, QLatin1Char('0')));
            m_classes.append(i % 7 == 0 ? LineClass::Alert : cq ? LineClass::Cq : LineClass::Plain);
            if (length > 0) {
                QString &line = m_lines.last();
                while (line.size() < length)
                    line += QStringLiteral(" 73 GL");
                line.truncate(length);
            }
        }
    }

    int lineCount() const { return m_appended; }
    MessageLog &log() { return m_log; }

    void clear()
    {
        m_log.clear();
        m_appended = 0;
        QCoreApplication::processEvents();
    }

    void append()
    {
        const int i = m_appended++ % m_lines.size();
        AddColoredLine(m_log, m_lines.at(i), LineTextColour, LineBackground(m_classes.at(i)),
                       LogFontSize);
    }

    void growTo(int lines)
    {
        while (m_appended < lines) {
            append();
            if (m_appended % 1000 == 0)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    }

private:
    MessageLog m_log;
    QStringList m_lines;
    QList<LineClass> m_classes;
    int m_appended = 0;
};

// CPU time of one paint of the whole view, median of many, each on lines not laid out before:
// a width one pixel off in turn makes the view lay out again, at a top line in the middle.
double medianPaintUs(LogUnderTest &log)
{
    MessageLog &view = log.log();
    view.verticalScrollBar()->setValue(log.lineCount() / 2);
    std::vector<double> paints;
    for (int i = 0; i < 201; ++i) {
        view.resize(325 + i % 2, 250);
        view.verticalScrollBar()->setValue(log.lineCount() / 2);
        QCoreApplication::processEvents();
        const auto start = threadCpuTime();
        view.viewport()->repaint();
        paints.push_back(
            std::chrono::duration<double, std::micro>(threadCpuTime() - start).count());
    }
    std::nth_element(paints.begin(), paints.begin() + paints.size() / 2, paints.end());
    return paints[paints.size() / 2];
}

// Counts the paints of a widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

struct PacedGrowth
{
    double bytesPerLine = 0;
    int paints = 0;
};

// Resident memory each line adds when lines come at a decoder's busy pace, a frame's worth at a
// time (2,000 a second at 60 frames a second), to a log in sight or to one that paints nothing,
// as a minimized window or one on another desktop does not.
PacedGrowth pacedGrowth(bool inSight, int lines)
{
    constexpr int LinesPerFrame = 33;
    constexpr int FrameMs = 17;
    LogUnderTest log(60);
    if (!inSight)
        log.log().hide();
    PaintCounter counter;
    log.log().viewport()->installEventFilter(&counter);
    QCoreApplication::processEvents();
#if defined(__GLIBC__)
    // What the heap keeps free from the logs before would otherwise hide this one's growth.
    malloc_trim(0);
#endif
    const qint64 before = residentBytes();
    while (log.lineCount() < lines) {
        for (int i = 0; i < LinesPerFrame; ++i)
            log.append();
        QEventLoop frame;
        QTimer::singleShot(FrameMs, &frame, &QEventLoop::quit);
        frame.exec();
    }
    const qint64 after = residentBytes();
    return {double(after - before) / log.lineCount(), counter.paints};
}

struct Figures
{
    double stepUs = 0;
    double appendUs = 0;
    double longestUs = 0;
};

// Keeps the medians of the repetitions, by log size, for the summary.
class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    std::map<int, Figures> medians;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            const int size = std::stoi(run.run_name.args);
            medians[size] = {run.GetAdjustedRealTime(), run.counters.at("append_us").value,
                             run.counters.at("longest_us").value};
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::vector<int> logSizes = takeLogSizes(argc, argv);
    // Repetitions of the sizes take turns, so that a change in the machine's load while the
    // benchmark runs spreads over all sizes instead of favouring one.
    std::vector<char *> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int argCount = static_cast<int>(args.size());
    benchmark::Initialize(&argCount, args.data());

    // One log per size, grown once when its first repetition comes.
    std::map<int, std::unique_ptr<LogUnderTest>> logs;
    struct Growth
    {
        int lines = 0;
        qint64 bytes = 0;
    } largestGrowth;

    auto *bench =
        benchmark::RegisterBenchmark("LogAppend/lines_before", [&](benchmark::State &state) {
            const int size = static_cast<int>(state.range(0));
            std::unique_ptr<LogUnderTest> &log = logs[size];
            if (!log) {
                log = std::make_unique<LogUnderTest>();
                const qint64 before = residentBytes();
                log->growTo(size);
                if (size == logSizes.back())
                    largestGrowth = {size, residentBytes() - before};
            }
            if (size == 0)
                log->clear();
            std::chrono::nanoseconds appending{};
            std::chrono::nanoseconds longest{};
            for (auto _ : state) {
                const auto start = threadCpuTime();
                log->append();
                const auto appended = threadCpuTime();
                QCoreApplication::processEvents();
                const auto step = threadCpuTime() - start;
                appending += appended - start;
                longest = std::max(longest, step);
                state.SetIterationTime(std::chrono::duration<double>(step).count());
            }
            const auto us = [](std::chrono::nanoseconds d) {
                return std::chrono::duration<double, std::micro>(d).count();
            };
            state.counters["append_us"] = us(appending) / static_cast<double>(state.iterations());
            state.counters["longest_us"] = us(longest);
        });
    for (int size : logSizes)
        bench->Arg(size);
    bench->Iterations(LinesPerRepetition)
        ->Repetitions(Repetitions)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime();

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Memory and paint at the largest size on a log of its own, after every other log is gone.
    logs.clear();
    const int largest = logSizes.back() > 0 ? logSizes.back() : 1'000'000;
    QCoreApplication::processEvents();
    const qint64 beforeLines = residentBytes();
    constexpr int MeasuredLength = 60;
    auto longLog = std::make_unique<LogUnderTest>(MeasuredLength);
    longLog->growTo(largest);
    const qint64 withLines = residentBytes();
    LogUnderTest shortLog(MeasuredLength);
    shortLog.growTo(100);
    double shortPaintUs = 0;
    double longPaintUs = 0;
    // Alternating, so that a change in the machine's load spreads over both.
    for (int round = 0; round < 3; ++round) {
        shortPaintUs += medianPaintUs(shortLog) / 3;
        longPaintUs += medianPaintUs(*longLog) / 3;
    }
    longLog->clear();
    const qint64 afterClear = residentBytesOnceSteady();
    longLog.reset();

    // In sight and out of it in turns, so that a change in the machine's load and what the heap
    // keeps from one log to the next spread over both.
    constexpr int PacedLines = 20'000;
    std::vector<double> shownBytes;
    std::vector<double> hiddenBytes;
    int shownPaints = 0;
    int hiddenPaints = 0;
    for (int round = 0; round < 2; ++round) {
        const PacedGrowth hidden = pacedGrowth(false, PacedLines);
        const PacedGrowth shown = pacedGrowth(true, PacedLines);
        hiddenBytes.push_back(hidden.bytesPerLine);
        shownBytes.push_back(shown.bytesPerLine);
        hiddenPaints += hidden.paints;
        shownPaints += shown.paints;
    }

    if (reporter.medians.empty())
        return 0;
    std::printf("\nLog append, thread CPU time, median of %d repetitions of %d lines each "
                "(step = append + the event processing it causes):\n",
                Repetitions, LinesPerRepetition);
    for (const auto &[size, figures] : reporter.medians)
        std::printf("  at %8d lines: step %7.1f us/line, append alone %7.1f us, longest step "
                    "%7.1f us\n",
                    size, figures.stepUs, figures.appendUs, figures.longestUs);
    const auto first = reporter.medians.begin();
    const auto last = std::prev(reporter.medians.end());
    if (first != last && first->second.stepUs > 0 && first->second.appendUs > 0)
        std::printf("  cost at %d lines / cost at %d lines: %.2fx step, %.2fx append alone "
                    "(goal: at most 1.2x)\n",
                    last->first, first->first, last->second.stepUs / first->second.stepUs,
                    last->second.appendUs / first->second.appendUs);
    if (largestGrowth.lines > 0)
        std::printf("  resident memory growth: %.0f bytes/line (0 -> %d lines, %.1f MB)\n",
                    static_cast<double>(largestGrowth.bytes) / largestGrowth.lines,
                    largestGrowth.lines, static_cast<double>(largestGrowth.bytes) / 1e6);
    std::printf("\nOn a log of its own: %.0f bytes/line resident (0 -> %d lines of %d "
                "characters, %.1f MB)\n",
                static_cast<double>(withLines - beforeLines) / largest, largest, MeasuredLength,
                static_cast<double>(withLines - beforeLines) / 1e6);
    std::printf("  one paint of a full view: %.1f us at 100 lines, %.1f us at %d lines (%.2fx)\n",
                shortPaintUs, longPaintUs, largest, longPaintUs / shortPaintUs);
    std::printf("  resident memory: %.1f MB before the lines, %.1f MB with them, %.1f MB after "
                "clearing them (%.1f%% of before)\n",
                static_cast<double>(beforeLines) / 1e6, static_cast<double>(withLines) / 1e6,
                static_cast<double>(afterClear) / 1e6,
                100.0 * static_cast<double>(afterClear) / static_cast<double>(beforeLines));
    std::printf("\nAt 2,000 lines a second, a frame's worth at a time, %d lines of %d characters "
                "(two rounds, in turns): resident bytes per line\n",
                PacedLines, MeasuredLength);
    std::printf("  in sight:               %6.0f and %6.0f B/line (%d paints)\n", shownBytes[0],
                shownBytes[1], shownPaints);
    std::printf("  hidden, never painted:  %6.0f and %6.0f B/line (%d paints)\n", hiddenBytes[0],
                hiddenBytes[1], hiddenPaints);
    return 0;
}
