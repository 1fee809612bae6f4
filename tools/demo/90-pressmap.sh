#!/usr/bin/env bash
# pressmap: pictures and figures of the pressure map decks written by the
# earlier demo parts, and the difference of two calibrations of one film.
# Each figure is written three times, as PNG, PDF and SVG (the last two
# quietly: the run's lines are the PNG's).
set -euo pipefail
mkdir -p "$OUT/pressmap"
pressmap="$BIN/pressmap/pressmap"

render() {  # deck, picture (.png), options...
  local deck=$1 picture=$2
  shift 2
  if [ ! -f "$deck" ]; then
    echo "pressmap: $deck is missing (its demo part did not run); no picture of it"
    return
  fi
  "$pressmap" "$deck" -o "$picture" "$@"
  figures "$deck" "$picture" "$@"
}

figures() {  # deck, picture (.png), options...: its PDF and SVG beside it
  local deck=$1 picture=$2 format
  shift 2
  for format in pdf svg; do
    "$pressmap" "$deck" -o "${picture%.png}.$format" "$@" > /dev/null
  done
}

echo
echo "== pressmap: the flattened finite-element result -> picture, figures, contact area on the sphere"
# The radius is the one domeflat fitted to the sample ("radius:19.9998").
render "$OUT/domeflat/hemisphere.k" "$OUT/pressmap/hemisphere.png" -pixel 1 mm -unit MPa \
  -contour -directions -radius 19.9998 -json "$OUT/pressmap/hemisphere.json"

echo
echo "== pressmap: the film scan (0.5 mm per pixel; contact above 1, clear of the film's grain) -> picture"
render "$OUT/rawgrid/film.k" "$OUT/pressmap/film.png" -pixel 0.5 mm -unit MPa -threshold 1 \
  -contour -csv "$OUT/pressmap/film.csv"

# Two calibrations of the same scan, appended into one file as rawgrid
# appends: deck 1 with the default calibration, deck 2 with a steeper one.
if [ -x "$BIN/rawgrid/rawgrid" ] && [ -f "$root/samples/raw/film.raw" ]; then
  echo
  echo "== pressmap: difference of two calibrations of the film scan"
  both="$OUT/pressmap/two-calibrations.k"
  rm -f "$both"
  "$BIN/rawgrid/rawgrid" "$root/samples/raw/film.raw" -res 64 48 -o "$both" > /dev/null
  "$BIN/rawgrid/rawgrid" "$root/samples/raw/film.raw" -res 64 48 -pmap 0.0200 0.3075 -o "$both" > /dev/null
  "$pressmap" "$both" -list
  difference=(-deck 2 -diff "$both" -diffdeck 1 -pixel 0.5 mm -unit MPa -threshold 1
    -title "steeper calibration − default")
  "$pressmap" "$both" -o "$OUT/pressmap/calibration-difference.png" "${difference[@]}"
  figures "$both" "$OUT/pressmap/calibration-difference.png" "${difference[@]}"
fi

echo
echo "pressmap pictures and figures:"
for p in "$OUT"/pressmap/*.png "$OUT"/pressmap/*.pdf "$OUT"/pressmap/*.svg "$OUT"/pressmap/*.json \
  "$OUT"/pressmap/*.csv; do
  [ -e "$p" ] && echo "  $p"
done
true
