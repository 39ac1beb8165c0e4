#!/usr/bin/env bash
# Builds everything (x86_64 and i686 Windows, the fuzz targets, the Linux
# programs as users build them, the native test build) and runs every test.
# The exit code is ctest's.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh

jobs=2
mkdir -p build
configure() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
}

echo "== build/win64 (x86_64 mingw)"
configure build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
cmake --build build/win64 -j"$jobs"

echo "== build/win32 (i686 mingw)"
configure build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release
cmake --build build/win32 -j"$jobs"

echo "== build/fuzz (clang)"
configure build/fuzz -DVKT_FUZZ=ON -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug
cmake --build build/fuzz -j"$jobs"

echo "== build/release (the Linux programs as users build them, for the package)"
configure build/release -DVKT_PROGRAMS_ONLY=ON
cmake --build build/release -j"$jobs"

echo "== build/native (g++)"
configure build/native -DCMAKE_BUILD_TYPE=Debug \
  -DVKT_WIN64_DIR="$root/build/win64" \
  -DVKT_WIN32_DIR="$root/build/win32" \
  -DVKT_FUZZ_DIR="$root/build/fuzz" \
  -DVKT_LINUX_DIR="$root/build/release"
cmake --build build/native -j"$jobs"

echo "== ctest"
cd build/native
# One more test than cores: the end-to-end tests spend much of their time
# waiting for Wine and the display rather than computing.
exec ctest --output-on-failure -j"$((jobs + 1))"
