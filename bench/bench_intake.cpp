// Intake throughput on this machine, in one run:
//   - how many datagrams per second a bare blocking recvfrom loop takes off a loopback socket,
//   - how many per second the monitor turns from datagram into coloured log line, sustained,
//   - the ratio of the two,
//   - how many per second the monitor logs from a socket filled before it reads, as the bare
//     loop's is, and its share of the bare loop's rate,
//   - how many datagrams of a 10,000-datagram burst the monitor logs.
// Run: build/bench/bench-intake   (headless; uses the offscreen platform unless told otherwise)
#include "app/mainform.h"
#include "intake/udpcomponent.h"
#include "logview/messagelog.h"
#include "simrecords.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
constexpr int Runs = 5;
constexpr int BareFill = 8'000;
constexpr int SustainedCount = 10'000;
constexpr int InFlight = 256; // well inside the socket's buffer, so nothing is dropped
constexpr int BurstCount = 10'000;
constexpr int BurstQuietMs = 1'000;

sockaddr_in loopbackAddress(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

quint16 freePort()
{
    for (int port = 15000; port <= 19151; ++port) {
        const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local = loopbackAddress(quint16(port));
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        const bool free = ::bind(probe, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0;
        ::close(probe);
        if (free)
            return quint16(port);
    }
    return 0;
}

// Realistic message records only, so every datagram that arrives becomes a line.
std::vector<QByteArray> messageRecords(int count)
{
    RecordMaker maker(42);
    std::vector<QByteArray> records;
    const QTime utc(14, 32);
    while (int(records.size()) < count) {
        SimRecord record = maker.next(utc);
        if (record.kind != SimKind::Other)
            records.push_back(std::move(record.datagram));
    }
    return records;
}

class Sender
{
public:
    explicit Sender(quint16 port)
        : m_socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)), m_to(loopbackAddress(port))
    {
    }
    ~Sender() { ::close(m_socket); }
    bool send(const QByteArray &datagram) const
    {
        return ::sendto(m_socket, datagram.constData(), size_t(datagram.size()), 0,
                        reinterpret_cast<const sockaddr *>(&m_to), sizeof m_to) == datagram.size();
    }

private:
    int m_socket;
    sockaddr_in m_to;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The socket is first filled while nobody reads, then emptied by a plain recvfrom loop: the
// rate of that loop, free of any sender on the same cores, is the most a receiver can reach.
double bareRecvfromRate(const std::vector<QByteArray> &records, int *drainedCount)
{
    const quint16 port = freePort();
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int bufferBytes = UdpComponent::KernelReceiveBufferBytes;
    ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    sockaddr_in local = loopbackAddress(port);
    ::bind(socket, reinterpret_cast<sockaddr *>(&local), sizeof local);
    {
        Sender sender(port);
        for (int i = 0; i < BareFill; ++i)
            sender.send(records[std::size_t(i) % records.size()]);
    }
    std::vector<char> buffer(UdpComponent::ReadBufferSize);
    int drained = 0;
    QElapsedTimer clock;
    clock.start();
    while (::recvfrom(socket, buffer.data(), buffer.size(), 0, nullptr, nullptr) > 0)
        ++drained;
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    ::close(socket);
    *drainedCount = drained;
    return double(drained) / seconds;
}

// A monitor window past its first activation, listening on a port of its own.
struct ListeningMonitor
{
    TMainForm form;
    quint16 port = freePort();

    ListeningMonitor()
    {
        form.show();
        form.activateWindow();
        if (!QTest::qWaitForWindowActive(&form))
            std::fprintf(stderr, "bench-intake: the window did not become active\n");
        form.PortEdit->setText(QString::number(port));
        form.StartButton->click();
    }
    int lines() const { return int(form.Memo->lineCount()); }
};

// Runs the event loop until `done` holds or nothing new was logged for quietMs.
void runUntil(ListeningMonitor &monitor, const std::function<bool()> &done, int quietMs)
{
    QElapsedTimer quiet;
    quiet.start();
    int lastLines = monitor.lines();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        if (monitor.lines() != lastLines) {
            lastLines = monitor.lines();
            quiet.restart();
        } else if (quiet.elapsed() > quietMs) {
            break;
        }
    }
}

// Datagram to coloured line, with the sender never more than InFlight datagrams ahead of the
// log, so the rate is the monitor's own and no datagram is lost on the way.
double sustainedRate(const std::vector<QByteArray> &records, int *logged)
{
    ListeningMonitor monitor;
    std::atomic<int> lines{0};
    QObject::connect(monitor.form.Memo, &MessageLog::linesChanged, monitor.form.Memo, [&] {
        lines.store(int(monitor.form.Memo->lineCount()), std::memory_order_release);
    });
    QElapsedTimer clock;
    clock.start();
    std::thread feed([&] {
        Sender sender(monitor.port);
        for (int i = 0; i < SustainedCount; ++i) {
            while (i - lines.load(std::memory_order_acquire) >= InFlight)
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            sender.send(records[std::size_t(i) % records.size()]);
        }
    });
    runUntil(
        monitor, [&] { return monitor.lines() >= SustainedCount; }, BurstQuietMs);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    feed.join();
    *logged = monitor.lines();
    return double(monitor.lines()) / seconds;
}

// The monitor's socket is filled while its event loop does not run, then the loop runs until
// every datagram is a line: the same task as the bare loop's, with the monitor's whole path.
double prefilledRate(const std::vector<QByteArray> &records, int *logged)
{
    ListeningMonitor monitor;
    runUntil(
        monitor, [] { return false; }, 50); // the window settles after START
    const int before = monitor.lines();
    int sent = 0;
    {
        Sender sender(monitor.port);
        for (int i = 0; i < BareFill; ++i)
            sent += sender.send(records[std::size_t(i) % records.size()]) ? 1 : 0;
    }
    QElapsedTimer clock;
    clock.start();
    runUntil(
        monitor, [&] { return monitor.lines() - before >= sent; }, BurstQuietMs);
    const qint64 lastLine = clock.nsecsElapsed();
    *logged = monitor.lines() - before;
    // A run cut short by a lost datagram ends on the quiet period, which is not reading time.
    const double seconds =
        double(*logged >= sent ? lastLine : lastLine - qint64(BurstQuietMs) * 1'000'000) / 1e9;
    return double(*logged) / seconds;
}

// All datagrams sent as fast as the sender can, the monitor taking them as they come.
int burstLogged(const std::vector<QByteArray> &records, double *sendSeconds)
{
    ListeningMonitor monitor;
    std::atomic<bool> sent{false};
    std::thread burst([&] {
        Sender sender(monitor.port);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < BurstCount; ++i)
            sender.send(records[std::size_t(i) % records.size()]);
        *sendSeconds = double(clock.nsecsElapsed()) / 1e9;
        sent = true;
    });
    runUntil(
        monitor, [&] { return monitor.lines() >= BurstCount; }, BurstQuietMs);
    burst.join();
    runUntil(
        monitor, [&] { return monitor.lines() >= BurstCount; }, BurstQuietMs);
    return monitor.lines();
}

int grantedReceiveBuffer()
{
    UdpComponent probe;
    const quint16 port = freePort();
    probe.listen(port, QStringLiteral("127.0.0.1"));
    const int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int bufferBytes = UdpComponent::KernelReceiveBufferBytes;
    ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    int granted = 0;
    socklen_t length = sizeof granted;
    ::getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &granted, &length);
    ::close(socket);
    return granted;
}
} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir workDir; // the window reads and writes its settings file here, not in the tree
    QDir::setCurrent(workDir.path());

    const std::vector<QByteArray> records = messageRecords(4096);
    qsizetype bytes = 0;
    for (const QByteArray &record : records)
        bytes += record.size();
    std::printf("records: realistic message records, %.0f bytes on average; kernel receive "
                "buffer granted for a %d-byte request: %d bytes\n",
                double(bytes) / double(records.size()), UdpComponent::KernelReceiveBufferBytes,
                grantedReceiveBuffer());

    std::vector<double> bare;
    int fewestDrained = BareFill;
    for (int run = 0; run < Runs; ++run) {
        int drained = 0;
        bare.push_back(bareRecvfromRate(records, &drained));
        fewestDrained = std::min(fewestDrained, drained);
    }
    std::vector<double> sustained;
    int leastLogged = SustainedCount;
    for (int run = 0; run < Runs; ++run) {
        int logged = 0;
        sustained.push_back(sustainedRate(records, &logged));
        leastLogged = std::min(leastLogged, logged);
    }
    std::vector<double> prefilled;
    int leastPrefilled = BareFill;
    for (int run = 0; run < Runs; ++run) {
        int logged = 0;
        prefilled.push_back(prefilledRate(records, &logged));
        leastPrefilled = std::min(leastPrefilled, logged);
    }
    std::vector<double> bursts, burstSend;
    for (int run = 0; run < Runs; ++run) {
        double sendSeconds = 0;
        bursts.push_back(burstLogged(records, &sendSeconds));
        burstSend.push_back(sendSeconds);
    }

    const double bareMedian = median(bare);
    const double sustainedMedian = median(sustained);
    std::printf("bare recvfrom loop:        %9.0f datagrams/s (median of %d runs, each emptying "
                "a socket filled with up to %d; fewest queued: %d)\n",
                bareMedian, Runs, BareFill, fewestDrained);
    std::printf("monitor, datagram to line: %9.0f datagrams/s (median of %d runs of %d lines; "
                "fewest logged in a run: %d of %d)\n",
                sustainedMedian, Runs, SustainedCount, leastLogged, SustainedCount);
    std::printf("ratio bare / monitor:      %9.1f\n", bareMedian / sustainedMedian);
    std::printf("monitor, pre-filled socket: %8.0f datagrams/s (median of %d runs, each logging a "
                "socket filled with up to %d; fewest logged: %d), %.2f of the bare loop's\n",
                median(prefilled), Runs, BareFill, leastPrefilled, median(prefilled) / bareMedian);
    std::printf("burst of %d datagrams:  %9.0f logged (median of %d runs; runs:", BurstCount,
                median(bursts), Runs);
    for (double logged : bursts)
        std::printf(" %.0f", logged);
    std::printf("; sent in %.1f ms median)\n", median(burstSend) * 1000.0);
    return 0;
}
