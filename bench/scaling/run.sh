#!/usr/bin/env bash
# Scaling table of the five programs, whole runs as a user starts them: wall
# time and peak memory (maximum resident set) of each run, medians of RUNS
# runs after one warm-up. Cases are made with the generators of tools/ in the
# work folder (several GB at the largest sizes) and removed at the end.
#
#   bench/scaling/run.sh [build dir] [parent folder]
#       build dir    a Release build with the programs and the generators
#                    (default build); the cases go to a new folder in the
#                    parent folder (default /tmp)
#   env RUNS=5       counted runs per case
#   env ONLY="domeflat rawgrid tetdeck flipwind skinmax"   programs to time
#
# Needs GNU time as /usr/bin/time (Debian: apt-get install -y time) for the
# peak memory, and awk. Prints markdown tables.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(cd "${1:-$root/build}" && pwd)
runs=${RUNS:-5}
only=" ${ONLY:-domeflat rawgrid tetdeck flipwind skinmax} "

if ! /usr/bin/time -f %M true > /dev/null 2>&1; then
  echo "GNU time is needed as /usr/bin/time (Debian: apt-get install -y time)" >&2
  exit 2
fi
for tool in domeflat/domeflat rawgrid/rawgrid tetdeck/tetdeck flipwind/flipwind \
  skinmax/skinmax tools/gen_hemisphere tools/gen_raw tools/gen_mesh; do
  [ -x "$bin/$tool" ] || { echo "missing $bin/$tool (build it first)" >&2; exit 2; }
done
work=$(mktemp -d "${2:-/tmp}/jdt-scaling.XXXXXX")
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# timed <output to remove before each run> <command...>: sets $wall (seconds)
# and $peak (MiB), medians over the counted runs. Standard input is empty and
# what the command prints is thrown away; the output deck is removed before
# each run (outside the timed part), since the programs append to it.
timed() {
  local out=$1
  shift
  local i t0 t1 walls="" peaks=""
  for ((i = 0; i <= runs; i++)); do
    rm -f "$out"
    t0=$(date +%s%N)
    /usr/bin/time -f %M -o "$work/rss" "$@" < /dev/null > /dev/null 2>&1 || true
    t1=$(date +%s%N)
    [ "$i" = 0 ] && continue  # warm-up: the page cache holds the input now
    walls+="$(((t1 - t0) / 1000000))"$'\n'
    peaks+="$(tail -n 1 "$work/rss")"$'\n'
  done
  rm -f "$out"
  wall=$(printf '%s' "$walls" | median | awk '{ printf "%.3f", $1 / 1000 }')
  peak=$(printf '%s' "$peaks" | median | awk '{ printf "%.1f", $1 / 1024 }')
}

lines_of() { wc -l < "$1" | tr -d ' '; }
per_million() { awk -v w="$1" -v n="$2" 'BEGIN { printf "%.3f", w / (n / 1e6) }'; }

echo "Machine: $(nproc) processors, $(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -n 1)," \
  "$(date -u +%Y-%m-%d); medians of $runs runs"

if [[ $only == *" domeflat "* ]]; then
  echo
  echo "domeflat: whole run (-i 1000), wall seconds / peak MiB"
  echo
  echo "| Nodes | 200 x 200 | 1000 x 1000 | 2000 x 2000 |"
  echo "|---|---|---|---|"
  # rings x segments + 1 nodes
  for shape in "20 50" "100 100" "250 400" "1000 1000"; do
    read -r rings segments <<< "$shape"
    dir=$work/hemisphere-$rings-$segments
    mkdir -p "$dir"
    "$bin/tools/gen_hemisphere" "$dir" -rings "$rings" -segments "$segments" -noise 0.01 > /dev/null
    read -r -a marks < "$dir/landmarks.txt"
    nodes=$((rings * segments + 1))
    row="| $nodes |"
    for res in 200 1000 2000; do
      timed "$dir/out.k" "$bin/domeflat/domeflat" "$dir/mesh.k" "$dir/pressure.k" "${marks[@]}" \
        -nnum "$nodes" -i 1000 -res "$res" "$res" -o "$dir/out.k"
      row+=" $wall s / $peak MiB |"
    done
    echo "$row"
    rm -rf "$dir"
  done
fi

if [[ $only == *" rawgrid "* ]]; then
  echo
  echo "rawgrid: film scan to grid deck"
  echo
  echo "| Image | Deck lines | Wall | Per million lines | Peak memory |"
  echo "|---|---|---|---|---|"
  for side in 256 512 1024 2048; do
    "$bin/tools/gen_raw" "$work/film.raw" -res "$side" "$side" > /dev/null
    "$bin/rawgrid/rawgrid" "$work/film.raw" -res "$side" "$side" -o "$work/film.k" > /dev/null
    lines=$(lines_of "$work/film.k")
    timed "$work/film.k" "$bin/rawgrid/rawgrid" "$work/film.raw" -res "$side" "$side" \
      -o "$work/film.k"
    echo "| $side x $side | $lines | $wall s | $(per_million "$wall" "$lines") s | $peak MiB |"
  done
  rm -f "$work/film.raw"
fi

# Shell decks: the shell block of a rawgrid deck alone (its "*NODE" block
# dropped), so that every line is a shell record.
shell_deck() {  # side, deck
  "$bin/tools/gen_raw" "$work/film.raw" -res "$1" "$1" > /dev/null
  rm -f "$work/film.k"
  "$bin/rawgrid/rawgrid" "$work/film.raw" -res "$1" "$1" -o "$work/film.k" > /dev/null
  awk '/^\*NODE/ { skip = 1; next } /^\*/ { skip = 0 } !skip' "$work/film.k" > "$2"
  rm -f "$work/film.k" "$work/film.raw"
}

if [[ $only == *" flipwind "* || $only == *" skinmax "* ]]; then
  echo
  echo "flipwind and skinmax: decks of shells (two lines each)"
  echo
  echo "| Program | Deck lines | Wall | Per million lines | Peak memory |"
  echo "|---|---|---|---|---|"
  for side in 708 2237; do  # about 10^6 and 10^7 lines
    shell_deck "$side" "$work/shells.k"
    lines=$(lines_of "$work/shells.k")
    if [[ $only == *" flipwind "* ]]; then
      timed "$work/flipped.k" "$bin/flipwind/flipwind" "$work/shells.k" -o "$work/flipped.k"
      echo "| flipwind | $lines | $wall s | $(per_million "$wall" "$lines") s | $peak MiB |"
    fi
    if [[ $only == *" skinmax "* ]]; then
      timed "$work/none" "$bin/skinmax/skinmax" "$work/shells.k"
      echo "| skinmax | $lines | $wall s | $(per_million "$wall" "$lines") s | $peak MiB |"
    fi
    rm -f "$work/shells.k"
  done
fi

if [[ $only == *" tetdeck "* ]]; then
  echo
  echo "tetdeck: tetrahedral blocks (node and tetrahedron lines)"
  echo
  echo "| Mesh | Mesh lines | Wall | Per million lines | Peak memory |"
  echo "|---|---|---|---|---|"
  for n in 52 100; do  # about 10^6 and 7 * 10^6 lines
    "$bin/tools/gen_mesh" "$n" "$n" "$n" > "$work/block.hmascii"
    nodes=$(((n + 1) * (n + 1) * (n + 1)))
    elems=$((6 * n * n * n))
    lines=$((nodes + elems))
    timed "$work/block.d" "$bin/tetdeck/tetdeck" "$work/block.hmascii" -nnum "$nodes" \
      -enum "$elems" -o "$work/block.d"
    echo "| $n x $n x $n cubes | $lines | $wall s | $(per_million "$wall" "$lines") s | $peak MiB |"
    rm -f "$work/block.hmascii"
  done
fi
