#!/usr/bin/env bash
# Regenerates default-alert.wav, the sound played when the desktop's sound theme has no
# notification sound: two short rising tones, 16-bit PCM mono at 22050 Hz (about 19 KB).
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
format=(-r 22050 -c 1 -b 16 -e signed-integer)
sox -n "${format[@]}" "$tmp/low.wav" synth 0.14 sine 988 fade q 0.004 0.14 0.03 gain -5
sox -n "${format[@]}" "$tmp/high.wav" synth 0.30 sine 1319 fade q 0.004 0.30 0.22 gain -5
sox "$tmp/low.wav" "$tmp/high.wav" "${format[@]}" default-alert.wav
