#!/usr/bin/env bash
# A study of 24 rows of the demo's size (200 x 200 domeflat discs of the
# hemisphere sample under six loads, 400 x 400 film scans of 0.16 mm
# through rawgrid, each turned, shifted and off in magnitude by its own
# factor) made once in DECKS, then in turn, RUNS times after a warm-up:
# the whole pressstudy run, and every row run alone by pressmatch one after
# another. The figure: the study's wall time over the larger of the slowest
# row alone and the CPU time of all rows alone divided by the processors;
# the study's CPU time over the rows' alone (what the study adds); and the
# study against the same rows run alone side by side by xargs.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
BIN=${BIN:-$root/build}
DECKS=${DECKS:-/tmp/pressstudy-bench}
runs=${RUNS:-5}
mkdir -p "$DECKS"
manifest="$DECKS/study.csv"
if [ ! -s "$manifest" ]; then
  case_dir="$root/samples/hemisphere"
  nodes=$(awk '/^\*NODE/{on=1; next} /^\*/{on=0} on' "$case_dir/mesh.k" | grep -c .)
  read -r -a landmarks < "$case_dir/landmarks.txt"
  echo "specimen,condition,model,film,filmpixel,threshold,filmthreshold,unit" > "$manifest.new"
  for i in $(seq 0 23); do
    scale=$(awk -v i=$i 'BEGIN { printf "%.4f", 0.8 + 0.08 * (i % 6) }')
    factor=$(awk -v i=$i 'BEGIN { printf "%.4f", 0.8 + 0.4 * (i % 5) / 4 }')
    awk -v f="$scale" 'NF == 2 && $1 ~ /^[0-9]+$/ { printf "%8d%16.8f\n", $1, $2 * f; next } { print }' \
      "$case_dir/pressure.k" > "$DECKS/p$i.k"
    rm -f "$DECKS/model$i.k"
    "$BIN/domeflat/domeflat" "$case_dir/mesh.k" "$DECKS/p$i.k" "${landmarks[@]}" -nnum "$nodes" \
      -i 1000 -res 200 200 -o "$DECKS/model$i.k" </dev/null >/dev/null
    mirror=()
    if [ $((i % 2)) -eq 1 ]; then mirror=(-mirror); fi
    "$BIN/tools/gen_film" "$DECKS/model$i.k" "$DECKS/film$i.raw" -res 400 400 -pixel 0.16 \
      -rotate $((15 * i - 170)) -shift $((i % 5 - 2)) $((2 - i % 4)) "${mirror[@]}" -grain 0.03 \
      -seed $((i + 1)) >/dev/null
    pmap=$(awk -v f="$factor" 'BEGIN { printf "%.6g %.6g", 0.0178 * f, 0.3097 * f }')
    rm -f "$DECKS/film$i.k"
    # shellcheck disable=SC2086
    "$BIN/rawgrid/rawgrid" "$DECKS/film$i.raw" -res 400 400 -pmap $pmap -o "$DECKS/film$i.k" >/dev/null
    rm -f "$DECKS/p$i.k" "$DECKS/film$i.raw"
    echo "s$i,c$((i % 2)),model$i.k,film$i.k,0.16 mm,0.42,0.42,MPa" >> "$manifest.new"
  done
  mv "$manifest.new" "$manifest"
fi
processors=$(nproc)
out=$(mktemp -d /tmp/pressstudy-bench-out.XXXXXX)
trap 'rm -rf "$out"' EXIT
TIMEFORMAT='%R %U %S'
# seconds <command...>: "wall user system" of the run.
seconds() { { time "$@" </dev/null >/dev/null 2>&1; } 2>&1 || true; }
# The peer in the same run: the 24 rows alone, as many side by side as
# there are processors, by xargs.
side_by_side() {
  for i in $(seq 0 23); do echo "$i"; done | xargs -P "$processors" -I{} "$BIN/pressmatch/pressmatch" \
    "$DECKS/model{}.k" "$DECKS/film{}.k" -filmpixel 0.16 mm -threshold 0.42 -filmthreshold 0.42 \
    -unit MPa -o "$out/side{}.png" -json "$out/side{}.json"
}
study="" bound="" ratio="" slowestAll="" cpuAll="" cpuStudy="" cpuRatio="" peer="" peerRatio=""
for ((r = 0; r <= runs; r++)); do
  read -r s su sy <<<"$(seconds "$BIN/pressstudy/pressstudy" "$manifest" -o "$out/study")"
  read -r x _ _ <<<"$(seconds side_by_side)"
  slowest=0 cpu=0
  for i in $(seq 0 23); do
    read -r w u y <<<"$(seconds "$BIN/pressmatch/pressmatch" "$DECKS/model$i.k" "$DECKS/film$i.k" \
      -filmpixel 0.16 mm -threshold 0.42 -filmthreshold 0.42 -unit MPa -o "$out/alone.png" \
      -json "$out/alone.json")"
    slowest=$(awk -v a="$slowest" -v b="$w" 'BEGIN { print (b > a ? b : a) }')
    cpu=$(awk -v a="$cpu" -v u="$u" -v y="$y" 'BEGIN { print a + u + y }')
  done
  [ "$r" = 0 ] && continue  # warm-up: the page cache holds the decks now
  b=$(awk -v s="$slowest" -v c="$cpu" -v n="$processors" 'BEGIN { x = c / n; print (s > x ? s : x) }')
  peer+="$x"$'\n' peerRatio+="$(awk -v s="$s" -v x="$x" 'BEGIN { print s / x }')"$'\n'
  study+="$s"$'\n' bound+="$b"$'\n' slowestAll+="$slowest"$'\n' cpuAll+="$cpu"$'\n'
  cpuStudy+="$(awk -v u="$su" -v y="$sy" 'BEGIN { print u + y }')"$'\n'
  cpuRatio+="$(awk -v u="$su" -v y="$sy" -v c="$cpu" 'BEGIN { print (u + y) / c }')"$'\n'
  ratio+="$(awk -v s="$s" -v b="$b" 'BEGIN { print s / b }')"$'\n'
done
median() { printf '%s' "$1" | sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", v[int((NR + 1) / 2)] }'; }
echo "24 rows, $processors processors; medians of $runs runs in turn after a warm-up:"
echo "pressstudy $(median "$study") s; slowest row alone $(median "$slowestAll") s;" \
  "CPU of all rows alone $(median "$cpuAll") s, over the processors $(awk -v c="$(median "$cpuAll")" -v n="$processors" 'BEGIN { printf "%.3f", c / n }') s;" \
  "study / the larger $(median "$ratio")"
echo "the same rows alone side by side (xargs -P $processors) $(median "$peer") s; study / that $(median "$peerRatio")"
echo "CPU of the study (its rows' processes included) $(median "$cpuStudy") s, over that of the rows alone $(median "$cpuRatio")"
