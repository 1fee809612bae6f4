#!/usr/bin/env bash
# Makes the decks of the speed case once (a 400 x 400 disc of the sample's
# FE result, a 2000 x 2000 film scan of it through rawgrid, about 684 MB)
# and runs bench_pressmatch on them. BIN is the Release build tree, DECKS
# the folder for the decks. Then whole runs of pressmatch, skinmax (its scan
# of the film deck) and pressmap (its reading and drawing of the film deck)
# in turn, A B C A B C ..., RUNS times after a warm-up: the medians and the
# medians of the run-by-run ratios to skinmax.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
BIN=${BIN:-$root/build}
DECKS=${DECKS:-/tmp/pressmatch-bench}
model="$DECKS/disc400.k" film="$DECKS/film2000.k"
"$root/bench/pressmatch/decks.sh" "$BIN" "$DECKS"
ls -l "$model" "$film"
PRESSMATCH_BENCH_MODEL=$model PRESSMATCH_BENCH_FILM=$film "$BIN/bench/pressmatch/bench_pressmatch" \
  --benchmark_repetitions=${REPETITIONS:-5} --benchmark_report_aggregates_only=true

runs=${RUNS:-5}
png=$(mktemp -d /tmp/pressmatch-bench-out.XXXXXX)
trap 'rm -rf "$png"' EXIT
# wall <command...>: the run's wall time in milliseconds.
wall() {
  local t0
  t0=$(date +%s%N)
  "$@" < /dev/null > /dev/null 2>&1 || echo "failed: $*" >&2
  echo $((($(date +%s%N) - t0) / 1000000))
}
match="" scan="" map="" matchRatio="" mapRatio=""
for ((i = 0; i <= runs; i++)); do
  a=$(wall "$BIN/pressmatch/pressmatch" "$model" "$film" -filmpixel 0.03 mm -threshold 0.3275 \
    -limit 3 -mirror -o "$png/match.png")
  b=$(wall "$BIN/skinmax/skinmax" "$film")
  c=$(wall "$BIN/pressmap/pressmap" "$film" -scale 1 -o "$png/map.png")
  [ "$i" = 0 ] && continue  # warm-up: the page cache holds the decks now
  match+="$a"$'\n' scan+="$b"$'\n' map+="$c"$'\n'
  matchRatio+="$(awk -v a="$a" -v b="$b" 'BEGIN { print a / b }')"$'\n'
  mapRatio+="$(awk -v c="$c" -v b="$b" 'BEGIN { print c / b }')"$'\n'
done
median() { printf '%s' "$1" | sort -g | awk '{ v[NR] = $1 } END { printf "%.2f", v[int((NR + 1) / 2)] / '"${2:-1}"' }'; }
echo
echo "Whole runs, medians of $runs in turn after a warm-up:"
echo "pressmatch $(median "$match" 1000) s, skinmax $(median "$scan" 1000) s, pressmap $(median "$map" 1000) s;" \
  "pressmatch / skinmax $(median "$matchRatio"), pressmap / skinmax $(median "$mapRatio")"
