#pragma once

#include <QObject>

#include <chrono>
#include <csignal>
#include <iterator>

class TMainForm;
class QSocketNotifier;

// Ends the run as the user's close does when the desktop session ends the program. SIGTERM,
// SIGINT and SIGHUP close the window (its close stores the settings and stops listening) and
// the program then exits with status 0. The end of a session sends SIGTERM and, a moment later,
// SIGHUP: further such signals are part of the same close, until the grace period has passed
// since the first. One after that ends the program at once, so that a close that hangs (a save
// to a hung disk) can still be ended by pressing Ctrl+C again. A signal the program was started
// with ignored (as nohup does) stays ignored. When the session manager asks for the user's data,
// the window stores its settings and stays open: the session manager asks the same when it only
// saves the session, and when it does end the session it quits the application, which closes
// the window.
// One watcher at a time: a signal handler can reach no object but the pipe it writes to.
class SessionEndWatcher : public QObject
{
    Q_OBJECT

public:
    // How long after the first signal a further one is still part of the close.
    static constexpr std::chrono::milliseconds GracePeriod{2000};

    explicit SessionEndWatcher(TMainForm &window, QObject *parent = nullptr);
    ~SessionEndWatcher() override;

    SessionEndWatcher(const SessionEndWatcher &) = delete;
    SessionEndWatcher &operator=(const SessionEndWatcher &) = delete;

private:
    void onSignalled();

    static constexpr int WatchedSignals[] = {SIGTERM, SIGINT, SIGHUP};

    TMainForm &m_window;
    int m_readEnd = -1;
    int m_writeEnd = -1;
    QSocketNotifier *m_notifier = nullptr;
    struct sigaction m_previous[std::size(WatchedSignals)]{};
    bool m_caught[std::size(WatchedSignals)]{};
    bool m_closing = false;
};
