#!/usr/bin/env bash
# Starts the real program natively on a Wayland compositor (weston) and shows that its first
# activation ran: the settings stored by an earlier run are restored at activation and written
# back, unchanged, when the window closes. Without the activation the close would store the
# window's start values (port "88888", no choices) instead.
#   wayland_activation.sh <mirelox-monitor> <test plugin folder>
# Exits 77 (skipped) when weston, Xvfb or Qt's Wayland platform plugin is missing.
#
# weston runs with its X11 backend on a private Xvfb server rather than with its headless
# backend: the headless backend offers no seat (no wl_seat, hence no keyboard), and weston's
# shell activates a window only by giving a seat's keyboard focus to it, so under the headless
# backend no window ever becomes active. The X11 backend brings a seat with a keyboard.
# The test plugin "closeonactivation" closes the window once it is active, as the close button
# would; nothing outside the program can ask a Wayland window to close.
set -euo pipefail

monitor=$(realpath "$1")
plugins=$(realpath "$2")

source "$(dirname "$(realpath "$0")")/../support/realprogram.sh"
run_under_xvfb WAYLAND_TEST_UNDER_XVFB weston "$0" "$@"

work=$(mktemp -d)
weston_pid=
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2> /dev/null || true
    [ -n "$weston_pid" ] && kill "$weston_pid" 2> /dev/null || true
    wait 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/program.log" ] && { echo "program output:" >&2; cat "$work/program.log" >&2; }
    exit 1
}

mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
socket=mirelox-test
weston --backend=x11-backend.so --socket="$socket" --no-config --idle-time=0 \
    --log="$work/weston.log" &
weston_pid=$!
compositor_ready() { [ -S "$XDG_RUNTIME_DIR/$socket" ]; }
wait_for compositor_ready || fail "weston did not start: $(cat "$work/weston.log")"

cd "$work"
stored='PORT: 3001\r\nINTV: 2\r\nDURN: 1\r\nALRT: N\r\nAMSG: Y\r\n'
printf '%b' "$stored" > Mirelox_Monitor.set
touch -d '2001-01-01' Mirelox_Monitor.set

env -u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$socket" QT_PLUGIN_PATH="$plugins" \
    QT_QPA_GENERIC_PLUGINS=closeonactivation "$monitor" > program.log 2>&1 &
pid=$!
if ! wait_for exited; then
    grep -q 'activated' program.log || fail "the window never became active"
    fail "the program did not end after its window was closed"
fi
status=0
wait "$pid" || status=$?
pid=
if grep -q 'platform plugin "wayland"' program.log; then
    echo "skipped: Qt's Wayland platform plugin is not installed (qt6-wayland)"
    exit 77
fi
[ "$status" -eq 0 ] || fail "the program ended with status $status"
grep -q '^closeonactivation: activated$' program.log || fail "the window was not activated"

[ "$(od -An -c Mirelox_Monitor.set)" = "$(printf '%b' "$stored" | od -An -c)" ] ||
    fail "the settings written at close are not the restored ones: $(od -c Mirelox_Monitor.set)"
[ "$(stat -c %Y Mirelox_Monitor.set)" -gt "$(date -d '2001-01-02' +%s)" ] ||
    fail "the settings file was not written at close"

echo "1 passed, 0 failed"
