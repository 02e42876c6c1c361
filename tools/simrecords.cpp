#include "simrecords.h"

#include <iterator>

namespace {
const char *const Prefixes[] = {"DL", "G", "F",  "K",  "W",  "JA", "VK", "PY",
                                "EA", "I", "SP", "OH", "UA", "ZS", "VE", "LU"};
const int DialKilohertz[] = {1840, 3573, 7074, 10136, 14074, 18100, 21074, 24915, 28074};
const char *const Closings[] = {"RR73", "RRR", "73"};
} // namespace

const char *SimKindName(SimKind kind)
{
    switch (kind) {
    case SimKind::Cq:
        return "CQ";
    case SimKind::Plain:
        return "plain";
    case SimKind::Alert:
        return "alert";
    case SimKind::Other:
        break;
    }
    return "other";
}

SimRecord RecordMaker::next(const QTime &utc)
{
    const int roll = m_random.bounded(100);
    const SimKind kind = roll < 40   ? SimKind::Cq
                         : roll < 75 ? SimKind::Plain
                         : roll < 85 ? SimKind::Alert
                                     : SimKind::Other;
    return make(kind, utc);
}

SimRecord RecordMaker::make(SimKind kind, const QTime &utc)
{
    const QByteArray time = utc.toString(QStringLiteral("HHmm")).toLatin1();
    QByteArray datagram = QByteArray("Mirelox|") + Version + '|';
    if (kind == SimKind::Other) {
        // A status record: it carries no message and is never logged.
        datagram += "S|ooooooo|" + time + "|||~|";
        return {kind, datagram};
    }
    const QByteArray flags = kind == SimKind::Alert ? "ooooAoo" : "ooooooo";
    datagram +=
        "M|" + flags + '|' + time + '|' + report() + '|' + frequency() + "|~|" + messageFor(kind);
    return {kind, datagram};
}

QByteArray RecordMaker::callSign()
{
    QByteArray call = Prefixes[m_random.bounded(int(std::size(Prefixes)))];
    call += char('0' + m_random.bounded(10));
    const int letters = 2 + m_random.bounded(2);
    for (int i = 0; i < letters; ++i)
        call += char('A' + m_random.bounded(26));
    return call;
}

QByteArray RecordMaker::grid()
{
    QByteArray square;
    square += char('A' + m_random.bounded(18));
    square += char('A' + m_random.bounded(18));
    square += char('0' + m_random.bounded(10));
    square += char('0' + m_random.bounded(10));
    return square;
}

QByteArray RecordMaker::report()
{
    return QString::asprintf("%+03d", m_random.bounded(-24, 11)).toLatin1();
}

QByteArray RecordMaker::frequency()
{
    const int dial = DialKilohertz[m_random.bounded(int(std::size(DialKilohertz)))];
    // The decoder sends the frequency in hertz, zero-padded to nine digits.
    return QString::asprintf("%09d", dial * 1000 + m_random.bounded(200, 3000)).toLatin1();
}

QByteArray RecordMaker::messageFor(SimKind kind)
{
    if (kind == SimKind::Cq || (kind == SimKind::Alert && m_random.bounded(3) == 0)) {
        const QByteArray dx = m_random.bounded(4) == 0 ? "DX " : "";
        return "CQ " + dx + callSign() + ' ' + grid();
    }
    const QByteArray pair = callSign() + ' ' + callSign() + ' ';
    switch (m_random.bounded(4)) {
    case 0:
        return pair + grid();
    case 1:
        return pair + report();
    case 2:
        return pair + 'R' + report();
    default:
        return pair + Closings[m_random.bounded(int(std::size(Closings)))];
    }
}
