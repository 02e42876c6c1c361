#!/bin/bash
# Every include of a room of src/ names the room itself or a room below it. The table is the one
# in README.md ("How the code is laid out"); the build's libraries link the same way, so a room
# that includes one it may not use would often build only by luck.
# Usage: check_includes.sh <src folder>
set -u
src=${1:?usage: check_includes.sh <src folder>}

declare -A may_use=(
    [base]="base"
    [intake]="intake base"
    [log]="log base"
    [status]="status base"
    [alert]="alert base"
    [notify]="notify"
    [logview]="logview log intake base"
    [a11y]="a11y logview log intake base"
    [app]="app notify a11y logview status alert log intake base"
)

failed=0
for dir in "$src"/*/; do
    room=$(basename "$dir")
    if [[ -z ${may_use[$room]+set} ]]; then
        echo "src/$room is no room of the table: add it here and to README.md"
        failed=1
        continue
    fi
    while IFS=: read -r file line included; do
        if [[ " ${may_use[$room]} " != *" $included "* ]]; then
            echo "${file#"$src"/}:$line: $room includes $included: $room may use ${may_use[$room]}"
            failed=1
        fi
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' "$dir" \
                 --include='*.h' --include='*.cpp' |
             sed -E 's/^([^:]*:[0-9]+:)[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1\2/')
done
exit $failed
