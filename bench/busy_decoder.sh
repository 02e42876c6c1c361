#!/usr/bin/env bash
# The monitor beside a busy decoder, as on a shack's small computer: the real program under Xvfb,
# listening (--listen), its alert sound a short beep played into a private PulseAudio server whose
# null sink is recorded. Two decoder-load processes, at the program's own priority, take both
# cores for the last 3 s of every 15 s period, while the decoder simulator sends the decoder's
# pattern over the same periods (--periods): a burst of 30 to 60 decodes as each load ends, 5 to
# 10 lines a second in between, load included, and one alert a period (by turns in the burst,
# under the load and in the period's middle). Each alert's sound is stopped with Escape once
# heard, so that the next one starts from silence.
#
# The program reports what it paints through its MIRELOX_PAINT_TRACE file: after each paint of
# the log, the last line in sight, and after each paint of the clock, its text. Prints for each
# run, and then the medians and the worst of the runs, with each goal:
#   lines lost          lines sent less the lines the log gained (goal 0)
#   longest delay       from a datagram's send to the end of the first paint showing its line
#                       (goal at most 1 s)
#   clock's longest gap between two paints of the clock showing a new time (goal at most 1.5 s)
#   alert sound onset   from the alert record's send to the first sample of its sound on the
#                       sink, the recording's own delay included (goal at most 0.5 s); a sound
#                       dated up to 50 ms before the record, as the recording's blocks can date
#                       it, is the alert's, its onset 0
#   CPU a 1,000 lines   the program's user and system time over the band, per 1,000 lines
#   CPU an idle hour    the same over an idle stretch before the band (listening, no records),
#                       per hour
# and the load average before and after the band. Exit status 0 when the medians meet every
# goal, 1 when one is missed or a run failed.
#
# Usage: bash bench/busy_decoder.sh [--periods N] [--runs N] [--idle S] [--seed N] [--keep DIR]
#                                   [-b BUILD_DIR]
#   --periods  receive periods of 15 s in each run's band (default 6)
#   --runs     runs, each with a newly started program (default 1)
#   --idle     seconds of the idle stretch before each band, at least (default 60)
#   --seed     the simulator's seed (default: each run its own)
#   --keep     keep each run's paint trace, send times, sound times and program output in
#              DIR/run-N
#   -b         build folder holding mirelox-monitor, tools/mirelox-decoder-sim,
#              bench/decoder-load and bench/sound-times (default build)
# Needs: xvfb, xdotool, pulseaudio, pulseaudio-utils, sox (bash scripts/deps.sh test installs them).
set -euo pipefail

periods=6
runs=1
idle=60
seed=
keep=
build=build
usage() { sed -n '26,36p' "$0" >&2; exit 2; }
while [ $# -gt 0 ]; do
    case "$1" in
        --periods) periods=${2:?}; shift ;;
        --runs) runs=${2:?}; shift ;;
        --idle) idle=${2:?}; shift ;;
        --seed) seed=${2:?}; shift ;;
        --keep) keep=$(realpath -m "${2:?}"); shift ;;
        -b) build=${2:?}; shift ;;
        *) usage ;;
    esac
    shift
done
[[ "$periods" =~ ^[1-9][0-9]*$ && "$runs" =~ ^[1-9][0-9]*$ && "$idle" =~ ^[1-9][0-9]*$ ]] || usage
[[ -z "$seed" || "$seed" =~ ^[0-9]+$ ]] || usage
monitor=$(realpath "$build/mirelox-monitor")
sim=$(realpath "$build/tools/mirelox-decoder-sim")
loader=$(realpath "$build/bench/decoder-load")
listener=$(realpath "$build/bench/sound-times")
period=15
# How much earlier than it was played the recording may date a sound (see the scoring of alerts).
sound_dated_early_ns=50000000

source "$(dirname "$(realpath "$0")")/../tests/support/realprogram.sh"
source "$(dirname "$(realpath "$0")")/../tests/support/soundserver.sh"
run_in_scratch_session BUSY_DECODER_BENCH_UNDER_XVFB "xdotool pulseaudio pactl pacat parec sox" "$0" "$@"

use_private_home "$work"
sox -n -r 44100 -b 16 -c 1 beep.wav synth 0.3 sine 880 vol 0.5
start_sound_server alerts server.log || fail "the sound server did not start"
start_keepalive_stream
wait_for null_sink_settled || fail "the null sink did not settle"
parec --raw --device=alerts.monitor --latency-msec=10 --format=s16le --rate=44100 --channels=2 \
    2> /dev/null | "$listener" > sounds.txt &
helpers+=($!)
# Each sound heard is stopped as a user would, with Escape on the window that has the focus.
tail --pid=$$ -n 0 -F sounds.txt 2> /dev/null | while read -r change _; do
    [ "$change" != sound ] || xdotool key Escape 2> /dev/null || true
done &
helpers+=($!)

clock_ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
load_average() { cut -d' ' -f1-3 /proc/loadavg | tr ' ' /; }
# The last line in sight at the program's last paint of the log.
painted_lines() { awk '$1 == "log" { n = $3 } END { print n + 0 }' paint.trace 2> /dev/null; }
clock_painted() { grep -q '^clock ' paint.trace 2> /dev/null; }

# one_run <run>: starts the program, measures its idle stretch and a band, and prints one line
# of figures (name=value) or fails. Run in this shell, so that the EXIT trap ends what it starts.
one_run() {
    local run=$1 port port_hex baseline start_at cpu_idle cpu_band sent painted
    local load_before load_after sim_status=0
    port=$((1024 + RANDOM % 18000))
    port_hex=$(printf '%04X' "$port")
    listening() { awk -v p=":$port_hex" '$2 ~ p"$" { found = 1 } END { exit !found }' /proc/net/udp; }
    listening && fail "port $port is in use"
    # Duration 10 s and interval 10 s: Escape ends each alert long before it would repeat.
    printf 'PORT: %s\r\nINTV: 3\r\nDURN: 0\r\nALRT: Y\r\nAMSG: N\r\nSOUN: %s\r\n' "$port" \
        "$work/beep.wav" > Mirelox_Monitor.set
    rm -f paint.trace sent.txt
    MIRELOX_PAINT_TRACE=$work/paint.trace "$monitor" --listen="$port" > program.log 2>&1 &
    pid=$!
    wait_for listening || fail "the program did not listen on port $port"
    focus_window
    xdotool mousemove --window "$window" 150 120 click 1 # the focus rests beside the log
    wait_for clock_painted || fail "the program traced no paint of its clock"

    # The band starts at a whole period of the clock, as the decoder's do; the helpers wait for
    # it by themselves, and the idle stretch is measured until a second before it.
    start_at=$((($(date +%s) + idle + 3 + period - 1) / period * period))
    local loaders=()
    for _ in 1 2; do
        "$loader" --start-at "$start_at" --periods "$periods" --period "$period" --busy 3 &
        loaders+=($!)
        helpers+=($!)
    done
    "$sim" --port "$port" --periods "$periods" --period "$period" --start-at "$start_at" \
        --seed "${seed:-$((run * 7919 + RANDOM))}" --sent-times sent.txt --quiet > sim.log &
    local simulator=$!
    helpers+=($!)
    local idle_from idle_seconds
    idle_from=$(date +%s.%N)
    cpu_idle=$(cpu_ticks)
    sleep "$(awk -v from="$idle_from" -v to="$start_at" 'BEGIN { print to - 1 - from }')"
    idle_seconds=$(awk -v from="$idle_from" -v now="$(date +%s.%N)" 'BEGIN { print now - from }')
    cpu_idle=$(($(cpu_ticks) - cpu_idle))
    baseline=$(painted_lines)
    load_before=$(load_average)
    cpu_band=$(cpu_ticks)
    wait "$simulator" || sim_status=$?
    [ "$sim_status" -eq 0 ] || fail "the simulator failed: $(cat sim.log)"
    sent=$(wc -l < sent.txt)
    all_painted() { [ "$(painted_lines)" -ge $((baseline + sent)) ]; }
    wait_for all_painted || true # what is not there by then counts as lost
    cpu_band=$(($(cpu_ticks) - cpu_band))
    load_after=$(load_average)
    wait "${loaders[@]}"
    helpers=("${helpers[@]:0:${#helpers[@]}-3}")
    painted=$(($(painted_lines) - baseline))
    # Every alert's sound heard (and stopped) before the program goes; a sound may be dated a
    # little before its record (see the scoring below).
    local first alerts
    first=$(awk '{ print $1; exit }' sent.txt)
    alerts=$(grep -c ' alert$' sent.txt || true)
    all_heard() {
        [ "$(awk -v t="$first" -v early="$sound_dated_early_ns" '$1 == "sound" && $2 >= t - early' sounds.txt |
            wc -l)" -ge "$alerts" ]
    }
    wait_for all_heard || true # an alert not heard by then is counted as such
    kill "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
    pid=
    if [ -n "$keep" ]; then
        mkdir -p "$keep/run-$run"
        cp paint.trace sent.txt sounds.txt program.log sim.log "$keep/run-$run/"
    fi

    awk -v sent="$sent" -v painted="$painted" -v baseline="$baseline" -v tck="$clock_ticks" \
        -v cpu_band="$cpu_band" -v cpu_idle="$cpu_idle" -v idle="$idle_seconds" \
        -v load_before="$load_before" -v load_after="$load_after" -v early="$sound_dated_early_ns" '
        FILENAME == "sent.txt" {
            sent_at[++n] = $1
            if ($2 == "alert") alert_at[++alerts] = $1
            next
        }
        FILENAME == "paint.trace" && $1 == "log" { log_at[++logs] = $2; shown[logs] = $3; next }
        FILENAME == "paint.trace" && $1 == "clock" {
            text = $0
            sub(/^clock [0-9]+ /, "", text)
            if (text != last_text) { tick_at[++ticks] = $2; last_text = text }
            next
        }
        FILENAME == "sounds.txt" && $1 == "sound" { sound_at[++sounds] = $2 }
        END {
            # Each line is shown by the first paint whose last line in sight reaches it.
            j = 1
            longest = 0
            for (i = 1; i <= n; i++) {
                while (j <= logs && (shown[j] < baseline + i || log_at[j] < sent_at[i])) j++
                if (j > logs) break
                d = log_at[j] - sent_at[i]
                if (d > longest) longest = d
            }
            # The clock from a little before the band to its last line painted.
            gap = 0
            for (k = 2; k <= ticks; k++) {
                if (tick_at[k] < sent_at[1] - 2e9 || tick_at[k - 1] > log_at[logs]) continue
                if (tick_at[k] - tick_at[k - 1] > gap) gap = tick_at[k] - tick_at[k - 1]
            }
            # An alert is heard at the first sound that starts after its record, before the
            # next alert record. A sound is dated back from when its block of the recording was
            # read, and the null sink mixes a little ahead of time: a sound played at once may
            # be dated a few milliseconds before the record that caused it (19 us was seen).
            # Such a sound belongs to the alert, with an onset of 0.
            onset = 0
            heard = 0
            s = 1
            for (a = 1; a <= alerts; a++) {
                while (s <= sounds && sound_at[s] < alert_at[a] - early) s++
                if (s <= sounds && (a == alerts || sound_at[s] < alert_at[a + 1] - early)) {
                    heard++
                    if (sound_at[s] - alert_at[a] > onset) onset = sound_at[s] - alert_at[a]
                }
            }
            printf "sent=%d lost=%d delay_ms=%.0f clock_gap_ms=%.0f onset_ms=%.0f alerts=%d heard=%d",
                sent, sent - painted, longest / 1e6, gap / 1e6, onset / 1e6, alerts, heard
            printf " cpu_ms_per_1000_lines=%.0f cpu_s_per_idle_hour=%.1f",
                cpu_band / tck * 1000 / sent * 1000, cpu_idle / tck / idle * 3600
            printf " load_before=%s load_after=%s\n", load_before, load_after
        }' sent.txt paint.trace sounds.txt
}

# The figures of one run are name=value pairs; field <name> prints the value of each run's line.
field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" results.txt; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
largest() { sort -n | tail -n 1; }

echo "busy decoder: $runs run(s) of $periods periods of ${period} s, an idle stretch of ${idle} s each"
: > results.txt
for ((run = 1; run <= runs; run++)); do
    one_run "$run" > run.txt
    line=$(cat run.txt)
    echo "run $run: $line"
    echo "$line" >> results.txt
done

missed=0
# goal <label> <name> <limit> <unit>: the median and the worst of the runs against the limit.
goal() {
    local label=$1 name=$2 limit=$3 unit=$4 med worst verdict=PASS
    med=$(field "$name" | median)
    worst=$(field "$name" | largest)
    awk -v m="$med" -v l="$limit" 'BEGIN { exit !(m <= l) }' || { verdict=MISS; missed=1; }
    printf '  %-34s median %8s %-3s worst %8s %-3s goal <= %s %s  %s\n' "$label" "$med" "$unit" \
        "$worst" "$unit" "$limit" "$unit" "$verdict"
}
figure() {
    printf '  %-34s median %8s %-3s worst %8s %s\n' "$1" "$(field "$2" | median)" "$3" \
        "$(field "$2" | largest)" "$3"
}
echo "summary ($runs run(s); medians of the runs, worst = largest):"
goal "lines lost" lost 0 lines
goal "datagram to painted line, longest" delay_ms 1000 ms
goal "clock's longest gap" clock_gap_ms 1500 ms
goal "alert sound onset, longest" onset_ms 500 ms
figure "CPU per 1,000 lines" cpu_ms_per_1000_lines ms
figure "CPU per idle hour" cpu_s_per_idle_hour s
echo "  alerts sent/heard per run: $(paste -d/ <(field alerts) <(field heard) | tr '\n' ' ')"
echo "  load average (1/5/15 min) before each band: $(field load_before | tr '\n' ' ')"
echo "  load average (1/5/15 min) after each band:  $(field load_after | tr '\n' ' ')"
unheard=$(paste -d' ' <(field alerts) <(field heard) | awk '$1 != $2 { n++ } END { print n + 0 }')
[ "$unheard" -eq 0 ] || { echo "  MISS: some alerts were not heard"; missed=1; }
exit "$missed"
