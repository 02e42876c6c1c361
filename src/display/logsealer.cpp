#include "display/logsealer.h"

#include "display/logblock.h"

#include <zstd.h>

LogSealer::LogSealer() = default;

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

void LogSealer::forget()
{
    std::vector<Sealed> dropped;
    std::deque<Sealed> queued;
    {
        std::unique_lock lock(m_mutex);
        ++m_generation;
        dropped.swap(m_done);
        queued.swap(m_queue);
        m_hasSealed.store(false, std::memory_order_relaxed);
        // The block being compressed now, a few milliseconds at most: once it is done, the
        // compressor's memory is free, and a clear that trims the heap gives it back too.
        m_idle.wait(lock, [this] { return !m_busy; });
    }
    m_idle.notify_all();
}

void LogSealer::wait()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

void LogSealer::run()
{
    // The compressor's tables, a megabyte or two, are kept only while blocks wait, so that an
    // idle log, and a cleared one, does not hold them.
    std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(nullptr, &ZSTD_freeCCtx);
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

        if (!context)
            context.reset(ZSTD_createCCtx());
        // A block the copy does not make smaller stays as it is: it is handed back without one.
        job.compressed = job.raw->compressed(context.get());

        lock.lock();
        const bool keep = generation == m_generation && job.compressed;
        if (keep) {
            m_done.push_back(std::move(job));
            m_hasSealed.store(true, std::memory_order_release);
        }
        const bool idle = m_queue.empty();
        if (!keep || idle) {
            // Let go outside the lock.
            lock.unlock();
            job = {};
            if (idle)
                context.reset();
            lock.lock();
        }
        m_busy = false;
        m_idle.notify_all();
    }
}
