#!/usr/bin/env bash
# pressstudy: a small validation study in one command. Six specimens, each
# the sample's FE result under its own load (the pressures scaled), walked
# on and climbing stairs (the stair loads a quarter higher); each row's
# film is made from its own model by a known rotation, shift and side, and
# read by rawgrid on a calibration that is off by the specimen's known
# factor, 0.8 to 1.2 (a film lot that reads low or high). pressstudy has
# to find each transform and shows the factors in the agreement.
set -euo pipefail
case_dir="$root/samples/hemisphere"
dir="$OUT/pressstudy"
mkdir -p "$dir"
nodes=$(awk '/^\*NODE/{on=1; next} /^\*/{on=0} on' "$case_dir/mesh.k" | grep -c .)
read -r -a landmarks < "$case_dir/landmarks.txt"
scan=400 pixel=0.16

echo
echo "== pressstudy: six specimens, two conditions; films off by the factors 0.8 to 1.2"
manifest="$dir/study.csv"
echo "specimen,condition,model,film,filmpixel,threshold,filmthreshold,unit,load" > "$manifest"
for k in 0 1 2 3 4 5; do
  specimen="hip0$((k + 1))"
  factor=$(awk -v k=$k 'BEGIN { printf "%.2f", 0.8 + 0.08 * k }')
  for condition in walking stairs; do
    load_scale=$(awk -v k=$k -v c=$condition 'BEGIN { printf "%.4f", (0.85 + 0.06 * k) * (c == "stairs" ? 1.25 : 1) }')
    name="$specimen-$condition"
    # The specimen's FE result: the sample's pressures times its load scale, flattened.
    awk -v f="$load_scale" 'NF == 2 && $1 ~ /^[0-9]+$/ { printf "%8d%16.8f\n", $1, $2 * f; next } { print }' \
      "$case_dir/pressure.k" > "$dir/$name.pressure.k"
    rm -f "$dir/$name.model.k"
    "$BIN/domeflat/domeflat" "$case_dir/mesh.k" "$dir/$name.pressure.k" "${landmarks[@]}" \
      -nnum "$nodes" -i 1000 -res 200 200 -o "$dir/$name.model.k" </dev/null >/dev/null
    rm -f "$dir/$name.pressure.k"
    # The film: turned, shifted and (every other specimen) face down.
    rotate=$((20 + 25 * k))
    if [ "$condition" = stairs ]; then rotate=$((rotate + 10)); fi
    shift_x=$((k - 3)) shift_y=$((2 - k))
    mirror=()
    if [ $((k % 2)) -eq 1 ]; then mirror=(-mirror); fi
    "$BIN/tools/gen_film" "$dir/$name.model.k" "$dir/$name.film.raw" -res $scan $scan -pixel $pixel \
      -rotate $rotate -shift $shift_x $shift_y "${mirror[@]}" -grain 0.03 -seed $((k + 1)) >/dev/null
    pmap=$(awk -v f="$factor" 'BEGIN { printf "%.6g %.6g", 0.0178 * f, 0.3097 * f }')
    rm -f "$dir/$name.film.k"
    # shellcheck disable=SC2086
    "$BIN/rawgrid/rawgrid" "$dir/$name.film.raw" -res $scan $scan -pmap $pmap -o "$dir/$name.film.k" >/dev/null
    rm -f "$dir/$name.film.raw"
    # The applied load: the sample carries 789.5 N, each specimen its scale of it.
    load=$(awk -v s="$load_scale" 'BEGIN { printf "%.0f", 789.5 * s }')
    echo "$specimen,$condition,$name.model.k,$name.film.k,$pixel mm,0.42,0.42,MPa,$load" >> "$manifest"
    echo "$name: film made by rotation $rotate degrees, shift ($shift_x, $shift_y) mm${mirror:+, mirrored}, read at $factor times the pressure"
  done
done
# -json and -csv: the study's table and summary, beside summary.png in the folder.
"$BIN/pressstudy/pressstudy" "$manifest" -o "$dir/study" | sed -n '/^The study/,$p'
