#pragma once

#include "alert/pcmstream.h"

#include <pulse/simple.h>

// A playback stream on the PulseAudio server (or PipeWire's PulseAudio service), opened anew for
// every sound so that a restarted server is simply found again by the next sound.
class PulsePcmStream final : public PcmStream
{
public:
    // The opener for AsyncSoundOutput; nullptr when the server cannot be reached (error then
    // holds the server library's reason) or the format is not one a stream can have.
    static std::unique_ptr<PcmStream> open(int sampleRate, int channels, QString &error);
    ~PulsePcmStream() override;

    PulsePcmStream(const PulsePcmStream &) = delete;
    PulsePcmStream &operator=(const PulsePcmStream &) = delete;

    bool write(const float *samples, qint64 frames) override;
    std::chrono::microseconds queued() override;
    void flush() override;
    void drain() override;

private:
    PulsePcmStream(pa_simple *connection, int channels);

    pa_simple *m_connection;
    int m_channels;
};
