#pragma once

#include <QString>
#include <QStringList>

// Finding an event sound of a freedesktop sound theme.

// The folders that may hold sound themes, most important first: the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share), then $XDG_DATA_DIRS (else /usr/local/share:/usr/share).
QStringList soundThemeDataDirs();

// Full path of the theme's stereo sound for eventName, or an empty string when the theme has none.
// A name that is not found is retried without its last "-" part ("message-new-email",
// "message-new", "message"): the more specific name wins over the order of the folders.
QString findThemeSound(const QStringList &dataDirs, const QString &theme, const QString &eventName);
