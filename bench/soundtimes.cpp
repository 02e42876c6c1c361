// Writes when sounds start and end on a sound server's sink, from its recording:
//
//   parec --raw --format=s16le --rate=44100 --channels=2 --device=SINK.monitor |
//       sound-times [--quiet-ms N]
//
// Prints one line as each change is heard, flushed at once so that a script can follow it:
//   sound <ns>     the first sample of a sound after a silence of at least --quiet-ms (default 300)
//   silence <ns>   the first silent sample after it, once the silence has lasted --quiet-ms
// Times are the monotonic clock (CLOCK_MONOTONIC) in nanoseconds. A sample's time is the moment
// its block was read, less the samples read after it; the recording's own delay comes on top, so
// a sound's start is heard up to that much later than it was played. A sink that mixes a little
// ahead of time hands over samples before they are due, so a start can also be dated a few
// milliseconds early.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr int Channels = 2;
constexpr int SilentAmplitude = 1; // the null sink gives exact zeros when nothing plays

long long monotonicNs()
{
    timespec time{};
    ::clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<long long>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

int main(int argc, char *argv[])
{
    int quietMs = 300;
    for (int at = 1; at < argc; ++at) {
        if (std::strcmp(argv[at], "--quiet-ms") == 0 && at + 1 < argc) {
            quietMs = std::atoi(argv[++at]);
        } else {
            std::fputs("usage: sound-times [--quiet-ms N] < recording\n", stderr);
            return 2;
        }
    }
    const long quietFrames = static_cast<long>(quietMs) * Rate / 1000;
    bool sounding = false;
    long silentFrames = quietFrames; // the recording starts in silence
    long long silenceStart = 0;

    std::vector<char> buffer(1 << 14);
    size_t held = 0; // bytes of an incomplete frame kept from the last read
    for (;;) {
        const ssize_t got = ::read(0, buffer.data() + held, buffer.size() - held);
        const long long now = monotonicNs();
        if (got <= 0)
            return 0;
        const size_t bytes = held + static_cast<size_t>(got);
        const size_t frames = bytes / (2 * Channels);
        for (size_t frame = 0; frame < frames; ++frame) {
            int16_t sample[Channels];
            std::memcpy(sample, buffer.data() + frame * 2 * Channels, sizeof sample);
            bool silent = true;
            for (const int16_t value : sample)
                silent = silent && std::abs(int(value)) <= SilentAmplitude;
            const auto after = static_cast<long long>(frames - 1 - frame);
            const long long frameTime = now - after * 1'000'000'000 / Rate;
            if (!silent) {
                if (!sounding && silentFrames >= quietFrames) {
                    std::printf("sound %lld\n", frameTime);
                    std::fflush(stdout);
                }
                sounding = true;
                silentFrames = 0;
                continue;
            }
            if (silentFrames++ == 0)
                silenceStart = frameTime;
            if (sounding && silentFrames == quietFrames) {
                sounding = false;
                std::printf("silence %lld\n", silenceStart);
                std::fflush(stdout);
            }
        }
        held = bytes - frames * 2 * Channels;
        std::memmove(buffer.data(), buffer.data() + frames * 2 * Channels, held);
    }
}
