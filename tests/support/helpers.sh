# Processes a test or benchmark starts beside the program (a sound server, a listener, another
# window): helpers+=($!) adds one; stop_helpers, called from the script's EXIT trap, ends them,
# the last one started first, so that a server outlives its clients.
# Sourced by realprogram.sh and soundserver.sh, as often as they are.
#
# Under set -e a command that fails in an EXIT trap becomes the script's exit status, and a
# helper ended by a signal is waited for with a failing status: nothing here may fail. A helper
# held with SIGSTOP would not end on SIGTERM, so it is let go first.

[ -n "${helpers_sourced:-}" ] || helpers=()
helpers_sourced=1

stop_helpers() {
    local at helper
    for ((at = ${#helpers[@]} - 1; at >= 0; at--)); do
        helper=${helpers[at]}
        kill -CONT "$helper" 2> /dev/null || true
        kill "$helper" 2> /dev/null || true
        wait "$helper" 2> /dev/null || true
    done
    helpers=()
    return 0
}
