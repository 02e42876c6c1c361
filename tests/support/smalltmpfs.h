#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

// A folder on a file system of its own, a few hundred kilobytes large: a disk that fills up.
// Mounting takes root (or the right to mount); the test using it skips elsewhere. It is
// unmounted when the object goes, whatever the test's end.
class SmallTmpfs
{
public:
    explicit SmallTmpfs(qint64 bytes)
    {
        if (!m_folder.isValid()) {
            m_message = QStringLiteral("no temporary folder");
            return;
        }
        const QByteArray size = "size=" + QByteArray::number(bytes);
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_folder.path()).constData(), "tmpfs",
                            MS_NOSUID | MS_NODEV, size.constData()) == 0;
        if (!m_mounted) {
            m_skipped = errno == EPERM || errno == EACCES;
            m_message = QStringLiteral("cannot mount a tmpfs here: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    ~SmallTmpfs()
    {
        // Lazily: a file a failed test left open must not keep the mount.
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder.path()).constData(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs &) = delete;
    SmallTmpfs &operator=(const SmallTmpfs &) = delete;

    bool mounted() const { return m_mounted; }
    bool skipped() const { return m_skipped; }
    QString message() const { return m_message; }
    QString path(const QString &name) const { return QDir(m_folder.path()).filePath(name); }
    QStringList files() const
    {
        return QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // Writes a file of the given size; false when the file system has no room for it.
    bool put(const QString &name, qint64 bytes) const
    {
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly) && file.write(QByteArray(bytes, 'x')) == bytes &&
               file.flush();
    }
    // Fills the file system up to its last byte with a file of that name.
    bool fill(const QString &name) const
    {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray page(4096, 'x');
        while (file.write(page) == page.size()) {
        }
        // A last part of a page, where the file system counts finer than pages.
        while (file.write(page.constData(), 1) == 1) {
        }
        return file.error() == QFileDevice::ResourceError;
    }

private:
    QTemporaryDir m_folder;
    bool m_mounted = false;
    bool m_skipped = false;
    QString m_message;
};

// In a test slot: skips where no tmpfs can be mounted, fails where it should have been.
#define REQUIRE_SMALL_TMPFS(tmpfs)                                                                 \
    do {                                                                                           \
        if ((tmpfs).skipped())                                                                     \
            QSKIP(qPrintable((tmpfs).message()));                                                  \
        QVERIFY2((tmpfs).mounted(), qPrintable((tmpfs).message()));                                \
    } while (false)
