#!/usr/bin/env bash
# Installs the Debian packages that the builds and the tests need, when any
# is missing. Silent when everything is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ googletest libgtest-dev
  clang-14 libclang-rt-14-dev libfuzzer-14-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools
  wine64 fonts-wine xvfb x11-utils xdotool imagemagick sox fp-utils icoutils
  tango-icon-theme python3 file
  # The artwork draws the 32 px icons at 125 to 200 % from Tango's SVG
  # originals with rsvg-convert: ImageMagick reads SVG through whichever
  # renderer it finds on the machine, so its pixels would hang on what else
  # is installed, and the build would not come out the same everywhere.
  librsvg2-bin
  dpkg-dev binutils lintian mandoc
  osslsigncode openssl git
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [[ "$status" == installed ]] || missing+=("$p")
done
((${#missing[@]} == 0)) && exit 0

echo "Installing: ${missing[*]}"
sudo=()
((EUID == 0)) || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq "${missing[@]}"
