#!/usr/bin/env bash
# The real program on a private X server, used as a desktop user uses it: the log's Copy and
# Select All keys while the focus rests on the hidden field, the sound dialog closed by Enter on
# a typed path, and the window's place at a scale of 2 on a screen lower than the window.
#   desktop_habits.sh <mirelox-monitor> <mirelox-decoder-sim> <close-window>
# Exits 77 (skipped) when the X tools it needs are missing.
set -euo pipefail

monitor=$(realpath "$1")
sim=$(realpath "$2")
closer=$(realpath "$3")

source "$(dirname "$(realpath "$0")")/../support/realprogram.sh"
run_under_xvfb DESKTOP_HABITS_UNDER_XVFB "xdotool xclip" "$0" "$@"

export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY QT_SCALE_FACTOR
use_scratch_folder
cd "$work"

clipboard() { xclip -o -selection "$1" 2> /dev/null; }
# The clipboard is asked anew at each try, as the program answers for it.
clipboard_is() { [ "$(clipboard clipboard)" = "$1" ]; }
clipboard_is_not() { [ "$(clipboard clipboard)" != "$1" ]; }

start_program() {
    "$monitor" > program.log 2>&1 &
    pid=$!
    focus_window
}

# click <x> <y>: a left click at a point of the window's client area.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }

close_program() {
    "$closer" "$window" || fail "could not ask the window to close"
    wait_for exited || fail "the program did not end after the close"
    wait "$pid" || fail "the program ended with status $?"
    pid=
}

# The program's windows that are mapped, the main window included.
mapped_windows() { xdotool search --all --onlyvisible --pid "$pid" '' 2> /dev/null | sort -u; }

# A port of its own, so that parallel runs do not hear each other's decoder.
port=$((1024 + RANDOM % 18000))
printf 'PORT: %s\r\nINTV: -1\r\nDURN: -1\r\nALRT: N\r\nAMSG: N\r\n' "$port" > Mirelox_Monitor.set

# --- Copy and Select All on the log, with the focus where a click into the log leaves it.
start_program
click 300 325 # START
"$sim" --port "$port" --count 12 --burst --seed 7 --quiet > /dev/null
sleep 1 # the lines reach the log, which shows them within a frame
# Drag over three lines of the log; the mouse selection is what Ctrl+C must copy.
xdotool mousemove --window "$window" 20 62 mousedown 1 mousemove --window "$window" 150 85 \
    mousemove --window "$window" 200 95 mouseup 1
dragged=$(clipboard primary) || true
[ -n "$dragged" ] || fail "a drag over the log selected nothing"
xdotool key ctrl+c
wait_for clipboard_is "$dragged" ||
    fail "Ctrl+C after a drag copied '$(clipboard clipboard)', not '$dragged'"

xdotool key ctrl+a
xdotool key ctrl+c
wait_for clipboard_is_not "$dragged" || fail "Ctrl+A, Ctrl+C copied no more"
whole=$(clipboard clipboard)
[[ "$whole" == *"$dragged"* ]] || fail "Ctrl+A, Ctrl+C did not copy the whole log: '$whole'"
[ "$(printf '%s\n' "$whole" | wc -l)" -gt "$(printf '%s\n' "$dragged" | wc -l)" ] ||
    fail "Ctrl+A, Ctrl+C copied no more lines than the drag"

# In the port field, the keys are the field's own.
click 300 325 # STOP, so that the port field takes the focus again
click 109 325
xdotool key ctrl+a ctrl+c
wait_for clipboard_is "$port" ||
    fail "Ctrl+A, Ctrl+C in the port field copied '$(clipboard clipboard)', not '$port'"

# --- The sound dialog, a typed path accepted with Enter.
printf 'RIFF' > alert.wav
click 162 385 # the sound field opens the dialog
dialog_open() { [ "$(mapped_windows | wc -l)" -gt 1 ]; }
wait_for dialog_open || fail "the sound dialog did not open"
sleep 0.5 # the dialog reads the folder and settles its focus on the name field
xdotool type --delay 30 "$work/alert.wav"
sleep 0.5 # the completion list comes while the folder is read
xdotool key Return
dialog_gone() { [ "$(mapped_windows)" = "$window" ]; }
wait_for dialog_gone || fail "windows still mapped after Enter: $(mapped_windows | tr '\n' ' ')"
sleep 1 # a completion list that comes back late would show now
dialog_gone || fail "a window came back after Enter: $(mapped_windows | tr '\n' ' ')"
# The next click reaches the window: it allows sound, which the close stores.
click 322 355
close_program
grep -q "ALRT: Y" Mirelox_Monitor.set || fail "the click after the dialog did not reach the window"
grep -q "SOUN: $work/alert.wav" Mirelox_Monitor.set || fail "the typed sound file was not taken"

# --- A window larger than the screen keeps its top-left corner on the screen.
QT_SCALE_FACTOR=2 start_program
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$Y" -ge 0 ] && [ "$X" -ge 0 ] || fail "the window stands at $X,$Y, off the screen"
screen_width=$(xdotool getdisplaygeometry | cut -d' ' -f1)
[ $((X + WIDTH / 2 - screen_width / 2)) -le 2 ] && [ $((screen_width / 2 - X - WIDTH / 2)) -le 2 ] ||
    fail "the window at $X,$Y ($WIDTH wide) is not centred across a $screen_width-pixel screen"
close_program

echo "1 passed, 0 failed"
