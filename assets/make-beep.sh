#!/bin/sh
# Makes beep.wav, the alert played for every hacker program found: two
# short rising tones, 16-bit PCM mono, about a third of a second.
#   make-beep.sh OUT.wav [SOX]
set -eu
out=$1
sox=${2:-sox}
tmp=$out.parts
rm -rf "$tmp"
mkdir -p "$tmp"
# -D: no dither, so the same sources give the same bytes.
"$sox" -D -n -r 22050 -c 1 -b 16 "$tmp/1.wav" synth 0.10 sine 1047 fade q 0.005 0.10 0.03 gain -6 pad 0 0.05
"$sox" -D -n -r 22050 -c 1 -b 16 "$tmp/2.wav" synth 0.16 sine 1319 fade q 0.005 0.16 0.07 gain -6
"$sox" -D "$tmp/1.wav" "$tmp/2.wav" "$out"
rm -rf "$tmp"
