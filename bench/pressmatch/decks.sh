#!/usr/bin/env bash
# Makes the decks of the pressmatch speed case once, in folder DECKS: a
# 400 x 400 disc of the sample's FE result (disc400.k, 27 MB) and a
# 2000 x 2000 film scan of it through rawgrid (film2000.k, about 684 MB).
#
#   bench/pressmatch/decks.sh <build with domeflat, gen_film, rawgrid> <DECKS>
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
BIN=$1 DECKS=$2
mkdir -p "$DECKS"
model="$DECKS/disc400.k" film="$DECKS/film2000.k"
if [ ! -s "$model" ]; then
  case_dir="$root/samples/hemisphere"
  nodes=$(awk '/^\*NODE/{on=1; next} /^\*/{on=0} on' "$case_dir/mesh.k" | grep -c .)
  read -r -a landmarks < "$case_dir/landmarks.txt"
  "$BIN/domeflat/domeflat" "$case_dir/mesh.k" "$case_dir/pressure.k" "${landmarks[@]}" \
    -nnum "$nodes" -i 1000 -res 400 400 -o "$model" </dev/null >/dev/null
fi
if [ ! -s "$film" ]; then
  "$BIN/tools/gen_film" "$model" "$DECKS/film2000.raw" -res 2000 2000 -pixel 0.03 -rotate -121 \
    -shift 3 5 -mirror -grain 0.05 -limit 3 >/dev/null
  "$BIN/rawgrid/rawgrid" "$DECKS/film2000.raw" -res 2000 2000 -o "$film" >/dev/null
fi
