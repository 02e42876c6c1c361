#!/usr/bin/env bash
# The program's options as a user meets them: an option it does not know prints the usage on
# standard error and ends with status 2, --help and --version print and end with 0, all without
# a display; and started with --listen=PORT on a private X server, it listens by itself, and a
# record sent as soon as the port is open is logged (read back through the clipboard after
# Shift+F8 and Ctrl+C).
#   listen_at_start.sh <mirelox-monitor> <ping-window>
# Exits 77 (skipped) when the X tools it needs are missing.
set -euo pipefail

monitor=$(realpath "$1")
pinger=$(realpath "$2")

source "$(dirname "$(realpath "$0")")/../support/realprogram.sh"

# expect_exit <status> <stream> <pattern> <arguments...>: the program, without a display, ends
# with the status and prints a line matching the pattern on the stream (out or err).
expect_exit() {
    local status=$1 stream=$2 pattern=$3 got=0
    shift 3
    env -u DISPLAY -u WAYLAND_DISPLAY "$monitor" "$@" > out.txt 2> err.txt || got=$?
    [ "$got" -eq "$status" ] || fail "$* ended with $got, not $status: $(cat out.txt err.txt)"
    grep -q -- "$pattern" "$stream.txt" || fail "$* printed no '$pattern' on std$stream"
}

if [ -z "${LISTEN_TEST_UNDER_XVFB:-}" ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    cd "$work"
    expect_exit 2 err '^Usage: mirelox-monitor \[--listen\[=PORT\]\]$' --lisen
    expect_exit 2 err "unknown option '--lisen'" --lisen
    expect_exit 2 err '^Usage: mirelox-monitor' --listen=80
    expect_exit 0 out '^Usage: mirelox-monitor' --help
    expect_exit 0 out '^mirelox-monitor [0-9][0-9.]*$' --version
    [ ! -s err.txt ] || fail "--version printed on standard error: $(cat err.txt)"
    cd /
    rm -rf "$work"
    trap - EXIT
fi

run_under_xvfb LISTEN_TEST_UNDER_XVFB "xclip" "$0" "$@"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
use_scratch_folder
cd "$work"

port=$((1024 + RANDOM % 18000))
port_hex=$(printf '%04X' "$port")
listening() { awk -v p=":$port_hex" '$2 ~ p"$" { found = 1 } END { exit !found }' /proc/net/udp; }
listening && { echo "skipped: port $port is in use"; exit 77; }

"$monitor" --listen="$port" > program.log 2>&1 &
pid=$!
wait_for listening || fail "the program did not listen on port $port by itself"
printf '%s' "Mirelox|1.4.2|M|ooooAoo|1346|-05|000014074|~|K1ABC W9XYZ R-0$port" \
    > "/dev/udp/127.0.0.1/$port"

focus_window
clipboard() { xclip -o -selection clipboard 2> /dev/null; }
copied_line() {
    xdotool key --window "$window" shift+F8 ctrl+c
    settled
    [ "$(clipboard)" = "1346 -05     14074 ~ K1ABC W9XYZ R-0$port" ]
}
wait_for copied_line || fail "the record was not logged; the clipboard holds: $(clipboard)"
kill "$pid"
wait_for exited || fail "the program did not end on SIGTERM"
pid=
echo "1 passed, 0 failed"
