#include "alert/asyncsoundoutput.h"

#include "base/pathtext.h"
#include "soundfixtures.h"

#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

using namespace std::chrono_literals;

namespace {
// What reached the "sound server": one entry per connection. Worker and test meet here; the test
// can hold the server stuck in connecting or in writing, or have it unreachable.
class FakeServer
{
public:
    struct Stream
    {
        int sampleRate = 0;
        qint64 frames = 0;
        bool flushed = false;
        bool drained = false;
    };

    // Waits (bounded, generously) until pred holds; false if it never does.
    template <typename Pred> bool waitFor(Pred pred)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 20s, [&] { return pred(*this); });
    }
    void setStuckConnecting(bool stuck) { set(m_stuckConnecting, stuck); }
    void setStuckWriting(bool stuck) { set(m_stuckWriting, stuck); }
    void setUnreachable(bool unreachable) { set(m_unreachable, unreachable); }
    // The delay the server reports for what was queued: its output latency, which never falls.
    void setLatency(std::chrono::microseconds latency)
    {
        change([&] { m_latency = latency; });
    }
    int latencyAsked() const { return m_latencyAsked; } // read under waitFor only

    std::vector<Stream> streams() const
    {
        const std::lock_guard lock(m_mutex);
        return m_streams;
    }
    int connecting() const { return m_connecting; } // read under waitFor only
    const std::vector<Stream> &streamsLocked() const { return m_streams; }

    PcmStreamOpener opener(const std::shared_ptr<FakeServer> &self);

private:
    class FakeStream;
    void set(bool &flag, bool value)
    {
        {
            const std::lock_guard lock(m_mutex);
            flag = value;
        }
        m_changed.notify_all();
    }
    template <typename Change> void change(Change change)
    {
        {
            const std::lock_guard lock(m_mutex);
            change();
        }
        m_changed.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Stream> m_streams;
    int m_connecting = 0;
    bool m_stuckConnecting = false;
    bool m_stuckWriting = false;
    bool m_unreachable = false;
    std::chrono::microseconds m_latency{0};
    int m_latencyAsked = 0;
};

class FakeServer::FakeStream final : public PcmStream
{
public:
    FakeStream(std::shared_ptr<FakeServer> server, size_t index)
        : m_server(std::move(server)), m_index(index)
    {
    }
    bool write(const float *, qint64 frames) override
    {
        m_server->change([&] { m_server->m_streams[m_index].frames += frames; });
        std::unique_lock lock(m_server->m_mutex);
        m_server->m_changed.wait(lock, [&] { return !m_server->m_stuckWriting; });
        return true;
    }
    std::chrono::microseconds queued() override
    {
        std::chrono::microseconds latency{0};
        m_server->change([&] {
            ++m_server->m_latencyAsked;
            latency = m_server->m_latency;
        });
        return latency;
    }
    void flush() override
    {
        m_server->change([&] { m_server->m_streams[m_index].flushed = true; });
    }
    void drain() override
    {
        m_server->change([&] { m_server->m_streams[m_index].drained = true; });
    }

private:
    std::shared_ptr<FakeServer> m_server;
    size_t m_index;
};

PcmStreamOpener FakeServer::opener(const std::shared_ptr<FakeServer> &self)
{
    // The worker may outlive the output (a stuck worker left behind), so it shares the server.
    return [self](int sampleRate, int, QString &error) -> std::unique_ptr<PcmStream> {
        std::unique_lock lock(self->m_mutex);
        ++self->m_connecting;
        self->m_changed.notify_all();
        self->m_changed.wait(lock, [&] { return !self->m_stuckConnecting; });
        --self->m_connecting;
        if (self->m_unreachable) {
            error = QStringLiteral("Connection refused");
            return nullptr;
        }
        self->m_streams.push_back(Stream{sampleRate});
        const size_t index = self->m_streams.size() - 1;
        lock.unlock();
        self->m_changed.notify_all();
        return std::make_unique<FakeStream>(self, index);
    };
}
// A sound file whose reads wait until the test releases them, as on a hung network mount: each
// open hands the reader one end of a fresh socket pair that nothing is written to.
class StalledFile
{
public:
    FileDescriptor open()
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return {};
        change([&] {
            if (m_released)
                ::shutdown(ends[1], SHUT_WR);
            m_ours.emplace_back(ends[1]);
        });
        return FileDescriptor(ends[0]);
    }
    bool waitForOpens(size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 20s, [&] { return m_ours.size() >= count; });
    }
    size_t opens() const
    {
        const std::lock_guard lock(m_mutex);
        return m_ours.size();
    }
    // Every read ends, now and from now on: the file turns out to hold no sound.
    void release()
    {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        for (const FileDescriptor &end : m_ours)
            ::shutdown(end.get(), SHUT_WR);
    }
    // True once every reader has closed its file (bounded, generously).
    bool waitUntilClosed() const
    {
        const std::lock_guard lock(m_mutex);
        for (const FileDescriptor &end : m_ours) {
            pollfd peer{end.get(), POLLRDHUP, 0};
            if (::poll(&peer, 1, 20000) != 1 || !(peer.revents & POLLHUP))
                return false;
        }
        return true;
    }

private:
    template <typename Change> void change(Change change)
    {
        {
            const std::lock_guard lock(m_mutex);
            change();
        }
        m_changed.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<FileDescriptor> m_ours;
    bool m_released = false;
};
} // namespace

class TestAsyncSoundOutput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void playFile_playsAllOfIt_newConnectionEachTime();
    void playFile_unplayable_silent_data();
    void playFile_unplayable_silent();
    void playFile_noFileThere_systemSound_data();
    void playFile_noFileThere_systemSound();
    void playFile_lookedAtAnewEachPlay();
    void fileCheckStalled_laterSoundsServed();
    void stalledFile_laterSoundsServed();
    void stalledFile_destructionDoesNotWait();
    void noSoundOutput_reportedOncePerOutage();
    void playSystemSound_themeElseDefault_data();
    void playSystemSound_themeElseDefault();
    void newPlay_cutsOffSoundStillPlaying();
    void stuckServer_callsReturn_onlyNewestPlayedAfterwards();
    void stuckServer_destructionDoesNotWait();
    void destruction_cutsOffTheTailInsteadOfDrainingIt();
    void stop_cutsOffTheSoundAtOnce_data();
    void stop_cutsOffTheSoundAtOnce();
    void checkFile_reportsAFileThatCannotBePlayed_data();
    void checkFile_reportsAFileThatCannotBePlayed();
    void unplayableFile_reportedAtTheFirstOfItsFailedPlays();

private:
    // A 16-bit WAV file; the sample rate tells the sounds apart at the server.
    QString tone(const QString &name, int sampleRate, int frames = 1000)
    {
        const QString path = m_dir->filePath(name);
        if (!writeTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, sampleRate, 1, frames))
            return {};
        return path;
    }
    std::unique_ptr<AsyncSoundOutput> output(QString themeSound = {},
                                             std::chrono::milliseconds shutdownWait = 10s,
                                             std::shared_ptr<StalledFile> stalled = nullptr)
    {
        AsyncSoundOutput::Setup setup{m_server->opener(m_server),
                                      [themeSound] { return themeSound; },
                                      fileBytes(tone(QStringLiteral("default.wav"), DefaultRate)),
                                      shutdownWait,
                                      {}};
        if (stalled) {
            // The file is there; only its reads hang.
            writeText(stalledPath(), "RIFF");
            setup.openFile = [stalled, path = stalledPath()](const QString &file) {
                QString error;
                return file == path ? stalled->open() : OpenRegularFileForReading(file, error);
            };
        }
        return std::make_unique<AsyncSoundOutput>(std::move(setup));
    }
    QString stalledPath() const { return m_dir->filePath(QStringLiteral("stalled.wav")); }
    // Files that are there and cannot be played, by name: one that is not a sound, a named pipe
    // (opening it would wait for a writer) and a socket (which no one can open, root included).
    // The socket is bound for as long as the returned descriptor is open.
    FileDescriptor makeUnplayableFiles()
    {
        if (!writeText(m_dir->filePath(QStringLiteral("broken.wav")), "RIFF, no sound\n") ||
            ::mkfifo(QFile::encodeName(m_dir->filePath(QStringLiteral("pipe.wav"))), 0600) != 0)
            return {};
        FileDescriptor locked(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(m_dir->filePath(QStringLiteral("locked.wav")));
        if (size_t(path.size()) >= sizeof address.sun_path)
            return {};
        std::copy(path.begin(), path.end(), address.sun_path);
        if (::bind(locked.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address))
            return {};
        return locked;
    }
    static constexpr int DefaultRate = 22050;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<FakeServer> m_server;
};

void TestAsyncSoundOutput::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_server = std::make_shared<FakeServer>();
}

void TestAsyncSoundOutput::playFile_playsAllOfIt_newConnectionEachTime()
{
    const auto sound = output();
    const QString path = tone(QStringLiteral("alert.wav"), 8000, 3001);

    for (int i = 0; i < 2; ++i) {
        sound->playFile(path);
        QVERIFY(sound->waitUntilIdle(20s));
    }

    const auto streams = m_server->streams();
    QCOMPARE(streams.size(), size_t(2));
    for (const auto &stream : streams) {
        QCOMPARE(stream.sampleRate, 8000);
        QCOMPARE(stream.frames, 3001);
        QVERIFY(stream.drained);
        QVERIFY(!stream.flushed);
    }
}

void TestAsyncSoundOutput::playFile_unplayable_silent_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("not a sound") << "broken.wav";
    QTest::newRow("named pipe") << "pipe.wav"; // opening it would wait for a writer
    QTest::newRow("unreadable") << "locked.wav";
}

void TestAsyncSoundOutput::playFile_unplayable_silent()
{
    QFETCH(QString, name);
    QVERIFY(writeText(m_dir->filePath(QStringLiteral("broken.wav")), "RIFF, no sound\n"));
    QCOMPARE(::mkfifo(QFile::encodeName(m_dir->filePath(QStringLiteral("pipe.wav"))), 0600), 0);
    // A socket cannot be opened by anyone, root included: the file is there but unreadable.
    const FileDescriptor locked(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray lockedPath = QFile::encodeName(m_dir->filePath(QStringLiteral("locked.wav")));
    QVERIFY(size_t(lockedPath.size()) < sizeof address.sun_path);
    std::copy(lockedPath.begin(), lockedPath.end(), address.sun_path);
    QCOMPARE(::bind(locked.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    // A theme sound exists, and still nothing may stand in for the chosen file.
    const auto sound = output(tone(QStringLiteral("theme.wav"), 11025));

    sound->playFile(m_dir->filePath(name));
    QVERIFY(sound->waitUntilIdle(20s));
    QCOMPARE(m_server->streams().size(), size_t(0));

    // The output is free for the next sound.
    sound->playSystemSound();
    QVERIFY(sound->waitUntilIdle(20s));
    const auto streams = m_server->streams();
    QCOMPARE(streams.size(), size_t(1));
    QCOMPARE(streams[0].sampleRate, 11025);
    QCOMPARE(streams[0].frames, 1000);
}

void TestAsyncSoundOutput::playFile_noFileThere_systemSound_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << "missing.wav";
    QTest::newRow("folder") << "folder.wav";
    QTest::newRow("link to nothing") << "dangling.wav";
}

void TestAsyncSoundOutput::playFile_noFileThere_systemSound()
{
    QFETCH(QString, name);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder.wav")));
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("missing.wav")),
                        m_dir->filePath(QStringLiteral("dangling.wav"))));
    const auto sound = output(tone(QStringLiteral("theme.wav"), 11025));

    sound->playFile(m_dir->filePath(name));
    QVERIFY(sound->waitUntilIdle(20s));

    const auto streams = m_server->streams();
    QCOMPARE(streams.size(), size_t(1));
    QCOMPARE(streams[0].sampleRate, 11025);
    QCOMPARE(streams[0].frames, 1000);
}

void TestAsyncSoundOutput::playFile_lookedAtAnewEachPlay()
{
    const auto sound = output(tone(QStringLiteral("theme.wav"), 11025));
    const QString path = tone(QStringLiteral("alert.wav"), 8000);
    const QString kept = m_dir->filePath(QStringLiteral("kept.wav"));
    const auto play = [&] {
        sound->playFile(path);
        return sound->waitUntilIdle(20s);
    };

    QVERIFY(play());
    QVERIFY(QFile::rename(path, kept));
    QVERIFY(play());
    QVERIFY(QFile::rename(kept, path));
    QVERIFY(play());

    std::vector<int> rates;
    for (const auto &stream : m_server->streams())
        rates.push_back(stream.sampleRate);
    QCOMPARE(rates, std::vector<int>({8000, 11025, 8000}));
}

void TestAsyncSoundOutput::fileCheckStalled_laterSoundsServed()
{
    // The look at the file hangs, as a stat on a hung network mount does, until released.
    struct Check
    {
        std::mutex mutex;
        std::condition_variable changed;
        int entered = 0;
        bool released = false;
    };
    const auto check = std::make_shared<Check>();
    const QString stalled = tone(QStringLiteral("stalled.wav"), 16000);
    AsyncSoundOutput::Setup setup{m_server->opener(m_server),
                                  {},
                                  fileBytes(tone(QStringLiteral("default.wav"), DefaultRate)),
                                  10s,
                                  {}};
    setup.isExistingFile = [check, stalled](const QString &path) {
        if (path != stalled)
            return IsExistingFile(path);
        std::unique_lock lock(check->mutex);
        ++check->entered;
        check->changed.notify_all();
        check->changed.wait(lock, [&] { return check->released; });
        return true;
    };
    const auto release = [check] {
        {
            const std::lock_guard lock(check->mutex);
            check->released = true;
        }
        check->changed.notify_all();
    };
    const auto releaseAtEnd = qScopeGuard(release); // leaves no reader hanging after the test
    auto sound = std::make_unique<AsyncSoundOutput>(std::move(setup));

    sound->playFile(stalled);
    {
        std::unique_lock lock(check->mutex);
        QVERIFY(check->changed.wait_for(lock, 20s, [&] { return check->entered == 1; }));
    }
    sound->playFile(stalled); // the repeating alert: not looked at again while the look hangs
    sound->playSystemSound();
    QVERIFY(sound->waitUntilIdle(20s));
    QCOMPARE(m_server->streams().size(), size_t(1));
    QCOMPARE(m_server->streams()[0].sampleRate, int(DefaultRate));
    {
        const std::lock_guard lock(check->mutex);
        QCOMPARE(check->entered, 1);
    }

    // Once the mount answers, the next play of the file is served.
    release();
    sound->playFile(stalled);
    QVERIFY(sound->waitUntilIdle(20s));
    const auto streams = m_server->streams();
    QCOMPARE(streams.size(), size_t(2));
    QCOMPARE(streams[1].sampleRate, 16000);
    QCOMPARE(streams[1].frames, 1000);
}

void TestAsyncSoundOutput::stalledFile_laterSoundsServed()
{
    const auto stalled = std::make_shared<StalledFile>();
    const auto sound = output({}, 10s, stalled);

    sound->playFile(stalledPath());
    QVERIFY(stalled->waitForOpens(1));
    sound->playSystemSound();
    QVERIFY(sound->waitUntilIdle(20s));
    QCOMPARE(m_server->streams().size(), size_t(1));
    QCOMPARE(m_server->streams()[0].sampleRate, int(DefaultRate));

    // The alert repeats the stalled file: it is not opened again while its read still hangs,
    // and the sound after it plays all the same.
    sound->playFile(stalledPath());
    sound->playFile(tone(QStringLiteral("after.wav"), 16000));
    QVERIFY(sound->waitUntilIdle(20s));
    QCOMPARE(stalled->opens(), size_t(1));
    auto streams = m_server->streams();
    QCOMPARE(streams.size(), size_t(2));
    QCOMPARE(streams[1].sampleRate, 16000);
    QCOMPARE(streams[1].frames, 1000);

    // Once the mount answers, the file is read anew at the next play (it holds no sound).
    stalled->release();
    QVERIFY(stalled->waitUntilClosed());
    sound->playFile(stalledPath());
    QVERIFY(stalled->waitForOpens(2));
    QVERIFY(sound->waitUntilIdle(20s));
    QCOMPARE(m_server->streams().size(), size_t(2));
}

void TestAsyncSoundOutput::stalledFile_destructionDoesNotWait()
{
    const auto stalled = std::make_shared<StalledFile>();
    auto sound = output({}, 50ms, stalled);
    sound->playFile(stalledPath());
    QVERIFY(stalled->waitForOpens(1));

    sound.reset(); // would hang here if it waited for the reader

    // The reader left behind ends once its read returns.
    stalled->release();
    QVERIFY(stalled->waitUntilClosed());
    QCOMPARE(m_server->streams().size(), size_t(0));
}

void TestAsyncSoundOutput::noSoundOutput_reportedOncePerOutage()
{
    auto sound = output();
    QSignalSpy failures(sound.get(), &SoundOutput::outputFailed);
    const QString alert = tone(QStringLiteral("alert.wav"), 8000);
    // Plays the alert the given number of times, each to its end.
    const auto playAll = [&](int times) {
        for (int i = 0; i < times; ++i) {
            sound->playFile(alert);
            if (!sound->waitUntilIdle(20s))
                return false;
        }
        QCoreApplication::sendPostedEvents(); // reports come to this thread as events
        return true;
    };

    m_server->setUnreachable(true);
    QVERIFY(playAll(3));
    QCOMPARE(failures.size(), 1);
    QCOMPARE(failures[0][0].toString(), QStringLiteral("no sound output: Connection refused"));

    // A sound that gets through ends the outage; the next one is reported again.
    m_server->setUnreachable(false);
    QVERIFY(playAll(1));
    QCOMPARE(m_server->streams().size(), size_t(1));
    QCOMPARE(failures.size(), 1);
    m_server->setUnreachable(true);
    QVERIFY(playAll(2));
    QCOMPARE(failures.size(), 2);

    // A report still on its way when the output goes is dropped with it.
    m_server->setUnreachable(false);
    QVERIFY(playAll(1));
    m_server->setUnreachable(true);
    sound->playFile(alert);
    QVERIFY(sound->waitUntilIdle(20s));
    sound.reset();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(failures.size(), 2);
}

void TestAsyncSoundOutput::playSystemSound_themeElseDefault_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<int>("expectedRate");
    QTest::newRow("theme sound") << "theme.wav" << 11025;
    QTest::newRow("no theme sound") << "" << int(DefaultRate);
    QTest::newRow("theme sound unplayable") << "broken.wav" << int(DefaultRate);
}

void TestAsyncSoundOutput::playSystemSound_themeElseDefault()
{
    QFETCH(QString, theme);
    QFETCH(int, expectedRate);
    tone(QStringLiteral("theme.wav"), 11025);
    QVERIFY(writeText(m_dir->filePath(QStringLiteral("broken.wav")), "RIFF, no sound\n"));
    const auto sound = output(theme.isEmpty() ? QString() : m_dir->filePath(theme));

    sound->playSystemSound();
    QVERIFY(sound->waitUntilIdle(20s));

    const auto streams = m_server->streams();
    QCOMPARE(streams.size(), size_t(1));
    QCOMPARE(streams[0].sampleRate, expectedRate);
    QCOMPARE(streams[0].frames, 1000);
}

void TestAsyncSoundOutput::newPlay_cutsOffSoundStillPlaying()
{
    const auto sound = output();
    const QString longSound = tone(QStringLiteral("long.wav"), 8000, 80000);
    const QString shortSound = tone(QStringLiteral("short.wav"), 16000, 500);
    m_server->setStuckWriting(true);

    sound->playFile(longSound);
    QVERIFY(m_server->waitFor([](const FakeServer &s) {
        return !s.streamsLocked().empty() && s.streamsLocked()[0].frames > 0;
    }));
    sound->playFile(shortSound);
    m_server->setStuckWriting(false);
    QVERIFY(sound->waitUntilIdle(20s));

    const auto streams = m_server->streams();
    QCOMPARE(streams.size(), size_t(2));
    QVERIFY(streams[0].flushed);
    QVERIFY(!streams[0].drained);
    QVERIFY(streams[0].frames < 80000);
    QCOMPARE(streams[1].sampleRate, 16000);
    QCOMPARE(streams[1].frames, 500);
    QVERIFY(streams[1].drained);
}

void TestAsyncSoundOutput::stuckServer_callsReturn_onlyNewestPlayedAfterwards()
{
    const auto sound = output();
    m_server->setStuckConnecting(true);

    sound->playFile(tone(QStringLiteral("first.wav"), 8000));
    QVERIFY(m_server->waitFor([](const FakeServer &s) { return s.connecting() == 1; }));
    // Had a call waited for the server, the test would hang here.
    sound->playFile(tone(QStringLiteral("second.wav"), 16000));
    sound->playSystemSound();
    sound->playFile(tone(QStringLiteral("newest.wav"), 12000));
    QVERIFY(!sound->waitUntilIdle(0ms));
    m_server->setStuckConnecting(false);
    QVERIFY(sound->waitUntilIdle(20s));

    const auto streams = m_server->streams();
    QCOMPARE(streams.size(), size_t(2));
    QCOMPARE(streams[0].frames, 0); // connected only after the newer requests came
    QCOMPARE(streams[1].sampleRate, 12000);
    QCOMPARE(streams[1].frames, 1000);
}

void TestAsyncSoundOutput::stuckServer_destructionDoesNotWait()
{
    auto sound = output({}, 50ms);
    m_server->setStuckConnecting(true);
    sound->playFile(tone(QStringLiteral("alert.wav"), 8000));
    QVERIFY(m_server->waitFor([](const FakeServer &s) { return s.connecting() == 1; }));

    sound.reset(); // would hang here if it waited for the worker

    QCOMPARE(m_server->streams().size(), size_t(0));
    // The worker left behind ends once the server answers, without playing.
    m_server->setStuckConnecting(false);
    QVERIFY(m_server->waitFor([](const FakeServer &s) { return s.streamsLocked().size() == 1; }));
}

// A server with a long output latency (a Bluetooth headset, say) plays the tail of a sound long
// after the last write; the program's end must not wait for it.
void TestAsyncSoundOutput::destruction_cutsOffTheTailInsteadOfDrainingIt()
{
    m_server->setLatency(5s);
    auto sound = output();
    sound->playFile(tone(QStringLiteral("alert.wav"), 8000, 800));
    // Everything written, and the delay asked twice: it has stopped falling, the tail is playing.
    QVERIFY(m_server->waitFor([](const FakeServer &server) {
        return server.streamsLocked().size() == 1 && server.streamsLocked()[0].frames == 800 &&
               server.latencyAsked() >= 2;
    }));
    sound.reset();
    const auto streams = m_server->streams();
    QVERIFY(streams[0].flushed);
    QVERIFY(!streams[0].drained);
}

void TestAsyncSoundOutput::stop_cutsOffTheSoundAtOnce_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("while it is written") << "writing";
    QTest::newRow("while its tail plays") << "tail";
    QTest::newRow("before it reached the server") << "connecting";
}

void TestAsyncSoundOutput::stop_cutsOffTheSoundAtOnce()
{
    QFETCH(QString, when);
    const auto sound = output();
    const QString longSound = tone(QStringLiteral("long.wav"), 8000, 80000);
    const QString shortSound = tone(QStringLiteral("short.wav"), 16000, 500);

    if (when == QLatin1String("writing")) {
        m_server->setStuckWriting(true);
        sound->playFile(longSound);
        QVERIFY(m_server->waitFor([](const FakeServer &s) {
            return !s.streamsLocked().empty() && s.streamsLocked()[0].frames > 0;
        }));
        sound->stop();
        m_server->setStuckWriting(false);
    } else if (when == QLatin1String("tail")) {
        // Everything written, and the delay asked twice: it has stopped falling, the tail plays.
        m_server->setLatency(5s);
        sound->playFile(tone(QStringLiteral("alert.wav"), 8000, 800));
        QVERIFY(m_server->waitFor([](const FakeServer &s) {
            return s.streamsLocked().size() == 1 && s.streamsLocked()[0].frames == 800 &&
                   s.latencyAsked() >= 2;
        }));
        sound->stop();
    } else {
        // The sound that waits for the server, and the one asked for after it, never play.
        m_server->setStuckConnecting(true);
        sound->playFile(longSound);
        QVERIFY(m_server->waitFor([](const FakeServer &s) { return s.connecting() == 1; }));
        sound->playFile(shortSound);
        sound->stop();
        m_server->setStuckConnecting(false);
    }
    QVERIFY(sound->waitUntilIdle(20s));

    auto streams = m_server->streams();
    QCOMPARE(streams.size(), size_t(1));
    QVERIFY(!streams[0].drained);
    if (when == QLatin1String("connecting"))
        QCOMPARE(streams[0].frames, 0);
    else
        QVERIFY(streams[0].flushed);
    QVERIFY(streams[0].frames < 80000);

    // The next sound plays as ever.
    m_server->setLatency(0us);
    sound->playFile(shortSound);
    QVERIFY(sound->waitUntilIdle(20s));
    streams = m_server->streams();
    QCOMPARE(streams.size(), size_t(2));
    QCOMPARE(streams[1].sampleRate, 16000);
    QCOMPARE(streams[1].frames, 500);
    QVERIFY(streams[1].drained);
}

void TestAsyncSoundOutput::checkFile_reportsAFileThatCannotBePlayed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason"); // empty: not reported

    QTest::newRow("not a sound") << "broken.wav" << "Format not recognised";
    QTest::newRow("named pipe") << "pipe.wav" << "not a regular file";
    QTest::newRow("unreadable") << "locked.wav" << QString::fromLocal8Bit(std::strerror(ENXIO));
    QTest::newRow("sound") << "alert.wav" << "";
    // Their plays give the system sound.
    QTest::newRow("missing") << "missing.wav" << "";
    QTest::newRow("folder") << "folder.wav" << "";
}

void TestAsyncSoundOutput::checkFile_reportsAFileThatCannotBePlayed()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    const FileDescriptor locked = makeUnplayableFiles();
    QVERIFY(locked.isValid());
    tone(QStringLiteral("alert.wav"), 8000);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder.wav")));
    const auto sound = output(tone(QStringLiteral("theme.wav"), 11025));
    QSignalSpy reports(sound.get(), &SoundOutput::fileUnplayable);

    sound->checkFile(m_dir->filePath(name));
    QVERIFY(sound->waitUntilChecked(20s));
    QCoreApplication::sendPostedEvents(); // reports come to this thread as events

    if (reason.isEmpty()) {
        QCOMPARE(reports.size(), 0);
    } else {
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports[0][0].toString(), m_dir->filePath(name));
        QCOMPARE(reports[0][1].toString(), reason);
    }
    QCOMPARE(m_server->streams().size(), size_t(0)); // a check plays nothing
}

void TestAsyncSoundOutput::unplayableFile_reportedAtTheFirstOfItsFailedPlays()
{
    const FileDescriptor locked = makeUnplayableFiles();
    QVERIFY(locked.isValid());
    const QString broken = m_dir->filePath(QStringLiteral("broken.wav"));
    const QString alert = tone(QStringLiteral("alert.wav"), 8000);
    const auto sound = output(tone(QStringLiteral("theme.wav"), 11025));
    QSignalSpy reports(sound.get(), &SoundOutput::fileUnplayable);
    // Plays each file (empty: the system sound) to its end; the number of reports so far.
    const auto play = [&](const QStringList &files) {
        for (const QString &file : files) {
            if (file.isEmpty())
                sound->playSystemSound();
            else
                sound->playFile(file);
            if (!sound->waitUntilIdle(20s))
                return qsizetype(-1);
        }
        if (!sound->waitUntilChecked(20s))
            return qsizetype(-1);
        QCoreApplication::sendPostedEvents();
        return reports.size();
    };

    // A repeating alert: one report.
    QCOMPARE(play({broken, broken, broken}), 1);
    QCOMPARE(reports[0], QVariantList({broken, QStringLiteral("Format not recognised")}));
    // The system sound in between is not a file that played.
    QCOMPARE(play({QString(), broken}), 1);
    // Checked again, as when it is chosen again: the check and the next failed play report it.
    sound->checkFile(broken);
    QCOMPARE(play({broken, broken}), 3);
    // After a file that played, its next failed play is news again.
    QCOMPARE(play({alert, broken, broken}), 4);
    // So is another file that cannot be played.
    QCOMPARE(play({m_dir->filePath(QStringLiteral("pipe.wav")), broken}), 6);
    QCOMPARE(m_server->streams().size(), size_t(2)); // the system sound and the alert
}

QTEST_GUILESS_MAIN(TestAsyncSoundOutput)
#include "tst_asyncsoundoutput.moc"
