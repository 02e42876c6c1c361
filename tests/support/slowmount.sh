#!/usr/bin/env bash
# A folder served through FUSE by bindfs, whose system calls of one kind strace holds up: a slow
# or hung network share for the tests, on a machine that has none.
#   slowmount.sh mount <folder> <system calls> <delay>
#       serves <folder>/files at <folder>/mount, e.g. "pwrite64" "delay_exit=20000" (20 ms after
#       each write of the server), or "error=EIO" for a failing disk (any strace inject
#       action); exits 77 (skipped) where bindfs, strace or FUSE is missing
#   slowmount.sh unmount <folder>
set -euo pipefail

skip() { echo "skipped: $*"; exit 77; }

mount_slowed() {
    local folder=$1 calls=$2 delay=$3 tool server tries task owner
    for tool in bindfs strace mountpoint; do
        command -v "$tool" > /dev/null || skip "$tool is not installed"
    done
    [ -c /dev/fuse ] && [ -r /dev/fuse ] && [ -w /dev/fuse ] || skip "no access to /dev/fuse"
    mkdir -p "$folder/files" "$folder/mount"
    # In the foreground, so that its process id is known; its own output goes to a file, so that
    # a caller waiting for this script's output is not held up by it.
    bindfs -f "$folder/files" "$folder/mount" > "$folder/bindfs.log" 2>&1 &
    server=$!
    echo "$server" > "$folder/server.pid"
    tries=100
    until mountpoint -q "$folder/mount"; do
        kill -0 "$server" 2> /dev/null || skip "bindfs cannot mount here: $(cat "$folder/bindfs.log")"
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || { echo "bindfs did not mount $folder/mount" >&2; exit 1; }
        sleep 0.05
    done
    strace -f -qq -o /dev/null -p "$server" -e trace="$calls" -e inject="$calls:$delay" \
        > "$folder/strace.log" 2>&1 &
    echo $! > "$folder/strace.pid"
    # Slowed only once every thread of the server is traced.
    tries=100
    for task in /proc/"$server"/task/*; do
        until [ "$(awk '/^TracerPid:/ { print $2 }' "$task/status")" != 0 ]; do
            tries=$((tries - 1))
            [ "$tries" -gt 0 ] ||
                skip "strace cannot trace bindfs here: $(cat "$folder/strace.log")"
            sleep 0.05
        done
    done
    # Whoever asked for the mount may end without unmounting it (a crash, a timeout): the mount
    # and its two processes go with it.
    owner=$PPID
    (
        while kill -0 "$owner" 2> /dev/null; do sleep 1; done
        unmount_slowed "$folder"
    ) > /dev/null 2>&1 &
    echo $! > "$folder/watch.pid"
}

unmount_slowed() {
    local folder=$1 pid
    if [ -f "$folder/watch.pid" ] && [ "$(cat "$folder/watch.pid")" != "$BASHPID" ]; then
        kill "$(cat "$folder/watch.pid")" 2> /dev/null || true
    fi
    if [ -f "$folder/strace.pid" ]; then
        pid=$(cat "$folder/strace.pid")
        # strace lets a held call go on when it detaches.
        kill "$pid" 2> /dev/null || true
        while kill -0 "$pid" 2> /dev/null; do sleep 0.05; done
    fi
    if mountpoint -q "$folder/mount"; then
        fusermount3 -u -z "$folder/mount" 2> /dev/null || fusermount -u -z "$folder/mount" ||
            umount -l "$folder/mount"
    fi
    if [ -f "$folder/server.pid" ]; then
        pid=$(cat "$folder/server.pid")
        kill "$pid" 2> /dev/null || true
    fi
}

case "${1:-}" in
    mount) mount_slowed "$2" "$3" "$4" ;;
    unmount) unmount_slowed "$2" ;;
    *) echo "usage: $0 mount <folder> <system calls> <delay> | unmount <folder>" >&2; exit 2 ;;
esac
