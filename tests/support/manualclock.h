#pragma once

#include "base/clock.h"

// A clock that only moves when the test says so.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2019, 4, 5), QTime(14, 5, 9)))
        : m_now(std::move(start))
    {
    }

    QDateTime localNow() const override { return m_now; }
    qint64 elapsedMs() const override { return m_elapsedMs; }

    void advanceMs(qint64 ms)
    {
        m_elapsedMs += ms;
        m_now = m_now.addMSecs(ms);
    }
    // A wall-clock step (daylight saving, manual adjustment): monotonic time does not move.
    void stepWallClock(qint64 ms) { m_now = m_now.addMSecs(ms); }
    void setLocalNow(const QDateTime &now) { m_now = now; }

private:
    QDateTime m_now;
    qint64 m_elapsedMs = 1'000'000;
};
