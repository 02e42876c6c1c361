// Sends broadcast records like the decoder's to a UDP port, so the monitor can be tried without
// a radio. It always ends by itself after the given number of records:
//     build/tools/mirelox-decoder-sim --port 2238 --count 50 --rate 5
//     build/tools/mirelox-decoder-sim --burst --count 10000 --quiet
// or, in the decoder's own pattern, a busy band over a number of 15-second receive periods:
//     build/tools/mirelox-decoder-sim --periods 4
#include "simrecords.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
constexpr qint64 MaxCount = 10'000'000;
constexpr double MaxRate = 1'000'000.0;
// Bounds the time a run by count and rate may take; main compares it with the planned count
// divided by the rate.
constexpr double MaxPlannedSeconds = 24 * 3600.0;
constexpr int MaxPeriodSeconds = 3600;
// The decoder decodes in the last seconds of each period.
constexpr double DecodingSeconds = 3.0;

// Ends the program with status 2, which sets bad options and failed setup apart from the 1 that
// main returns when records could not be sent. As it never returns, callers need no error path
// after it.
[[noreturn]] void fail(const QString &text)
{
    std::fprintf(stderr, "mirelox-decoder-sim: %s\n", qPrintable(text));
    std::exit(2);
}

// Reads an option as a decimal whole number, both bounds included. Text that is no number, or too
// large for 64 bits, clears ok and ends the program like a value out of range. The casts to
// narrower types in main rely on these bounds.
qint64 numberOption(const QCommandLineParser &parser, const QString &name, qint64 low, qint64 high)
{
    bool ok = false;
    const qint64 value = parser.value(name).toLongLong(&ok);
    if (!ok || value < low || value > high)
        fail(
            QStringLiteral("--%1 takes a whole number from %2 to %3").arg(name).arg(low).arg(high));
    return value;
}

// Nanoseconds of the system's monotonic clock, which a change of the wall clock does not move.
// Another process on the same machine can compare its own readings with these: 12 s and 5 ns give
// 12000000005.
qint64 monotonicNs()
{
    timespec time{};
    ::clock_gettime(CLOCK_MONOTONIC, &time);
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}
} // namespace

// Checks the options first, then opens the time file and the socket, so a wrong option ends the
// run before anything is sent. After that one of two loops paces the records, both through the
// same send lambda, and a summary closes the run. Returns 0 when each record was sent and 1 when
// some failed.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mirelox-decoder-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Sends decoder broadcast records (calls, exchanges, alerts and status records) to a UDP "
        "port, then stops."));
    parser.addHelpOption();
    parser.addOptions({
        {{QStringLiteral("a"), QStringLiteral("address")},
         QStringLiteral("IPv4 address to send to (default 127.0.0.1)."),
         QStringLiteral("ip"),
         QStringLiteral("127.0.0.1")},
        {{QStringLiteral("p"), QStringLiteral("port")},
         QStringLiteral("UDP port to send to (default 2238)."),
         QStringLiteral("port"),
         QStringLiteral("2238")},
        {{QStringLiteral("n"), QStringLiteral("count")},
         QStringLiteral("Number of records to send (default 20)."),
         QStringLiteral("n"),
         QStringLiteral("20")},
        {{QStringLiteral("r"), QStringLiteral("rate")},
         QStringLiteral("Records per second (default 2)."),
         QStringLiteral("per-second"),
         QStringLiteral("2")},
        {{QStringLiteral("b"), QStringLiteral("burst")},
         QStringLiteral("Send all records at once, as fast as possible.")},
        {{QStringLiteral("s"), QStringLiteral("seed")},
         QStringLiteral("Seed of the record mix, to repeat a run exactly."),
         QStringLiteral("n")},
        {{QStringLiteral("q"), QStringLiteral("quiet")},
         QStringLiteral("Print only the summary, not every record.")},
        {QStringLiteral("periods"),
         QStringLiteral("Send a busy band in the decoder's pattern for n receive periods instead "
                        "of --count records: each period opens with a burst of 30 to 60 decodes "
                        "and goes on with 5 to 10 lines a second, one of them an alert; after the "
                        "last period comes its burst."),
         QStringLiteral("n")},
        {QStringLiteral("period"),
         QStringLiteral("Length of a receive period in seconds, with --periods (default 15)."),
         QStringLiteral("seconds"), QStringLiteral("15")},
        {QStringLiteral("start-at"),
         QStringLiteral("With --periods, when the first period starts, in seconds since the epoch "
                        "(default: the next whole period of the clock, as the decoder's periods)."),
         QStringLiteral("time")},
        {QStringLiteral("sent-times"),
         QStringLiteral("Append a line for each record sent to the file: the monotonic clock "
                        "when it went, in nanoseconds, and its kind."),
         QStringLiteral("file")},
    });
    // Handles --help and unknown options by itself and ends the program there.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        fail(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));

    const QByteArray address = parser.value(QStringLiteral("address")).toLatin1();
    const auto port = static_cast<quint16>(numberOption(parser, QStringLiteral("port"), 1, 65535));
    // Checked with --periods too, where the default of 20 passes and the plan's size later
    // replaces it.
    const qint64 planned = numberOption(parser, QStringLiteral("count"), 1, MaxCount);
    const bool burst = parser.isSet(QStringLiteral("burst"));
    const bool quiet = parser.isSet(QStringLiteral("quiet"));
    bool rateOk = false;
    const double rate = parser.value(QStringLiteral("rate")).toDouble(&rateOk);
    // Written as !(rate > 0.0) so that "nan", which parses as a number but fails every comparison,
    // is refused as well.
    if (!rateOk || !(rate > 0.0) || rate > MaxRate)
        fail(QStringLiteral("--rate takes a number above 0 and up to %1").arg(MaxRate));
    // The first record goes at once, so n records have n - 1 gaps. At 2 per second, 172801 records
    // take exactly 86400 s and are accepted; one more is refused.
    if (!burst && double(planned - 1) / rate > MaxPlannedSeconds)
        fail(QStringLiteral("--count and --rate would keep sending for more than a day"));
    // Without --seed the low 32 bits of the current time in milliseconds serve, so runs normally
    // differ.
    const quint32 seed =
        parser.isSet(QStringLiteral("seed"))
            ? static_cast<quint32>(numberOption(parser, QStringLiteral("seed"), 0, 0xFFFFFFFF))
            : static_cast<quint32>(QDateTime::currentMSecsSinceEpoch());

    const bool pattern = parser.isSet(QStringLiteral("periods"));
    // Asks isSet rather than the values, because count and rate have defaults and would look given
    // in every run.
    if (pattern &&
        (parser.isSet(QStringLiteral("count")) || parser.isSet(QStringLiteral("rate")) || burst))
        fail(QStringLiteral("--periods sends the decoder's pattern: it takes no --count, --rate "
                            "or --burst"));
    const int periods =
        pattern ? int(numberOption(parser, QStringLiteral("periods"), 1, 10'000)) : 0;
    // The lower bound of 4 keeps a period longer than the 3 seconds of decoding that the plan
    // places in it.
    const int period = int(numberOption(parser, QStringLiteral("period"), 4, MaxPeriodSeconds));
    qint64 startAtMs = 0;
    if (parser.isSet(QStringLiteral("start-at"))) {
        bool ok = false;
        // Fractions are kept to the millisecond: 100.25 becomes 100250. Text that is no number
        // leaves ok false.
        startAtMs = qint64(parser.value(QStringLiteral("start-at")).toDouble(&ok) * 1000.0);
        if (!ok || startAtMs <= 0)
            fail(QStringLiteral("--start-at takes a time in seconds since the epoch"));
    } else {
        const qint64 periodMs = qint64(period) * 1000;
        // Division drops the started period and + 1 moves to the next. With 15 s periods, 40000 ms
        // gives 2 + 1 = 3 and so 45000 ms. Exactly on a boundary it waits a whole period: 45000
        // gives 60000.
        startAtMs = (QDateTime::currentMSecsSinceEpoch() / periodMs + 1) * periodMs;
    }
    std::FILE *sentTimes = nullptr;
    if (parser.isSet(QStringLiteral("sent-times"))) {
        // Appends, so lines of earlier runs in the same file stay; the "e" closes the file in any
        // program started from here.
        sentTimes = std::fopen(qPrintable(parser.value(QStringLiteral("sent-times"))), "ae");
        if (!sentTimes)
            fail(QStringLiteral("cannot write to %1: %2")
                     .arg(parser.value(QStringLiteral("sent-times")),
                          QString::fromLocal8Bit(std::strerror(errno))));
    }

    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    // Takes only a numeric dotted address; a host name is refused, as nothing here looks names up.
    if (::inet_pton(AF_INET, address.constData(), &target.sin_addr) != 1)
        fail(QStringLiteral("%1 is not an IPv4 address").arg(QString::fromLatin1(address)));
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        fail(QStringLiteral("cannot open a socket: %1")
                 .arg(QString::fromLocal8Bit(std::strerror(errno))));
    const int on = 1;
    // Lets a broadcast address such as 255.255.255.255 be given as the target.
    ::setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);

    RecordMaker maker(seed);
    // Indexed by the record's kind, in the order the summary prints: CQ, plain, alert, other.
    qint64 sentByKind[4] = {};
    qint64 failed = 0;
    const auto send = [&](const SimRecord &record) {
        // Taken before sendto, so the time the call itself needs counts towards any delay measured
        // from it.
        const qint64 at = monotonicNs();
        const ssize_t sent =
            ::sendto(socket, record.datagram.constData(), size_t(record.datagram.size()), 0,
                     reinterpret_cast<const sockaddr *>(&target), sizeof target);
        // An error gives -1, which never equals the size. The record is counted as failed and the
        // run goes on. Success only means that the system took the datagram, not that anyone
        // received it.
        if (sent != record.datagram.size()) {
            ++failed;
            return;
        }
        ++sentByKind[int(record.kind)];
        if (sentTimes)
            std::fprintf(sentTimes, "%lld %s\n", static_cast<long long>(at),
                         SimKindName(record.kind));
        if (!quiet)
            std::printf("%s\n", record.datagram.constData());
    };
    const auto start = std::chrono::steady_clock::now();
    qint64 count = pattern ? 0 : planned;
    if (pattern) {
        // A generator of its own for the plan, from the same seed as the maker, so one seed
        // repeats both the timing and the record mix.
        QRandomGenerator random(seed);
        const std::vector<PlannedRecord> plan =
            PlanDecoderPeriods(periods, period, DecodingSeconds, random);
        count = qint64(plan.size());
        // The wall clock says when the band starts; the monotonic clock keeps its pace.
        const auto bandStart =
            start + std::chrono::milliseconds(startAtMs - QDateTime::currentMSecsSinceEpoch());
        for (const PlannedRecord &record : plan) {
            // Each record waits for its own point on the band's time line, so a late one does not
            // push back the rest. With the start 5 s away, a record planned at 2.5 s goes 7.5 s
            // after `start`. Points already past do not wait, so a start time in the past sends
            // the overdue records back to back.
            std::this_thread::sleep_until(
                bandStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(record.atSeconds)));
            send(maker.make(record.kind, QDateTime::currentDateTimeUtc().time()));
        }
    } else {
        const std::chrono::duration<double> spacing(1.0 / rate);
        // Due times are counted from `start`, not from the previous record, so small delays do not
        // add up: at rate 2, record 3 is due at 1.5 s. A burst skips the waiting altogether.
        for (qint64 i = 0; i < count; ++i) {
            if (!burst && i > 0)
                std::this_thread::sleep_until(
                    start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                spacing * double(i)));
            send(maker.next(QDateTime::currentDateTimeUtc().time()));
        }
    }
    if (sentTimes)
        std::fclose(sentTimes);
    ::close(socket);

    // Each pass of a loop adds either to failed or to one kind, so the four kinds add up to the
    // sent total.
    std::printf("sent %lld of %lld records to %s:%u: %lld CQ, %lld plain, %lld alert, %lld other",
                static_cast<long long>(count - failed), static_cast<long long>(count),
                address.constData(), unsigned(port), static_cast<long long>(sentByKind[0]),
                static_cast<long long>(sentByKind[1]), static_cast<long long>(sentByKind[2]),
                static_cast<long long>(sentByKind[3]));
    if (failed > 0)
        std::printf("; %lld could not be sent", static_cast<long long>(failed));
    std::printf("\n");
    return failed > 0 ? 1 : 0;
}
