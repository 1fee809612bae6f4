#!/usr/bin/env bash
# pressmap against skinmax on the same film deck, whole runs as a user
# starts them: pressmap reads the deck, builds its grid, measures it and
# draws it (-scale 1), skinmax scans the same deck for its shells. Both run
# in turn, A B A B ..., so a drifting machine moves both alike; the table
# gives the medians and the median of the run-by-run ratios, and pressmap's
# peak memory per grid node.
#
#   bench/pressmap/run.sh [build dir] [parent folder]
#       build dir    a Release build with pressmap, skinmax, rawgrid and
#                    tools/gen_raw (default build); the deck (684 MB at
#                    2000 x 2000) goes to a new folder in the parent folder
#                    (default /tmp) and is removed at the end
#   env RUNS=5       counted runs of each program, after one warm-up
#   env SIDES="500 1000 2000"   film sides, in pixels (= grid nodes)
#
# Needs GNU time as /usr/bin/time (Debian: apt-get install -y time).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(cd "${1:-$root/build}" && pwd)
runs=${RUNS:-5}
sides=${SIDES:-500 1000 2000}

missing=""
/usr/bin/time -f %M true > /dev/null 2>&1 || missing+=" /usr/bin/time (GNU time)"
for tool in pressmap/pressmap skinmax/skinmax rawgrid/rawgrid tools/gen_raw; do
  [ -x "$bin/$tool" ] || missing+=" $bin/$tool"
done
if [ -n "$missing" ]; then
  echo "missing:$missing" >&2
  exit 2
fi
work=$(mktemp -d "${2:-/tmp}/jdt-pressmap.XXXXXX")
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# once <command...>: one run; sets $ms (wall milliseconds) and $kb (peak KiB).
once() {
  local t0 t1
  t0=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/rss" "$@" < /dev/null > /dev/null 2>&1 || true
  t1=$(date +%s%N)
  ms=$(((t1 - t0) / 1000000))
  kb=$(tail -n 1 "$work/rss")
}

echo "Machine: $(nproc) processors, $(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -n 1)," \
  "$(date -u +%Y-%m-%d); medians of $runs runs of each, in turn"
echo
echo "| Film deck | Deck (MiB) | skinmax | pressmap | pressmap / skinmax | pressmap peak | per node |"
echo "|---|---|---|---|---|---|---|"
for side in $sides; do
  "$bin/tools/gen_raw" "$work/film.raw" -res "$side" "$side" > /dev/null
  rm -f "$work/film.k"
  "$bin/rawgrid/rawgrid" "$work/film.raw" -res "$side" "$side" -o "$work/film.k" > /dev/null
  size=$(du -m "$work/film.k" | cut -f1)
  a="" b="" ratios="" peaks=""
  for ((i = 0; i <= runs; i++)); do
    once "$bin/skinmax/skinmax" "$work/film.k"
    sk=$ms
    rm -f "$work/map.png"
    once "$bin/pressmap/pressmap" "$work/film.k" -scale 1 -o "$work/map.png"
    [ "$i" = 0 ] && continue  # warm-up: the page cache holds the deck now
    a+="$sk"$'\n'
    b+="$ms"$'\n'
    peaks+="$kb"$'\n'
    ratios+="$(awk -v p="$ms" -v s="$sk" 'BEGIN { printf "%.4f", p / s }')"$'\n'
  done
  skw=$(printf '%s' "$a" | median | awk '{ printf "%.2f", $1 / 1000 }')
  pmw=$(printf '%s' "$b" | median | awk '{ printf "%.2f", $1 / 1000 }')
  ratio=$(printf '%s' "$ratios" | median | awk '{ printf "%.2f", $1 }')
  peak=$(printf '%s' "$peaks" | median)
  echo "| $side x $side | $size | $skw s | $pmw s | $ratio | $(awk -v k="$peak" 'BEGIN { printf "%.0f", k / 1024 }') MiB |" \
    "$(awk -v k="$peak" -v n="$((side * side))" 'BEGIN { printf "%.1f", k * 1024 / n }') B |"
  rm -f "$work/film.k" "$work/film.raw" "$work/map.png"
done
