#!/usr/bin/env bash
# Builds the monitor, the decoder simulator and the unit tests for an ARM board with Debian's
# cross compiler and runs the tests under user-mode emulation (qemu-user), on Qt's offscreen
# platform. Installs what is missing first: the target architecture is added to dpkg
# (multiarch), then the cross compiler, the target's Qt, PulseAudio, libsndfile, fontconfig and
# LZ4 development packages, and qemu. With --package it also builds the Debian package for the
# target and checks it with lintian.
# Usage: scripts/cross-test.sh arm64|armhf [--package]
#
# Left out under emulation (CTest label "session"): the tests that run the real programs from a
# shell script (restart_keeps_settings, desktop_habits, save_on_slow_mount, alerts_away,
# wayland_activation, find_and_save, orca_speech, alert_real_audio, debian_package). They start
# the target's programs directly, beside the host's Xvfb, window manager, PulseAudio server,
# Weston or Orca; without binfmt_misc (not mounted in a container without systemd) the kernel
# cannot start a foreign program by itself, and the point of those tests, the program in a real
# desktop session with a real sound server, is the amd64 suite's. Everything else runs, but the
# cases that start a process skip themselves (SKIP_WHERE_NO_PROCESS_STARTS in
# tests/support/builtprogram.h: tst_reception's simulator run, tst_sessionend's signalled child,
# the slow mounts of tst_filedialogs and tst_logexport): Qt starts a child with
# clone(CLONE_PIDFD) where the kernel has pidfds, and Debian 12's qemu 7.2 refuses that flag.
set -euo pipefail
cd "$(dirname "$0")/.."

arch=${1:-}
package=false
[ "${2:-}" = --package ] && package=true
case "$arch" in
    arm64) triplet=aarch64-linux-gnu ;;
    armhf) triplet=arm-linux-gnueabihf ;;
    *) echo "usage: $0 arm64|armhf [--package]" >&2; exit 2 ;;
esac

# Host packages: the cross compiler, qemu (the static build needs no binfmt_misc: CTest names
# it as the emulator), and what builds and checks a Debian package.
host=(crossbuild-essential-"$arch" qemu-user-static qt6-base-dev-tools pkg-config dpkg-dev lintian
      file)
# The target's libraries, beside the host's through multiarch.
target=(qt6-base-dev qt6-svg-dev libgl-dev libpulse-dev libsndfile1-dev libfontconfig-dev
        liblz4-dev)
wanted=("${host[@]}" "${target[@]/%/:$arch}")

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
apt=("${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900)

missing=()
for name in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$name")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "== installing for $arch: ${missing[*]}"
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        "${sudo[@]}" dpkg --add-architecture "$arch"
    fi
    "${apt[@]}" update -qq
    # A Multi-Arch: same library must have one version for every architecture, so apt may
    # upgrade the host's copy to the archive's; it must never remove a host package.
    plan=$(LC_ALL=C "${apt[@]}" install -s --no-install-recommends "${missing[@]}")
    if grep '^Remv ' <<< "$plan"; then
        echo "installing the $arch packages would remove the packages above; not installing" >&2
        exit 1
    fi
    upgraded=$(grep '^Inst [^ ]* \[' <<< "$plan" | grep -v ":$arch " | cut -d' ' -f2 | xargs)
    [ -z "$upgraded" ] || echo "upgraded to the archive's version to match $arch: $upgraded"
    DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq --no-install-recommends \
        "${missing[@]}" > /dev/null
fi

build=build-$arch
echo "== build for $arch in $build"
# Optimised as the native build is, without its debug information: nobody debugs under the
# emulator, the package's binaries are stripped anyway, and leaving it out makes the cross
# build, which the test command runs on every change, markedly cheaper. No benchmarks either:
# their figures would measure the emulator.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
      -DBUILD_TESTING=ON -DMIRELOX_BUILD_BENCH=OFF \
      -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/"$arch".cmake > /dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-2}"
file -b "$build/mirelox-monitor" | cut -d, -f1-2

if $package; then
    echo "== Debian package for $arch"
    rm -rf "$build/package"
    # dpkg-shlibdeps reads the target's binaries with the target's objdump and looks their
    # libraries up in the target's multiarch folders when the host architecture it is told is
    # the target's.
    dpkg-architecture -a "$arch" -f -c cpack -G DEB -B "$build/package" \
        --config "$build/CPackConfig.cmake" > "$build/cpack.log" 2>&1 ||
        { cat "$build/cpack.log" >&2; exit 1; }
    deb=$(echo "$build"/package/*_"$arch".deb)
    [ -f "$deb" ] || { echo "cpack made no $arch package" >&2; exit 1; }
    echo "$deb: $(stat -c %s "$deb") bytes"
    dpkg-deb -f "$deb" Architecture Depends Recommends
    status=0
    lintian -I --fail-on error,warning "$deb" > "$build/lintian.log" 2>&1 || status=$?
    echo "lintian (exit status $status):"
    grep -v 'running with root privileges' "$build/lintian.log" | sed 's/^/    /' || true
    [ "$status" -eq 0 ] || { echo "lintian reports an error or a warning" >&2; exit 1; }
fi

echo "== unit tests for $arch under $(basename "$(sed -n 's/^MIRELOX_CROSS_EMULATOR:FILEPATH=//p' \
    "$build/CMakeCache.txt")")"
ctest --test-dir "$build" --label-exclude session --output-on-failure
