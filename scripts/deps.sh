#!/usr/bin/env bash
# Installs, from Debian's archive, whichever of the named packages are missing.
# Usage: scripts/deps.sh build|run|test|screenshot
set -euo pipefail

build=(cmake ninja-build g++ pkg-config ccache qt6-base-dev qt6-base-dev-tools qt6-svg-dev
       libgl-dev libpulse-dev libsndfile1-dev libfontconfig-dev liblz4-dev fonts-liberation)
run=(sound-theme-freedesktop qt6-wayland)
test=(xvfb xauth xdotool x11-utils libx11-dev pulseaudio pulseaudio-utils sox
      sound-theme-freedesktop qt6-wayland weston clang libclang-rt-14-dev libbenchmark-dev hyperfine
      desktop-file-utils appstream man-db file dpkg-dev lintian openbox xclip bindfs fuse3 strace
      orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng dbus at-spi2-core)
screenshot=(xvfb xauth xdotool imagemagick)

case "${1:-build}" in
    build) wanted=("${build[@]}") ;;
    run) wanted=("${build[@]}" "${run[@]}") ;;
    test) wanted=("${build[@]}" "${test[@]}") ;;
    screenshot) wanted=("${build[@]}" "${run[@]}" "${screenshot[@]}") ;;
    *) echo "usage: $0 build|run|test|screenshot" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
# Another apt (an unattended upgrade, a second build) may hold the package lock for a while:
# wait for it instead of failing.
lock_wait=(-o DPkg::Lock::Timeout=900)
"${sudo[@]}" apt-get "${lock_wait[@]}" update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${lock_wait[@]}" install -y -qq \
    --no-install-recommends "${missing[@]}"
