#!/usr/bin/env bash
# What a blind user hears of a long busy band: the real program under Orca (the orca_speech
# test's session) while the decoder simulator sends about 100 alerts in 60 s (1333 records at 22
# a second, seed 9). Prints the figures measured from Orca's speech and the recorded sound: the
# band's alerts said or counted, when its speech ends after the last record, and when the
# banner's change at the decoder's silence is heard; fails when speech ends later than 15 s
# after the last record or the banner is heard later than 20 s after it.
#
# Usage: bash bench/busy_band_speech.sh [-b BUILD_DIR] [simulator options]
#   -b  build folder holding mirelox-monitor and tools/mirelox-decoder-sim (default build)
#   simulator options replace "--count 1333 --rate 22 --seed 9"
# Needs: orca, speech-dispatcher-espeak-ng and the test packages (bash scripts/deps.sh test).
set -euo pipefail

build=build
while getopts "b:" option; do
    case "$option" in
        b) build=$OPTARG ;;
        *) sed -n '8,10p' "$0" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
band=${*:---count 1333 --rate 22 --seed 9}
here=$(dirname "$(realpath "$0")")
# What Orca said, its debug file and the sound's times stay there to be looked into.
kept=$(mktemp -d)
echo "transcript, Orca's debug file and the sound's times in $kept"
ORCA_BAND_GOALS=1 ORCA_BUSY_BAND=$band bash "$here/../tests/a11y/orca_speech.sh" "$build/mirelox-monitor" \
    "$build/tools/mirelox-decoder-sim" "$kept/transcript" > "$kept/output" 2>&1 ||
    { grep -A3 '^--- a busy band' "$kept/output"; grep '^FAIL' "$kept/output"; exit 1; }
sed -n '/^--- a busy band/,$p' "$kept/transcript"
