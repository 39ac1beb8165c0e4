#!/usr/bin/env bash
# restore_paths.sh <run-wine.sh> <vkt-scan.exe>
# vkt-scan.exe --restore over a hand-written manifest whose records name
# every path form Windows reads as something else than a plain file of a
# drive-letter folder: each is refused with its reason, and nothing is
# created anywhere.
set -uo pipefail
wine=$1
exe=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/vkt-restore-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -m 0700 "$work/q" "$work/dir"
windows_work="Z:$(printf '%s' "$work" | tr / '\\')"
sha=$(printf '%064d' 0 | tr 0 a)

# Each path as the record holds it (JSON-escaped) and as the line shows it.
paths=(
  '\\\\?\\C:\\x.exe'
  '\\\\.\\C:\\x.exe'
  '\\\\host\\share\\x.exe'
  'C:\\dir\\NUL'
  'C:\\dir\\nul.txt'
  'C:\\dir\\COM1.exe'
  'C:\\dir\\file.exe:stream'
  'C:\\a\\b\\..\\..\\x.exe'
  'x.exe'
  'dir\\x.exe'
  'C:x.exe'
  'C:\\dir.\\x.exe'
  'C:\\dir\\x.exe...'
  'C:\\dir\\x.exe  '
  'C:\\dir\\\\x.exe'
)
reasons=(
  'its path is not a drive-letter path (a device or network path)'
  'its path is not a drive-letter path (a device or network path)'
  'its path is not a drive-letter path (a device or network path)'
  'its path names a device'
  'its path names a device'
  'its path names a device'
  'its path is not plain (a stream or a wildcard)'
  "its path is not plain (a '.' or '..' part)"
  'its path is not a full drive-letter path'
  'its path is not a full drive-letter path'
  'its path is not a full drive-letter path'
  'its path has a part that ends in a dot or blank'
  'its path has a part that ends in a dot or blank'
  'its path has a part that ends in a dot or blank'
  'its path is not plain (an empty part)'
)

expected=$work/expected
: >"$expected"
for i in "${!paths[@]}"; do
  id=$(printf '%016x' $((i + 1)))
  printf '{"id": "%s", "path": "%s", "size": 1, "sha256": "%s", "attributes": 32, "modified_ns": 0, "entry": "Trojan A", "number": 1, "library": "", "moved": "", "owner": "S-1-5-21-1-2-3-1001", "folder": "C:\\\\dir\\\\", "folder_id": "1:2:3"}\n' \
    "$id" "${paths[$i]}" "$sha" >>"$work/q/manifest.jsonl"
  printf '%s: Not restored (%s).\n' "$(printf '%s' "${paths[$i]}" | sed 's/\\\\/\\/g')" "${reasons[$i]}" >>"$expected"
done
cp "$work/q/manifest.jsonl" "$work/manifest.before"

bash "$wine" "$exe" --restore "$windows_work\\q" >"$work/out" 2>"$work/err"
code=$?
tr -d '\r' <"$work/out" >"$work/out.lf"

failed=0
if [[ $code != 2 ]]; then
  echo "exit code $code, expected 2; standard error:" >&2
  cat "$work/err" >&2
  failed=1
fi
if ! diff -u "$expected" "$work/out.lf"; then failed=1; fi
# Nothing made: the manifest as it was, the folders as they were.
cmp -s "$work/manifest.before" "$work/q/manifest.jsonl" || { echo "the manifest changed" >&2; failed=1; }
[[ -z $(ls -A "$work/dir") ]] || { echo "something was created in dir" >&2; failed=1; }
# (and the lock file that every read of the manifest takes)
[[ $(ls -A "$work/q" | grep -vx lock) == manifest.jsonl ]] || {
  echo "the quarantine folder holds more than the manifest" >&2
  ls -A "$work/q" >&2
  failed=1
}
exit $failed
