/*
 * Fills both texts in one arg() call, so "%2" in a file name stays literal.
 */
#include "app/soundreports.h"

#include "base/pathtext.h"

QString UnplayableSoundLine(const QString &path, const QString &reason)
{
    return QStringLiteral("Error: alert sound \"%1\" cannot be played: %2")
        .arg(FileNamePart(path), reason);
}
