#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the fuzz targets for a few
# seconds each, the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# whole suite on the normal build, and the unit tests built for arm64 under user-mode emulation,
# whose CTest summary closes the output. The normal build's suite also checks the install layout,
# the menu entry, the metadata and the Debian package; the arm64 run also builds the arm64 Debian
# package and checks it with lintian.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh test

echo "== fuzz targets"
scripts/fuzz.sh 20

echo "== test suite under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIRELOX_SANITIZE=ON \
      -DMIRELOX_BUILD_BENCH=OFF -DBUILD_TESTING=ON > /dev/null
cmake --build build-asan
ctest --test-dir build-asan --output-on-failure

echo "== test suite"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
      -DMIRELOX_BUILD_BENCH=ON > /dev/null
cmake --build build
ctest --test-dir build --output-on-failure

echo "== unit tests built for arm64, under emulation"
scripts/cross-test.sh arm64 --package
