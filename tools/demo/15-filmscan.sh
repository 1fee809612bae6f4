#!/usr/bin/env bash
# filmscan: the bundled film scan (a 16-bit RGB TIFF at 50.8 dpi) turned into
# rawgrid's raw and gridded, and the calibration sheet's stains fitted.
set -euo pipefail
mkdir -p "$OUT/filmscan"
filmscan="$BIN/filmscan/filmscan"
scans="$root/samples/scan"

echo
echo "== filmscan: samples/scan/film.tif (64 x 48, RGB, 16 bits, 50.8 dpi) -> raw, green channel"
"$filmscan" "$scans/film.tif" -channel green -o "$OUT/filmscan/film.raw"
if cmp -s "$OUT/filmscan/film.raw" "$root/samples/raw/film.raw"; then
  echo "(the raw is byte for byte samples/raw/film.raw, the film of the later steps)"
fi

echo
echo "== rawgrid: the raw filmscan wrote, with the line it printed"
rm -f "$OUT/filmscan/film.k"  # the deck is appended to; start it fresh
"$BIN/rawgrid/rawgrid" "$OUT/filmscan/film.raw" -res 64 48 -o "$OUT/filmscan/film.k"
echo "rawgrid deck: $OUT/filmscan/film.k"

# The calibration sheet: six round stains pressed at 0.5 to 2.5 MPa and at
# 8 MPa, where the film saturates. An 8 x 8 patch inside each stain.
patches=()
x=8
for p in 0.5 1.0 1.5 2.0 2.5; do
  patches+=(-patch "$x" 16 8 8 "$p")
  x=$((x + 21))
done
echo
echo "== filmscan: calibration fit on samples/scan/calibration.tif, stains of 0.5 to 2.5 MPa"
"$filmscan" "$scans/calibration.tif" -channel green "${patches[@]}"
echo
echo "== filmscan: the same with the saturated 8 MPa stain (the fit warns)"
"$filmscan" "$scans/calibration.tif" -channel green "${patches[@]}" -patch 113 16 8 8 8.0
