#!/bin/sh
# compare.sh <run-wine.sh> <vkt_probe.exe> <native probe> <mode> [expected diff]
# Runs one probe mode under Wine and natively; passes when the outputs are
# equal, or when they differ exactly as the expected diff says.
set -u
run_wine=$1 exe=$2 native=$3 mode=$4 expected=${5:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/vkt-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT

bash "$run_wine" "$exe" "$mode" > "$work/wine.raw" || { echo "probe failed under Wine: $?"; exit 1; }
tr -d '\r' < "$work/wine.raw" > "$work/wine.txt"
"$native" "$mode" > "$work/native.txt" || { echo "native probe failed: $?"; exit 1; }
diff "$work/native.txt" "$work/wine.txt" > "$work/diff.txt"
if [ -n "$expected" ]; then
  diff "$expected" "$work/diff.txt" && exit 0
  echo "the outputs differ otherwise than written down in $expected"
  exit 1
fi
[ -s "$work/diff.txt" ] || exit 0
cat "$work/diff.txt"
exit 1
