#!/bin/sh
# wow64_switch.sh <VKT.exe of the x86_64 build> [<VKT.exe of the i686 build>]
# The scan thread's switch to the real System32 exists only in the 32-bit
# program, and there it is looked up at run time (the functions are missing
# on 32-bit Windows, where a static import would stop the program loading).
# The 64-bit program neither imports nor names them.
set -u
status=0
for name in Wow64DisableWow64FsRedirection Wow64RevertWow64FsRedirection; do
  if grep -q -a "$name" "$1"; then
    echo "the 64-bit program names $name"; status=1
  fi
  if [ -n "${2:-}" ]; then
    if i686-w64-mingw32-objdump -p "$2" | grep -q "$name"; then
      echo "the 32-bit program imports $name"; status=1
    fi
    if ! grep -q -a "$name" "$2"; then
      echo "the 32-bit program never looks up $name"; status=1
    fi
  fi
done
if ! x86_64-w64-mingw32-objdump -p "$1" | grep -q 'SetErrorMode'; then
  echo "the 64-bit program never sets the error mode"; status=1
fi
exit $status
