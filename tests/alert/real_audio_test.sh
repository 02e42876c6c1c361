#!/usr/bin/env bash
# Plays sounds through the program's sound output into a private PulseAudio server with a null
# sink, records the sink's monitor and checks what came out.
# Usage: real_audio_test.sh <play-alert-sound executable>
# Needs pulseaudio, pulseaudio-utils and sox (scripts/deps.sh test); runs as root or as a user,
# with or without a desktop, and leaves no server behind.
set -euo pipefail

player=$(realpath "$1")
source "$(dirname "$(realpath "$0")")/../support/soundserver.sh"
for tool in pulseaudio pactl pacat parec sox; do
    if ! command -v "$tool" > /dev/null; then
        echo "FAIL: $tool is missing; install the test packages with scripts/deps.sh test" >&2
        exit 1
    fi
done

work=$(mktemp -d)
recorder_pid=
cleanup() {
    [ -z "$recorder_pid" ] || helpers+=("$recorder_pid")
    stop_helpers
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

use_private_home "$work"
mkdir -p "$work/empty"

# Test sounds, each with an explicit sample format (sox would write 32-bit samples otherwise).
pcm16=(-r 44100 -c 1 -b 16 -e signed-integer)
sox -n "${pcm16[@]}" "$work/loud.wav" synth 0.5 sine 1000 gain -6
sox -n "${pcm16[@]}" "$work/long.wav" synth 2.0 sine 440 gain -6
sox -n "${pcm16[@]}" "$work/short.wav" synth 0.3 sine 3000 gain -6
sox -n -r 8000 -c 1 -b 16 -e signed-integer "$work/minute.wav" synth 60 sine 440 vol 0.5
printf 'RIFF, but not a sound at all\n' > "$work/broken.wav"

wait_for() { # wait_for <tries of 50 ms> <command...>
    local tries=$1
    shift
    until "$@" > /dev/null 2>&1; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.05
    done
}
if ! start_sound_server alerts "$work/server.log"; then
    echo "FAIL: the private sound server did not start" >&2
    cat "$work/server.log" >&2
    exit 1
fi

# The null sink starts with a two-second block and renders small blocks only after it; a silent
# low-latency stream keeps it running, so the monitor then records everything played into it.
start_keepalive_stream
if ! wait_for 200 null_sink_settled; then
    echo "FAIL: the null sink did not settle" >&2
    exit 1
fi

raw=(-t raw -r 44100 -e signed-integer -b 16 -c 2)
recorders() { [ "$(pactl list source-outputs short | wc -l)" -ge 1 ]; }
# record <name> <player arguments...>: records while the player runs.
record() {
    local name=$1
    shift
    parec --raw --device=alerts.monitor --latency-msec=20 --format=s16le --rate=44100 \
        --channels=2 > "$work/$name.raw" &
    recorder_pid=$!
    # Recording has begun once the first (silent) samples arrived, not when the stream exists.
    wait_for 100 recorders
    wait_for 100 test -s "$work/$name.raw"
    "$player" "$@" 2>> "$work/player.log"
    # What was played last is still on its way through the sink and the monitor.
    sleep 0.2
    kill "$recorder_pid"
    wait "$recorder_pid" 2> /dev/null || true
    recorder_pid=
}
rms() { # rms <name> [sox effects...]
    local name=$1
    shift
    sox "${raw[@]}" "$work/$name.raw" -n "$@" stat 2>&1 | awk '/^RMS +amplitude/ { print $3 }'
}
sounding() { # sounding <name>: seconds from the first to the last sample that is not silent
    sox "${raw[@]}" "$work/$1.raw" -n silence 1 1 0.1% reverse silence 1 1 0.1% reverse stat \
        2>&1 | awk '/^Length/ { print $3 }'
}

failures=0
check() { # check <what> <value> <awk condition on v> <expectation>
    if awk -v v="$2" "BEGIN { exit !($3) }"; then
        printf 'ok    %-52s %s\n' "$1" "$2"
    else
        printf 'FAIL  %-52s %s (expected %s)\n' "$1" "$2" "$4"
        failures=$((failures + 1))
    fi
}

record loud "file:$work/loud.wav"
check "16-bit WAV file: RMS" "$(rms loud)" "v > 0.1" "above 0.1"
check "16-bit WAV file: seconds of sound (0.5 in the file)" "$(sounding loud)" \
    "v > 0.48 && v < 0.6" "all of it, nothing more"

theme=$(XDG_DATA_HOME="$work/empty" XDG_DATA_DIRS=/usr/share "$player" --which 2>/dev/null)
check "system sound found in the theme" "$theme" "v ~ /\/sounds\/freedesktop\/stereo\/message\./" \
    "the freedesktop theme's message sound"
XDG_DATA_HOME="$work/empty" XDG_DATA_DIRS=/usr/share record theme system
check "theme sound: RMS" "$(rms theme)" "v > 0.005" "not silent"

XDG_DATA_HOME="$work/empty" XDG_DATA_DIRS="$work/empty" record default system
check "no theme, default sound: RMS" "$(rms default)" "v > 0.1" "above 0.1"

record broken "file:$work/broken.wav"
check "unplayable file: RMS" "$(rms broken)" "v == 0" "0"

# A named pipe as the chosen file: silent, and the next sound still plays.
mkfifo "$work/pipe.wav"
XDG_DATA_HOME="$work/empty" XDG_DATA_DIRS="$work/empty" record pipe "file:$work/pipe.wav" pause:200 system
check "named pipe, then the system sound: RMS" "$(rms pipe)" "v > 0.1" "above 0.1"

record muted
check "nothing played: RMS" "$(rms muted)" "v == 0" "0"

# The file is checked, as when it is chosen, and then played as a repeating alert does: reported
# at the check and at the first failed play only.
"$player" "check:$work/broken.wav" "file:$work/broken.wav" pause:200 "file:$work/broken.wav" \
    pause:200 "file:$work/broken.wav" 2> "$work/unplayable.log"
cat "$work/unplayable.log" >> "$work/player.log"
check "unplayable file: reports" \
    "$(grep -cxF "file unplayable: $work/broken.wav: Format not recognised" "$work/unplayable.log")" \
    "v == 2" "2, at the check and at the first play"

# A stop cuts a long sound off at once: the player is idle after it, without waiting a minute.
record stopped "file:$work/minute.wav" pause:500 stop
check "stopped: seconds of sound (60 in the file, stop after 0.5)" "$(sounding stopped)" \
    "v > 0.3 && v < 3" "about 0.5"

record cut "file:$work/long.wav" pause:400 "file:$work/short.wav"
check "cut off: the first sound started, RMS below 1 kHz" "$(rms cut lowpass 1000)" "v > 0.02" \
    "above 0.02"
check "cut off: the second sound played, RMS above 2 kHz" "$(rms cut highpass 2000)" "v > 0.02" \
    "above 0.02"
check "cut off: seconds of sound (2.3 uncut)" "$(sounding cut)" "v > 0.5 && v < 1.2" \
    "between 0.5 and 1.2"

# No server at the address: the alert is silent and says why, once for both plays.
PULSE_SERVER="unix:$work/nowhere" "$player" system pause:100 system 2> "$work/nowhere.log" || true
cat "$work/nowhere.log" >> "$work/player.log"
check "no server: failures reported for two plays" \
    "$(grep -c '^output failed: no sound output: Connection refused$' "$work/nowhere.log")" \
    "v == 1" "1"

# A server that accepts connections but never answers: the play call still returns at once and
# the program still ends, leaving the stuck worker behind.
kill -STOP "$sound_server_pid"
start=$(date +%s%N)
status=0
timeout 15 "$player" --no-wait "file:$work/loud.wav" pause:300 2>> "$work/player.log" || status=$?
seconds=$(awk -v ns=$(($(date +%s%N) - start)) 'BEGIN { printf "%.2f", ns / 1e9 }')
kill -CONT "$sound_server_pid"
check "stuck server: the player ends (exit status)" "$status" "v == 0" "0, not killed"
check "stuck server: seconds until it ended" "$seconds" "v < 10" "well below the 15 s limit"

echo "play calls:"
sed 's/^/    /' "$work/player.log"
if [ "$failures" -ne 0 ]; then
    echo "server log:"
    cat "$work/server.log"
    exit 1
fi
