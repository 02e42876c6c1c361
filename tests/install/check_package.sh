#!/usr/bin/env bash
# Builds the Debian package from the build folder and checks it: the files are exactly those of
# the install layout under /usr, the control fields name the libraries and the recommended
# packages, lintian finds no error or warning and no unhardened or unstripped binary, the
# binaries carry Debian's hardening (BIND_NOW, RELRO, PIE, stack protector, fortified calls),
# and the program, unpacked into a scratch root and started by its menu entry's Exec line on a
# private X server, shows its window with the theme's icon and writes its settings into the
# folder it was started in, having loaded its sound module.
#   check_package.sh <build folder> <layout.txt> <close-window>
# Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail

build=$(realpath "$1")
layout=$(realpath "$2")
closer=$(realpath "$3")

source "$(dirname "$(realpath "$0")")/../support/realprogram.sh"
run_under_xvfb PACKAGE_TEST_UNDER_XVFB "cpack dpkg-deb dpkg-shlibdeps lintian readelf xdotool xprop" \
    "$0" "$@"

use_scratch_folder
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" > "$work/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$work/cpack.log")"
debs=("$work"/package/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single package"
deb=${debs[0]}
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | LC_ALL=C sort \
    > "$work/packaged.txt"
LC_ALL=C sort "$layout" > "$work/expected.txt"
diff -u "$work/expected.txt" "$work/packaged.txt" ||
    fail "the package's files differ from the install layout under /usr (- missing, + unexpected)"

field() { dpkg-deb -f "$deb" "$1"; }
echo "Depends: $(field Depends)"
for library in libqt6widgets6 libqt6gui6 libqt6core6 libpulse0 libsndfile1 liblz4-1 libc6; do
    grep -qE "(^|, )$library( |,|$)" <<< "$(field Depends)" ||
        fail "Depends lacks $library, which the program links"
done
[ "$(field Recommends)" = "sound-theme-freedesktop, fonts-liberation, qt6-wayland" ] ||
    fail "Recommends is: $(field Recommends)"
[ "$(field Section)" = hamradio ] || fail "Section is: $(field Section)"
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "no maintainer or description"

status=0
lintian -I --fail-on error,warning "$deb" > "$work/lintian.log" 2>&1 || status=$?
echo "lintian:"
grep -v 'running with root privileges' "$work/lintian.log" | sed 's/^/    /' || true
[ "$status" -eq 0 ] || fail "lintian reports an error or a warning"
! grep -E 'hardening-no-|binary-has-unneeded-section' "$work/lintian.log" ||
    fail "lintian finds binaries not hardened or not stripped"

root="$work/root"
dpkg-deb -x "$deb" "$root"

# hardened <file under the root> program|module: fails unless the binary is hardened and stripped.
# A program also has to be position-independent and call fortified functions; the sound module
# makes no call whose buffer size the compiler knows, so it has none of those to show.
hardened() {
    local name=$1 kind=$2 file="$root/$1" dynamic segments imports sections
    dynamic=$(readelf -dW "$file")
    segments=$(readelf -lW "$file")
    imports=$(readelf --dyn-syms -W "$file" | awk '$7 == "UND" { print $8 }')
    sections=$(readelf -SW "$file" | sed -n 's/^ *\[ *[0-9]*\] \([^ ]*\).*/\1/p')
    grep -qE '\(FLAGS\).*BIND_NOW' <<< "$dynamic" || fail "$name: not linked with -z now"
    grep -q GNU_RELRO <<< "$segments" || fail "$name: no RELRO segment"
    grep -q '^__stack_chk_fail@' <<< "$imports" || fail "$name: no stack protector"
    ! grep -qxE '\.comment|\.note|\.symtab' <<< "$sections" ||
        fail "$name: not stripped: $(grep -xE '\.comment|\.note|\.symtab' <<< "$sections" | xargs)"
    if [ "$kind" = program ]; then
        grep -qE '\(FLAGS_1\).*PIE' <<< "$dynamic" || fail "$name: not position-independent"
        grep -qE '^__[a-z0-9_]+_chk@' <<< "$imports" || fail "$name: no fortified calls"
    fi
    echo "hardened and stripped: $name $(grep -oE '^__[a-z0-9_]+_chk@' <<< "$imports" | tr -d @ | xargs)"
}
hardened usr/bin/mirelox-monitor program
hardened usr/bin/mirelox-decoder-sim program
hardened usr/lib/mirelox-monitor/modules/mirelox-sound.so module
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/org.mirelox.Monitor.desktop")
[ -n "$exec_line" ] || fail "the menu entry has no Exec line"

# As a desktop starts a menu entry: the command looked up on PATH, the working directory the
# user's home, the installed icon theme among the data folders.
home="$work/home"
mkdir "$home"
cd "$home"
export QT_QPA_PLATFORM=xcb HOME="$home" PATH="$root/usr/bin:$PATH"
export XDG_DATA_DIRS="$root/usr/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
unset WAYLAND_DISPLAY
read -ra command <<< "$exec_line"
"${command[@]}" > "$work/program.log" 2>&1 &
pid=$!

wait_for find_window || fail "the window did not appear: $(cat "$work/program.log")"

# The compiled-in icon has one size; the theme's, which follows it once the window is mapped,
# has one per folder.
icon_sizes() { xprop -id "$window" _NET_WM_ICON | grep -c 'Icon (' || true; }
theme_icon() { [ "$(icon_sizes)" -gt 1 ]; }
wait_for theme_icon ||
    fail "the window's icon has $(icon_sizes) size(s): not the installed theme icon"
xprop -id "$window" WM_CLASS | grep -q '"mirelox-monitor"' ||
    fail "the window's class does not match the entry's StartupWMClass"

"$closer" "$window" || fail "could not ask the window to close"
wait_for exited || fail "the program did not end after its window was closed"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "the program ended with status $status: $(cat "$work/program.log")"
[ -f "$home/Mirelox_Monitor.set" ] || fail "no settings file in the folder it was started in"
! grep -q 'no sound' "$work/program.log" ||
    fail "the installed program did not load its sound module: $(cat "$work/program.log")"

echo "1 passed, 0 failed"
