// The listening window under a flood of datagrams on loopback, as fast as one sender manages,
// valid records mixed with everything a hostile or broken sender may put on the port.
//
// Unlike the other tests this one runs on the real clock: what it checks is that the window's
// own one-second timer keeps ticking and a button press still gets through while the flood
// lasts, which only real time can show. It runs the event loop for a bounded time (about 12 s)
// and holds generous margins, so a busy machine does not make it fail.
//
// Built for another processor and run under user-mode emulation, every turn of the event loop
// costs many times what it costs on the hardware (a turn may take the largest datagram of the
// costliest text and a repaint), and more again on a machine shared with other work, so the
// hardware's figures cannot hold there. What still holds is what makes them hold on the
// hardware: the clock and STOP wait for no more than the turn they fall due in and the next one.
#include "app/mainform.h"
#include "intake/loopback.h"
#include "intake/monitorfixture.h"
#include "logview/linecolours.h"
#include "logview/messagelog.h"
#include "support/residentmemory.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int LargestDatagram = 65'507;
constexpr qint64 FloodMs = 10'000;
constexpr qint64 StopAfterMs = 8'000;
constexpr qint64 LongestClockGapMs = 1'500;
constexpr qint64 LongestStopDelayMs = 1'000;
// A due timer's own slack (a coarse timer fires up to 5 % late) and the test's wait, which
// sleeps 10 ms between turns.
constexpr qint64 TimerSlackMs = 100;

// What the log costs per line, from the log benchmark (about 640 bytes for a decoder line)
// and a measurement of long lines (2 bytes a character for the text, 1 to 2.2 for its rows):
// a line may cost 640 bytes plus 8 a character. Heap and font caches get a fixed allowance.
constexpr qint64 LineCostBytes = 640;
constexpr qint64 CharacterCostBytes = 8;
constexpr qint64 FixedAllowanceBytes = 24 * 1024 * 1024;

QByteArray record(const QByteArray &flags, const QByteArray &message)
{
    return "Mirelox|1.4.2|M|" + flags + "|1234|-12|0001234|~|" + message;
}

QByteArray padded(QByteArray head, char fill)
{
    head.append(LargestDatagram - head.size(), fill);
    return head;
}

// Every shape the port may see, valid and not.
std::vector<QByteArray> floodMix()
{
    QByteArray invalidUtf8 = record("ooooooo", "CQ ");
    for (int i = 0; invalidUtf8.size() < LargestDatagram; ++i)
        invalidUtf8.append(char(0x80 + i % 0x80));
    // The costliest text to shape: one letter under all the combining marks a datagram holds.
    QByteArray marks = record("ooxoooo", "a");
    while (marks.size() + 2 <= LargestDatagram)
        marks.append("\xcc\x81");
    QByteArray viramas = record("ooooooo", "\xe0\xa4\x95");
    while (viramas.size() + 3 <= LargestDatagram)
        viramas.append("\xe0\xa5\x8d");
    return {
        record("ooooooo", "CQ DX AB1CD FN42"),
        record("ooooooo", "AB1CD EF2GH -07"),
        record("ooxoooo", "AB1CD EF2GH RR73"),
        QByteArray("Mirelox|1.4.2|M|oo"), // too short
        QByteArray(),                     // empty: the component reports it
        QByteArray("mirelox|1.4.2|M|ooooooo|1234|-12|0001234|~|CQ"), // foreign tag
        QByteArray("Mirelox|1.4.2|S|ooooooo|status record"),         // sign of life only
        record("ooooooo", QByteArray("CQ \0NUL\0 in\0 the message", 25)),
        record("ooooooo", "\xff\xfe\xc3(\xed\xa0\x80 invalid \xf8\x88\x80\x80\x80"),
        record("ooooooo", "<b>CQ</b> &amp; <img src=x> <a href='y'>z</a>"),
        record("ooooooo", "one\ntwo\rthree\r\nfour\xe2\x80\xa8"
                          "five\xe2\x80\xa9six\x0b\x0c"),
        padded(record("ooooooo", "CQ "), 'A'),    // the largest record, one unbroken word
        padded(record("ooxoooo", "words "), ' '), // the largest record, blanks
        invalidUtf8,                              // the largest record, nothing valid in it
        marks,                                    // the largest record, one letter and marks
        viramas,                                  // the largest record, one conjunct
        padded(QByteArray("Foreign|"), 'x'),      // the largest datagram of another sender
    };
}

// Sends the mix round and round to the port until told to stop.
class Flooder
{
public:
    explicit Flooder(quint16 port) : m_mix(floodMix())
    {
        m_thread = std::thread([this, port] { run(port); });
    }
    ~Flooder() { stop(); }

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    qint64 sent() const { return m_sent; }

private:
    void run(quint16 port)
    {
        const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(port);
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (std::size_t i = 0; !m_stop; i = (i + 1) % m_mix.size()) {
            const QByteArray &datagram = m_mix[i];
            if (::sendto(socket, datagram.constData(), size_t(datagram.size()), 0,
                         reinterpret_cast<const sockaddr *>(&target), sizeof target) >= 0)
                ++m_sent;
        }
        ::close(socket);
    }

    const std::vector<QByteArray> m_mix;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sent{0};
};

int logLineCount(const MessageLog &log)
{
    return int(log.lineCount());
}

} // namespace

class TestFlood : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowSurvivesFlood();
};

void TestFlood::windowSurvivesFlood()
{
    TMainForm form(std::make_shared<SystemClock>());
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    QElapsedTimer since;
    since.start();
    std::vector<qint64> ticks;
    // Connected after the window's own handler, so each entry is a clock update that is done.
    connect(form.UdpTimer, &QTimer::timeout, this, [&] { ticks.push_back(since.elapsed()); });

    const quint16 port = loopback::freePort();
    QVERIFY(port != 0);
    form.PortEdit->setText(QString::number(port));
    form.StartButton->click();
    QCOMPARE(form.StartButton->text(), QStringLiteral("STOP"));

    // Every shape once, so fonts and caches are in place before memory is measured.
    for (const QByteArray &datagram : floodMix())
        QVERIFY(loopback::send(port, datagram));
    QTRY_VERIFY(logLineCount(*form.Memo) >= 10);
    QTest::qWait(300);
    const int linesBefore = logLineCount(*form.Memo);
    const qint64 memoryBefore = residentBytes();

    qint64 stopRequested = -1;
    qint64 stopDone = -1;
    int linesAtStop = -1;
    Flooder flooder(port);
    const qint64 floodStart = since.elapsed();
    // The longest turn of the event loop: from one wake-up of the loop to the next.
    qint64 lastTurn = floodStart;
    qint64 longestTurn = 0;
    const QMetaObject::Connection turns =
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, this, [&] {
            const qint64 now = since.elapsed();
            longestTurn = std::max(longestTurn, now - lastTurn);
            lastTurn = now;
        });
    QTimer::singleShot(StopAfterMs, Qt::PreciseTimer, &form, [&] {
        stopRequested = floodStart + StopAfterMs;
        form.StartButton->click();
        stopDone = since.elapsed();
        linesAtStop = logLineCount(*form.Memo);
    });
    // The window runs its own event loop meanwhile: receiving, painting, ticking the clock.
    QTest::qWait(int(FloodMs));
    flooder.stop();
    const qint64 floodEnd = since.elapsed();
    disconnect(turns);

    QVERIFY2(stopDone >= 0, "STOP never ran");
    QCOMPARE(form.StartButton->text(), QStringLiteral("START"));
    QCOMPARE(form.TopLabel->text(), QStringLiteral("Mirelox monitor not active"));
    // Once stopped, nothing more reaches the log, though the sender went on for two seconds.
    QCOMPARE(logLineCount(*form.Memo), linesAtStop);

    qint64 longestGap = 0;
    int ticksInFlood = 0;
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        if (ticks[i] < floodStart || ticks[i - 1] > floodEnd)
            continue;
        ++ticksInFlood;
        longestGap = std::max(longestGap, ticks[i] - std::max(ticks[i - 1], floodStart));
    }
    const int linesLogged = linesAtStop - linesBefore;
    qint64 allowed = FixedAllowanceBytes;
    for (qsizetype line = linesBefore; line < form.Memo->lineCount(); ++line)
        allowed += LineCostBytes + CharacterCostBytes * (form.Memo->lineText(line).size() + 1);
    const qint64 memoryAfter = residentBytes();
    qInfo("flood: %lld datagrams sent in %lld ms, %d lines logged before STOP, "
          "%d clock updates, longest gap %lld ms, STOP ran %lld ms after it was due, "
          "longest turn of the event loop %lld ms, "
          "memory %lld KiB before, %lld KiB after (growth %lld KiB, allowed %lld KiB)",
          qlonglong(flooder.sent()), qlonglong(floodEnd - floodStart), linesLogged, ticksInFlood,
          qlonglong(longestGap), qlonglong(stopDone - stopRequested), qlonglong(longestTurn),
          qlonglong(memoryBefore / 1024), qlonglong(memoryAfter / 1024),
          qlonglong((memoryAfter - memoryBefore) / 1024), qlonglong(allowed / 1024));

#if defined(MIRELOX_CROSS_EMULATOR)
    const qint64 clockGapLimit =
        std::max(LongestClockGapMs, form.UdpTimer->interval() + 2 * longestTurn + TimerSlackMs);
    const qint64 stopDelayLimit = std::max(LongestStopDelayMs, 2 * longestTurn + TimerSlackMs);
    const int fewestTicks = int((floodEnd - floodStart) / clockGapLimit) - 1;
#else
    const qint64 clockGapLimit = LongestClockGapMs;
    const qint64 stopDelayLimit = LongestStopDelayMs;
    const int fewestTicks = int(FloodMs / 1000) - 2;
#endif
    QVERIFY(linesLogged > 0);
    QVERIFY2(ticksInFlood >= fewestTicks, "the clock stopped during the flood");
    QVERIFY2(longestGap <= clockGapLimit, "the clock stood still during the flood");
    QVERIFY2(stopDone - stopRequested <= stopDelayLimit, "STOP took too long");
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory in quarantine and pads every allocation, so resident
    // memory says nothing about the log's own cost in that build.
    Q_UNUSED(allowed);
#else
    QVERIFY2(memoryAfter - memoryBefore <= allowed, "the log grew beyond its own cost");
#endif

    // Listening again afterwards: a normal record shows as its coloured line and is announced.
    form.StartButton->click();
    QCOMPARE(form.TopLabel->text(), QStringLiteral("No Mirelox UDP broadcast detected"));
    const int linesBeforeRecord = logLineCount(*form.Memo);
    QVERIFY(loopback::send(port, record("ooooooo", "CQ DX AB1CD FN42")));
    QTRY_COMPARE(logLineCount(*form.Memo), linesBeforeRecord + 1);
    const LogLine last = logLine(*form.Memo, form.Memo->lineCount() - 1);
    QCOMPARE(last.text, QStringLiteral("1234 -12      1234 ~ CQ DX AB1CD FN42"));
    QCOMPARE(last.background, LineBackground(LineClass::Cq));
    QVERIFY(last.uniform);
    QCOMPARE(form.TopLabel->text(), QStringLiteral("Mirelox v1.4.2 UDP broadcast detected"));
}

QTEST_MAIN(TestFlood)
#include "tst_flood.moc"
