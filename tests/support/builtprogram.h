#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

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
