#!/usr/bin/env bash
# What a clear gives back in the real monitor after the find bar and the save dialog were used,
# and where the rest is. On a private X server: the monitor starts, takes --lines records from
# the decoder simulator, a call is found with Ctrl+F, the log is saved with Ctrl+S through the
# file dialog, and a double click on the log clears it. At start, with the lines and after the
# clear (each once the memory is steady) it prints the resident and anonymous memory as
# /proc/PID/smaps_rollup counts them, and at the end the mappings whose memory the run left
# grown, by kind: the heap, thread arenas of the allocator, thread stacks, other anonymous
# mappings, and files.
#
# Usage: bash bench/clearmemory.sh [--lines N] [--no-find] [--no-save] [--build DIR]
#   --lines    records from the simulator (default 500000)
#   --no-find  --no-save: leave out the find or the save, to tell what each leaves behind
#   --build    build folder with mirelox-monitor and tools/ (default build)
# Needs: xvfb, xauth, xdotool (scripts/deps.sh test).
set -euo pipefail

lines=500000
build=build
find=yes
save=yes
while [ $# -gt 0 ]; do
    case "$1" in
        --lines) lines=$2; shift 2 ;;
        --no-find) find=no; shift ;;
        --no-save) save=no; shift ;;
        --build) build=$2; shift 2 ;;
        *) sed -n '/^# Usage/,/^# Needs/p' "$0" >&2; exit 2 ;;
    esac
done
[[ $lines =~ ^[0-9]+$ ]] || { echo "clearmemory.sh: not a count: $lines" >&2; exit 2; }

build=$(realpath "$build")
monitor=$build/mirelox-monitor
sim=$build/tools/mirelox-decoder-sim
pinger=$build/tools/ping-window
for program in "$monitor" "$sim" "$pinger"; do
    [ -x "$program" ] || { echo "clearmemory.sh: $program is missing; build first" >&2; exit 1; }
done

top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/tests/support/realprogram.sh"
options=(--lines "$lines" --build "$build")
[ "$find" = yes ] || options+=(--no-find)
[ "$save" = yes ] || options+=(--no-save)
run_under_xvfb CLEARMEMORY_UNDER_XVFB xdotool bash "$0" "${options[@]}"

export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
use_scratch_folder
cd "$work"

# rollup: resident and anonymous memory in kB.
rollup() { awk '/^Rss:/ { r = $2 } /^Anonymous:/ { a = $2 } END { print r, a }' "/proc/$pid/smaps_rollup"; }
# steady: waits until the resident memory has not changed by 256 kB for two seconds (at most a
# minute), so that work on other threads is done.
steady() {
    local last now same=0 tries=120
    last=$(rollup | cut -d' ' -f1)
    while [ "$same" -lt 4 ] && [ "$tries" -gt 0 ]; do
        sleep 0.5
        now=$(rollup | cut -d' ' -f1)
        if [ $((now - last)) -lt 256 ] && [ $((last - now)) -lt 256 ]; then
            same=$((same + 1))
        else
            same=0
        fi
        last=$now
        tries=$((tries - 1))
    done
}
# mappings <file>: each mapping's start, kind and anonymous and resident kB.
mappings() {
    awk '
        /^[0-9a-f]+-[0-9a-f]+ / { split($1, range, "-"); start = range[1]; name = $6; next }
        /^Size:/ {
            # Thread arenas of glibc start at a multiple of 64 MB; thread stacks take 8 MB.
            kind = name
            if (name == "") {
                low = substr(start, length(start) - 6)
                if (substr(low, 2) == "000000" && index("048c", substr(low, 1, 1)) > 0)
                    kind = "arena"
                else if ($2 == 8192)
                    kind = "thread stack"
                else
                    kind = "anonymous"
            }
            kinds[start] = kind
        }
        /^Rss:/ { rss[start] = $2 }
        /^Anonymous:/ { anon[start] = $2 }
        END { for (s in kinds) print s, kinds[s], anon[s] + 0, rss[s] + 0 }' "/proc/$pid/smaps" > "$1"
}

port=$((1024 + RANDOM % 18000))
printf 'PORT: %d\r\n' "$port" > Mirelox_Monitor.set
HOME="$work" "$monitor" > program.log 2>&1 &
pid=$!
focus_window
settled
xdotool mousemove --window "$window" 300 325 click 1 # START
settled
steady
read -r start_rss start_anon < <(rollup)
mappings start.map
threads() { cat /proc/"$pid"/task/*/comm | sort | uniq -c | awk '{ printf "%s%s x%d", sep, $2, $1; sep = ", " }'; }
start_threads=$(threads)

# The records in bursts the program keeps up with, as a busy band sends them over days.
"$sim" --port "$port" --count "$lines" --rate 20000 --seed 7 --quiet > sim.log ||
    fail "the simulator failed: $(cat sim.log)"
settled
steady
read -r full_rss full_anon < <(rollup)

# A find: Ctrl+F, a call typed, Escape.
if [ "$find" = yes ]; then
    xdotool key ctrl+f
    settled
    xdotool type --delay 40 "k1abc"
    settled
    sleep 1
    xdotool key Escape
    settled
fi
# A save through the file dialog.
if [ "$save" = yes ]; then
    xdotool key ctrl+s
    wait_for save_dialog_shown || fail "no file dialog"
    sleep 0.5
    xdotool key ctrl+a
    xdotool type --delay 20 "$work/saved.txt"
    xdotool key Return
    wait_for test -s saved.txt || fail "the log was not saved"
    settled
fi
steady
read -r used_rss used_anon < <(rollup)

# The double click on the log that clears it.
xdotool mousemove --window "$window" 170 180 click --repeat 2 --delay 80 1
settled
steady
read -r clear_rss clear_anon < <(rollup)
mappings cleared.map
clear_threads=$(threads)

mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
echo "$lines simulator records, then find: $find, save: $save, then a clear (resident / anonymous MB):"
echo "  at start:          $(mb "$start_rss") / $(mb "$start_anon")"
echo "  with the lines:    $(mb "$full_rss") / $(mb "$full_anon")"
echo "  after find, save:  $(mb "$used_rss") / $(mb "$used_anon")"
echo "  after the clear:   $(mb "$clear_rss") / $(mb "$clear_anon")"
awk -v s="$start_rss" -v f="$used_rss" -v c="$clear_rss" -v sa="$start_anon" -v fa="$used_anon" \
    -v ca="$clear_anon" 'BEGIN {
        printf "  given back: %.1f %% of resident, %.1f %% of anonymous memory gained\n",
            100 * (f - c) / (f - s), 100 * (fa - ca) / (fa - sa) }'
echo "  threads at start: $start_threads"
echo "  threads after the clear: $clear_threads"
echo "  left grown after the clear, by kind (anonymous / resident kB; mappings):"
awk 'NR == FNR { anon[$1] = $3; rss[$1] = $4; next }
     { a = $3 - anon[$1]; r = $4 - rss[$1]; ga[$2] += a; gr[$2] += r; n[$2]++ }
     END { for (k in ga) if (ga[k] != 0 || gr[k] != 0) printf "    %-60s %8d %8d %4d\n", k, ga[k], gr[k], n[k] }' \
    start.map cleared.map | sort -k2 -n -r | head -n 25
