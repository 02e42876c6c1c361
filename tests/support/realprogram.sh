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
