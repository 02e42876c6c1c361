#pragma once

#include <QString>

// Where alert sounds go. Both calls return at once; a new call cuts off a sound still playing.
class SoundOutput
{
public:
    virtual ~SoundOutput() = default;
    // Plays the WAV file at path; a file that cannot be played gives silence.
    virtual void playFile(const QString &path) = 0;
    // Plays the desktop's new-mail notification sound, or a default sound when there is none.
    virtual void playSystemSound() = 0;
};
