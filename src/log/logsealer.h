#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class LogBlock;

// Compresses the log's full blocks on a thread of its own, so that the window never waits for
// it; the owner takes the compressed copies in when it is told they are ready, or when it next
// appends.
class LogSealer
{
public:
    struct Sealed
    {
        std::size_t index = 0;
        std::shared_ptr<LogBlock> raw;
        std::shared_ptr<LogBlock> compressed;
    };

    // `ready` is called on the compressing thread when compressed copies wait to be taken where
    // none waited before: the owner's cue to take them in on its own thread.
    explicit LogSealer(std::function<void()> ready = {});
    ~LogSealer();
    LogSealer(const LogSealer &) = delete;
    LogSealer &operator=(const LogSealer &) = delete;

    // Compresses a block that takes no more lines; `index` is the owner's name for it.
    void seal(std::size_t index, std::shared_ptr<LogBlock> block);
    // Cheap enough to ask at every line.
    bool hasSealed() const { return m_hasSealed.load(std::memory_order_acquire); }
    // The blocks compressed since the last call, each with its compressed copy.
    std::vector<Sealed> takeSealed();
    // Blocks handed over and not yet taken back compressed: waiting, being compressed, or done.
    std::size_t unfinished() const;
    // Forgets every block handed over so far, also one being compressed now; what it held is
    // returned, for the caller to let go of where it suits.
    std::vector<Sealed> forget();
    // Waits until every block handed over so far is compressed.
    void wait();

private:
    void run();

    const std::function<void()> m_ready;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Sealed> m_queue;
    std::vector<Sealed> m_done;
    std::atomic<bool> m_hasSealed = false;
    std::uint64_t m_generation = 0;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread; // started at the first block, which many logs never fill
};
