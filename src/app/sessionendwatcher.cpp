#include "app/sessionendwatcher.h"

#include "app/mainform.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The write end of the watcher's pipe, the only thing the handler may touch.
std::atomic<int> s_signalPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read inside a signal handler");

extern "C" void writeSignalToPipe(int signalNumber)
{
    const int savedErrno = errno;
    const char byte = static_cast<char>(signalNumber);
    // A full pipe already holds a wake-up; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t written = ::write(s_signalPipe.load(), &byte, 1);
    errno = savedErrno;
}

} // namespace

SessionEndWatcher::SessionEndWatcher(TMainForm &window, QObject *parent)
    : QObject(parent), m_window(window)
{
    Q_ASSERT(s_signalPipe.load() < 0);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // without the pipe the signals keep their usual effect
    m_readEnd = ends[0];
    m_writeEnd = ends[1];
    s_signalPipe.store(m_writeEnd);
    m_notifier = new QSocketNotifier(m_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SessionEndWatcher::onSignalled);

    struct sigaction action = {};
    action.sa_handler = writeSignalToPipe;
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
    for (std::size_t i = 0; i < std::size(WatchedSignals); ++i)
        if (m_caught[i])
            ::sigaction(WatchedSignals[i], &m_previous[i], nullptr);
    s_signalPipe.store(-1);
    if (m_readEnd >= 0) {
        m_notifier->setEnabled(false);
        ::close(m_readEnd);
        ::close(m_writeEnd);
    }
}

// Gives the watched signals their default effect again, which ends the program.
void SessionEndWatcher::stopCatching()
{
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (std::size_t i = 0; i < std::size(WatchedSignals); ++i)
        if (m_caught[i])
            ::sigaction(WatchedSignals[i], &fallback, nullptr);
}

void SessionEndWatcher::onSignalled()
{
    char received[16];
    const ssize_t count = ::read(m_readEnd, received, sizeof received);
    if (count <= 0)
        return;
    // Whoever sends another signal while the window closes does not want to wait for it. Signals
    // that arrive together are one request: the end of a session sends SIGTERM and SIGHUP at once.
    stopCatching();
    if (m_closing) {
        ::raise(received[count - 1]);
        return;
    }
    m_closing = true;
    m_window.close();
    // The window's close ends the event loop by itself, unless a dialog of it still runs one.
    QCoreApplication::exit(0);
}
