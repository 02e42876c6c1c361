#pragma once

#include <QDateTime>
#include <QElapsedTimer>

// Time as the monitor needs it: local wall-clock time for what the user reads, and a monotonic
// millisecond count for measuring silences and alert durations, so that a daylight-saving step
// or a clock adjustment never stretches or cuts them. Tests substitute a clock they can move.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime localNow() const = 0;
    virtual qint64 elapsedMs() const = 0;
};

class SystemClock final : public Clock
{
public:
    SystemClock() { m_started.start(); }
    QDateTime localNow() const override { return QDateTime::currentDateTime(); }
    qint64 elapsedMs() const override { return m_started.elapsed(); }

private:
    QElapsedTimer m_started;
};
