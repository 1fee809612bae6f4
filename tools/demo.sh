#!/usr/bin/env bash
# Runs every program on the bundled samples. BIN is the build tree, OUT the
# folder that receives the demo's decks and pictures. OUT is replaced as a
# whole on every run (the programs that append would otherwise pile decks
# up); a folder that holds files the demo did not write is left alone and
# the demo refuses to start.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
BIN=${BIN:-$root/build-demo}
OUT=${OUT:-$root/demo-out}
mark=.written-by-demo
if [ -e "$OUT" ] && [ ! -e "$OUT/$mark" ] && [ -n "$(ls -A "$OUT" 2>/dev/null)" ]; then
  echo "demo: $OUT holds files that the demo did not write; move them away or set OUT" >&2
  exit 1
fi
echo "Replacing $OUT: everything in it is removed and written anew."
rm -rf "$OUT"
mkdir -p "$OUT"
: > "$OUT/$mark"
export BIN OUT root
for part in "$here"/demo/*.sh; do
  [ -e "$part" ] || continue
  bash "$part"
done
echo
echo "Demo output is in $OUT"
