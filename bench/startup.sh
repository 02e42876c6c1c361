#!/usr/bin/env bash
# Start-up of the monitor against a bare Qt window of the same size, in one run, under Xvfb with
# a window manager (openbox): each is started N times, alternately, and timed from exec to its
# window being mapped; then each runs idle for 20 s while its CPU ticks are counted, the monitor
# once as started and once listening (START pressed).
# Prints each one's median start-up time, their ratio, resident memory, and idle CPU in clock
# ticks and in milliseconds.
#
# Usage: bash bench/startup.sh [-n N] [-b BUILD_DIR] [-m MONITOR_BINARY]
#   -n  starts of each program (default 15)
#   -b  build folder holding bench/minimal-window and bench/startup-mapwatch (default build)
#   -m  the monitor to measure (default BUILD_DIR/mirelox-monitor)
# Needs: xvfb, openbox, xdotool (bash scripts/deps.sh test installs them).
set -euo pipefail

runs=15
build=build
monitor=
while getopts "n:b:m:" option; do
    case "$option" in
        n) runs=$OPTARG ;;
        b) build=$OPTARG ;;
        m) monitor=$OPTARG ;;
        *) sed -n '9,12p' "$0" >&2; exit 2 ;;
    esac
done
monitor=$(realpath "${monitor:-$build/mirelox-monitor}")
minimal=$(realpath "$build/bench/minimal-window")
watch=$(realpath "$build/bench/startup-mapwatch")
for program in "$monitor" "$minimal" "$watch"; do
    [ -x "$program" ] || { echo "startup.sh: $program is missing; build first" >&2; exit 1; }
done
for tool in Xvfb openbox xdotool; do
    command -v "$tool" >/dev/null || { echo "startup.sh: $tool is missing: bash scripts/deps.sh test" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    stop_xsession
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A display of its own, and a fresh home so no desktop settings or settings file of the user's
# take part. The monitor's settings file lands in the scratch folder it is started in.
source "$(dirname "$(realpath "$0")")/../tests/support/xsession.sh"
start_xsession --wm --screen 1280x1024x24 || { echo "startup.sh: no X session" >&2; exit 1; }
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY SESSION_MANAGER
"$watch" --wait-wm || { echo "startup.sh: openbox did not start" >&2; exit 1; }
cd "$work"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
field() { sed -n "s/.*$1=\([0-9.-]*\).*/\1/p"; }

# One start of each, not counted: the first start of a program reads its libraries and fonts
# from disk.
"$watch" --settle 0 -- "$monitor" >/dev/null
"$watch" --settle 0 -- "$minimal" >/dev/null

: >"$work/monitor.txt"
: >"$work/minimal.txt"
for i in $(seq "$runs"); do
    # Alternating which one goes first keeps a drift of the machine's load out of the ratio.
    if [ $((i % 2)) -eq 1 ]; then order=(monitor minimal); else order=(minimal monitor); fi
    for name in "${order[@]}"; do
        if [ "$name" = monitor ]; then program=$monitor; else program=$minimal; fi
        "$watch" -- "$program" >>"$work/$name.txt"
    done
done
"$watch" --idle 20 -- "$monitor" >"$work/monitor-idle.txt"
"$watch" --idle 20 -- "$minimal" >"$work/minimal-idle.txt"
# START is at 300, 325 in the window; the count begins once the port (2238, hex 08BE) is open.
press_start='xdotool mousemove --window "$MAPWATCH_WINDOW" 300 325 click 1 &&
    for _ in $(seq 50); do grep -qi "^ *[0-9]*: [0-9A-F]*:08BE " /proc/net/udp && exit 0; sleep 0.1; done; exit 1'
"$watch" --idle 20 --then "$press_start" -- "$monitor" >"$work/listening-idle.txt"

echo "start-up, exec to window mapped, Xvfb + openbox, $runs starts each, alternating"
printf '%-8s %10s %10s %10s %8s %10s %11s %12s\n' "" median_ms min_ms max_ms rss_kb rss_mb idle_ticks \
    idle_cpu_ms
for name in monitor minimal; do
    times=$(field map_ms <"$work/$name.txt")
    rss=$(field rss_kb <"$work/$name.txt" | median)
    printf '%-8s %10.1f %10.1f %10.1f %8d %10.1f %11s %12s\n' "$name" \
        "$(median <<<"$times")" "$(sort -g <<<"$times" | head -1)" "$(sort -g <<<"$times" | tail -1)" \
        "$rss" "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" \
        "$(field idle_ticks <"$work/$name-idle.txt")" "$(field idle_cpu_ms <"$work/$name-idle.txt")"
    eval "${name}_median=$(median <<<"$times") ${name}_rss=$rss"
done
printf '%-20s %58s %12s\n' "monitor, listening" "$(field idle_ticks <"$work/listening-idle.txt")" \
    "$(field idle_cpu_ms <"$work/listening-idle.txt")"
awk -v a="$monitor_median" -v b="$minimal_median" -v ra="$monitor_rss" -v rb="$minimal_rss" \
    -v ia="$(field idle_ticks <"$work/monitor-idle.txt")" -v ib="$(field idle_ticks <"$work/minimal-idle.txt")" \
    -v il="$(field idle_ticks <"$work/listening-idle.txt")" \
    -v ma="$(field idle_cpu_ms <"$work/monitor-idle.txt")" -v mb="$(field idle_cpu_ms <"$work/minimal-idle.txt")" \
    -v ml="$(field idle_cpu_ms <"$work/listening-idle.txt")" 'BEGIN {
    printf "ratio monitor/minimal (median start-up): %.2f   (goal <= 1.2)\n", a / b
    printf "resident memory, monitor - minimal: %+.1f MB   (goal <= 4 MB)\n", (ra - rb) / 1024
    printf "idle over 20 s, monitor - minimal: %+d ticks, %+.1f ms   (goal <= 1 tick)\n", ia - ib, ma - mb
    printf "idle over 20 s, monitor listening - minimal: %+d ticks, %+.1f ms   (goal <= 1 tick)\n", il - ib, ml - mb
}'
echo "ticks of $(getconf CLK_TCK) Hz; rss 1 s after the map, median over the starts"
