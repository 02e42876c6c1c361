/*
 * Helpers for sound tests: one writes a tone through libsndfile, the others read and write whole
 * files, reporting failure by their return value.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sndfile.h>

#include <cmath>
#include <vector>

// Writes a sine tone of amplitude 0.5 in the given libsndfile format (e.g. SF_FORMAT_WAV |
// SF_FORMAT_PCM_16); false when libsndfile refuses.
inline bool writeTone(const QString &path, int format, int sampleRate, int channels, int frames)
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<float> samples(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    for (int frame = 0; frame < frames; ++frame) {
        // Channels are interleaved and carry the same sample: with two channels, frame 3 fills
        // elements 6 and 7.
        for (int channel = 0; channel < channels; ++channel)
            samples[static_cast<size_t>(frame * channels + channel)] =
                0.5f * static_cast<float>(std::sin(frame * 0.3));
    }
    const sf_count_t written = sf_writef_float(file, samples.data(), frames);
    sf_close(file);
    // A short write counts as failure too.
    return written == frames;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // An unreadable file and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}
