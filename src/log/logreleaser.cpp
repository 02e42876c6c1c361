/*
 * Passes jobs through one queue to a thread that runs them one at a time with the mutex let go, so
 * a slow job does not hold up a caller handing over another.
 */
#include "log/logreleaser.h"

LogReleaser::LogReleaser() = default;

LogReleaser::~LogReleaser()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void LogReleaser::release(std::function<void()> release)
{
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(release));
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_one();
}

void LogReleaser::wait()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

void LogReleaser::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        // The queue decides, not m_stop, so jobs still waiting at destruction are run first.
        if (m_queue.empty())
            return; // stopping, with nothing left to release
        std::function<void()> job = std::move(m_queue.front());
        m_queue.pop_front();
        // Set before the lock is let go, or wait() could see an empty queue and return mid-job.
        m_busy = true;
        lock.unlock();
        job();
        job = nullptr; // what it still owns goes here, outside the lock
        lock.lock();
        m_busy = false;
        m_idle.notify_all();
    }
}
