#!/usr/bin/env bash
# Whole runs of pressmap (-scale 1 on a 2000 x 2000 film deck, 684 MB) or
# pressmatch (a 400 x 400 disc against that film) in this tree, on each
# thread count, against the same run of the base build and a plain read of
# the same input (cat > /dev/null), all in turn in each round: the medians
# of the rounds and the medians of the ratios within each round. Before the
# rounds, the console lines and files of every thread count are compared
# byte for byte (status 1 on a difference).
#
#   bench/pressmap/against_base.sh [pressmap|pressmatch]
#   env BUILD=build            this tree's Release build
#   env BASE=/work/base/build  the build before the parallel reader
#   env DECKS=/tmp/pressmatch-bench   the decks (made once with BASE's
#                              domeflat, gen_film and rawgrid by
#                              bench/pressmatch/decks.sh)
#   env ROUNDS=7 THREADS="1 2 8"
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
which=${1:-pressmap}
build=$(cd "${BUILD:-$root/build}" && pwd)
base=$(cd "${BASE:-/work/base/build}" && pwd)
decks=${DECKS:-/tmp/pressmatch-bench}
rounds=${ROUNDS:-7}
threads=${THREADS:-1 2 8}
model="$decks/disc400.k" film="$decks/film2000.k"
"$root/bench/pressmatch/decks.sh" "$base" "$decks"
work=$(mktemp -d /tmp/jdt-against-base.XXXXXX)
trap 'rm -rf "$work"' EXIT

# args <build> <out folder>: the command line of the case.
args() {
  if [ "$which" = pressmatch ]; then
    echo "$1/pressmatch/pressmatch $model $film -filmpixel 0.03 mm -threshold 0.3275 -limit 3 -mirror -o $2/match.png -json $2/match.json"
  else
    echo "$1/pressmap/pressmap $film -scale 1 -o $2/map.png -json $2/map.json"
  fi
}
inputs() { if [ "$which" = pressmatch ]; then echo "$model $film"; else echo "$film"; fi; }

# The same bytes on every thread count (the file names aside, which the
# console lines name).
first=""
for t in $threads; do
  mkdir -p "$work/t$t"
  # shellcheck disable=SC2046
  (cd "$work/t$t" && $(args "$build" .) -threads "$t" > out.txt) || true
  if [ -z "$first" ]; then
    first=$t
  else
    for f in out.txt $(cd "$work/t$first" && ls); do
      cmp -s "$work/t$first/$f" "$work/t$t/$f" || { echo "threads $t: $f differs from threads $first" >&2; exit 1; }
    done
  fi
done
echo "same bytes on threads: $threads ($(cd "$work/t$first" && ls | tr '\n' ' '))"

ms() { echo $((($(date +%s%N) - $1) / 1000000)); }
declare -A times ratios
for ((i = 0; i <= rounds; i++)); do
  t0=$(date +%s%N); cat $(inputs) > /dev/null; plain=$(ms "$t0")
  t0=$(date +%s%N); $(args "$base" "$work") > /dev/null 2>&1 || true; before=$(ms "$t0")
  [ "$i" = 0 ] && continue  # warm-up: the page cache holds the decks now
  times[plain]+="$plain "
  times[base]+="$before "
  ratios[pbase]+="$(awk -v p="$plain" -v n="$before" 'BEGIN { printf "%.4f", p / n }') "
  for t in $threads; do
    t0=$(date +%s%N); $(args "$build" "$work") -threads "$t" > /dev/null 2>&1 || true; now=$(ms "$t0")
    times[$t]+="$now "
    ratios[$t]+="$(awk -v b="$before" -v n="$now" 'BEGIN { printf "%.4f", b / n }') "
    ratios[p$t]+="$(awk -v p="$plain" -v n="$now" 'BEGIN { printf "%.4f", p / n }') "
  done
done
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "Machine: $(nproc) processors, $(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -n 1)," \
  "$(date -u +%Y-%m-%d), load average $(cut -d' ' -f1-3 /proc/loadavg); $which, $rounds rounds in turn"
echo
echo "| run | wall (median) | base / run (rounds) | share of the plain read's speed (rounds) |"
echo "|---|---|---|---|"
echo "| plain read (cat > /dev/null) | $(echo "${times[plain]}" | median) ms | | 1 |"
echo "| base build | $(echo "${times[base]}" | median) ms | 1 |" \
  "$(echo "${ratios[pbase]}" | median | awk '{ printf "%.1f %%", $1 * 100 }') |"
for t in $threads; do
  echo "| this tree, -threads $t | $(echo "${times[$t]}" | median) ms | $(echo "${ratios[$t]}" | median) |" \
    "$(echo "${ratios[p$t]}" | median | awk '{ printf "%.1f %%", $1 * 100 }') |"
done
