#!/usr/bin/env bash
# Installs what is missing, builds the monitor and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
      -DMIRELOX_BUILD_BENCH=OFF > /dev/null
cmake --build build --target mirelox-monitor
exec build/mirelox-monitor
