#!/usr/bin/env bash
# Makes docs/screenshot.png, the picture at the top of the README: the real monitor on a private
# X server, listening on its default port after a press of START, with a run of the decoder
# simulator in its log. Run it again after a change to the window.
#   scripts/screenshot.sh [out.png]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/screenshot.png}")

if [ -z "${SCREENSHOT_UNDER_XVFB:-}" ]; then
    scripts/deps.sh screenshot
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
    cmake --build build --target mirelox-monitor mirelox-decoder-sim
    export SCREENSHOT_UNDER_XVFB=1
    exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" "$out"
fi

export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
top=$PWD
source tests/support/realprogram.sh
use_scratch_folder
cd "$work"

"$top/build/mirelox-monitor" > program.log 2>&1 &
pid=$!
wait_for find_window || { echo "the window did not appear: $(cat program.log)" >&2; exit 1; }
sleep 1
# START sits at 267,314 (66 x 22) in the window.
xdotool mousemove --window "$window" 300 325 click 1
sleep 0.5
"$top/build/tools/mirelox-decoder-sim" --count 40 --rate 20 --seed 12 --quiet
sleep 1.5
mkdir -p "$(dirname "$out")"
import -window "$window" -strip "$out"
echo "wrote $out"
