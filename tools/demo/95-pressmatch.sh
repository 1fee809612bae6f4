#!/usr/bin/env bash
# pressmatch: the validation loop on the sample, from a scan. The film of
# the same joint that the part before made (92-joint-film.sh: a known
# rotation, shift and mirror, calibrated on a curve, with its mask and
# figures) is compared with the FE map, and pressmatch has to find that
# transform by itself.
set -euo pipefail
model="$OUT/domeflat/hemisphere.k"
dir="$OUT/pressmatch"
film_deck="$dir/film.k"
for f in "$model" "$film_deck" "$dir/film.json"; do
  if [ ! -f "$f" ]; then
    echo "pressmatch: $f is missing (its demo part did not run); no comparison"
    exit 0
  fi
done
# The transform 92-joint-film.sh made the film with.
rotate=37 shift_x=-16 shift_y=15
# The film's pixel size and contact threshold, from filmscan's figures.
filmpixel=$(printf '%g' "$(sed -n '/"pixel_size"/,/}/s/^ *"mm": \(.*\),$/\1/p' "$dir/film.json")")
threshold=$(sed -n 's/^  "threshold": \(.*\),$/\1/p' "$dir/film.json")

echo
echo "== pressmatch: the FE map against the film (pixels of $filmpixel mm), aligned automatically"
# -threshold 0.3275: model pressures the film cannot show (below its
# lowest) are no contact; -filmthreshold: the film's contact threshold as
# filmscan suggested it; -limit 3: the film's detection limit.
# -filmmask: the film's footprint that filmscan wrote, which leaves the scan
# off the film out of the comparison.
# The figure two columns wide (174 mm), as PNG, then quietly as PDF and SVG.
match=("$model" "$film_deck" -filmpixel "$filmpixel" mm -threshold 0.3275 -filmthreshold "$threshold"
  -limit 3 -filmmask "$dir/film.mask.raw" -unit MPa -width 174)
"$BIN/pressmatch/pressmatch" "${match[@]}" -o "$dir/match.png" -json "$dir/match.json" \
  -csv "$dir/match.csv" | sed -n '/^Aligning/,$p'
for format in pdf svg; do
  "$BIN/pressmatch/pressmatch" "${match[@]}" -o "$dir/match.$format" > /dev/null
done
echo
echo "transform the film was made with : rotation $rotate degrees, shift x $shift_x, y $shift_y mm, mirrored"
