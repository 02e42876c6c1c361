#include "alert/sounddecoder.h"

#include <algorithm>

SoundDecoder::SoundDecoder(const QString &path)
{
    QString error = QStringLiteral("no file named");
    openFile(path.isEmpty() ? FileDescriptor() : OpenRegularFileForReading(path, error), error);
}

SoundDecoder::SoundDecoder(FileDescriptor file, const QString &openError)
{
    openFile(std::move(file), openError);
}

SoundDecoder::SoundDecoder(QByteArray data) : m_data(std::move(data))
{
    static SF_VIRTUAL_IO io{&memoryLength, &memorySeek, &memoryRead, &memoryWrite, &memoryTell};
    m_file = sf_open_virtual(&io, SFM_READ, &m_info, this);
    checkOpened();
}

SoundDecoder::~SoundDecoder()
{
    if (m_file)
        sf_close(m_file);
}

void SoundDecoder::openFile(FileDescriptor file, const QString &openError)
{
    if (!file.isValid()) {
        m_error = openError.isEmpty() ? QStringLiteral("it cannot be opened") : openError;
        return;
    }
    // The library closes the descriptor when it fails to open it, whatever it is told, so it
    // is handed over for good: closed by sf_close(), or by the failed open.
    m_file = sf_open_fd(file.release(), SFM_READ, &m_info, SF_TRUE);
    checkOpened();
}

void SoundDecoder::checkOpened()
{
    if (!m_file) {
        // The library keeps the reason of a failed open in one place for all threads; two opens
        // that fail at the same moment may swap their reasons, which costs only the wording.
        m_error = QString::fromUtf8(sf_strerror(nullptr)).trimmed();
        if (m_error.endsWith(u'.'))
            m_error.chop(1);
        if (m_error.isEmpty())
            m_error = QStringLiteral("not a sound file");
        return;
    }
    if (m_info.channels < 1 || m_info.channels > MaxChannels) {
        m_error = QStringLiteral("%1 channels, where 1 to %2 are played")
                      .arg(m_info.channels)
                      .arg(MaxChannels);
    } else if (m_info.samplerate < 1 || m_info.samplerate > MaxSampleRate) {
        m_error = QStringLiteral("a sample rate of %1 Hz, where 1 to %2 Hz are played")
                      .arg(m_info.samplerate)
                      .arg(MaxSampleRate);
    } else {
        return;
    }
    sf_close(m_file);
    m_file = nullptr;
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
