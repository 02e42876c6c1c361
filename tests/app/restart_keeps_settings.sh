#!/usr/bin/env bash
# Starts the real program on a private X server, changes choices with the keyboard, closes it,
# starts it again, and checks that the choices came back: the second run moves the interval
# one item further from where the first run left it, and saves the rest untouched. A third run
# is ended as a logout ends it, by SIGTERM instead of a close, and must store its change too.
#   restart_keeps_settings.sh <mirelox-monitor> <close-window> <ping-window>
# Exits 77 (skipped) when the X tools it needs are missing.
set -euo pipefail

monitor=$(realpath "$1")
closer=$(realpath "$2")
pinger=$(realpath "$3")

source "$(dirname "$(realpath "$0")")/../support/realprogram.sh"
run_under_xvfb RESTART_TEST_UNDER_XVFB xdotool "$0" "$@"

export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
use_scratch_folder
cd "$work"

fail() {
    echo "FAIL: $*" >&2
    [ -f Mirelox_Monitor.set ] && { echo "settings file now:" >&2; od -c Mirelox_Monitor.set >&2; }
    exit 1
}

# run close|<signal> <keys...>: one run of the program from start to its end, typing the given
# keys, then closing the window or sending the program the signal.
run() {
    local ending=$1
    shift
    "$monitor" > program.log 2>&1 &
    pid=$!
    focus_window
    # The X server hands the focus change, these keys and the close request to the program in
    # this order, so each is handled after the one before.
    xdotool key --delay 50 "$@"
    if [ "$ending" = close ]; then
        "$closer" "$window" || fail "could not ask the window to close"
    else
        # A signal overtakes the X events: wait until the program has handled the keys.
        "$pinger" "$window" || fail "the program did not answer a ping"
        kill -s "$ending" "$pid"
    fi
    wait_for exited || fail "the program did not end after: $ending"
    local status=0
    wait "$pid" || status=$?
    pid=
    [ "$status" -eq 0 ] || fail "the program ended with status $status: $(cat program.log)"
}

expect_file() {
    local expected=$1
    [ -f Mirelox_Monitor.set ] || fail "no settings file was written"
    [ "$(od -An -c Mirelox_Monitor.set)" = "$(printf '%b' "$expected" | od -An -c)" ] ||
        fail "settings file differs from: $expected"
}

# First run, no settings yet: interval to its first item (from the focus rest, one step back
# in the tab order), "Only alert msg" on, port 3001.
run close shift+Tab Down Tab Tab space shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab \
    ctrl+a 3 0 0 1
expect_file 'PORT: 3001\r\nINTV: 0\r\nDURN: -1\r\nALRT: N\r\nAMSG: Y\r\n'

# Second run: one step down from the restored interval lands on the second item.
run close shift+Tab Down
expect_file 'PORT: 3001\r\nINTV: 1\r\nDURN: -1\r\nALRT: N\r\nAMSG: Y\r\n'

# Third run, ended by the session: the interval moves on once more and is stored all the same.
run TERM shift+Tab Down
expect_file 'PORT: 3001\r\nINTV: 2\r\nDURN: -1\r\nALRT: N\r\nAMSG: Y\r\n'

echo "1 passed, 0 failed"
