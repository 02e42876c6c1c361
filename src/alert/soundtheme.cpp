/*
 * Finds a theme's sound file by trying paths built from data folders, a shrinking event name and a
 * few extensions. One function builds the folder list from the environment, in order of
 * precedence; the other walks it for each name and returns the first readable file. Neither keeps
 * state, so a changed environment or disk counts at the next call.
 */
#include "alert/soundtheme.h"

#include <QDir>
#include <QFileInfo>

QStringList soundThemeDataDirs()
{
    QStringList dirs;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty() && !qEnvironmentVariableIsEmpty("HOME"))
        home = qEnvironmentVariable("HOME") + QStringLiteral("/.local/share");
    // With neither variable set, home is empty, which is not an absolute path, so no user folder
    // is listed.
    if (QDir::isAbsolutePath(home))
        dirs << home;
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &dir : system.split(u':', Qt::SkipEmptyParts)) {
        // Relative entries are invalid in these variables; following them would depend on the
        // working directory.
        if (QDir::isAbsolutePath(dir) && !dirs.contains(dir))
            dirs << dir;
    }
    return dirs;
}

QString findThemeSound(const QStringList &dataDirs, const QString &theme, const QString &eventName)
{
    static constexpr const char *extensions[] = {".oga", ".ogg", ".wav"};
    // A slash would let the theme name lead out of the sounds folder.
    if (theme.isEmpty() || theme.contains(u'/'))
        return {};
    QString name = eventName;
    while (!name.isEmpty() && !name.contains(u'/')) {
        for (const QString &dir : dataDirs) {
            const QString stem = dir + u"/sounds/" + theme + u"/stereo/" + name;
            for (const char *extension : extensions) {
                const QFileInfo candidate(stem + QLatin1StringView(extension));
                if (candidate.isFile() && candidate.isReadable())
                    return candidate.filePath();
            }
        }
        const qsizetype dash = name.lastIndexOf(u'-');
        if (dash < 0)
            break;
        // A name such as "-x" becomes empty here, which ends the loop.
        name.truncate(dash);
    }
    return {};
}
