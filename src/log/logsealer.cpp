#include "log/logsealer.h"

#include "log/logblock.h"

#include <sys/resource.h>
#include <unistd.h>

LogSealer::LogSealer(std::function<void()> ready) : m_ready(std::move(ready)) {}

LogSealer::~LogSealer()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void LogSealer::seal(std::size_t index, std::shared_ptr<LogBlock> block)
{
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back({index, std::move(block), nullptr});
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_one();
}

std::vector<LogSealer::Sealed> LogSealer::takeSealed()
{
    std::vector<Sealed> taken;
    const std::lock_guard lock(m_mutex);
    taken.swap(m_done);
    m_hasSealed.store(false, std::memory_order_relaxed);
    return taken;
}

std::size_t LogSealer::unfinished() const
{
    const std::lock_guard lock(m_mutex);
    return m_queue.size() + (m_busy ? 1 : 0) + m_done.size();
}

std::vector<LogSealer::Sealed> LogSealer::forget()
{
    std::vector<Sealed> dropped;
    {
        const std::lock_guard lock(m_mutex);
        ++m_generation;
        dropped.swap(m_done);
        dropped.insert(dropped.end(), std::make_move_iterator(m_queue.begin()),
                       std::make_move_iterator(m_queue.end()));
        m_queue.clear();
        m_hasSealed.store(false, std::memory_order_relaxed);
    }
    m_idle.notify_all();
    // One being compressed now is let go by the thread once it is done: a clear waits for
    // nothing.
    return dropped;
}

void LogSealer::wait()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

void LogSealer::run()
{
    // Compressing is never urgent: on a machine that also runs the decoder, the window's thread
    // and the decoder go first when they want the processor.
    setpriority(PRIO_PROCESS, id_t(gettid()), 10);
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop)
            return;
        Sealed job = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        const std::uint64_t generation = m_generation;
        lock.unlock();

        // A block the copy does not make smaller stays as it is: it is handed back without one.
        job.compressed = job.raw->compressed();

        lock.lock();
        if (generation == m_generation && job.compressed) {
            const bool first = m_done.empty();
            m_done.push_back(std::move(job));
            // Done before the lock is let go below: counted as done and as busy at once, the
            // block would look like two to those who count what is not taken in.
            m_busy = false;
            m_hasSealed.store(true, std::memory_order_release);
            if (first && m_ready) {
                // Told outside the lock; the owner may be taking the copies in meanwhile, which
                // costs it at most a look at an empty list.
                lock.unlock();
                m_ready();
                lock.lock();
            }
        } else {
            lock.unlock(); // let go outside the lock
            job = {};
            lock.lock();
        }
        m_busy = false;
        m_idle.notify_all();
    }
}
