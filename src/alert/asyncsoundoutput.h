#pragma once

#include "alert/pcmstream.h"
#include "alert/soundoutput.h"
#include "base/pathtext.h"
#include "base/regularfile.h"

#include <QByteArray>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// Plays sounds on a worker thread of its own. The calling thread only hands the newest request
// over and returns; the worker connects and writes, and cuts a sound off as soon as a newer
// request waits. Requests that come while the worker is busy replace each other, so a stuck
// sound server never piles up work and the newest request is the one played once it recovers.
// Each sound is read from its file by a thread of its own, so a file whose reads stall (a hung
// network mount) holds up only that thread, never the sounds after it. That thread also looks
// whether the file is there: a file that is gone gives the system sound. Checks of a file are
// read by threads of their own too, beside the sounds.
// A play that finds no sound output to open reports it with outputFailed(), and a file that is
// there but cannot be decoded with fileUnplayable().
class AsyncSoundOutput : public SoundOutput
{
public:
    struct Setup
    {
        PcmStreamOpener openStream;
        // Path of the desktop's notification sound, or empty when there is none; asked on the
        // worker at every system-sound play.
        std::function<QString()> findSystemSound;
        // Played when the desktop has no notification sound (or it cannot be decoded).
        QByteArray defaultSound;
        // How long destruction waits for a worker that is stuck in the sound server.
        std::chrono::milliseconds shutdownWait{500};
        // Opens a sound file for reading; by default only a regular file, without waiting, and a
        // file that cannot be opened is reported with the system's reason.
        std::function<FileDescriptor(const QString &path)> openFile;
        // Whether a file to play is there at all (an entry that is not a folder); asked on the
        // file's reader at every play, as it may stall on a hung mount.
        std::function<bool(const QString &path)> isExistingFile = IsExistingFile;
    };

    explicit AsyncSoundOutput(Setup setup);
    // Cuts off the sound; a worker that does not stop within shutdownWait is left behind, as are
    // file readers and checks that are stalled.
    ~AsyncSoundOutput() override;

    AsyncSoundOutput(const AsyncSoundOutput &) = delete;
    AsyncSoundOutput &operator=(const AsyncSoundOutput &) = delete;

    void playFile(const QString &path) override;
    void playSystemSound() override;
    void stop() override;
    // A file whose check still hangs (a stalled mount) is not checked again meanwhile.
    void checkFile(const QString &path) override;

    // Waits until every request has been played out, or for at most timeout; true when idle.
    // For tools and tests: the window never waits for a sound.
    bool waitUntilIdle(std::chrono::milliseconds timeout);
    // The same for the checks of files: true once every check has ended (and sent its report).
    bool waitUntilChecked(std::chrono::milliseconds timeout);

private:
    struct Request;
    struct Shared;
    struct Decoding;
    struct Reader;
    static void run(const std::shared_ptr<Shared> &shared);
    static void play(const std::shared_ptr<Shared> &shared, const Request &request,
                     std::vector<Reader> &readers);
    static void decode(const std::shared_ptr<Shared> &shared,
                       const std::shared_ptr<Decoding> &decoding);
    static void joinFinished(Shared &shared, std::vector<Reader> &readers);
    static void noteOpening(Shared &shared, bool opened, const QString &error);
    static void noteDecoding(Shared &shared, const Request &request, const QString &failure);
    void hand(Request request);

    std::shared_ptr<Shared> m_shared;
    std::thread m_worker;
    std::vector<Reader> m_checks; // started and joined on the output's own thread
};
