#!/usr/bin/env bash
# The real program on a private X server with a window manager (openbox) and a private sound
# server, met as by a user who was away: an alert that comes while another window is active, or
# while the window is minimized, has the task bar ask for attention until the window is activated,
# and one that comes while the window is active does not; F8 and Shift+F8 select the alert lines
# (read back through the clipboard after Ctrl+C); Escape stops the repeating alert sound and
# leaves "allow sound" checked.
#   alerts_away.sh <mirelox-monitor> <close-window> <ping-window>
# Exits 77 (skipped) when the X or sound tools it needs, or the program's sound module, are missing.
set -euo pipefail

monitor=$(realpath "$1")
closer=$(realpath "$2")
pinger=$(realpath "$3")

source "$(dirname "$(realpath "$0")")/../support/realprogram.sh"
source "$(dirname "$(realpath "$0")")/../support/soundserver.sh"
run_under_xvfb ALERTS_AWAY_UNDER_XVFB "xdotool xclip xprop xmessage openbox pulseaudio pactl pacat" \
    "$0" "$@"
[ -f "$(dirname "$monitor")/mirelox-sound.so" ] || { echo "skipped: no sound module"; exit 77; }

export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY QT_SCALE_FACTOR
use_scratch_folder
cd "$work"
trap 'stop_helpers; end_program_and_scratch_folder' EXIT

# Each alert sound is a stream of its own, which the sound server's events count.
use_private_home "$work"
start_sound_server alerts sound-server.log || fail "the sound server did not start"
: > server-events
stdbuf -oL pactl subscribe > server-events 2> /dev/null &
helpers+=($!)
start_keepalive_stream
sounds() { grep -c "'new' on sink-input" server-events || true; }

start_window_manager || fail "the window manager did not start"

# A port of its own; interval 1 s, duration without end, sound allowed.
port=$((1024 + RANDOM % 18000))
printf 'PORT: %s\r\nINTV: 0\r\nDURN: 5\r\nALRT: Y\r\nAMSG: N\r\n' "$port" > Mirelox_Monitor.set
"$monitor" > program.log 2>&1 &
pid=$!
wait_for find_window || fail "the window did not appear"
is_active() { [ "$(xdotool getactivewindow 2> /dev/null)" = "$1" ]; }
# Asked again at each try: a request that comes before the window manager has taken the window
# in is lost.
activated() {
    xdotool windowactivate "$1" > /dev/null 2>&1 || true
    sleep 0.1
    is_active "$1"
}
activate() { wait_for activated "$1" || fail "window $1 could not be activated"; }
activate "$window"
settled
xdotool mousemove --window "$window" 300 325 click 1 # START
port_hex=$(printf '%04X' "$port")
listening() { awk -v p=":$port_hex" '$2 ~ p"$" { found = 1 } END { exit !found }' /proc/net/udp; }
wait_for listening || fail "the program did not listen on port $port"
# A click into the log leaves the focus on the hidden field, where Ctrl+C copies the log's
# selection.
xdotool mousemove --window "$window" 150 120 click 1
settled

# record <flags> <message>: one decoder record; "ooooooo" is no alert.
record() { printf 'Mirelox|2.7.0|M|%s|1234|-12|1500|~|%s' "$1" "$2" > "/dev/udp/127.0.0.1/$port"; }
# The log's line of a record's message.
line_of() { printf '1234 -12      1500 ~ %s' "$1"; }
alert_one="CQ K1ONE FN42" alert_two="W9TWO K1ONE -11" alert_three="K1ONE W9TWO RR73"
demands_attention() { xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_DEMANDS_ATTENTION; }
no_attention() { ! demands_attention; }

# --- An alert while the window is active asks for nothing; its sound shows it was logged.
record ooooooo "CQ W9AAA EN52"
record ooooAoo "$alert_one"
heard_one() { [ "$(sounds)" -ge 1 ]; }
wait_for heard_one || fail "the first alert was not heard: $(cat server-events)"
sleep 0.5
settled
no_attention || fail "an alert while the window was active asked for attention"

# --- While another window is active, an alert asks for attention; activation withdraws it.
xmessage -geometry 200x80+0+0 elsewhere > /dev/null 2>&1 &
helpers+=($!)
other_window() { other=$(xdotool search --onlyvisible --class Xmessage 2> /dev/null | head -n 1); [ -n "$other" ]; }
wait_for other_window || fail "the other window did not appear"
activate "$other"
sleep 1 # Qt counts a window active until 400 ms after it lost the focus, in case it comes back
record ooooooo "W9AAA K1ONE -05"
record ooooAoo "$alert_two"
wait_for demands_attention || fail "an alert behind another window did not ask for attention"
activate "$window"
wait_for no_attention || fail "the attention state stayed after activation"

# --- Minimized: the same, and restoring the window withdraws it.
xdotool windowminimize "$window"
hidden() { xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN; }
wait_for hidden || fail "the window was not minimized"
settled
record ooooAoo "$alert_three"
record ooooooo "K1ONE W9AAA R-09"
wait_for demands_attention || fail "an alert while minimized did not ask for attention"
activate "$window"
wait_for no_attention || fail "the attention state stayed after the window was restored"
settled

# --- F8 and Shift+F8 select the alert lines, wrapping at either end.
clipboard() { xclip -o -selection clipboard 2> /dev/null; }
copied=
step() { # step <keys> <message>: the keys, Ctrl+C, and the clipboard holds the message's line
    xdotool key "$1" ctrl+c
    settled
    copied=$(clipboard) && [ "$copied" = "$(line_of "$2")" ]
}
# The view follows the newest line: Shift+F8 takes the newest alert.
step shift+F8 "$alert_three" || fail "Shift+F8 selected '$copied', not the newest alert"
step shift+F8 "$alert_two" || fail "Shift+F8 selected '$copied', not the alert before"
step F8 "$alert_three" || fail "F8 selected '$copied', not the next alert"
step F8 "$alert_one" || fail "F8 at the last alert selected '$copied', not the first"
step shift+F8 "$alert_three" || fail "Shift+F8 at the first alert selected '$copied', not the last"

# --- Escape stops the repeating sound; "allow sound" stays checked.
before=$(sounds)
sleep 2.5
[ "$(sounds)" -ge $((before + 2)) ] || fail "the alert did not repeat every second"
xdotool key Escape
settled
sleep 1.2 # a sound begun just before the key reaches the server
before=$(sounds)
sleep 3
[ "$(sounds)" -eq "$before" ] || fail "the alert went on sounding after Escape"
"$closer" "$window" || fail "could not ask the window to close"
wait_for exited || fail "the program did not end after the close"
wait "$pid" || fail "the program ended with status $?"
pid=
grep -q 'ALRT: Y' Mirelox_Monitor.set || fail "Escape unchecked \"allow sound\": $(cat Mirelox_Monitor.set)"

echo "1 passed, 0 failed"
