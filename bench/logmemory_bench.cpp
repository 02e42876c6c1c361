// The log after weeks beside the decoder: 2,000,000 lines of the decoder simulator's records,
// taken as the window takes them, in a log in sight.
//
//     QT_QPA_PLATFORM=offscreen build/bench/logmemory-bench [lines]
//
// Prints the resident memory each line adds, the longest single append (the work of starting
// and taking in compressed blocks included) in wall-clock and thread CPU time, the frame after a
// jump to a far place of the log that was not read lately (the top first) in wall-clock time,
// and the share of the memory a clear gives back.
#include "intake/reception.h"
#include "logview/linecolours.h"
#include "logview/messagelog.h"
#include "simrecords.h"
#include "support/logfont.h"
#include "support/residentmemory.h"
#include "support/threadtime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr qint16 LogFontSize = 8;
constexpr int Jumps = 21;
constexpr int WarmUpLines = 100'000;

// The simulator's records, a few a second of its clock, as the window would log them.
class SimulatedBand
{
public:
    // The next line the window would log, with its class.
    MessageLine next()
    {
        for (;;) {
            m_utc = m_utc.addMSecs(400);
            const std::optional<ReceivedRecord> received =
                InterpretDatagram(m_maker.next(m_utc).datagram);
            if (received && received->message)
                return *received->message;
        }
    }

private:
    RecordMaker m_maker{2026};
    QTime m_utc{0, 0};
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = argc > 1 ? QByteArray(argv[1]).toInt() : 2'000'000;

    MessageLog log;
    log.setFont(WindowLogFont());
    log.resize(620, 320);
    log.show();
    QCoreApplication::processEvents();
    SimulatedBand band;
    // The benchmark's own record of each append, made resident before the baseline.
    std::vector<double> appendWallUs(std::size_t(lines), 0.0);
    // A first log filled, read far back and cleared, so that the code and the threads that
    // fills, reads and clears run are resident already: the baseline is an empty log that has
    // been used, as the window's is after its first clear.
    for (int i = 0; i < WarmUpLines; ++i) {
        const MessageLine message = band.next();
        AddColoredLine(log, QString::fromUtf8(message.line), LineTextColour,
                       LineBackground(message.lineClass), LogFontSize);
        if (i % 1000 == 0)
            QCoreApplication::processEvents();
    }
    QThread::msleep(200);
    for (int place = 0; place < 4; ++place) {
        log.verticalScrollBar()->setValue(log.verticalScrollBar()->maximum() * place / 4);
        log.viewport()->repaint();
    }
    log.clear();
    residentBytesOnceSteady();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    const qint64 before = residentBytes();

    std::chrono::nanoseconds longestCpu{};
    qint64 bytes = 0;
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < lines; ++i) {
        const MessageLine message = band.next();
        const QString line = QString::fromUtf8(message.line);
        bytes += message.line.size();
        const auto wall = std::chrono::steady_clock::now();
        const auto cpu = threadCpuTime();
        AddColoredLine(log, line, LineTextColour, LineBackground(message.lineClass), LogFontSize);
        longestCpu = std::max(longestCpu, threadCpuTime() - cpu);
        appendWallUs[std::size_t(i)] =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - wall)
                .count();
        if (i % 1000 == 0)
            QCoreApplication::processEvents();
    }
    const double fillSeconds = total.nsecsElapsed() / 1e9;
    // The lines came far faster than a band sends them: the window goes on at a few lines a
    // second until its memory stops falling, as blocks compressed meanwhile are taken in at the
    // next line.
    QElapsedTimer settling;
    settling.start();
    qint64 lastResident = residentBytes();
    int extraLines = 0;
    for (;;) {
        QThread::msleep(250);
        AddColoredLine(log, QString::fromUtf8(band.next().line), LineTextColour,
                       LineBackground(LineClass::Plain), LogFontSize);
        ++extraLines;
        QCoreApplication::processEvents();
        const qint64 resident = residentBytes();
        const bool steady = lastResident - resident < 64 * 1024;
        lastResident = resident;
        if ((steady && extraLines >= 2) || settling.elapsed() > 60'000)
            break;
    }
    const double settleSeconds = settling.nsecsElapsed() / 1e9;
    const qint64 withLines = residentBytes();

    // Far places in turn, ten of them across the log, so that each jump lands where no read
    // was lately: the top first.
    QScrollBar *bar = log.verticalScrollBar();
    std::vector<double> frames;
    double topFrame = 0;
    for (int jump = 0; jump < Jumps; ++jump) {
        const int place = jump * 3 % 10;
        QElapsedTimer frame;
        frame.start();
        bar->setValue(int(qint64(bar->maximum()) * place / 10));
        log.viewport()->repaint();
        const double frameMs = frame.nsecsElapsed() / 1e6;
        if (jump == 0)
            topFrame = frameMs;
        frames.push_back(frameMs);
        QCoreApplication::processEvents();
    }

    log.clear();
    const qint64 afterClear = residentBytesOnceSteady();

    std::vector<double> &sorted = appendWallUs;
    std::sort(sorted.begin(), sorted.end());
    const auto percentile = [&sorted](double p) {
        return sorted[std::min(sorted.size() - 1, std::size_t(p * double(sorted.size())))];
    };
    std::printf("log of %d simulator lines (%.1f MB of UTF-8, %.1f bytes a line), filled in "
                "%.1f s, memory steady %.1f s later\n",
                lines, bytes / 1e6, double(bytes) / lines, fillSeconds, settleSeconds);
    std::printf("  resident memory: %.1f MB before, %.1f MB with the lines: %.1f bytes/line\n",
                before / 1e6, withLines / 1e6, double(withLines - before) / lines);
    std::printf("  append (wall): median %.2f us, 99.99th percentile %.1f us, longest %.2f ms; "
                "longest in thread CPU time %.2f ms\n",
                percentile(0.5), percentile(0.9999), sorted.back() / 1000, ms(longestCpu));
    std::printf("  frame after a jump to a far place (wall): top of the log %.2f ms; %d jumps: "
                "median %.2f ms, worst %.2f ms\n",
                topFrame, Jumps, median(frames),
                frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end()));
    std::printf("  clear: %.1f MB after, %.1f%% of the lines' memory given back\n",
                afterClear / 1e6,
                100.0 * double(withLines - afterClear) / double(withLines - before));
    return 0;
}
