#pragma once

#include <QByteArray>
#include <QRandomGenerator>
#include <QTime>

#include <vector>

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

// One record of a planned band: when it goes, in seconds from the band's start, and its kind.
struct PlannedRecord
{
    double atSeconds = 0;
    SimKind kind = SimKind::Plain;
};

// A band in the decoder's pattern over receive periods of periodSeconds. The decoder takes the
// last decodingSeconds of each period to decode and then sends what it found at once, so each
// period opens with a burst of 30 to 60 decodes, and goes on with 5 to 10 lines a second to its
// end, its last seconds included; after the last period comes its burst. One line of each period
// is an alert, by turns in its burst, in its last seconds and in its middle third, which keeps
// the alerts several seconds apart; the other lines are calls and exchanges.
std::vector<PlannedRecord> PlanDecoderPeriods(int periods, double periodSeconds,
                                              double decodingSeconds, QRandomGenerator &random);
