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
                             std::chrono::milliseconds(500),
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
