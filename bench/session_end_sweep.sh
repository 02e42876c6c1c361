#!/usr/bin/env bash
# Ends the real program, as the end of a session does, with two of SIGTERM, SIGINT and SIGHUP in
# every order, at every gap from 0 to 10 ms between them, and counts the runs that stored the
# settings and exited with status 0.
# Usage: bash bench/session_end_sweep.sh [-r RUNS] [-b BUILD_DIR]
#   -r  runs of each order and gap (default 1)
#   -b  build folder holding mirelox-monitor (default build)
set -euo pipefail

runs=1
build=build
while getopts "r:b:" option; do
    case "$option" in
        r) runs=$OPTARG ;;
        b) build=$OPTARG ;;
        *) sed -n '5,7p' "$0" >&2; exit 2 ;;
    esac
done
monitor=$(realpath "$build/mirelox-monitor")
[ -x "$monitor" ] || { echo "session_end_sweep.sh: $monitor is missing; build first" >&2; exit 1; }

work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -KILL "$pid" 2> /dev/null; rm -rf "$work"' EXIT
cd "$work"
export QT_QPA_PLATFORM=offscreen
# Without job control a script starts its background commands with SIGINT ignored, and an
# ignored signal stays ignored in the program.
set -m
# A pause without a process of its own, so that the gap is not a fork longer.
exec {never}<> <(:)
pause() { read -rt "$1" -u "$never" || true; }

stored=$'PORT: 2238\r\nINTV: 2\r\nDURN: -1\r\nALRT: N\r\nAMSG: N\r'
good=0
total=0
declare -A failed=()
for first in TERM INT HUP; do
    for second in TERM INT HUP; do
        for gap in 0 1 2 3 4 5 6 7 8 9 10; do
            for ((run = 0; run < runs; run++)); do
                # Written in a form the close writes differently, so a stored file is told apart.
                printf 'INTV: 2\r\n' > Mirelox_Monitor.set
                "$monitor" > program.log 2>&1 &
                pid=$!
                pause 1.5 # started, activated, settings read
                kill -s "$first" "$pid"
                [ "$gap" -eq 0 ] || pause "0.$(printf '%03d' "$gap")"
                kill -s "$second" "$pid" 2> /dev/null || true
                status=0
                wait "$pid" || status=$?
                pid=
                total=$((total + 1))
                if [ "$status" -eq 0 ] && [ "$(cat Mirelox_Monitor.set)" = "$stored" ]; then
                    good=$((good + 1))
                else
                    failed["$first then $second"]+=" ${gap}ms:$status"
                fi
            done
        done
    done
done
echo "stored and exit status 0: $good of $total runs"
for pair in "${!failed[@]}"; do
    echo "  failed: $pair (gap:status)${failed[$pair]}"
done
[ "$good" -eq "$total" ]
