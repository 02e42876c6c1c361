#pragma once

#include "base/regularfile.h"

#include <QByteArray>
#include <QString>

#include <sndfile.h>

// Reads a sound file (any format libsndfile knows: PCM, float, mu-law, ADPCM WAVs, Ogg Vorbis, ...)
// as interleaved float samples.
class SoundDecoder
{
public:
    // The most a sound server plays; a header claiming more is broken or hostile, and taking it
    // at its word would size the decoding buffers beyond any memory.
    static constexpr int MaxSampleRate = 384000;
    static constexpr int MaxChannels = 32;

    // Only a regular file is read: a pipe or a device could keep its reader waiting for ever.
    explicit SoundDecoder(const QString &path);
    // Decodes what an open descriptor delivers; the decoder owns it from now on. An invalid
    // descriptor stands for a file that could not be opened, for openError.
    explicit SoundDecoder(FileDescriptor file, const QString &openError = {});
    // Decodes a sound held in memory, such as one compiled in as a resource.
    explicit SoundDecoder(QByteArray data);
    ~SoundDecoder();

    SoundDecoder(const SoundDecoder &) = delete;
    SoundDecoder &operator=(const SoundDecoder &) = delete;

    bool isOpen() const { return m_file != nullptr; }
    int sampleRate() const { return m_info.samplerate; }
    int channels() const { return m_info.channels; }
    // Why the sound cannot be decoded, in a user's words (such as "Format not recognised" or
    // "Permission denied"); empty while it is open.
    const QString &errorString() const { return m_error; }

    // Reads up to frames frames into buffer (room for frames * channels() samples); returns the
    // number of frames read, 0 at the end or on a read error.
    qint64 read(float *buffer, qint64 frames);

private:
    void openFile(FileDescriptor file, const QString &openError);
    void checkOpened();

    static sf_count_t memoryLength(void *self);
    static sf_count_t memorySeek(sf_count_t offset, int whence, void *self);
    static sf_count_t memoryRead(void *destination, sf_count_t count, void *self);
    static sf_count_t memoryWrite(const void *source, sf_count_t count, void *self);
    static sf_count_t memoryTell(void *self);

    QByteArray m_data;
    sf_count_t m_position = 0;
    SF_INFO m_info{};
    SNDFILE *m_file = nullptr;
    QString m_error;
};
