#!/usr/bin/env bash
# pressmatch: the validation loop on the sample, from a scan. A synthetic
# film scan of the same joint is made from the flattened FE result by a known
# rotation, shift and mirror (with grain, a detection limit and rawgrid's
# calibration inverted) and saved as a scanner would, a 16-bit RGB TIFF at
# a stated dpi; filmscan turns it into rawgrid's raw and gives the pixel
# size, rawgrid grids it, and pressmatch compares it with the FE map and has
# to find that transform by itself.
set -euo pipefail
model="$OUT/domeflat/hemisphere.k"
if [ ! -f "$model" ]; then
  echo "pressmatch: $model is missing (the domeflat part did not run); no comparison"
  exit 0
fi
mkdir -p "$OUT/pressmatch"
scan="$OUT/pressmatch/film.tif"
film_raw="$OUT/pressmatch/film.raw"
film_deck="$OUT/pressmatch/film.k"
rotate=37 shift_x=4 shift_y=-3 pixel=0.08 size=700

echo
echo "== gen_film: the FE disc on a film turned by $rotate degrees, shifted by ($shift_x, $shift_y) mm, face down"
"$BIN/tools/gen_film" "$model" "$scan" -res $size $size -pixel $pixel -rotate $rotate \
  -shift $shift_x $shift_y -mirror -grain 0.05 -limit 3 | tail -n 2

echo
echo "== filmscan: the scan -> raw (the film's stains show best in the green channel)"
scanned=$("$BIN/filmscan/filmscan" "$scan" -channel green -o "$film_raw")
printf '%s\n' "$scanned" | sed -n '/^image :/,$p'
# The pixel size the scan records, for pressmatch -filmpixel.
filmpixel=$(printf '%s\n' "$scanned" | sed -n 's/^pixel size : \([^ ]*\) mm .*/\1/p')

echo
echo "== rawgrid: the raw filmscan wrote ($size x $size pixels) -> film deck"
rm -f "$film_deck"  # the deck is appended to; start it fresh
"$BIN/rawgrid/rawgrid" "$film_raw" -res $size $size -o "$film_deck" > /dev/null
echo "rawgrid deck: $film_deck"

echo
echo "== pressmatch: the FE map against the film (pixels of $filmpixel mm), aligned automatically"
# -threshold 0.3275: model pressures the film cannot show (below a white
# pixel) are no contact; -limit 3: the film's detection limit.
"$BIN/pressmatch/pressmatch" "$model" "$film_deck" -filmpixel "$filmpixel" mm -threshold 0.3275 \
  -limit 3 -o "$OUT/pressmatch/match.png" -json "$OUT/pressmatch/match.json" \
  -csv "$OUT/pressmatch/match.csv" | sed -n '/^Aligning/,$p'
echo
echo "transform the film was made with : rotation $rotate degrees, shift x $shift_x, y $shift_y mm, mirrored"
