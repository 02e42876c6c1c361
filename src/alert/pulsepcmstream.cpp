/*
 * Plays float samples over PulseAudio's blocking simple API. open() checks the format, sizes the
 * server's buffer and connects; a stream object is made only once that has worked, so the other
 * methods use the connection without testing it. Each stream owns its connection and frees it when
 * destroyed.
 */
#include "alert/pulsepcmstream.h"

#include <pulse/error.h>
#include <pulse/sample.h>

using namespace std::chrono_literals;

namespace {
// A short server buffer keeps writes paced to the sound, so a newer sound is noticed between two
// writes; flushing then drops only this much. Playback starts after one write's worth is queued.
constexpr pa_usec_t BufferLength = 100'000;
constexpr pa_usec_t StartLength = 20'000;
} // namespace

std::unique_ptr<PcmStream> PulsePcmStream::open(int sampleRate, int channels, QString &error)
{
    if (sampleRate < 1 || channels < 1)
        return nullptr;
    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_FLOAT32NE;
    sampleFormat.rate = static_cast<uint32_t>(sampleRate);
    // Capped before narrowing, since 257 channels would wrap to 1 and look valid. The test below
    // uses the uncapped count, so such a format is still refused.
    sampleFormat.channels = static_cast<uint8_t>(qMin(channels, 255));
    if (channels > static_cast<int>(PA_CHANNELS_MAX) || !pa_sample_spec_valid(&sampleFormat))
        return nullptr;

    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<uint32_t>(-1);
    // At 48000 Hz in stereo a frame is 8 bytes, so the target is 38400 bytes and playback starts
    // at 7680. The fields set to -1 are left to the server.
    buffer.tlength = static_cast<uint32_t>(pa_usec_to_bytes(BufferLength, &sampleFormat));
    buffer.prebuf = static_cast<uint32_t>(pa_usec_to_bytes(StartLength, &sampleFormat));
    buffer.minreq = static_cast<uint32_t>(-1);
    buffer.fragsize = static_cast<uint32_t>(-1);

    int code = 0;
    pa_simple *connection = pa_simple_new(nullptr, "Mirelox Monitor", PA_STREAM_PLAYBACK, nullptr,
                                          "alert sound", &sampleFormat, nullptr, &buffer, &code);
    if (!connection) {
        error = QString::fromUtf8(pa_strerror(code));
        return nullptr;
    }
    return std::unique_ptr<PcmStream>(new PulsePcmStream(connection, channels));
}

PulsePcmStream::PulsePcmStream(pa_simple *connection, int channels)
    : m_connection(connection), m_channels(channels)
{
}

PulsePcmStream::~PulsePcmStream()
{
    // Does not wait for queued sound; drain() has to come first if it is to be heard.
    pa_simple_free(m_connection);
}

bool PulsePcmStream::write(const float *samples, qint64 frames)
{
    const size_t bytes =
        static_cast<size_t>(frames) * static_cast<size_t>(m_channels) * sizeof(float);
    int error = 0;
    return pa_simple_write(m_connection, samples, bytes, &error) == 0;
}

std::chrono::microseconds PulsePcmStream::queued()
{
    int error = 0;
    const pa_usec_t latency = pa_simple_get_latency(m_connection, &error);
    // The failure value is unsigned, so it is caught before the conversion to a signed duration.
    if (latency == static_cast<pa_usec_t>(-1))
        return -1us;
    return std::chrono::microseconds(latency);
}

void PulsePcmStream::flush()
{
    int error = 0;
    pa_simple_flush(m_connection, &error);
}

void PulsePcmStream::drain()
{
    int error = 0;
    pa_simple_drain(m_connection, &error);
}
