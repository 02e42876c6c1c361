// Takes one core the way the decoder does: busy for the last seconds of each receive period,
// idle the rest of it. Start one per core, at the program's own priority, beside the monitor:
//
//   decoder-load --start-at EPOCH_SECONDS --periods N [--period 15] [--busy 3]
//
// The first period starts at the given wall-clock time; the load runs from --busy seconds before
// the end of each period to its end, and the program ends with the last period.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char *argv[])
{
    double startAt = 0;
    int periods = 0;
    double period = 15;
    double busy = 3;
    for (int at = 1; at + 1 < argc; at += 2) {
        if (std::strcmp(argv[at], "--start-at") == 0)
            startAt = std::atof(argv[at + 1]);
        else if (std::strcmp(argv[at], "--periods") == 0)
            periods = std::atoi(argv[at + 1]);
        else if (std::strcmp(argv[at], "--period") == 0)
            period = std::atof(argv[at + 1]);
        else if (std::strcmp(argv[at], "--busy") == 0)
            busy = std::atof(argv[at + 1]);
        else
            periods = 0;
    }
    if (argc % 2 == 0 || startAt <= 0 || periods <= 0 || period <= 0 || busy <= 0 ||
        busy > period) {
        std::fputs("usage: decoder-load --start-at EPOCH_SECONDS --periods N [--period S] "
                   "[--busy S]\n",
                   stderr);
        return 2;
    }
    using Steady = std::chrono::steady_clock;
    using Seconds = std::chrono::duration<double>;
    // The wall clock says when the periods start; the monotonic clock keeps their pace.
    const double untilStart =
        startAt - Seconds(std::chrono::system_clock::now().time_since_epoch()).count();
    const Steady::time_point start =
        Steady::now() + std::chrono::duration_cast<Steady::duration>(Seconds(untilStart));
    const auto at = [start](double seconds) {
        return start + std::chrono::duration_cast<Steady::duration>(Seconds(seconds));
    };
    volatile unsigned long long spins = 0;
    for (int i = 0; i < periods; ++i) {
        std::this_thread::sleep_until(at((i + 1) * period - busy));
        const Steady::time_point end = at((i + 1) * period);
        while (Steady::now() < end) {
            for (int k = 0; k < 10000; ++k)
                spins = spins + 1;
        }
    }
    return 0;
}
