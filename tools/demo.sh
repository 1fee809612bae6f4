#!/usr/bin/env bash
# Runs every program on the bundled samples. BIN is the build tree, OUT the
# folder that receives the demo's decks (emptied first).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
BIN=${BIN:-$root/build}
OUT=${OUT:-$root/demo-out}
rm -rf "$OUT"
mkdir -p "$OUT"
export BIN OUT root
for part in "$here"/demo/*.sh; do
  [ -e "$part" ] || continue
  bash "$part"
done
echo
echo "Demo output is in $OUT"
