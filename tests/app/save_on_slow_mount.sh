#!/usr/bin/env bash
# The real program on a private X server saves a long log to a slow FUSE mount (a network share
# that takes 20 ms for every page written), and is ended during the save: by SIGTERM, as at the
# end of a session, and by the window's close button. Each time it must end with status 0 and
# leave nothing in the folder: neither the file nor the save's temporary file, which such a file
# system shows beside the target.
#   save_on_slow_mount.sh <mirelox-monitor> <mirelox-decoder-sim> <close-window> <ping-window>
# Exits 77 (skipped) when the X tools, bindfs, strace or FUSE are missing.
set -euo pipefail

monitor=$(realpath "$1")
sim=$(realpath "$2")
closer=$(realpath "$3")
pinger=$(realpath "$4")
here=$(dirname "$(realpath "$0")")

source "$here/../support/realprogram.sh"
run_under_xvfb SLOW_SAVE_TEST_UNDER_XVFB "xdotool" "$0" "$@"

export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
use_scratch_folder
cd "$work"

share="$work/share"
# The program goes first, so that nothing writes to the share while it is unmounted.
end_all() {
    if [ -n "$pid" ]; then
        kill -KILL "$pid" 2> /dev/null || true
        wait "$pid" 2> /dev/null || true
    fi
    bash "$here/../support/slowmount.sh" unmount "$share"
    end_program_and_scratch_folder
}
trap end_all EXIT
mounted=0
bash "$here/../support/slowmount.sh" mount "$share" pwrite64 delay_exit=20000 || mounted=$?
[ "$mounted" -ne 77 ] || exit 77
[ "$mounted" -eq 0 ] || fail "the slow mount could not be made"

saving() { [ -n "$(ls -A "$share/files")" ]; }

# A port the monitor takes (1024 to 19151).
port=$((1024 + RANDOM % 18000))
printf 'PORT: %d\r\n' "$port" > Mirelox_Monitor.set

# save_then_end <sigterm|close>
save_then_end() {
    local how=$1 status=0
    HOME="$work" "$monitor" > program.log 2>&1 &
    pid=$!
    focus_window
    settled
    # Some 700 kB of log, a few seconds' save on the share.
    fill_log "$port" 20000

    xdotool key ctrl+s
    wait_for save_dialog_shown || fail "no file dialog"
    sleep 0.5
    xdotool key ctrl+a
    xdotool type --delay 20 "$share/mount/evening.txt"
    xdotool key Return
    wait_for saving || fail "the save did not begin"
    # Long enough for the save's progress to show, half a second after its start.
    sleep 1
    saving || fail "the save ended before the program was ended: the share is not slow"

    case "$how" in
        sigterm) kill -TERM "$pid" ;;
        close) "$closer" "$window" ;;
    esac
    wait_for exited || fail "the program did not end after $how during a save"
    wait "$pid" || status=$?
    pid=
    [ "$status" -eq 0 ] || fail "the program ended with status $status after $how"
    ! saving || fail "$how during a save left: $(ls -la "$share/files")"
}

save_then_end sigterm
save_then_end close
echo "2 passed, 0 failed"
