#!/usr/bin/env bash
# Makes the decks of the speed case once (a 400 x 400 disc of the sample's
# FE result, a 2000 x 2000 film scan of it through rawgrid, about 684 MB)
# and runs bench_pressmatch on them. BIN is the Release build tree, DECKS
# the folder for the decks.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
BIN=${BIN:-$root/build}
DECKS=${DECKS:-/tmp/pressmatch-bench}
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
ls -l "$model" "$film"
PRESSMATCH_BENCH_MODEL=$model PRESSMATCH_BENCH_FILM=$film "$BIN/bench/pressmatch/bench_pressmatch" \
  --benchmark_repetitions=${REPETITIONS:-5} --benchmark_report_aggregates_only=true
