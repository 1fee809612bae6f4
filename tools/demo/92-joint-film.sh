#!/usr/bin/env bash
# The film of the joint, as a laboratory scans it: a synthetic film made
# from the flattened FE result by a known rotation, shift and mirror (with
# grain and a detection limit), on a film that darkens ever less as the
# pressure grows, cut to a disc with a notch to fit the joint and laid on
# the scanner's black lid, saved as a JPEG that a phone or a scanner's app
# stored turned (EXIF orientation 6). A calibration sheet of the same film
# lot, stains pressed at known pressures, gives the curve; filmscan finds
# the film on the lid, applies the curve and writes the raw, the film's
# mask and its figures; rawgrid grids the raw with the calibration filmscan
# printed, and pressmap draws it with the mask and the threshold filmscan
# suggests. pressmatch (the next part) compares it with the model.
set -euo pipefail
model="$OUT/domeflat/hemisphere.k"
if [ ! -f "$model" ]; then
  echo "film: $model is missing (the domeflat part did not run); no film of the joint"
  exit 0
fi
dir="$OUT/pressmatch"
mkdir -p "$dir"
filmscan="$BIN/filmscan/filmscan"
rotate=37 shift_x=-16 shift_y=15 pixel=0.08 size=800

echo
echo "== gen_film: the FE disc on a film turned by $rotate degrees, shifted by ($shift_x, $shift_y) mm, face down,"
echo "   cut to a notched disc on the black lid, saved as a JPEG stored turned (EXIF orientation 6)"
"$BIN/tools/gen_film" "$model" "$dir/film.jpg" -res $size $size -pixel $pixel -rotate $rotate \
  -shift $shift_x $shift_y -mirror -grain 0.05 -limit 3 -response saturating -unstained 233 \
  -cut 400 380 370 40 -background black -orientation 6 | tail -n 3

echo
echo "== gen_scan: the film lot's calibration sheet, stains pressed at 0.5 to 3 MPa"
"$BIN/tools/gen_scan" "$dir/calibration.jpg" -calibration -response saturating -unstained 233 \
  -stain 0.5 -stain 1 -stain 1.5 -stain 2 -stain 2.5 -stain 3
# An 8 x 8 patch inside each stain, and one on the unpressed film below them.
patches=()
x=8
for p in 0.5 1.0 1.5 2.0 2.5 3.0; do
  patches+=(-patch "$x" 16 8 8 "$p")
  x=$((x + 21))
done
patches+=(-patch 8 30 8 8 0)

echo
echo "== filmscan: the calibration curve through the stains (a straight line would not do)"
"$filmscan" "$dir/calibration.jpg" -channel green "${patches[@]}" -curve monotone \
  -savecurve "$dir/lot.json" | sed -n '/^patch 1 :/,/^a straight line/p; /^curve written/p'

echo
echo "== filmscan: the film on the black lid -> raw on the curve, the film's mask, figures"
scanned=$("$filmscan" "$dir/film.jpg" -channel green -usecurve "$dir/lot.json" -background black \
  -mask "$dir/film.mask.raw" -o "$dir/film.raw" -json "$dir/film.json")
printf '%s\n' "$scanned" | sed -n '/^image :/,$p'
# The line filmscan printed for rawgrid (with the curve's -pmap), and the
# suggested contact threshold from its figures.
read -r -a grid <<<"$(printf '%s\n' "$scanned" | grep '^rawgrid .* -pmap ')"
threshold=$(sed -n 's/^  "threshold": \(.*\),$/\1/p' "$dir/film.json")

echo
echo "== rawgrid: the raw with the curve's calibration -> film deck"
rm -f "$dir/film.k"  # the deck is appended to; start it fresh
"$BIN/rawgrid/rawgrid" "${grid[@]:1}" -o "$dir/film.k" > /dev/null
echo "rawgrid deck: $dir/film.k"

echo
echo "== pressmap: the film deck, measured on the film only, contact above the suggested threshold"
film=(-pixel $pixel mm -unit MPa -mask "$dir/film.mask.raw" -threshold "$threshold" -contour)
"$BIN/pressmap/pressmap" "$dir/film.k" -o "$dir/film.png" "${film[@]}" | sed -n '/^film footprint :/p; /^pressure range/,/^mean contact/p; /^picture written/p'
for format in pdf svg; do
  "$BIN/pressmap/pressmap" "$dir/film.k" -o "$dir/film.$format" "${film[@]}" > /dev/null
done
