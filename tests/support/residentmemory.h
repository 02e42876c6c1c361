#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QThread>

#include <algorithm>

#include <unistd.h>

// The process's resident memory in bytes, as the kernel counts it; 0 where it cannot be read.
inline qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// For benchmarks: the resident memory once it has stopped falling (at most `limitMs` later), the
// event loop running meanwhile; a cleared log's memory goes back on a thread of its own.
inline qint64 residentBytesOnceSteady(int limitMs = 10'000)
{
    QElapsedTimer clock;
    clock.start();
    qint64 lowest = residentBytes();
    for (int steadyChecks = 0; steadyChecks < 2 && clock.elapsed() < limitMs;) {
        QCoreApplication::processEvents();
        QThread::msleep(250);
        const qint64 resident = residentBytes();
        steadyChecks = lowest - resident < 64 * 1024 ? steadyChecks + 1 : 0;
        lowest = std::min(lowest, resident);
    }
    return lowest;
}
