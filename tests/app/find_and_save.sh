#!/usr/bin/env bash
# The real program on a private X server, worked with the keyboard and the mouse as a user
# works it: decoder records come in, a call is found by typing it in lower case into the find
# bar, and the log saved with Ctrl+S through the file dialog must hold exactly the text that
# Select All and Copy put on the clipboard.
#   find_and_save.sh <mirelox-monitor> <mirelox-decoder-sim> <ping-window>
# Exits 77 (skipped) when the X tools it needs are missing.
set -euo pipefail

monitor=$(realpath "$1")
sim=$(realpath "$2")
pinger=$(realpath "$3")

source "$(dirname "$(realpath "$0")")/../support/realprogram.sh"
run_under_xvfb FIND_SAVE_TEST_UNDER_XVFB "xdotool xclip" "$0" "$@"

export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
use_scratch_folder
cd "$work"

# The log's context menu, then the keys that choose an entry in it.
log_menu() {
    xdotool mousemove --window "$window" 150 120 click 3
    sleep 0.3
    xdotool key --delay 80 "$@"
    settled
}
has_text() { [ -s "$1" ]; }
# The clipboard's text as the program gives it, asked anew at each call.
clipboard() { xclip -o -selection clipboard 2> /dev/null; }
# Tries a step a few times: on a busy machine a menu may open after the keys meant for it.
retry() {
    local tries=8
    until "$@"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        echo "trying again: $1" >&2
        sleep 0.5
    done
}

# A port the monitor takes (1024 to 19151): any other leaves START disabled and the log empty.
port=$((1024 + RANDOM % 18000))
printf 'PORT: %d\r\n' "$port" > Mirelox_Monitor.set
HOME="$work" "$monitor" > program.log 2>&1 &
pid=$!
focus_window
settled
fill_log "$port" 60

# Select All, then Copy: the text to compare the saved file with.
copy_whole_log() {
    log_menu Down Return
    log_menu c
    clipboard > copied.txt && [ "$(wc -l < copied.txt)" -ge 20 ]
}
retry copy_whole_log || fail "Select All and Copy gave $(wc -l < copied.txt) lines"
lines=$(wc -l < copied.txt)

# A call of the log, typed in lower case: the find selects it as the log shows it.
call=$(grep -m1 -o ' CQ [A-Z0-9/]*[0-9][A-Z0-9/]*' copied.txt | cut -c5-)
[ -n "$call" ] || fail "no call in the log: $(head -n 5 copied.txt)"
found=
# Ctrl+F puts the cursor back into the bar with its text selected, so a try that lost keys
# to a late focus types the whole call again.
find_call() {
    xdotool key ctrl+f
    settled
    xdotool type --delay 60 "${call,,}"
    settled
    log_menu c
    found=$(clipboard) && [ "$found" = "$call" ]
}
retry find_call || fail "find selected '$found', not '$call'"
xdotool key Escape
settled

# Ctrl+S, a file name typed into the dialog in place of the proposed one, Return.
xdotool key ctrl+s
wait_for save_dialog_shown || fail "no file dialog"
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 20 "$work/evening.txt"
xdotool key Return
wait_for has_text evening.txt || fail "the log was not saved"
settled
cmp copied.txt evening.txt || fail "the saved file differs from Select All and Copy"
! grep -q 'log not saved' program.log || fail "the program reported a failed save"

# And the log goes on: the window is still there and answers.
settled
kill "$pid"
wait_for exited || fail "the program did not end"
pid=
echo "1 passed, 0 failed ($lines lines, found $call)"
