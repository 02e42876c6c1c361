#include "app/sessionendwatcher.h"

#include "app/mainform.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

// What the handler may touch: the write end of the watcher's pipe, and when the grace period
// ends (CLOCK_MONOTONIC nanoseconds; 0 until the first signal).
std::atomic<int> s_signalPipe{-1};
std::atomic<long long> s_graceEndsNs{0};
constexpr long long GracePeriodNs =
    std::chrono::nanoseconds(SessionEndWatcher::GracePeriod).count();
static_assert(std::atomic<int>::is_always_lock_free, "read inside a signal handler");
static_assert(std::atomic<long long>::is_always_lock_free, "used inside a signal handler");

long long monotonicNs()
{
    struct timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now); // safe in a signal handler
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

extern "C" void onWatchedSignal(int signalNumber)
{
    const int savedErrno = errno;
    const long long now = monotonicNs();
    long long graceEnds = 0;
    if (s_graceEndsNs.compare_exchange_strong(graceEnds, now + GracePeriodNs)) {
        // The first: the window closes. A full pipe already holds a wake-up.
        const char byte = static_cast<char>(signalNumber);
        if (const int pipe = s_signalPipe.load(); pipe >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(pipe, &byte, 1);
        }
    } else if (now >= graceEnds) {
        // The close has hung for the whole grace period: the signal's own effect ends the
        // program as soon as this handler returns, which unblocks it.
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(signalNumber, &fallback, nullptr);
        ::raise(signalNumber);
    }
    // Otherwise it is part of the close already under way.
    errno = savedErrno;
}

} // namespace

SessionEndWatcher::SessionEndWatcher(TMainForm &window, QObject *parent)
    : QObject(parent), m_window(window)
{
    Q_ASSERT(s_signalPipe.load() < 0);
    s_graceEndsNs.store(0);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // without the pipe the signals keep their usual effect
    m_readEnd = ends[0];
    m_writeEnd = ends[1];
    s_signalPipe.store(m_writeEnd);
    m_notifier = new QSocketNotifier(m_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SessionEndWatcher::onSignalled);

    struct sigaction action = {};
    action.sa_handler = onWatchedSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(WatchedSignals); ++i) {
        if (::sigaction(WatchedSignals[i], nullptr, &m_previous[i]) != 0 ||
            m_previous[i].sa_handler == SIG_IGN)
            continue;
        m_caught[i] = ::sigaction(WatchedSignals[i], &action, nullptr) == 0;
    }

    if (qGuiApp)
        connect(
            qGuiApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager &) { m_window.SessionCommitData(); }, Qt::DirectConnection);
}

SessionEndWatcher::~SessionEndWatcher()
{
    // Once a close has begun the program is on its way out: the signals stay caught, so that the
    // SIGHUP that follows a session's SIGTERM cannot turn a clean exit into a death by signal.
    const bool signalled = s_graceEndsNs.load() != 0;
    for (std::size_t i = 0; i < std::size(WatchedSignals); ++i)
        if (m_caught[i] && !signalled)
            ::sigaction(WatchedSignals[i], &m_previous[i], nullptr);
    s_signalPipe.store(-1);
    if (m_readEnd >= 0) {
        m_notifier->setEnabled(false);
        ::close(m_readEnd);
        ::close(m_writeEnd);
    }
}

void SessionEndWatcher::onSignalled()
{
    char received[16];
    const ssize_t count = ::read(m_readEnd, received, sizeof received);
    if (count <= 0 || m_closing)
        return;
    m_closing = true;
    m_window.close();
    // The window's close ends the event loop by itself, unless a dialog of it still runs one.
    QCoreApplication::exit(0);
}
