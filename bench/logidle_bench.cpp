// The log when lines stop coming, and a clear of a long log, in a log in sight:
//
//     QT_QPA_PLATFORM=offscreen build/bench/logidle-bench stream [lines]   (default 200,000)
//     QT_QPA_PLATFORM=offscreen build/bench/logidle-bench long [lines]     (default 20,000)
//     QT_QPA_PLATFORM=offscreen build/bench/logidle-bench noise [lines]    (default 16,000)
//
// stream: the decoder simulator's records, as fast as the window takes them; long: lines of
// 65,490 characters of the simulator's text, each a few hundred characters repeated; noise: lines
// of 65,490 printable characters at random, which do not compress (16,000 of them hold about a
// gigabyte).
//
// After the last line the window's event loop runs on with no more lines. Printed: the memory a
// line takes right after the lines stop, and once every full block is compressed and taken in
// and the memory is steady (resident and anonymous, as /proc/self/smaps_rollup counts them); the
// longest step of the window's thread meanwhile (one pass of its event loop, wall-clock and
// thread CPU time); one more line and the memory two seconds later; then a clear: the clear's own
// step, the longest step after it, and the memory given back.
#include "logview/linecolours.h"
#include "logview/messagelog.h"
#include "intake/reception.h"
#include "simrecords.h"
#include "support/logfont.h"
#include "support/threadtime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr qint16 LogFontSize = 8;
constexpr int LongLineCharacters = 65'490;
constexpr int WarmUpLines = 50'000;

struct Memory
{
    qint64 resident = 0;
    qint64 anonymous = 0;
};

Memory memory()
{
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    Memory m;
    if (!rollup.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        if (fields.at(0) == "Rss:")
            m.resident = fields.at(1).toLongLong() * 1024;
        else if (fields.at(0) == "Anonymous:")
            m.anonymous = fields.at(1).toLongLong() * 1024;
    }
    return m;
}

// The longest of the window thread's steps measured so far.
struct Steps
{
    std::chrono::nanoseconds wall{};
    std::chrono::nanoseconds cpu{};

    // Runs one step and keeps its length if it is the longest.
    void time(const std::function<void()> &step)
    {
        const auto wallStart = std::chrono::steady_clock::now();
        const auto cpuStart = threadCpuTime();
        step();
        cpu = std::max(cpu, threadCpuTime() - cpuStart);
        wall =
            std::max(wall, std::chrono::nanoseconds(std::chrono::steady_clock::now() - wallStart));
    }
};

// Runs the event loop, no lines coming, until every full block is compressed and taken in and
// the resident memory has not fallen for a second (at most `limitMs`); each pass of the loop is a
// step, and one in which blocks were taken in is also a step of `takingIn`. Returns the seconds
// until the memory last fell.
double idle(const MessageLog &log, Steps &steps, Steps &takingIn, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    qint64 lowest = memory().resident;
    qint64 lowestAt = 0;
    while (clock.elapsed() < limitMs) {
        const std::size_t waiting = log.store().blocksNotTakenIn();
        Steps step;
        step.time([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
        steps.wall = std::max(steps.wall, step.wall);
        steps.cpu = std::max(steps.cpu, step.cpu);
        if (log.store().blocksNotTakenIn() < waiting) {
            takingIn.wall = std::max(takingIn.wall, step.wall);
            takingIn.cpu = std::max(takingIn.cpu, step.cpu);
        }
        QThread::msleep(1);
        const qint64 now = memory().resident;
        if (now < lowest - 64 * 1024) {
            lowest = now;
            lowestAt = clock.elapsed();
        }
        if (log.store().blocksNotTakenIn() == 0 && clock.elapsed() - lowestAt > 1000)
            break;
    }
    return lowestAt / 1000.0;
}

class Lines
{
public:
    explicit Lines(QByteArray kind) : m_kind(std::move(kind)) {}

    QString next()
    {
        if (m_kind == "noise") {
            QString line(LongLineCharacters, Qt::Uninitialized);
            for (QChar &c : line)
                c = QChar(char16_t(0x21 + m_random.bounded(0x5E)));
            return line;
        }
        if (m_kind == "long") {
            QString unit;
            while (unit.size() < 600)
                unit += simulated() + u' ';
            QString line = QString::number(++m_count) + u' ';
            while (line.size() + unit.size() <= LongLineCharacters)
                line += unit;
            line += unit.left(LongLineCharacters - line.size());
            return line;
        }
        return simulated();
    }

private:
    QString simulated()
    {
        for (;;) {
            m_utc = m_utc.addMSecs(400);
            const std::optional<ReceivedRecord> received =
                InterpretDatagram(m_maker.next(m_utc).datagram);
            if (received && received->message)
                return QString::fromUtf8(received->message->line);
        }
    }

    QByteArray m_kind;
    RecordMaker m_maker{2026};
    QTime m_utc{0, 0};
    QRandomGenerator m_random{5};
    int m_count = 0;
};

void add(MessageLog &log, const QString &line)
{
    AddColoredLine(log, line, LineTextColour, LineBackground(LineClass::Cq), LogFontSize);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray kind = argc > 1 ? QByteArray(argv[1]) : QByteArray("stream");
    if (kind != "stream" && kind != "long" && kind != "noise") {
        std::fprintf(stderr, "usage: logidle-bench stream|long|noise [lines]\n");
        return 2;
    }
    const int defaultLines = kind == "stream" ? 200'000 : kind == "long" ? 20'000 : 16'000;
    const int count = argc > 2 ? QByteArray(argv[2]).toInt() : defaultLines;

    MessageLog log;
    log.setFont(WindowLogFont());
    log.resize(620, 320);
    log.show();
    QCoreApplication::processEvents();

    // A log filled and cleared first, so that the baseline is an empty log that has been used,
    // as the window's is after its first clear.
    Lines warmUp("stream");
    for (int i = 0; i < WarmUpLines; ++i) {
        add(log, warmUp.next());
        if (i % 1000 == 0)
            QCoreApplication::processEvents();
    }
    log.clear();
    Steps ignored;
    idle(log, ignored, ignored, 120'000);
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    const Memory before = memory();

    Lines lines(kind);
    Steps filling;
    QElapsedTimer fill;
    fill.start();
    for (int i = 0; i < count; ++i) {
        const QString line = lines.next();
        filling.time([&] { add(log, line); });
        if (i % (kind == "stream" ? 1000 : 16) == 0)
            filling.time([] { QCoreApplication::processEvents(); });
    }
    const double fillSeconds = fill.nsecsElapsed() / 1e9;
    const Memory stopped = memory();
    Steps idling;
    Steps takingIn;
    const double steadyAfter = idle(log, idling, takingIn, 120'000);
    const Memory steady = memory();

    Steps oneMore;
    oneMore.time([&] { add(log, lines.next()); });
    QElapsedTimer twoSeconds;
    twoSeconds.start();
    while (twoSeconds.elapsed() < 2000) {
        oneMore.time([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
        QThread::msleep(1);
    }
    const Memory afterOneMore = memory();

    Steps clearing;
    clearing.time([&] { log.clear(); });
    Steps afterClear;
    const double clearSteadyAfter = idle(log, afterClear, ignored, 120'000);
    const Memory cleared = memory();

    const auto perLine = [&](const Memory &m, qint64 Memory::*which) {
        return double(m.*which - before.*which) / count;
    };
    std::printf("%d %s lines, filled in %.1f s (longest step %.1f ms wall, %.1f ms CPU); before: "
                "%.1f MB resident, %.1f MB anonymous\n",
                count, kind.constData(), fillSeconds, ms(filling.wall), ms(filling.cpu),
                before.resident / 1e6, before.anonymous / 1e6);
    std::printf("  right after the last line: %.1f MB resident, %.1f bytes/line (anonymous %.1f)\n",
                stopped.resident / 1e6, perLine(stopped, &Memory::resident),
                perLine(stopped, &Memory::anonymous));
    std::printf("  idle, all blocks taken in and steady after %.1f s: %.1f MB resident, %.1f "
                "bytes/line (anonymous %.1f); "
                "longest step %.1f ms wall, %.1f ms CPU\n",
                steadyAfter, steady.resident / 1e6, perLine(steady, &Memory::resident),
                perLine(steady, &Memory::anonymous), ms(idling.wall), ms(idling.cpu));
    std::printf("    of which steps that took blocks in: longest %.1f ms wall, %.1f ms CPU\n",
                ms(takingIn.wall), ms(takingIn.cpu));
    std::printf("  one more line, 2 s later: %.1f MB resident; longest step %.1f ms wall, "
                "%.1f ms CPU\n",
                afterOneMore.resident / 1e6, ms(oneMore.wall), ms(oneMore.cpu));
    std::printf("  clear: its step %.1f ms wall, %.1f ms CPU; longest step after it %.1f ms wall, "
                "%.1f ms CPU; steady after %.1f s\n",
                ms(clearing.wall), ms(clearing.cpu), ms(afterClear.wall), ms(afterClear.cpu),
                clearSteadyAfter);
    std::printf("  after the clear: %.1f MB resident (%.1f%% of the lines' given back), %.1f MB "
                "anonymous (%.1f%% given back)\n",
                cleared.resident / 1e6,
                100.0 * double(afterOneMore.resident - cleared.resident) /
                    double(afterOneMore.resident - before.resident),
                cleared.anonymous / 1e6,
                100.0 * double(afterOneMore.anonymous - cleared.anonymous) /
                    double(afterOneMore.anonymous - before.anonymous));
    return 0;
}
