#!/bin/sh
# The scan benchmark under Wine: the Windows floor (floor_win.cpp) on the
# benchmark tree mapped as drive V:, and VKT.exe scanning that drive from
# "Begin Scan" to its summary box.
#
#   bench/wine_bench.sh DATA WIN64_BUILD [ROUNDS]
#
# DATA is a folder made by make_tree.py; WIN64_BUILD the x86_64 build folder
# holding VKT.exe. Uses its own Wine prefix (VKT_BENCH_PREFIX, default
# /tmp/vkt-bench-wine) and runs only x86_64 programs with wine64.
set -eu
DATA=$(cd "$1" && pwd)
BUILD=$(cd "$2" && pwd)
ROUNDS=${3:-5}
WINE=/usr/lib/wine/wine64
export WINEDEBUG=-all
export WINEPREFIX=${VKT_BENCH_PREFIX:-/tmp/vkt-bench-wine}
HERE=$(cd "$(dirname "$0")" && pwd)

[ -d "$WINEPREFIX/dosdevices" ] || $WINE wineboot -i >/dev/null 2>&1
ln -sfn "$DATA/tree" "$WINEPREFIX/dosdevices/v:"
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -static -o "$BUILD/floor_win.exe" "$HERE/floor_win.cpp"
cp "$DATA/VKT.dat" "$WINEPREFIX/drive_c/VKT.dat"

echo "expected: $(tr '\n' ' ' < "$DATA/expected.txt")"
$WINE "$BUILD/floor_win.exe" 'C:\VKT.dat' 'V:\' >/dev/null  # warm-up
r=1
while [ "$r" -le "$ROUNDS" ]; do
  echo "round $r floor: $($WINE "$BUILD/floor_win.exe" 'C:\VKT.dat' 'V:\' | tr -d '\r')"
  # VKT.exe: a program folder with the tree's VKT.dat, only V: ticked,
  # "Begin Scan" pressed and the time taken until the "Scan Over" box shows.
  # That needs the end-to-end driver (tests/e2e/driver) to tick the drive
  # tree, press the button and wait for the box; until it offers that as a
  # command, this half is not measured.
  if [ -x "$BUILD/tests/e2e/driver/vkt_bench_scan.exe" ]; then
    echo "round $r VKT.exe: $($WINE "$BUILD/tests/e2e/driver/vkt_bench_scan.exe" "$BUILD/dist" 'V:\' | tr -d '\r')"
  else
    [ "$r" -gt 1 ] || echo "VKT.exe half skipped: no driver command to time a drive scan yet" >&2
  fi
  r=$((r + 1))
done
