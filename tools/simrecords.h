#pragma once

#include <QByteArray>
#include <QRandomGenerator>
#include <QTime>

// Broadcast records as the decoder sends them, for trying the monitor without a radio: calls
// (CQ), ordinary exchanges, alerts, and records of other kinds that only show the decoder is up.
enum class SimKind { Cq, Plain, Alert, Other };

struct SimRecord
{
    SimKind kind = SimKind::Plain;
    QByteArray datagram;
};

class RecordMaker
{
public:
    static constexpr const char *Version = "1.4.2";

    explicit RecordMaker(quint32 seed) : m_random(seed) {}

    // A record of a kind drawn from a mix like a busy band's: mostly calls and exchanges, now
    // and then an alert or a record of another kind.
    SimRecord next(const QTime &utc);
    SimRecord make(SimKind kind, const QTime &utc);

private:
    QByteArray callSign();
    QByteArray grid();
    QByteArray report();
    QByteArray frequency();
    QByteArray messageFor(SimKind kind);

    QRandomGenerator m_random;
};

// The name used in the tool's summary.
const char *SimKindName(SimKind kind);
