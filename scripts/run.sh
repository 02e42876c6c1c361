#!/usr/bin/env bash
# Installs what is missing, builds the monitor and the decoder simulator, and starts the monitor.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
      -DMIRELOX_BUILD_BENCH=OFF > /dev/null
cmake --build build --target mirelox-monitor mirelox-decoder-sim
exec build/mirelox-monitor
