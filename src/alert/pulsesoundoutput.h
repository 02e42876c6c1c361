#pragma once

#include "alert/asyncsoundoutput.h"

#include <QByteArray>

// The desktop's sound output: plays through the PulseAudio server (served by PipeWire on newer
// desktops); the system sound is the freedesktop sound theme's new-mail event sound, else the
// program's own short default sound.
class PulseSoundOutput final : public AsyncSoundOutput
{
public:
    PulseSoundOutput();

    // The default sound compiled into the program: a 16-bit PCM WAV file.
    static QByteArray defaultSound();
    // The theme sound played for playSystemSound(), or empty when the theme has none.
    static QString findSystemSound();
};
