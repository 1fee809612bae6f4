#!/usr/bin/env bash
# Runs every program on the bundled samples. BIN is the build tree, OUT the
# folder that receives the demo's decks and pictures, PARTS the folder of
# the demo's parts (tools/demo). OUT keeps the list of the files the demo
# wrote there, .demo-files; a run removes those files first (the programs
# that append would otherwise pile decks up) and keeps, and names, every
# other file in OUT: it is someone else's. With --clean it only removes the
# listed files (and OUT itself when nothing else is left in it).
set -euo pipefail
clean=${1:-}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
BIN=${BIN:-$root/build-demo}
OUT=${OUT:-$root/demo-out}
PARTS=${PARTS:-$here/demo}
list=.demo-files
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
cd "$OUT"

# Last run's files, each a path inside OUT. A line that would lead out of it
# (absolute, or through ..) is no file of the demo's.
if [ -f "$list" ]; then
  echo "Removing the files the last demo run wrote in $OUT (listed in $OUT/$list)."
  while IFS= read -r f; do
    case /$f/ in //* | */../* | */./*) continue ;; esac
    [ -f "$f" ] || [ -L "$f" ] || continue
    rm -f "$f"
    # The folders it made, once empty.
    d=$f
    while [[ $d == */* ]]; do
      d=${d%/*}
      rmdir "$d" 2>/dev/null || break
    done
  done < "$list"
fi
# What an earlier demo left as its mark.
rm -f .written-by-demo "$list"
if [ "$clean" = --clean ]; then
  find . -mindepth 1 ! -type d | LC_ALL=C sort | sed 's|^\./|Keeping '"$OUT"'/|; s|$|: the demo did not write it.|'
  cd / && rmdir "$OUT" 2>/dev/null || true
  exit 0
fi

files() { find . -mindepth 1 ! -type d ! -path './.demo-*' | sed 's|^\./||' | LC_ALL=C sort; }
kept=$(files)
while IFS= read -r f; do
  if [ -n "$f" ]; then echo "Keeping $OUT/$f: the demo did not write it."; fi
done <<<"$kept"

# A kept file that the run writes over is the demo's from then on: it is told
# by a time after the stamp's, and the run starts only once the clock has
# moved past the stamp (file times may step only every few milliseconds).
stamp=.demo-run
: > "$stamp"
until [ "$stamp.tick" -nt "$stamp" ]; do : > "$stamp.tick"; done
rm -f "$stamp.tick"
# Kept files dated after the stamp already (a clock set wrong) cannot be
# told so: they stay kept.
undated=$(while IFS= read -r f; do if [ -n "$f" ] && [ "$f" -nt "$stamp" ]; then echo "$f"; fi; done <<<"$kept")

# The list is written however the run ends, so that the next run removes
# what this one wrote.
record() {
  cd "$OUT"
  files | while IFS= read -r f; do
    if ! grep -qxF -- "$f" <<<"$kept"; then
      echo "$f"
    elif [ "$f" -nt "$stamp" ] && ! grep -qxF -- "$f" <<<"$undated"; then
      echo "The demo wrote over $OUT/$f; it is one of the demo's files now." >&2
      echo "$f"
    fi
  done > "$list.new"
  mv "$list.new" "$list"
  rm -f "$stamp"
}
trap record EXIT
cd "$root"

export BIN OUT root
for part in "$PARTS"/*.sh; do
  [ -e "$part" ] || continue
  bash "$part"
done
echo
echo "Demo output is in $OUT"
