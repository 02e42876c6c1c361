/*
 * Opens a path without waiting and passes on only regular files; FileDescriptor owns the result,
 * so each early return also closes what was opened.
 */
#include "base/regularfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void FileDescriptor::reset()
{
    // Zero is a valid descriptor; the member turns -1 before close runs, so a second reset closes
    // nothing.
    if (m_descriptor >= 0)
        ::close(std::exchange(m_descriptor, -1));
}

FileDescriptor OpenRegularFileForReading(const QString &path, QString &error)
{
    FileDescriptor file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.isValid()) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }
    struct ::stat status = {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        error = QStringLiteral("not a regular file");
        return {};
    }
    // A regular file never blocks; the flag only mattered for the open.
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    return file;
}
