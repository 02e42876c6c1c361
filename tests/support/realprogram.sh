# Shell functions for running the real program as a user would, on a private X server: sourced by
# the tests that do so and by scripts/screenshot.sh. The caller keeps the program's process id in
# $pid.

source "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
source "$(dirname "${BASH_SOURCE[0]}")/helpers.sh"

# run_under_xvfb <guard variable> "<tools>" <script> <arguments...>: puts the script on a private
# X server of its own (start_xsession), unless the guard variable says it already runs on one;
# exits 77 (skipped) when Xvfb, xauth or one of the tools is missing. The script and its
# arguments are those it was started with; it goes on in the same process.
run_under_xvfb() {
    local guard=$1 tools=$2 tool
    [ -z "${!guard:-}" ] || return 0
    for tool in $(xsession_tools) $tools; do
        command -v "$tool" > /dev/null || { echo "skipped: $tool is not installed"; exit 77; }
    done
    export "$guard=1"
    start_xsession || { echo "FAIL: the private X server did not start" >&2; exit 1; }
}

# run_in_scratch_session <guard variable> "<tools>" <script> <arguments...>: the start of a
# benchmark that runs the real program beside helpers: on a private X server (run_under_xvfb),
# with Qt on it, in a scratch folder (use_scratch_folder) that is the working folder; the helpers
# and the program end with the script.
run_in_scratch_session() {
    run_under_xvfb "$@"
    export QT_QPA_PLATFORM=xcb
    unset WAYLAND_DISPLAY
    use_scratch_folder
    trap 'stop_helpers; end_program_and_scratch_folder' EXIT
    cd "$work"
}

# wait_for <command...>: waits up to 20 s for the command to succeed; the program runs on a
# shared, possibly busy machine.
wait_for() {
    local tries=100
    until "$@"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.2
    done
}

# find_window: puts the program's visible main window in $window; fails while there is none.
window=
find_window() {
    window=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Mirelox Monitor$' \
        2> /dev/null | head -n 1)
    [ -n "$window" ]
}

has_focus() { [ "$(xdotool getwindowfocus 2> /dev/null)" = "$window" ]; }

# focus_window: waits for the program's main window and gives it the keyboard focus.
focus_window() {
    wait_for find_window || fail "the window did not appear"
    xdotool windowfocus "$window"
    wait_for has_focus || fail "the window did not take the focus"
}

# settled: waits until the program has handled every X event sent to it so far; the caller keeps
# the ping-window tool in $pinger.
settled() { "$pinger" "$window" || fail "the program did not answer a ping"; }

save_dialog_shown() {
    xdotool search --onlyvisible --pid "$pid" --name '^Save Log As$' > /dev/null 2>&1
}

# fill_log <port> <records>: START, then the records from the decoder simulator (the caller keeps
# it in $sim) in one burst to the port, taken in by the program.
fill_log() {
    xdotool mousemove --window "$window" 300 325 click 1
    settled
    "$sim" --port "$1" --count "$2" --burst --seed 7 --quiet > sim.log ||
        fail "the simulator failed: $(cat sim.log)"
    sleep 1
    settled
}

# fail <message>: ends the test as failed, with what the program printed into program.log.
fail() {
    echo "FAIL: $*" >&2
    [ -f program.log ] && cat program.log >&2
    exit 1
}

exited() { ! kill -0 "$pid" 2> /dev/null; }

# use_scratch_folder: makes the folder $work, which goes, with the program if it still runs,
# when the script ends.
use_scratch_folder() {
    work=$(mktemp -d)
    pid=
    trap 'end_program_and_scratch_folder' EXIT
}
end_program_and_scratch_folder() {
    [ -n "$pid" ] && kill "$pid" 2> /dev/null || true
    rm -rf "$work"
}
