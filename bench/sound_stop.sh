#!/usr/bin/env bash
# How soon the alert sound falls silent when the user stops it: the monitor under Xvfb, a one-hour
# WAV file as its alert sound, a private PulseAudio server whose null sink's monitor is recorded.
# Each run sends one alert (duration 10 s, interval 1 s) and, once it has sounded for a while,
# presses Escape with xdotool; silence-watch times the silence on the sink from the key. Cases:
#   Escape while the alert repeats (2 s after its first sound);
#   Escape after the alert's duration ran out, while its last sound still plays (11.5 s after);
#   no key: how long the last sound plays out after the alert's end (the figure is counted from
#     11 s after the first sound, about when the tick that ends the alert comes).
# Prints every run's figures, from_start_ms counted from just before xdotool started (its own
# start-up included: an upper bound), from_end_ms from its end, when the key has been sent (the
# silence may come before it ends, so this can be below zero); then each case's medians and its
# largest from_start_ms. Both include the recording's own delay.
#
# Usage: bash bench/sound_stop.sh [-n N] [-b BUILD_DIR]
#   -n  runs in each case (default 5)
#   -b  build folder holding mirelox-monitor and bench/silence-watch (default build)
# Needs: xvfb, xdotool, pulseaudio, pulseaudio-utils, sox (bash scripts/deps.sh test installs them).
set -euo pipefail

runs=5
build=build
while getopts "n:b:" option; do
    case "$option" in
        n) runs=$OPTARG ;;
        b) build=$OPTARG ;;
        *) sed -n '15,17p' "$0" >&2; exit 2 ;;
    esac
done
monitor=$(realpath "$build/mirelox-monitor")
watcher=$(realpath "$build/bench/silence-watch")

source "$(dirname "$(realpath "$0")")/../tests/support/realprogram.sh"
source "$(dirname "$(realpath "$0")")/../tests/support/soundserver.sh"
run_in_scratch_session SOUND_STOP_BENCH_UNDER_XVFB "xdotool pulseaudio pactl pacat parec sox" "$0" "$@"

use_private_home "$work"
sox -n -r 8000 -b 16 -c 1 hour.wav synth 3600 sine 440 vol 0.5
start_sound_server alerts server.log || fail "the sound server did not start"
# An idle null sink renders in two-second blocks; a silent stream keeps its blocks small.
start_keepalive_stream
wait_for null_sink_settled || fail "the null sink did not settle"

# Duration 10 s, interval 1 s, sound allowed, the hour as the alert sound.
port=$((1024 + RANDOM % 18000))
printf 'PORT: %s\r\nINTV: 0\r\nDURN: 0\r\nALRT: Y\r\nAMSG: N\r\nSOUN: %s\r\n' "$port" \
    "$work/hour.wav" > Mirelox_Monitor.set
"$monitor" > program.log 2>&1 &
pid=$!
focus_window
xdotool mousemove --window "$window" 300 325 click 1 # START
port_hex=$(printf '%04X' "$port")
listening() { awk -v p=":$port_hex" '$2 ~ p"$" { found = 1 } END { exit !found }' /proc/net/udp; }
wait_for listening || fail "the program did not listen on port $port"
xdotool mousemove --window "$window" 150 120 click 1 # the focus rests beside the log

recorders() { [ "$(pactl list source-outputs short | wc -l)" -ge 1 ]; }
no_recorder() { ! recorders; }
# once <wait ms> <command...>: one alert, timed by the watcher; prints its line.
once() {
    local wait=$1
    shift
    wait_for no_recorder || fail "a recorder was left over"
    parec --raw --device=alerts.monitor --latency-msec=10 --format=s16le --rate=44100 \
        --channels=2 2> /dev/null | "$watcher" --wait-ms "$wait" -- "$@" > run.txt &
    local watch=$!
    wait_for recorders || fail "the recorder did not start"
    printf 'Mirelox|2.7.0|M|ooooAoo|1234|-12|1500|~|K1ABC W9XYZ -05' > "/dev/udp/127.0.0.1/$port"
    # parec ends on the broken pipe once the watcher is done: only the watcher's line counts.
    wait "$watch" 2> /dev/null || true
    grep -q from_end_ms= run.txt || fail "the watcher failed"
    cat run.txt
    # The next alert starts from silence; an alert left running would not start again.
    xdotool key Escape
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
measure() {
    local name=$1 lines=() i
    shift
    for ((i = 0; i < runs; i++)); do lines+=("$(once "$@")"); done
    printf '%s:\n' "$name"
    printf '    %s\n' "${lines[@]}"
    printf '    median from_start_ms=%s from_end_ms=%s; largest from_start_ms=%s\n' \
        "$(printf '%s\n' "${lines[@]}" | sed 's/from_start_ms=\([^ ]*\).*/\1/' | median)" \
        "$(printf '%s\n' "${lines[@]}" | sed 's/.*from_end_ms=//' | median)" \
        "$(printf '%s\n' "${lines[@]}" | sed 's/from_start_ms=\([^ ]*\).*/\1/' | sort -n | tail -1)"
}

measure "Escape while the alert repeats" 2000 xdotool key Escape
measure "Escape after the alert's end, its last sound playing" 11500 xdotool key Escape
measure "no key: the last sound plays out after the alert's end" 11000 true
