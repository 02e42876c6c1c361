# A private home and a private PulseAudio server, for the tests and benchmarks that make real
# sounds: sourced by them. Nothing reaches the user's own session: every file the server and its
# clients read or write is under the caller's folder, and the clients reach the server only by
# its socket and never start one of their own.
#
# use_private_home <folder>: exports HOME and XDG_RUNTIME_DIR, XDG_CONFIG_HOME, XDG_CACHE_HOME,
# all made under <folder>.
# start_sound_server <sink> <log>: after use_private_home, starts a server with one null sink
# named <sink>, its own output appended to <log>, and exports what its clients need; its process
# id is in $sound_server_pid. Waits up to 20 s until it answers, and fails when it does not.
# start_keepalive_stream: plays silence into the server. An idle null sink renders in two-second
# blocks, so a recording lags and a sound's end waits for a block; a silent stream keeps it
# rendering small blocks, as a sink with a sound card does.
# Both are among the helpers (helpers.sh) and end with stop_helpers.
# null_sink_settled: succeeds once the sink renders in small blocks (after
# start_keepalive_stream), so that what is recorded from it is late by little; for wait_for.

source "$(dirname "${BASH_SOURCE[0]}")/helpers.sh"

sound_server_pid=

use_private_home() {
    local folder=$1
    mkdir -p "$folder/runtime" "$folder/config" "$folder/cache" "$folder/home"
    chmod 700 "$folder/runtime"
    export HOME=$folder/home XDG_RUNTIME_DIR=$folder/runtime XDG_CONFIG_HOME=$folder/config
    export XDG_CACHE_HOME=$folder/cache
}

start_sound_server() {
    local sink=$1 log=$2 tries=400
    printf 'autospawn = no\nenable-memfd = no\n' > "$XDG_RUNTIME_DIR/client.conf"
    export PULSE_CLIENTCONFIG=$XDG_RUNTIME_DIR/client.conf
    export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/native
    unset PULSE_SINK PULSE_SOURCE
    pulseaudio --daemonize=no -n --exit-idle-time=-1 --system=false --disallow-module-loading \
        --log-target=stderr --log-level=error \
        -L "module-native-protocol-unix socket=$XDG_RUNTIME_DIR/native auth-anonymous=1" \
        -L "module-null-sink sink_name=$sink" >> "$log" 2>&1 &
    sound_server_pid=$!
    helpers+=("$sound_server_pid")
    until pactl info > /dev/null 2>&1; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] && kill -0 "$sound_server_pid" 2> /dev/null || return 1
        sleep 0.05
    done
}

start_keepalive_stream() {
    pacat --raw --latency-msec=20 --format=s16le --rate=44100 --channels=2 /dev/zero 2> /dev/null &
    helpers+=($!)
}

null_sink_settled() {
    local latency
    latency=$(pactl list sinks | sed -n 's/^[[:space:]]*Latency: \([0-9]*\) usec.*/\1/p' | head -1)
    [ -n "$latency" ] && [ "$latency" -lt 100000 ]
}
