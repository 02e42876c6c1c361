#!/usr/bin/env bash
# A week of use, compressed: the real monitor on a private X server with a window manager
# (openbox), listening to the decoder simulator, with its alert sounding into a private
# PulseAudio server's null sink. In rounds: a burst of records (every other one while the window
# is minimized), then alerts, each sounded and muted by a click on the mute picture; a double
# click on the log clears it every --clear-every lines; the sound server is restarted halfway.
# At the end the program is ended as a logout ends it (SIGTERM, then SIGHUP).
#
# At each checkpoint, with the program idle again, it prints the program's resident memory,
# open descriptors, threads and CPU time, and the datagrams the system dropped. It fails when
# descriptors or threads grow beyond the first checkpoint, when memory after a clear is not back
# within 10 % of the first checkpoint, when an alert is not heard by the sound server, or when
# the program does not end cleanly.
#
# Usage: bash bench/soak.sh [--lines N] [--alerts N] [--burst N] [--rate N] [--clear-every N]
#                           [--build DIR]
#   --lines        log lines to send, about (default 2000000)
#   --alerts       alerts to sound and mute (default 5000)
#   --burst        records in one burst (default 25000)
#   --rate         records per second within a burst (default 8000)
#   --clear-every  lines between two clears of the log (default 500000)
#   --build        build folder with mirelox-monitor and tools/ (default build)
# Needs: xvfb, xauth, xdotool, openbox, pulseaudio, pulseaudio-utils (scripts/deps.sh test).
set -euo pipefail

lines=2000000
alerts=5000
burst=25000
rate=8000
clear_every=500000
build=build
while [ $# -gt 0 ]; do
    case "$1" in
        --lines | --alerts | --burst | --rate | --clear-every | --build)
            [ $# -ge 2 ] || { echo "soak.sh: $1 needs a value" >&2; exit 2; }
            name=${1#--}
            declare "${name//-/_}=$2"
            shift 2
            ;;
        *) sed -n '/^# Usage/,/^#   --build/p' "$0" >&2; exit 2 ;;
    esac
done
for number in "$lines" "$alerts" "$burst" "$rate" "$clear_every"; do
    [[ $number =~ ^[0-9]+$ ]] || { echo "soak.sh: not a count: $number" >&2; exit 2; }
done
[ "$burst" -gt 0 ] && [ "$rate" -gt 0 ] && [ "$clear_every" -gt 0 ] ||
    { echo "soak.sh: --burst, --rate and --clear-every must be above 0" >&2; exit 2; }

top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$build")
monitor=$build/mirelox-monitor
simulator=$build/tools/mirelox-decoder-sim
pinger=$build/tools/ping-window
for program in "$monitor" "$simulator" "$pinger"; do
    [ -x "$program" ] || { echo "soak.sh: $program is missing; build first" >&2; exit 1; }
done
[ -f "$build/mirelox-sound.so" ] || echo "soak.sh: no sound module in $build; alerts stay silent" >&2
for tool in openbox pulseaudio pactl; do
    command -v "$tool" > /dev/null || { echo "soak.sh: $tool is missing: bash scripts/deps.sh test" >&2; exit 1; }
done

source "$top/tests/support/realprogram.sh"
source "$top/tests/support/soundserver.sh"
run_under_xvfb SOAK_UNDER_XVFB xdotool bash "$0" --lines "$lines" --alerts "$alerts" \
    --burst "$burst" --rate "$rate" --clear-every "$clear_every" --build "$build"

export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
use_scratch_folder
cd "$work"
trap 'stop_helpers; end_program_and_scratch_folder' EXIT
trap 'exit 1' INT TERM

use_private_home "$work"
# The sound server and its helpers are the only helpers, so a restart stops them all.
streams_before=0 # seen by the servers run before this one
streams_seen=0
start_sound_services() {
    start_sound_server alerts sound-server.log ||
        { echo "soak.sh: the sound server did not start" >&2; exit 1; }
    # Each alert sound is a stream of its own: the server's events count them.
    : > server-events
    stdbuf -oL pactl subscribe > server-events 2> /dev/null &
    helpers+=($!)
    start_keepalive_stream
}
count_streams() {
    streams_seen=$((streams_before + $(grep -c "'new' on sink-input" server-events || true)))
}
restart_sound_server() {
    stop_helpers
    count_streams
    streams_before=$streams_seen
    start_sound_services
}
start_sound_services

start_window_manager || fail "the window manager did not start"

# The window takes ports 1024 to 19151.
port=$((10000 + $$ % 9000))
# Interval 1 s, duration 10 s, alerts allowed.
printf 'PORT: %s\r\nINTV: 0\r\nDURN: 0\r\nALRT: Y\r\nAMSG: N\r\n' "$port" > Mirelox_Monitor.set
"$monitor" > program.log 2>&1 &
pid=$!
wait_for find_window || { echo "soak.sh: the window did not appear: $(cat program.log)" >&2; exit 1; }
main_window=$window
port_hex=$(printf '%04X' "$port")
udp_socket() { awk -v p=":$port_hex" '$2 ~ p"$"' /proc/net/udp; }
listening() { [ -n "$(udp_socket)" ]; }
show() {
    xdotool windowactivate --sync "$main_window" > /dev/null 2>&1 || xdotool windowmap "$main_window"
    "$pinger" "$main_window"
}
# Positions in the window: START, the log, the mute picture (over the "allow sound" box).
click_at() { xdotool mousemove --window "$main_window" "$1" "$2" click "${@:3}" 1; }
show
click_at 300 325
wait_for listening || { echo "soak.sh: the program did not start listening on $port" >&2; exit 1; }

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
# Waits until the program has used no more than two ticks in half a second (60 s at most): the
# burst is logged and the sound has played out.
settle() {
    local before after tries=120
    before=$(cpu_ticks)
    while [ "$tries" -gt 0 ]; do
        sleep 0.5
        after=$(cpu_ticks)
        [ $((after - before)) -le 2 ] && return 0
        before=$after
        tries=$((tries - 1))
    done
}

sent_lines=0
dropped() { udp_socket | awk '{ print $NF }'; }
send_burst() { # send_burst <records>
    local summary
    summary=$("$simulator" --port "$port" --count "$1" --rate "$rate" --seed "$RANDOM" --quiet)
    # "sent N of N records to ...: a CQ, b plain, c alert, d other"
    sent_lines=$((sent_lines + $(awk -F'[:,]' '{ gsub(/[^0-9 ]/, "", $3); gsub(/[^0-9 ]/, "", $4);
        gsub(/[^0-9 ]/, "", $5); print $3 + $4 + $5 }' <<< "$summary")))
}

alerts_done=0
silent_alerts=0
alert_datagram() {
    printf 'Mirelox|1.4.2|M|ooooAoo|%s|-07|014075%03d|~|CQ DL%dSOAK JO62' \
        "$(date -u +%H%M)" $((RANDOM % 1000)) $((alerts_done % 10))
}
heard() { count_streams; [ "$streams_seen" -ge "$1" ]; }
sound_alerts() { # sound_alerts <count>: each alert sounds, then its mute picture is clicked
    local i tries
    for ((i = 0; i < $1; i++)); do
        count_streams
        local expected=$((streams_seen + 1))
        alert_datagram > "/dev/udp/127.0.0.1/$port"
        # The sound reaches the server as a stream of its own (5 s at most). By then the mute
        # picture is in place: a click before it would untick the box under it instead.
        tries=250
        until heard "$expected"; do
            tries=$((tries - 1))
            [ "$tries" -gt 0 ] || { silent_alerts=$((silent_alerts + 1)); break; }
            sleep 0.02
        done
        click_at 322 355
        alerts_done=$((alerts_done + 1))
    done
    "$pinger" "$main_window"
}

baseline_rss= baseline_fds= baseline_threads=
last_ticks=0 last_time=$(date +%s%N)
failures=0
printf '%-26s %10s %9s %8s %5s %7s %8s %6s %8s\n' checkpoint lines dropped "RSS MB" fds threads \
    "CPU s" "CPU %" streams
# checkpoint <name> [after-clear | alert-may-sound]: an alert that still sounds holds a stream
# to the server, so descriptors and threads are compared only at the others.
checkpoint() {
    settle
    local rss fds threads ticks now share
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
    fds=$(find "/proc/$pid/fd" -mindepth 1 -maxdepth 1 | wc -l)
    threads=$(find "/proc/$pid/task" -mindepth 1 -maxdepth 1 | wc -l)
    ticks=$(cpu_ticks)
    now=$(date +%s%N)
    share=$(awk -v t=$((ticks - last_ticks)) -v hz="$ticks_per_second" -v ns=$((now - last_time)) \
        'BEGIN { printf "%.1f", 100 * t / hz / (ns / 1e9) }')
    last_ticks=$ticks last_time=$now
    count_streams
    printf '%-26s %10s %9s %8.1f %5s %7s %8.1f %6s %8s\n' "$1" "$sent_lines" "$(dropped)" \
        "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" "$fds" "$threads" \
        "$(awk -v t="$ticks" -v hz="$ticks_per_second" 'BEGIN { print t / hz }')" "$share" \
        "$streams_seen"
    if [ -z "$baseline_rss" ]; then
        baseline_rss=$rss baseline_fds=$fds baseline_threads=$threads
        return
    fi
    [ "${2:-}" != alert-may-sound ] || return 0
    if [ "$fds" -gt "$baseline_fds" ]; then
        echo "FAIL: open descriptors grew from $baseline_fds to $fds"
        failures=$((failures + 1))
    fi
    if [ "$threads" -gt "$baseline_threads" ]; then
        echo "FAIL: threads grew from $baseline_threads to $threads"
        failures=$((failures + 1))
    fi
    if [ "${2:-}" = after-clear ] && [ $((rss * 10)) -gt $((baseline_rss * 11)) ]; then
        echo "FAIL: resident memory after a clear is $((rss / 1024)) MB, more than 10 % above" \
            "the $((baseline_rss / 1024)) MB the run began with"
        failures=$((failures + 1))
    fi
}
clear_log() {
    show
    click_at 170 180 --repeat 2 --delay 80
    "$pinger" "$main_window"
}

# Warm-up: the first alert loads the sound module and the first lines the fonts; the run begins
# once they are in place and the log is empty again.
sound_alerts 1
send_burst 1000
settle
clear_log
checkpoint "start"

# The alerts are spread over the rounds; about one record in ten of a burst is an alert too.
records_per_burst=$burst
rounds=$(((lines * 100 / 85 + records_per_burst - 1) / records_per_burst))
[ "$rounds" -gt 0 ] || rounds=1
alerts_per_round=$((alerts / rounds))
alerts_left=$((alerts - alerts_per_round * rounds))
start_lines=$sent_lines
next_clear=$((start_lines + clear_every))
restarted=
for ((round = 1; round <= rounds; round++)); do
    if [ $((round % 2)) -eq 1 ]; then
        xdotool windowminimize --sync "$main_window" 2> /dev/null || xdotool windowminimize "$main_window"
    fi
    send_burst "$records_per_burst"
    settle
    # The last minimized burst before a clear: what lines cost while the window is not painted.
    if [ $((round % 2)) -eq 1 ] &&
        [ $((sent_lines + records_per_burst * 85 / 100)) -ge "$next_clear" ]; then
        checkpoint "minimized" alert-may-sound
    fi
    show
    extra=0
    [ "$round" -le "$alerts_left" ] && extra=1
    sound_alerts $((alerts_per_round + extra))
    if [ -z "$restarted" ] && [ $((round * 2)) -ge "$rounds" ]; then
        restart_sound_server
        restarted=1
        checkpoint "sound server restarted"
    fi
    if [ "$sent_lines" -ge "$next_clear" ] || [ "$round" -eq "$rounds" ]; then
        checkpoint "before clear"
        clear_log
        checkpoint "after clear" after-clear
        next_clear=$((next_clear + clear_every))
    fi
done
count_streams
echo "alerts sounded and muted: $alerts_done, of which silent: $silent_alerts;" \
    "sound streams seen by the servers: $streams_seen"
if [ "$silent_alerts" -ne 0 ]; then
    echo "FAIL: $silent_alerts alerts were not heard by the sound server within 5 s"
    failures=$((failures + 1))
fi

# The end of the session: SIGTERM, then SIGHUP a moment later; the settings must be stored.
rm -f Mirelox_Monitor.set
kill -TERM "$pid"
sleep 0.002
kill -HUP "$pid" 2> /dev/null || true
status=0
wait_for exited || { echo "FAIL: the program did not end at the session's end"; failures=$((failures + 1)); }
wait "$pid" || status=$?
pid=
if [ "$status" -ne 0 ]; then
    echo "FAIL: the program ended with status $status"
    failures=$((failures + 1))
fi
if ! grep -q '^ALRT: Y' Mirelox_Monitor.set 2> /dev/null; then
    echo "FAIL: settings not stored with alerts allowed (a mute click missed its picture?)"
    failures=$((failures + 1))
fi
if [ "$failures" -ne 0 ]; then
    echo "program log:"
    tail -n 20 program.log
    exit 1
fi
echo "soak passed"
