#!/usr/bin/env bash
# How long the monitor takes to end after its window is asked to close, as at a logout: under
# Xvfb, with an alert repeating a long sound file into a private PulseAudio server (null sink)
# so that a sound is playing at every close, then again with no sound server at all.
# Each close is timed from the close request to the process's end; prints every time and the
# median of each case.
#
# Usage: bash bench/close_to_exit.sh [-n N] [-b BUILD_DIR]
#   -n  closes in each case (default 9)
#   -b  build folder holding mirelox-monitor and tools/close-window (default build)
# Needs: xvfb, xdotool, pulseaudio, sox (bash scripts/deps.sh test installs them).
set -euo pipefail

runs=9
build=build
while getopts "n:b:" option; do
    case "$option" in
        n) runs=$OPTARG ;;
        b) build=$OPTARG ;;
        *) sed -n '8,10p' "$0" >&2; exit 2 ;;
    esac
done
monitor=$(realpath "$build/mirelox-monitor")
closer=$(realpath "$build/tools/close-window")

source "$(dirname "$(realpath "$0")")/../tests/support/realprogram.sh"
source "$(dirname "$(realpath "$0")")/../tests/support/soundserver.sh"
run_in_scratch_session CLOSE_BENCH_UNDER_XVFB "xdotool pulseaudio pactl sox" "$0" "$@"

use_private_home "$work"
sox -n -r 44100 -c 2 -b 16 -e signed-integer long.wav synth 5 sine 440 gain -12

# Milliseconds, without starting a process that the machine's load would delay.
now_ms() { local t=${EPOCHREALTIME/./}; echo $((t / 1000)); }

# One close: an alert that repeats the five-second file every second ("test", interval 1 s)
# has been sounding for a while when the close comes.
close_once() {
    printf 'PORT: 2238\r\nINTV: 0\r\nDURN: 6\r\nALRT: Y\r\nAMSG: N\r\nSOUN: %s\r\n' \
        "$work/long.wav" > Mirelox_Monitor.set
    "$monitor" > program.log 2>&1 &
    pid=$!
    wait_for find_window || { echo "the window did not appear" >&2; exit 1; }
    xdotool windowfocus "$window"
    sleep 2.5
    local start
    start=$(now_ms)
    "$closer" "$window"
    wait "$pid" || true
    echo $(($(now_ms) - start))
    pid=
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

measure() {
    local name=$1 times=() i
    for ((i = 0; i < runs; i++)); do times+=("$(close_once)"); done
    echo "$name: ${times[*]} ms; median $(printf '%s\n' "${times[@]}" | median) ms"
}

start_sound_server alerts server.log || { echo "the sound server did not start" >&2; exit 1; }
measure "close to exit, sound playing"
stop_helpers
measure "close to exit, no sound server"
