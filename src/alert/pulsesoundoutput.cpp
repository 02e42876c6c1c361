#include "alert/pulsesoundoutput.h"

#include "alert/pulsepcmstream.h"
#include "alert/soundtheme.h"

#include <QFile>

// Resources of a static library are registered by name, outside any namespace.
static void registerAlertSounds()
{
    Q_INIT_RESOURCE(alertsounds);
}

PulseSoundOutput::PulseSoundOutput()
    : AsyncSoundOutput(Setup{&PulsePcmStream::open,
                             &PulseSoundOutput::findSystemSound,
                             defaultSound(),
                             // A write blocked in the server is not waited for long: the
                             // program's end must not wait for the sound to play on.
                             std::chrono::milliseconds(100),
                             {}})
{
}

QByteArray PulseSoundOutput::defaultSound()
{
    registerAlertSounds();
    QFile file(QStringLiteral(":/alert/default-alert.wav"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString PulseSoundOutput::findSystemSound()
{
    return findThemeSound(soundThemeDataDirs(), QStringLiteral("freedesktop"),
                          QStringLiteral("message-new-email"));
}
