#pragma once

#include <QString>

// The log line for a chosen sound file that cannot be played: it names the file as the sound
// field shows it (the file-name part of path) and gives the reason.
QString UnplayableSoundLine(const QString &path, const QString &reason);
