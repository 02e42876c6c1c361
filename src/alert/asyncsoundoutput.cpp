#include "alert/asyncsoundoutput.h"

#include "alert/sounddecoder.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

using namespace std::chrono_literals;

struct AsyncSoundOutput::Request
{
    bool systemSound = false;
    QString path;
};

// Everything the worker touches. It is shared rather than owned, so that a worker left behind
// at shutdown never reaches into a destroyed object.
struct AsyncSoundOutput::Shared
{
    explicit Shared(Setup s) : setup(std::move(s)) {}

    // True when the sound being played must stop: a newer request waits, or shutdown.
    bool cutOff() const { return pending.has_value() || stopping; }

    const Setup setup;
    std::mutex mutex;
    std::condition_variable wake;    // for the worker: a request came, or shutdown
    std::condition_variable changed; // for waiters: the worker went idle or finished
    std::optional<Request> pending;
    bool busy = false;
    bool stopping = false;
    bool finished = false;
};

AsyncSoundOutput::AsyncSoundOutput(Setup setup)
    : m_shared(std::make_shared<Shared>(std::move(setup)))
{
    m_worker = std::thread(&AsyncSoundOutput::run, m_shared);
}

AsyncSoundOutput::~AsyncSoundOutput()
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->stopping = true;
    m_shared->wake.notify_all();
    const bool finished = m_shared->changed.wait_for(lock, m_shared->setup.shutdownWait,
                                                     [this] { return m_shared->finished; });
    lock.unlock();
    // A worker stuck in the sound server may never return; closing the window must not wait for
    // it. It keeps its own share of the state and ends with the process.
    if (finished)
        m_worker.join();
    else
        m_worker.detach();
}

void AsyncSoundOutput::playFile(const QString &path)
{
    hand(Request{false, path});
}

void AsyncSoundOutput::playSystemSound()
{
    hand(Request{true, {}});
}

void AsyncSoundOutput::hand(Request request)
{
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->pending = std::move(request);
    }
    m_shared->wake.notify_all();
}

bool AsyncSoundOutput::waitUntilIdle(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_shared->mutex);
    return m_shared->changed.wait_for(lock, timeout, [this] {
        return m_shared->finished || (!m_shared->pending && !m_shared->busy);
    });
}

void AsyncSoundOutput::run(const std::shared_ptr<Shared> &shared)
{
    for (;;) {
        Request request;
        {
            std::unique_lock lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->cutOff(); });
            if (shared->stopping)
                break;
            request = std::move(*shared->pending);
            shared->pending.reset();
            shared->busy = true;
        }
        play(*shared, request);
        {
            const std::lock_guard lock(shared->mutex);
            shared->busy = false;
        }
        shared->changed.notify_all();
    }
    {
        const std::lock_guard lock(shared->mutex);
        shared->finished = true;
        shared->busy = false;
    }
    shared->changed.notify_all();
}

void AsyncSoundOutput::play(Shared &shared, const Request &request)
{
    const auto cutOff = [&shared] {
        const std::lock_guard lock(shared.mutex);
        return shared.cutOff();
    };

    std::optional<SoundDecoder> decoder;
    if (!request.systemSound) {
        decoder.emplace(request.path);
    } else {
        if (shared.setup.findSystemSound)
            decoder.emplace(shared.setup.findSystemSound());
        if (!decoder || !decoder->isOpen()) {
            decoder.reset();
            decoder.emplace(shared.setup.defaultSound);
        }
    }
    // A chosen file that cannot be decoded stays silent; it never falls back to another sound.
    if (!decoder->isOpen() || !shared.setup.openStream)
        return;

    const std::unique_ptr<PcmStream> stream =
        shared.setup.openStream(decoder->sampleRate(), decoder->channels());
    if (!stream || cutOff())
        return;

    // Writes of 20 ms each: between two of them a newer request is noticed.
    const qint64 chunkFrames = std::max(decoder->sampleRate() / 50, 1);
    std::vector<float> buffer(static_cast<size_t>(chunkFrames * decoder->channels()));
    for (;;) {
        const qint64 frames = decoder->read(buffer.data(), chunkFrames);
        if (frames <= 0)
            break;
        if (cutOff()) {
            stream->flush();
            return;
        }
        if (!stream->write(buffer.data(), frames))
            return;
    }

    // The tail still queued in the server plays out, unless a newer request cuts it off. The
    // reported delay falls while the tail plays and stops falling at the server's own output
    // latency once it is heard; only then is it safe to wait uninterruptibly in drain().
    std::chrono::microseconds left = stream->queued();
    while (left > 0us) {
        const auto start = std::chrono::steady_clock::now();
        {
            std::unique_lock lock(shared.mutex);
            if (shared.wake.wait_for(lock, 10ms, [&shared] { return shared.cutOff(); })) {
                lock.unlock();
                stream->flush();
                return;
            }
        }
        const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
        const std::chrono::microseconds now = stream->queued();
        if (now < 0us || left - now < waited / 2)
            break;
        left = now;
    }
    stream->drain();
}
