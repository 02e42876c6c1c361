// Times how soon a sound falls silent after a command, from the samples a sound server played:
//
//   parec --raw --format=s16le --rate=44100 --channels=2 --device=SINK.monitor |
//       silence-watch [--wait-ms N] [--quiet-ms N] -- COMMAND [ARGS...]
//
// Reads the recording on standard input, waits until a sound has been playing for N ms (default
// 2000) from its first sample, runs COMMAND (such as `xdotool key Escape`) and prints one line:
//   from_start_ms=  from just before COMMAND started to the first sample of the silence
//   from_end_ms=    from COMMAND's end (for xdotool: the key has been sent) to the same sample
// The silence is the first run of silent samples after COMMAND started that lasts --quiet-ms
// (default 1000). A sample's time is the moment its block was read, less the samples read after
// it; the recording's own delay comes on top, so the figures are upper bounds.
// Exit status 1 when no sound came within 30 s, or it did not fall silent within 60 s.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Rate = 44100;
constexpr int Channels = 2;
constexpr int SilentAmplitude = 1; // the null sink gives exact zeros when nothing plays

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace

int main(int argc, char *argv[])
{
    int waitMs = 2000;
    int quietMs = 1000;
    int at = 1;
    for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at) {
        if (std::strcmp(argv[at], "--wait-ms") == 0 && at + 1 < argc)
            waitMs = std::atoi(argv[++at]);
        else if (std::strcmp(argv[at], "--quiet-ms") == 0 && at + 1 < argc)
            quietMs = std::atoi(argv[++at]);
        else
            break;
    }
    if (at + 1 >= argc || std::strcmp(argv[at], "--") != 0) {
        std::fputs("usage: silence-watch [--wait-ms N] [--quiet-ms N] -- COMMAND [ARGS...]\n",
                   stderr);
        return 2;
    }
    char **command = argv + at + 1;

    std::optional<Clock::time_point> soundStart;
    std::optional<Clock::time_point> commandStart;
    std::atomic<bool> commandDone{false};
    Clock::time_point commandEnd;
    std::thread runner;
    std::optional<Clock::time_point> silenceStart; // of the silent run seen last
    long silentFrames = 0;
    const long quietFrames = static_cast<long>(quietMs) * Rate / 1000;
    const Clock::time_point begin = Clock::now();

    std::vector<char> buffer(1 << 14);
    size_t held = 0; // bytes of an incomplete frame kept from the last read
    for (;;) {
        const ssize_t got = ::read(0, buffer.data() + held, buffer.size() - held);
        const Clock::time_point now = Clock::now();
        if (got <= 0) {
            std::fputs("silence-watch: the recording ended\n", stderr);
            return 1;
        }
        const size_t bytes = held + static_cast<size_t>(got);
        const size_t frames = bytes / (2 * Channels);
        for (size_t frame = 0; frame < frames; ++frame) {
            const auto *sample =
                reinterpret_cast<const int16_t *>(buffer.data()) + frame * Channels;
            bool silent = true;
            for (int channel = 0; channel < Channels; ++channel)
                silent = silent && std::abs(int(sample[channel])) <= SilentAmplitude;
            const auto after = static_cast<long>(frames - 1 - frame); // frames read after it
            const auto frameTime = now - std::chrono::microseconds(after * 1'000'000 / Rate);
            if (!soundStart) {
                if (!silent)
                    soundStart = frameTime;
                continue;
            }
            if (!commandStart)
                continue;
            if (frameTime < *commandStart)
                continue;
            if (!silent) {
                silentFrames = 0;
                silenceStart.reset();
                continue;
            }
            if (silentFrames++ == 0)
                silenceStart = frameTime;
            if (silentFrames >= quietFrames && commandDone) {
                runner.join();
                std::printf("from_start_ms=%.1f from_end_ms=%.1f\n",
                            msBetween(*commandStart, *silenceStart),
                            msBetween(commandEnd, *silenceStart));
                return 0;
            }
        }
        held = bytes - frames * 2 * Channels;
        std::memmove(buffer.data(), buffer.data() + frames * 2 * Channels, held);

        if (!soundStart && msBetween(begin, now) > 30'000) {
            std::fputs("silence-watch: no sound came\n", stderr);
            return 1;
        }
        if (soundStart && !commandStart && msBetween(*soundStart, now) >= waitMs) {
            commandStart = Clock::now();
            pid_t pid = 0;
            if (posix_spawnp(&pid, command[0], nullptr, nullptr, command, environ) != 0) {
                std::perror("silence-watch: cannot run the command");
                return 1;
            }
            // Waited for beside the reads, so that every block is read as it comes.
            runner = std::thread([pid, &commandEnd, &commandDone] {
                int status = 0;
                ::waitpid(pid, &status, 0);
                commandEnd = Clock::now();
                commandDone = true;
            });
        }
        if (commandStart && msBetween(*commandStart, now) > 60'000) {
            std::fputs("silence-watch: the sound did not fall silent\n", stderr);
            if (runner.joinable())
                runner.join();
            return 1;
        }
    }
}
