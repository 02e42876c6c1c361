#pragma once

#include <QFileInfo>

#include <algorithm>
#include <QString>

// The part of a path after its last '\', '/' or ':'; the whole text when it has none. Paths
// stored by other systems use other separators, so all three count.
inline QString FileNamePart(const QString &path)
{
    const qsizetype cut = std::max({path.lastIndexOf(QLatin1Char('\\')),
                                    path.lastIndexOf(QLatin1Char('/')),
                                    path.lastIndexOf(QLatin1Char(':'))});
    return path.mid(cut + 1);
}

// True when the system reports an entry at path that is not a directory; never for "".
inline bool IsExistingFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}
