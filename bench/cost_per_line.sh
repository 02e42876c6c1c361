#!/usr/bin/env bash
# What one logged line costs the monitor: the real program on a private X server with a window
# manager, listening by itself (--listen, as START pressed), in a private home with a private
# sound server, while the decoder simulator sends a steady band. For each build given it prints
# the program's CPU time (user + system, from /proc) for the lines, per line, and its CPU ticks
# while idle, with accessibility off (no session bus) and on (a session bus with the AT-SPI bus
# behind it, and Qt's bridge forced on, as a desktop with a screen reader has it). The builds
# take turns within each round, so that what else runs on the machine weighs on each alike; the
# medians of the rounds are printed at the end, with the ratio to the first build.
#
# Usage: bash bench/cost_per_line.sh [--rounds N] [--rate N] [--seconds N] [--idle N]
#                                    [--a11y off|on|both] [--build DIR]...
#   --rounds   runs of each build in each accessibility state (default 3)
#   --rate     records per second (default 20)
#   --seconds  seconds of sending (default 60)
#   --idle     seconds of idle measured before the sending (default 30)
#   --a11y     accessibility states to measure (default both)
#   --build    build folder with mirelox-monitor and tools/, once per build to compare
#              (default build); e.g. --build ../base/build --build build
# Alerts are not allowed in the settings, so the figures are the log's and not the sound's.
# Needs: xvfb, xauth, xdotool, openbox, pulseaudio, pulseaudio-utils, dbus (scripts/deps.sh test).
set -euo pipefail

rounds=3
rate=20
seconds=60
idle=30
a11y=both
builds=()
arguments=("$@")
while [ $# -gt 0 ]; do
    case "$1" in
        --rounds | --rate | --seconds | --idle | --a11y)
            [ $# -ge 2 ] || { echo "cost_per_line.sh: $1 needs a value" >&2; exit 2; }
            declare "${1#--}=$2"
            shift 2
            ;;
        --build)
            [ $# -ge 2 ] || { echo "cost_per_line.sh: --build needs a folder" >&2; exit 2; }
            builds+=("$(realpath "$2")")
            shift 2
            ;;
        *) sed -n '/^# Usage/,/^# Needs/p' "$0" >&2; exit 2 ;;
    esac
done
for number in "$rounds" "$rate" "$seconds" "$idle"; do
    [[ $number =~ ^[0-9]+$ ]] && [ "$number" -gt 0 ] ||
        { echo "cost_per_line.sh: not a count above 0: $number" >&2; exit 2; }
done
case "$a11y" in
    off) states=(off) ;;
    on) states=(on) ;;
    both) states=(off on) ;;
    *) echo "cost_per_line.sh: --a11y takes off, on or both" >&2; exit 2 ;;
esac
[ ${#builds[@]} -gt 0 ] || builds=("$(realpath build)")
for build in "${builds[@]}"; do
    for program in mirelox-monitor tools/mirelox-decoder-sim; do
        [ -x "$build/$program" ] || { echo "cost_per_line.sh: $build/$program is missing; build first" >&2; exit 1; }
    done
done
for tool in openbox pulseaudio pactl dbus-daemon; do
    command -v "$tool" > /dev/null || { echo "cost_per_line.sh: $tool is missing: bash scripts/deps.sh test" >&2; exit 1; }
done

top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/tests/support/realprogram.sh"
source "$top/tests/support/soundserver.sh"
run_under_xvfb COST_PER_LINE_UNDER_XVFB "" bash "$0" "${arguments[@]}"

export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY QT_ACCESSIBILITY QT_LINUX_ACCESSIBILITY_ALWAYS_ON QT_SCALE_FACTOR
unset DBUS_SESSION_BUS_ADDRESS
use_scratch_folder
cd "$work"
trap 'stop_helpers; end_program_and_scratch_folder' EXIT
trap 'exit 1' INT TERM
use_private_home "$work"
start_sound_server log-cost sound-server.log || fail "the sound server did not start"
start_window_manager || fail "the window manager did not start"

# A session bus of the script's own, for the runs with accessibility on; the AT-SPI bus is
# started on it by D-Bus activation when the program's bridge asks for it.
dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/bus" > dbus.log 2>&1 &
helpers+=($!)
bus="unix:path=$work/bus"
wait_for test -S "$work/bus" || fail "the session bus did not start"
# Qt's bridge turns accessibility on only when it finds the AT-SPI bus already running, as a
# desktop with a screen reader has it: asking for its address starts it.
a11y_bus_up() {
    DBUS_SESSION_BUS_ADDRESS=$bus dbus-send --session --print-reply --dest=org.a11y.Bus \
        /org/a11y/bus org.a11y.Bus.GetAddress > /dev/null 2>&1
}
if [[ " ${states[*]} " == *" on "* ]]; then
    command -v dbus-send > /dev/null && [ -x /usr/libexec/at-spi-bus-launcher ] ||
        fail "accessibility on needs dbus-send and the AT-SPI bus (at-spi2-core)"
    wait_for a11y_bus_up || fail "the AT-SPI bus did not start"
fi

ticks_per_second=$(getconf CLK_TCK)
# cpu_ticks: the program's user and system time so far, in clock ticks.
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat"; }
# The window takes ports 1024 to 19151.
port=$((10000 + $$ % 9000))
port_hex=$(printf '%04X' "$port")
listening() { awk -v p=":$port_hex" '$2 ~ p"$" { found = 1 } END { exit !found }' /proc/net/udp; }
# quiet: the program's CPU time did not grow over the last half second.
quiet() {
    local before
    before=$(cpu_ticks)
    sleep 0.5
    [ "$(cpu_ticks)" = "$before" ]
}

# run <build> <state>: one run; prints "<ms per line> <idle ticks> <lines>".
run() {
    local build=$1 state=$2 environment=() start end lines idle_start idle_end
    printf 'PORT: %s\r\nINTV: 0\r\nDURN: 0\r\nALRT: N\r\nAMSG: N\r\n' "$port" > Mirelox_Monitor.set
    if [ "$state" = on ]; then
        environment=(DBUS_SESSION_BUS_ADDRESS="$bus" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)
    fi
    env "${environment[@]}" "$build/mirelox-monitor" --listen="$port" > program.log 2>&1 &
    pid=$!
    wait_for find_window || fail "the window did not appear"
    wait_for listening || fail "the program did not listen on $port"
    # Start-up is over once the program has been quiet for a moment; a bound keeps a busy
    # machine from holding the run up.
    local tries=40
    until quiet || [ "$tries" -eq 0 ]; do tries=$((tries - 1)); done
    idle_start=$(cpu_ticks)
    sleep "$idle"
    idle_end=$(cpu_ticks)
    start=$(cpu_ticks)
    "$build/tools/mirelox-decoder-sim" --port "$port" --count $((rate * seconds)) --rate "$rate" \
        --seed 7 --quiet > sim.log || fail "the simulator failed: $(cat sim.log)"
    tries=40
    until quiet || [ "$tries" -eq 0 ]; do tries=$((tries - 1)); done
    end=$(cpu_ticks)
    # Lines: every record but the status records ("other"), which are not logged.
    lines=$(sed -n 's/.*: \([0-9]*\) CQ, \([0-9]*\) plain, \([0-9]*\) alert,.*/\1 \2 \3/p' sim.log |
        awk '{ print $1 + $2 + $3 }')
    kill "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
    pid=
    awk -v t="$((end - start))" -v n="$lines" -v hz="$ticks_per_second" -v idle="$((idle_end - idle_start))" \
        'BEGIN { printf "%.3f %d %d %d\n", t * 1000 / hz / n, idle, n, t }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "cost per line: $rate records/s for $seconds s, idle $idle s, $rounds rounds; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
results=$work/results
: > "$results"
for round in $(seq "$rounds"); do
    for state in "${states[@]}"; do
        for index in "${!builds[@]}"; do
            read -r per_line idle_ticks lines ticks < <(run "${builds[index]}" "$state")
            printf 'round %d  accessibility %-3s  build %d (%s): %5d lines, %4d ticks, %.3f ms a line; idle %d ticks in %d s\n' \
                "$round" "$state" "$((index + 1))" "${builds[index]}" "$lines" "$ticks" "$per_line" "$idle_ticks" "$idle"
            echo "$state $index $per_line $idle_ticks" >> "$results"
        done
    done
done
echo "medians ($ticks_per_second ticks a second):"
for state in "${states[@]}"; do
    first=
    for index in "${!builds[@]}"; do
        per_line=$(awk -v s="$state" -v i="$index" '$1 == s && $2 == i { print $3 }' "$results" | median)
        idle_ticks=$(awk -v s="$state" -v i="$index" '$1 == s && $2 == i { print $4 }' "$results" | median)
        [ -n "$first" ] || first=$per_line
        printf 'accessibility %-3s  build %d: %.3f ms a line (%.2f of build 1); idle %s ticks in %d s  [%s]\n' \
            "$state" "$((index + 1))" "$per_line" "$(awk -v a="$per_line" -v b="$first" 'BEGIN { print a / b }')" \
            "$idle_ticks" "$idle" "${builds[index]}"
    done
done
