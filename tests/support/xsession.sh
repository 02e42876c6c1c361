# The one way the tests and benchmarks that run real windows start their private X session:
# sourced by them (through realprogram.sh where they use its other functions).
#
# start_xsession [--wm] [--screen WxHxD]: starts Xvfb (1024x768x24 unless told) on a free display
# of its own, reached only through a private authority file (no TCP), and exports DISPLAY and
# XAUTHORITY; with --wm also the window manager openbox (start_window_manager). What it starts
# ends when the calling shell ends, whatever traps the caller sets; stop_xsession ends it at once.
# xsession_tools [--wm]: the programs start_xsession needs, for a caller's check of its tools.

xsession_pids=()
xsession_dir=
xsession_watcher=

xsession_tools() {
    echo "Xvfb xauth xdotool"
    [ "${1:-}" != --wm ] || echo openbox xprop
}

start_xsession() {
    local wm=0 screen=1024x768x24
    while [ $# -gt 0 ]; do
        case "$1" in
            --wm) wm=1 ;;
            --screen) screen=$2; shift ;;
            *) echo "start_xsession: unknown option $1" >&2; return 2 ;;
        esac
        shift
    done
    xsession_dir=$(mktemp -d)
    export XAUTHORITY=$xsession_dir/Xauthority
    : > "$XAUTHORITY"
    # The cookie goes in under display 0's name and is copied to the display Xvfb picks.
    xauth -q add :0 . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
    local attempt tries
    # A display whose previous server is still going away can be handed out and then refuse
    # connections: such a server is replaced by another one.
    for attempt in 1 2 3; do
        rm -f "$xsession_dir/display"
        exec {xsession_fd}> "$xsession_dir/display"
        # -noreset: by default the server resets when its last client leaves, and a program
        # started during that reset (the next run of a test that restarts the program on the
        # same session) finds no display to connect to.
        Xvfb -displayfd "$xsession_fd" -screen 0 "$screen" -nolisten tcp -noreset \
            -auth "$XAUTHORITY" > "$xsession_dir/xvfb.log" 2>&1 &
        local server=$!
        # None of the session is a job of the caller's shell: a caller's plain "wait" for its
        # own helpers must not wait for the session, which lasts as long as the shell.
        disown "$server"
        exec {xsession_fd}>&-
        tries=200
        until [ -s "$xsession_dir/display" ] || [ "$tries" -eq 0 ]; do
            tries=$((tries - 1))
            sleep 0.05
        done
        export DISPLAY=":$(head -n 1 "$xsession_dir/display")"
        xauth -q add "$DISPLAY" . "$(xauth list :0 | awk '{ print $3; exit }')"
        tries=50
        until xdotool getdisplaygeometry > /dev/null 2>&1 || [ "$tries" -eq 0 ]; do
            tries=$((tries - 1))
            sleep 0.1
        done
        if [ "$tries" -gt 0 ]; then
            xsession_pids+=("$server")
            break
        fi
        xsession_end "$server"
        [ "$attempt" -lt 3 ] || { cat "$xsession_dir/xvfb.log" >&2; return 1; }
        sleep 1
    done
    unset WAYLAND_DISPLAY
    if [ "$wm" = 1 ]; then
        start_window_manager || return 1
    fi
    # Ends the session with the calling shell, also when its own EXIT trap replaces ours.
    local shell=$$
    (
        trap '' HUP INT TERM
        while kill -0 "$shell" 2> /dev/null; do sleep 0.5; done
        kill "${xsession_pids[@]}" 2> /dev/null
        rm -rf "$xsession_dir"
    ) > /dev/null 2>&1 &
    xsession_watcher=$!
    disown "$xsession_watcher"
}

# start_window_manager: starts openbox on the session's display and waits until it manages
# windows; it ends with the session.
start_window_manager() {
    local attempt tries
    # Started again when it gave up on the display: a display just handed out can turn a
    # first client away.
    local wm_pid
    for attempt in 1 2 3; do
        openbox > "$xsession_dir/openbox.log" 2>&1 &
        wm_pid=$!
        disown "$wm_pid"
        tries=100
        until xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' ||
            ! kill -0 "$wm_pid" 2> /dev/null || [ "$tries" -eq 0 ]; do
            tries=$((tries - 1))
            sleep 0.1
        done
        kill -0 "$wm_pid" 2> /dev/null && [ "$tries" -gt 0 ] && break
        xsession_end "$wm_pid"
        if [ "$attempt" -eq 3 ]; then
            echo "start_xsession: openbox did not start" >&2
            cat "$xsession_dir/openbox.log" >&2
            return 1
        fi
        sleep 0.5
    done
    xsession_pids+=("$wm_pid")
}

# xsession_end <pid...>: ends the processes and waits up to two seconds for them to go.
xsession_end() {
    kill "$@" 2> /dev/null || true
    local process tries=20
    for process in "$@"; do
        while kill -0 "$process" 2> /dev/null && [ "$tries" -gt 0 ]; do
            tries=$((tries - 1))
            sleep 0.1
        done
    done
}

stop_xsession() {
    [ -z "$xsession_watcher" ] || kill "$xsession_watcher" 2> /dev/null || true
    xsession_watcher=
    [ ${#xsession_pids[@]} -gt 0 ] || return 0
    xsession_end "${xsession_pids[@]}"
    xsession_pids=()
    [ -z "$xsession_dir" ] || rm -rf "$xsession_dir"
}
