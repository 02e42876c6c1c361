#include "alert/sounddecoder.h"

#include <algorithm>

namespace {
FileDescriptor openSoundFile(const QString &path)
{
    QString ignored; // a file that cannot be opened is as silent as one that cannot be decoded
    return path.isEmpty() ? FileDescriptor() : OpenRegularFileForReading(path, ignored);
}
} // namespace

SoundDecoder::SoundDecoder(const QString &path) : SoundDecoder(openSoundFile(path)) {}

SoundDecoder::SoundDecoder(FileDescriptor file)
{
    if (!file.isValid())
        return;
    // The library closes the descriptor when it fails to open it, whatever it is told, so it
    // is handed over for good: closed by sf_close(), or by the failed open.
    m_file = sf_open_fd(file.release(), SFM_READ, &m_info, SF_TRUE);
    checkUsable();
}

SoundDecoder::SoundDecoder(QByteArray data) : m_data(std::move(data))
{
    static SF_VIRTUAL_IO io{&memoryLength, &memorySeek, &memoryRead, &memoryWrite, &memoryTell};
    m_file = sf_open_virtual(&io, SFM_READ, &m_info, this);
    checkUsable();
}

SoundDecoder::~SoundDecoder()
{
    if (m_file)
        sf_close(m_file);
}

void SoundDecoder::checkUsable()
{
    if (m_file && (m_info.channels < 1 || m_info.channels > MaxChannels || m_info.samplerate < 1 ||
                   m_info.samplerate > MaxSampleRate)) {
        sf_close(m_file);
        m_file = nullptr;
    }
}

qint64 SoundDecoder::read(float *buffer, qint64 frames)
{
    if (!m_file || frames <= 0)
        return 0;
    return std::max<sf_count_t>(sf_readf_float(m_file, buffer, frames), 0);
}

sf_count_t SoundDecoder::memoryLength(void *self)
{
    return static_cast<SoundDecoder *>(self)->m_data.size();
}

sf_count_t SoundDecoder::memorySeek(sf_count_t offset, int whence, void *self)
{
    auto *decoder = static_cast<SoundDecoder *>(self);
    sf_count_t base = 0;
    if (whence == SEEK_CUR)
        base = decoder->m_position;
    else if (whence == SEEK_END)
        base = decoder->m_data.size();
    decoder->m_position = std::clamp<sf_count_t>(base + offset, 0, decoder->m_data.size());
    return decoder->m_position;
}

sf_count_t SoundDecoder::memoryRead(void *destination, sf_count_t count, void *self)
{
    auto *decoder = static_cast<SoundDecoder *>(self);
    const sf_count_t available = decoder->m_data.size() - decoder->m_position;
    const sf_count_t n = std::clamp<sf_count_t>(count, 0, available);
    std::copy_n(decoder->m_data.constData() + decoder->m_position, n,
                static_cast<char *>(destination));
    decoder->m_position += n;
    return n;
}

sf_count_t SoundDecoder::memoryWrite(const void *, sf_count_t, void *)
{
    return 0; // opened for reading only
}

sf_count_t SoundDecoder::memoryTell(void *self)
{
    return static_cast<SoundDecoder *>(self)->m_position;
}
