#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>

// One connection to the sound server that plays one sound of interleaved float samples.
// All calls may block (a busy or stuck server); they are made on the sound worker only.
class PcmStream
{
public:
    virtual ~PcmStream() = default;
    // Queues frames; blocks while the server's buffer is full. False when the connection failed.
    virtual bool write(const float *samples, qint64 frames) = 0;
    // How long until everything queued so far has been heard, the server's own output latency
    // included (so it stays above zero once all is heard); negative when unknown.
    virtual std::chrono::microseconds queued() = 0;
    // Drops everything queued but not yet heard.
    virtual void flush() = 0;
    // Waits until everything queued has been heard.
    virtual void drain() = 0;
};

// Opens a stream for the given format; nullptr when there is no server or it refuses the format.
// When no stream could be opened for any sound, such as with no server, error says why; it stays
// empty when only this format is refused.
using PcmStreamOpener =
    std::function<std::unique_ptr<PcmStream>(int sampleRate, int channels, QString &error)>;
