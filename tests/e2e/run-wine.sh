#!/usr/bin/env bash
# run-wine.sh <program.exe> [args...]
# Runs an x86_64 Windows console program under Wine in a private prefix of
# its own (a copy of the template prefix, booted once per build folder), with
# no display, and exits with the program's exit code.
#
# The template is $VKT_E2E_TEMPLATE, else e2e-prefix-template in the build
# folder that holds the current directory (ctest runs tests inside it), else
# build/native/e2e-prefix-template of this checkout.
set -uo pipefail

if (($# < 1)); then
  echo "usage: $0 <program.exe> [args...]" >&2
  exit 2
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

template=${VKT_E2E_TEMPLATE:-}
if [[ -z $template ]]; then
  dir=$PWD
  while [[ $dir != / && ! -f $dir/CMakeCache.txt ]]; do dir=$(dirname "$dir"); done
  # Only the top of a build folder has the cache next to its own Makefiles.
  top=$dir
  while [[ $dir != / ]]; do
    [[ -f $dir/CMakeCache.txt ]] && top=$dir
    dir=$(dirname "$dir")
  done
  if [[ -f $top/CMakeCache.txt ]]; then
    template=$top/e2e-prefix-template
  else
    template=$here/../../build/native/e2e-prefix-template
  fi
fi

PYTHONPATH=$here PYTHONDONTWRITEBYTECODE=1 python3 -m harness template "$template" >/dev/null || {
  echo "run-wine.sh: cannot make the template prefix $template" >&2
  exit 125
}

work=$(mktemp -d "${TMPDIR:-/tmp}/vkt-wine-XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

cp -a --link "$template" "$WINEPREFIX"
# The server rewrites the registry files: those must not be shared.
for reg in "$WINEPREFIX"/*.reg; do
  cp --remove-destination "$template/$(basename "$reg")" "$reg"
done

/usr/lib/wine/wine64 "$@"
