#pragma once

#include "support/builtprogram.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A folder on a FUSE mount whose server strace holds up at the named system calls: a slow disk
// or a hung network share (slowmount.sh). Files put in files() show in path(), slowed. With an
// error for the delay ("error=EIO") the calls fail instead, as those of a failing disk do.
// The test using it skips where FUSE, bindfs or strace is missing; the build names the script
// in MIRELOX_SLOWMOUNT_SCRIPT.
class SlowMount
{
public:
    SlowMount(const QString &calls, const QString &delay)
    {
        QProcess script;
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral("bash"),
                     {QStringLiteral(MIRELOX_SLOWMOUNT_SCRIPT), QStringLiteral("mount"),
                      m_folder.path(), calls, delay});
        const bool ended = script.waitForFinished(30'000);
        m_message = QString::fromLocal8Bit(script.readAll()).trimmed();
        m_skipped = ended && script.exitCode() == 77;
        m_mounted = ended && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
        if (!ended)
            m_message = QStringLiteral("slowmount.sh did not end");
    }
    ~SlowMount()
    {
        QProcess::execute(QStringLiteral("bash"), {QStringLiteral(MIRELOX_SLOWMOUNT_SCRIPT),
                                                   QStringLiteral("unmount"), m_folder.path()});
    }
    SlowMount(const SlowMount &) = delete;
    SlowMount &operator=(const SlowMount &) = delete;

    bool mounted() const { return m_mounted; }
    bool skipped() const { return m_skipped; }
    // Why it is not mounted.
    QString message() const { return m_message; }
    // The slowed folder.
    QString path() const { return m_folder.filePath(QStringLiteral("mount")); }
    QString path(const QString &name) const { return QDir(path()).filePath(name); }
    // The same folder, straight.
    QString files() const { return m_folder.filePath(QStringLiteral("files")); }
    QString file(const QString &name) const { return QDir(files()).filePath(name); }

private:
    QTemporaryDir m_folder;
    QString m_message;
    bool m_mounted = false;
    bool m_skipped = false;
};

// In a test slot: skips where the mount cannot be made, fails where it should have been.
#define REQUIRE_SLOW_MOUNT(mount)                                                                  \
    do {                                                                                           \
        SKIP_WHERE_NO_PROCESS_STARTS();                                                            \
        if ((mount).skipped())                                                                     \
            QSKIP(qPrintable((mount).message()));                                                  \
        QVERIFY2((mount).mounted(), qPrintable((mount).message()));                                \
    } while (false)
