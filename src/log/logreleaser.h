#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Lets go of the log's memory on a thread of its own. Unmapping the blocks of a long log takes
// the system a fraction of a second, the window's thread not a frame: whoever lets go of blocks
// hands over what owns them, and this thread runs each release and then destroys it, with
// whatever it still owns.
class LogReleaser
{
public:
    LogReleaser();
    // Releases what is still handed over before it returns.
    ~LogReleaser();
    LogReleaser(const LogReleaser &) = delete;
    LogReleaser &operator=(const LogReleaser &) = delete;

    // Runs `release` on the releasing thread, then destroys it there; in the order handed over.
    void release(std::function<void()> release);
    // Waits until everything handed over so far is released.
    void wait();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_queue;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread; // started at the first release, which many logs never need
};
