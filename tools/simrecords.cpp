/*
 * Makes random decoder datagrams, and plans when lines of which kind are sent. RecordMaker::next()
 * draws a kind and hands it to make(), which joins the fields built by the private helpers with
 * '|'. They all draw from the one seeded generator, so an added or dropped draw changes every
 * record after it for the same seed. PlanDecoderPeriods() builds no datagrams: it returns times
 * and kinds, drawn from the caller's generator.
 */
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
    // The limits are cumulative over 0 to 99: 40% Cq, 35% Plain, 10% Alert and 15% Other. A roll
    // of 80 gives an alert.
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
    // Report, frequency and message stay empty, but their separators remain, so the fields after
    // the time keep their places.
    if (kind == SimKind::Other) {
        // A status record: it carries no message and is never logged.
        datagram += "S|ooooooo|" + time + "|||~|";
        return {kind, datagram};
    }
    // The A in fifth place is what marks an alert; its message is drawn from the same forms as the
    // others. A whole record can read "Mirelox|1.4.2|M|ooooooo|1230|-07|007075500|~|CQ K1AB FN42".
    const QByteArray flags = kind == SimKind::Alert ? "ooooAoo" : "ooooooo";
    datagram +=
        "M|" + flags + '|' + time + '|' + report() + '|' + frequency() + "|~|" + messageFor(kind);
    return {kind, datagram};
}

QByteArray RecordMaker::callSign()
{
    QByteArray call = Prefixes[m_random.bounded(int(std::size(Prefixes)))];
    call += char('0' + m_random.bounded(10));
    // Two or three letters follow the digit.
    const int letters = 2 + m_random.bounded(2);
    for (int i = 0; i < letters; ++i)
        call += char('A' + m_random.bounded(26));
    return call;
}

QByteArray RecordMaker::grid()
{
    QByteArray square;
    // Letters run from A to R, digits from 0 to 9.
    square += char('A' + m_random.bounded(18));
    square += char('A' + m_random.bounded(18));
    square += char('0' + m_random.bounded(10));
    square += char('0' + m_random.bounded(10));
    return square;
}

QByteArray RecordMaker::report()
{
    // The upper bound is excluded, so reports run from -24 to +10, with a sign and two digits: -7
    // becomes "-07".
    return QString::asprintf("%+03d", m_random.bounded(-24, 11)).toLatin1();
}

QByteArray RecordMaker::frequency()
{
    // An offset of 200 to 2999 Hz is added to the dial frequency: 7074 kHz and 1500 Hz give
    // "007075500".
    const int dial = DialKilohertz[m_random.bounded(int(std::size(DialKilohertz)))];
    // The decoder sends the frequency in hertz, zero-padded to nine digits.
    return QString::asprintf("%09d", dial * 1000 + m_random.bounded(200, 3000)).toLatin1();
}

QByteArray RecordMaker::messageFor(SimKind kind)
{
    // One alert in three is a CQ call, the rest are exchanges. The extra draw is made for alerts
    // alone.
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

// The plan comes out in time order, with times counted from the start of the first period. With
// periods at 0 it holds a single burst, without an alert.
std::vector<PlannedRecord> PlanDecoderPeriods(int periods, double periodSeconds,
                                              double decodingSeconds, QRandomGenerator &random)
{
    const auto line = [&random] { return random.bounded(100) < 45 ? SimKind::Cq : SimKind::Plain; };
    std::vector<PlannedRecord> plan;
    // One pass more than there are periods: the last adds just the closing burst and leaves before
    // the stream and the alert.
    for (int period = 0; period <= periods; ++period) {
        const double start = period * periodSeconds;
        const std::size_t burstBegin = plan.size();
        const int decodes = random.bounded(30, 61);
        for (int i = 0; i < decodes; ++i)
            plan.push_back({start, line()});
        if (period == periods)
            break;
        const std::size_t streamBegin = plan.size();
        for (int second = 0; double(second) < periodSeconds; ++second) {
            const int count = random.bounded(5, 11);
            for (int i = 0; i < count; ++i) {
                // Lines sit in the middle of equal slices of the second: 5 lines in second 3 go at
                // 3.1, 3.3, 3.5, 3.7 and 3.9. When a period ends within a second, as at 7.5, the
                // lines from there on are dropped.
                const double at = second + (i + 0.5) / count;
                if (at < periodSeconds)
                    plan.push_back({start + at, line()});
            }
        }
        // Where this period's alert goes: the lines from one time to another of the period.
        double from = 0;
        // An empty range stands for the burst. With periods of 15 s and 2.5 s of decoding, period
        // 0 uses its burst, period 1 the lines from 12.5 to 15 s, and period 2 those from 5 to 10
        // s.
        double to = 0;
        switch (period % 3) {
        case 0:
            break;
        case 1:
            from = periodSeconds - decodingSeconds;
            to = periodSeconds;
            break;
        default:
            from = periodSeconds / 3;
            to = 2 * periodSeconds / 3;
            break;
        }
        std::vector<std::size_t> choices;
        if (to <= from) {
            for (std::size_t i = burstBegin; i < streamBegin; ++i)
                choices.push_back(i);
        } else {
            for (std::size_t i = streamBegin; i < plan.size(); ++i) {
                if (plan[i].atSeconds >= start + from && plan[i].atSeconds < start + to)
                    choices.push_back(i);
            }
        }
        // An existing line is turned into the alert, so the number of lines does not change. If no
        // line falls in the range, the period has no alert.
        if (!choices.empty())
            plan[choices[random.bounded(int(choices.size()))]].kind = SimKind::Alert;
    }
    return plan;
}
