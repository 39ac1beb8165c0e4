#!/usr/bin/env bash
# Builds the program folder and starts VKT.exe under Wine: on $DISPLAY when
# there is one, else on a private virtual display, where a screenshot is
# taken once the main window shows (the program is then closed).
# The Wine prefix is kept in $VKT_WINE_PREFIX (default
# ~/.local/share/vekturon-wine), so settings and the registry persist.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh

configure() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
}

mkdir -p build
echo "== building build/win64"
configure build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
cmake --build build/win64 -j2

echo "== building build/native (program folder)"
configure build/native -DCMAKE_BUILD_TYPE=Debug -DVKT_WIN64_DIR="$root/build/win64"
# (grep reads everything: an early exit would fail the pipe)
if ninja -C build/native -t targets 2>/dev/null | grep '^dist: ' >/dev/null; then
  cmake --build build/native --target dist -j2
  folder=$root/dist/win64
else
  cmake --build build/native -j2
  folder=$root/build/run/win64
  mkdir -p "$folder"
  cp build/win64/src/main/VKT.exe "$folder/"
fi

export WINEPREFIX=${VKT_WINE_PREFIX:-$HOME/.local/share/vekturon-wine}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "== preparing the Wine prefix $WINEPREFIX (once)"
  mkdir -p "$(dirname "$WINEPREFIX")"
  env -u DISPLAY /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
  wineserver -w
fi

cd "$folder"
if [[ -n ${DISPLAY:-} ]]; then
  echo "== starting $folder/VKT.exe on $DISPLAY"
  exec /usr/lib/wine/wine64 "$folder/VKT.exe"
fi

echo "== no DISPLAY: starting $folder/VKT.exe on a virtual display"
exec env PYTHONPATH="$root/tests/e2e" PYTHONDONTWRITEBYTECODE=1 python3 "$root/scripts/run-headless.py" \
  "$folder/VKT.exe" "$root/build/win64/tests/e2e/driver/vktdriver.exe" "$root/build/run/screenshot.png"
