#include "alert/asyncsoundoutput.h"

#include "alert/sounddecoder.h"

#include <QMetaObject>
#include <QScopeGuard>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

using namespace std::chrono_literals;

namespace {
// Decoded ahead of the writes: enough to ride out a slow read, little to drop at a cut-off.
constexpr size_t ChunksAhead = 25; // 20 ms each
} // namespace

struct AsyncSoundOutput::Request
{
    // Silence is asked for by a stop: it cuts off the sound as a newer sound would, and plays
    // nothing. A check only opens its file, and is never played.
    enum class Kind { File, System, Silence, Check };

    Kind kind = Kind::Silence;
    QString path;

    bool operator==(const Request &) const = default;
};

// Everything the worker touches. It is shared rather than owned, so that a worker left behind
// at shutdown never reaches into a destroyed object.
struct AsyncSoundOutput::Shared
{
    explicit Shared(Setup s, AsyncSoundOutput *o) : setup(std::move(s)), owner(o) {}

    // True when the sound being played must stop: a newer request waits, or shutdown.
    bool cutOff() const { return pending.has_value() || stopping; }

    const Setup setup;
    std::mutex mutex;
    // For the worker and the readers: a request came, shutdown, or a reader made progress.
    std::condition_variable wake;
    std::condition_variable changed; // for waiters: the worker went idle or finished
    std::optional<Request> pending;
    AsyncSoundOutput *owner; // null once destruction began: failures are no longer reported
    bool outage = false;     // the last stream that was tried could not be opened
    // The file whose failed play was reported last: the plays after it, as an alert repeats,
    // fail without a report until a file plays or is checked.
    QString reportedUnplayable;
    bool busy = false;
    bool stopping = false;
    bool finished = false;
};

// One sound read and decoded by a thread of its own, a little ahead of the writes. The fields
// are guarded by Shared::mutex, and each change is announced on Shared::wake.
struct AsyncSoundOutput::Decoding
{
    explicit Decoding(Request r) : request(std::move(r)) {}

    const Request request;
    bool opened = false; // tried to open; the format is known unless it cannot be decoded
    int sampleRate = 0;  // 0: nothing to play
    int channels = 0;
    std::deque<std::vector<float>> chunks;
    bool ended = false;     // no further chunks will come
    bool abandoned = false; // the worker wants no more
    bool finished = false;  // the file is closed; the thread is about to end
};

struct AsyncSoundOutput::Reader
{
    std::shared_ptr<Decoding> decoding;
    std::thread thread;
};

AsyncSoundOutput::AsyncSoundOutput(Setup setup)
    : m_shared(std::make_shared<Shared>(std::move(setup), this))
{
    m_worker = std::thread(&AsyncSoundOutput::run, m_shared);
}

AsyncSoundOutput::~AsyncSoundOutput()
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->owner = nullptr;
    m_shared->stopping = true;
    m_shared->wake.notify_all();
    const auto deadline = std::chrono::steady_clock::now() + m_shared->setup.shutdownWait;
    const bool finished =
        m_shared->changed.wait_until(lock, deadline, [this] { return m_shared->finished; });
    m_shared->wake.wait_until(lock, deadline, [this] {
        return std::all_of(m_checks.begin(), m_checks.end(),
                           [](const Reader &check) { return check.decoding->finished; });
    });
    lock.unlock();
    // A worker stuck in the sound server, or waiting for a reader stuck in its file, may never
    // return; closing the window must not wait for it, nor for a check stuck in its file. They
    // keep their own share of the state and end with the process.
    if (finished)
        m_worker.join();
    else
        m_worker.detach();
    joinFinished(*m_shared, m_checks);
    for (Reader &check : m_checks)
        check.thread.detach();
}

void AsyncSoundOutput::playFile(const QString &path)
{
    hand(Request{Request::Kind::File, path});
}

void AsyncSoundOutput::playSystemSound()
{
    hand(Request{Request::Kind::System, {}});
}

void AsyncSoundOutput::stop()
{
    hand(Request{Request::Kind::Silence, {}});
}

void AsyncSoundOutput::checkFile(const QString &path)
{
    joinFinished(*m_shared, m_checks);
    const Request request{Request::Kind::Check, path};
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->reportedUnplayable.clear();
        const bool stillChecked =
            std::any_of(m_checks.begin(), m_checks.end(), [&](const Reader &check) {
                return !check.decoding->finished && check.decoding->request == request;
            });
        if (stillChecked)
            return;
    }
    const auto decoding = std::make_shared<Decoding>(request);
    decoding->abandoned = true; // opened only, never read on
    m_checks.push_back(
        Reader{decoding, std::thread(&AsyncSoundOutput::decode, m_shared, decoding)});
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

bool AsyncSoundOutput::waitUntilChecked(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_shared->mutex);
    return m_shared->changed.wait_for(lock, timeout, [this] {
        return std::all_of(m_checks.begin(), m_checks.end(),
                           [](const Reader &check) { return check.decoding->finished; });
    });
}

void AsyncSoundOutput::run(const std::shared_ptr<Shared> &shared)
{
    std::vector<Reader> readers;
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
        play(shared, request, readers);
        {
            const std::lock_guard lock(shared->mutex);
            shared->busy = false;
        }
        shared->changed.notify_all();
        joinFinished(*shared, readers);
    }
    // Every reader has been told to stop and ends at once, unless its file stalls: such a
    // reader is left behind rather than hold up the exit.
    {
        std::unique_lock lock(shared->mutex);
        shared->wake.wait_for(lock, shared->setup.shutdownWait, [&] {
            return std::all_of(readers.begin(), readers.end(),
                               [](const Reader &reader) { return reader.decoding->finished; });
        });
    }
    joinFinished(*shared, readers);
    for (Reader &reader : readers)
        reader.thread.detach();
    {
        const std::lock_guard lock(shared->mutex);
        shared->finished = true;
        shared->busy = false;
    }
    shared->changed.notify_all();
}

void AsyncSoundOutput::joinFinished(Shared &shared, std::vector<Reader> &readers)
{
    std::vector<std::thread> done;
    {
        const std::lock_guard lock(shared.mutex);
        for (auto reader = readers.begin(); reader != readers.end();) {
            if (reader->decoding->finished) {
                done.push_back(std::move(reader->thread));
                reader = readers.erase(reader);
            } else {
                ++reader;
            }
        }
    }
    for (std::thread &thread : done)
        thread.join();
}

void AsyncSoundOutput::play(const std::shared_ptr<Shared> &sharedState, const Request &request,
                            std::vector<Reader> &readers)
{
    if (request.kind == Request::Kind::Silence)
        return; // the sound before it is cut off already
    Shared &shared = *sharedState;
    std::unique_lock lock(shared.mutex);
    // Waits until ready() holds; false when the sound is cut off first.
    const auto waitFor = [&](const auto &ready) {
        shared.wake.wait(lock, [&] { return shared.cutOff() || ready(); });
        return !shared.cutOff();
    };

    // A file still held by a stalled reader is not opened again: an alert repeating a file on a
    // hung mount must not leave a stalled thread behind at every repetition.
    const auto stillRead = [&] {
        return std::any_of(readers.begin(), readers.end(), [&](const Reader &reader) {
            return !reader.decoding->finished && reader.decoding->request == request;
        });
    };
    if (!waitFor([&] { return !stillRead(); }))
        return;

    const auto decoding = std::make_shared<Decoding>(request);
    lock.unlock();
    readers.push_back(
        Reader{decoding, std::thread(&AsyncSoundOutput::decode, sharedState, decoding)});
    lock.lock();
    // The mutex is never held while the server may block (the stream's destruction included),
    // or a play call on the window's thread would wait for it: the stream goes after this guard.
    std::unique_ptr<PcmStream> stream;
    const auto stopReader = qScopeGuard([&] {
        if (!lock.owns_lock())
            lock.lock();
        decoding->abandoned = true;
        lock.unlock();
        shared.wake.notify_all();
    });

    if (!waitFor([&] { return decoding->opened; }))
        return;
    // A chosen file that cannot be decoded stays silent; it never falls back to another sound.
    if (decoding->sampleRate == 0 || !shared.setup.openStream)
        return;
    const int sampleRate = decoding->sampleRate;
    const int channels = decoding->channels;

    lock.unlock();
    QString error;
    stream = shared.setup.openStream(sampleRate, channels, error);
    lock.lock();
    noteOpening(shared, stream != nullptr, error);
    if (!stream || shared.cutOff())
        return;

    // Between two writes of 20 ms each a newer request is noticed.
    for (;;) {
        if (!waitFor([&] { return !decoding->chunks.empty() || decoding->ended; })) {
            lock.unlock();
            stream->flush();
            return;
        }
        if (decoding->chunks.empty())
            break;
        const std::vector<float> chunk = std::move(decoding->chunks.front());
        decoding->chunks.pop_front();
        shared.wake.notify_all(); // room for the reader
        lock.unlock();
        const bool written =
            stream->write(chunk.data(), static_cast<qint64>(chunk.size()) / channels);
        lock.lock();
        if (!written)
            return;
    }

    // The tail still queued in the server plays out, unless a newer request cuts it off. The
    // reported delay falls while the tail plays and stops falling at the server's own output
    // latency once it is heard; only then is it safe to wait uninterruptibly in drain().
    lock.unlock();
    std::chrono::microseconds left = stream->queued();
    while (left > 0us) {
        const auto start = std::chrono::steady_clock::now();
        lock.lock();
        if (shared.wake.wait_for(lock, 10ms, [&shared] { return shared.cutOff(); })) {
            lock.unlock();
            stream->flush();
            return;
        }
        lock.unlock();
        const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
        const std::chrono::microseconds now = stream->queued();
        if (now < 0us || left - now < waited / 2)
            break;
        left = now;
    }
    // What is left is the server's own output latency, waited out so that the end is heard, but
    // cut off at once by a newer sound or by the program's end: only then is drain() short.
    lock.lock();
    if (shared.wake.wait_for(lock, std::max(stream->queued(), 0us),
                             [&shared] { return shared.cutOff(); })) {
        lock.unlock();
        stream->flush();
        return;
    }
    lock.unlock();
    stream->drain();
}

void AsyncSoundOutput::decode(const std::shared_ptr<Shared> &shared,
                              const std::shared_ptr<Decoding> &decoding)
{
    // Opening and reading may stall; nothing else waits for this thread meanwhile.
    const Setup &setup = shared->setup;
    const Request &request = decoding->request;
    std::optional<SoundDecoder> decoder;
    const auto decodeFile = [&](const QString &path) {
        decoder.reset();
        if (setup.openFile && !path.isEmpty())
            decoder.emplace(setup.openFile(path));
        else
            decoder.emplace(path);
    };
    // Looked at on every play: a file deleted or restored meanwhile takes effect at once.
    const bool fileThere =
        (request.kind == Request::Kind::File || request.kind == Request::Kind::Check) &&
        setup.isExistingFile(request.path);
    if (fileThere) {
        decodeFile(request.path);
    } else if (request.kind != Request::Kind::Check) {
        if (setup.findSystemSound)
            decodeFile(setup.findSystemSound());
        if (!decoder || !decoder->isOpen()) {
            decoder.reset();
            decoder.emplace(setup.defaultSound);
        }
    }
    const bool playable = decoder && decoder->isOpen();
    {
        const std::lock_guard lock(shared->mutex);
        decoding->opened = true;
        if (playable) {
            decoding->sampleRate = decoder->sampleRate();
            decoding->channels = decoder->channels();
        }
        if (fileThere)
            noteDecoding(*shared, request, playable ? QString() : decoder->errorString());
    }
    shared->wake.notify_all();

    const bool played = playable && request.kind != Request::Kind::Check;
    const qint64 chunkFrames = played ? std::max(decoder->sampleRate() / 50, 1) : 0;
    const auto chunkSamples = static_cast<size_t>(played ? chunkFrames * decoder->channels() : 0);
    while (chunkFrames > 0) {
        {
            std::unique_lock lock(shared->mutex);
            shared->wake.wait(
                lock, [&] { return decoding->abandoned || decoding->chunks.size() < ChunksAhead; });
            if (decoding->abandoned)
                break;
        }
        std::vector<float> chunk(chunkSamples);
        const qint64 frames = decoder->read(chunk.data(), chunkFrames);
        if (frames <= 0)
            break;
        chunk.resize(static_cast<size_t>(frames * decoder->channels()));
        {
            const std::lock_guard lock(shared->mutex);
            decoding->chunks.push_back(std::move(chunk));
        }
        shared->wake.notify_all();
    }
    decoder.reset();
    {
        const std::lock_guard lock(shared->mutex);
        decoding->ended = true;
        decoding->finished = true;
    }
    shared->wake.notify_all();
    shared->changed.notify_all(); // a check is done
}

// With the mutex held. A file that cannot be decoded is reported at a check, and at the first
// of its plays that fail one after another.
void AsyncSoundOutput::noteDecoding(Shared &shared, const Request &request, const QString &failure)
{
    const bool check = request.kind == Request::Kind::Check;
    if (failure.isEmpty()) {
        if (!check)
            shared.reportedUnplayable.clear();
        return;
    }
    if (!check) {
        if (shared.reportedUnplayable == request.path)
            return;
        shared.reportedUnplayable = request.path;
    }
    if (AsyncSoundOutput *owner = shared.owner) {
        QMetaObject::invokeMethod(
            owner,
            [owner, path = request.path, failure] { Q_EMIT owner->fileUnplayable(path, failure); },
            Qt::QueuedConnection);
    }
}

// With the mutex held.
void AsyncSoundOutput::noteOpening(Shared &shared, bool opened, const QString &error)
{
    if (opened) {
        shared.outage = false;
        return;
    }
    if (error.isEmpty() || shared.outage)
        return;
    shared.outage = true;
    // Queued to the output's own thread; a queued call dies with the output if it goes first.
    if (AsyncSoundOutput *owner = shared.owner) {
        QMetaObject::invokeMethod(
            owner,
            [owner, reason = QString(QStringLiteral("no sound output: ") + error)] {
                Q_EMIT owner->outputFailed(reason);
            },
            Qt::QueuedConnection);
    }
}
