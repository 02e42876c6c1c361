#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

// Starts a program of this build (the decoder simulator, or the test itself again). A cross
// build's tests run under user-mode emulation, where the kernel cannot run the target's programs
// by itself: there the program goes through the same emulator as the test.
inline void startBuiltProgram(QProcess &process, const QString &program,
                              const QStringList &arguments = {})
{
#ifdef MIRELOX_CROSS_EMULATOR
    process.start(QStringLiteral(MIRELOX_CROSS_EMULATOR), QStringList{program} + arguments);
#else
    process.start(program, arguments);
#endif
}

// In a test slot that starts a process: skips where no process can start at all. Qt starts a
// child with clone(CLONE_PIDFD) wherever the kernel has pidfds, and Debian 12's user-mode
// emulator (qemu 7.2) refuses that flag, so a cross build's test under it starts nothing. A
// native run, or one under an emulator that passes the flag on, never skips.
#define SKIP_WHERE_NO_PROCESS_STARTS()                                                             \
    do {                                                                                           \
        if (QProcess::execute(QStringLiteral("true")) == -2)                                       \
            QSKIP("no process starts here: the emulator refuses clone(CLONE_PIDFD)");              \
    } while (false)
