#!/bin/sh
# The scan benchmark under Wine: the Windows floor (floor_win.cpp) and VKT.exe
# on the benchmark tree mapped as drive V:, VKT.exe timed from "Begin Scan"
# to its "Scan Over" box through the end-to-end harness (wine_bench.py).
#
#   bench/wine_bench.sh DATA WIN64_BUILD [ROUNDS [BEEP_WAV]]
#
# DATA is a folder made by make_tree.py; WIN64_BUILD the x86_64 build folder
# holding VKT.exe and the end-to-end driver (targets VKT and vktdriver);
# with BEEP_WAV, both play it for every hit, as the program does.
# Every run has its own Wine prefix and X display, made by the harness.
set -eu
DATA=$(cd "$1" && pwd)
BUILD=$(cd "$2" && pwd)
ROUNDS=${3:-5}
SOUND=${4:+$(cd "$(dirname "$4")" && pwd)/$(basename "$4")}
HERE=$(cd "$(dirname "$0")" && pwd)

x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -static -o "$BUILD/floor_win.exe" "$HERE/floor_win.cpp" -lwinmm
echo "expected: $(tr '\n' ' ' < "$DATA/expected.txt")"
PYTHONPATH="$HERE/../tests/e2e" exec python3 "$HERE/wine_bench.py" "$DATA" "$BUILD" "$BUILD/floor_win.exe" --rounds "$ROUNDS" ${SOUND:+--sound "$SOUND"}
