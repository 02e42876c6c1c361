#!/usr/bin/env bash
# Installs the build into a scratch root with a prefix of its own and checks the result: exactly
# the files of the layout, a menu entry and AppStream metadata the validators pass, icons of the
# size their folder names, and manual pages man shows without a warning.
#   check_install.sh <build folder> <layout.txt>
# Exits 77 (skipped) when a validator is missing.
set -euo pipefail

build=$(realpath "$1")
layout=$(realpath "$2")
for tool in desktop-file-validate appstreamcli man file; do
    command -v "$tool" > /dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=/opt/mirelox
DESTDIR="$work/root" cmake --install "$build" --prefix "$prefix" > "$work/install.log" ||
    fail "cmake --install failed: $(cat "$work/install.log")"
root="$work/root$prefix"
[ -d "$root" ] || fail "nothing was installed under the prefix $prefix"

(cd "$root" && find . ! -type d -printf '%P\n' | LC_ALL=C sort) > "$work/installed.txt"
LC_ALL=C sort "$layout" > "$work/expected.txt"
diff -u "$work/expected.txt" "$work/installed.txt" ||
    fail "the installed files differ from the layout (- missing, + unexpected)"

id=org.mirelox.Monitor
desktop="$root/share/applications/$id.desktop"
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate is not silent: $out"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ -x "$root/bin/$exec_line" ] || fail "the entry's Exec=$exec_line is not an installed program"
grep -qx "Icon=$id" "$desktop" || fail "the entry's icon is not $id"

metainfo="$root/share/metainfo/$id.metainfo.xml"
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli: $out"
if grep -E '^[EW]:' <<< "$out"; then fail "appstreamcli reports errors or warnings"; fi
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metadata does not launch $id.desktop"

for png in "$root"/share/icons/hicolor/*x*/apps/$id.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    file -b "$png" | grep -q "^PNG image data, ${size%x*} x ${size#*x}," ||
        fail "$png is not a $size PNG: $(file -b "$png")"
done

for page in mirelox-monitor mirelox-decoder-sim; do
    text=$(MANWIDTH=80 man --warnings -l "$root/share/man/man1/$page.1.gz" 2> "$work/man.err")
    [ ! -s "$work/man.err" ] || fail "man warns about $page.1: $(cat "$work/man.err")"
    grep -q "^NAME" <<< "$text" && grep -q "Mirelox_Monitor.set" <<< "$text" ||
        fail "$page.1 lacks its NAME section or the settings file"
done

echo "1 passed, 0 failed"
