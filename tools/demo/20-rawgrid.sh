#!/usr/bin/env bash
# rawgrid: the bundled film scan turned into a grid deck of pressure shells.
set -euo pipefail
mkdir -p "$OUT/rawgrid"
rm -f "$OUT/rawgrid/film.k"  # the deck is appended to; start it fresh
echo
echo "== rawgrid: samples/raw/film.raw (64 x 48) -> grid deck"
"$BIN/rawgrid/rawgrid" "$root/samples/raw/film.raw" -res 64 48 -o "$OUT/rawgrid/film.k"
echo "rawgrid deck: $OUT/rawgrid/film.k"
