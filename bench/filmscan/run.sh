#!/usr/bin/env bash
# filmscan on a 10000 x 10000 16-bit RGB TIFF, uncompressed and LZW, whole
# runs as a user starts them, against what the machine does with the same
# bytes in the same run: a plain read of the TIFF (cat > /dev/null) and a
# plain write of the raw's bytes (cat of a raw of that size into a file),
# libtiff's own tiffcp -c none of the LZW file (it decodes the same strips
# and writes them out), and an earlier build of filmscan. Every round runs
# each command once, in turn, so a drifting machine moves all alike; the
# table gives the medians of the round-by-round ratios. Each round also
# runs filmscan with -threads 1, 2 and 8 and compares the raws byte for
# byte.
#
#   bench/filmscan/run.sh [build dir] [earlier build dir] [parent folder]
#       build dir          a Release build with filmscan, tools/gen_raw and
#                          tools/gen_scan (default build)
#       earlier build dir  a Release build of an earlier head, for its
#                          filmscan/filmscan (default: no such column)
#       parent folder      where the images (about 0.7 GB) go, in a new
#                          folder removed at the end (default /tmp)
#   env RUNS=7             counted rounds, after one warm-up
#
# Needs tiffcp (Debian: apt-get install -y libtiff-tools) and GNU time as
# /usr/bin/time.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(cd "${1:-$root/build}" && pwd)
before=${2:-}
runs=${RUNS:-7}
side=10000

missing=""
/usr/bin/time -f %M true > /dev/null 2>&1 || missing+=" /usr/bin/time (GNU time)"
command -v tiffcp > /dev/null 2>&1 || missing+=" tiffcp (libtiff-tools)"
for tool in filmscan/filmscan tools/gen_raw tools/gen_scan; do
  [ -x "$bin/$tool" ] || missing+=" $bin/$tool"
done
[ -z "$before" ] || [ -x "$before/filmscan/filmscan" ] || missing+=" $before/filmscan/filmscan"
if [ -n "$missing" ]; then
  echo "missing:$missing" >&2
  exit 2
fi
work=$(mktemp -d "${3:-/tmp}/jdt-filmscan.XXXXXX")
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f\n", a / b }'; }

# once <output> <command...>: one run writing <output> (removed first, so
# every run creates its file); sets $ms (wall milliseconds) and $kb (peak KiB).
once() {
  local out=$1 t0 t1
  shift
  rm -f "$out"
  t0=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/rss" "$@" < /dev/null > /dev/null 2>&1 || true
  t1=$(date +%s%N)
  ms=$(((t1 - t0) / 1000000))
  kb=$(tail -n 1 "$work/rss")
}

# The film: gen_raw's synthetic scan, as tools/gen_scan writes it (LZW
# strips); the uncompressed file is the same image through tiffcp.
"$bin/tools/gen_raw" "$work/film.raw" -res $side $side > /dev/null
"$bin/tools/gen_scan" "$work/lzw.tif" -from "$work/film.raw" $side $side > /dev/null
tiffcp -c none "$work/lzw.tif" "$work/none.tif"
bytes=$((side * side))

echo "Machine: $(nproc) processors, $(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -n 1)," \
  "$(date -u +%Y-%m-%d); medians of $runs rounds, each command once a round, in turn"
echo "Input: $side x $side 16-bit RGB, uncompressed $(du -m "$work/none.tif" | cut -f1) MiB," \
  "LZW $(du -m "$work/lzw.tif" | cut -f1) MiB; the raw $((bytes / 1048576)) MiB"
echo

declare -A r  # ratios by name, one line a round
declare -A w  # wall milliseconds by name
add() { r[$1]+="$2"$'\n'; }
wall() { w[$1]+="$2"$'\n'; }
peak_new="" peak_before=""
same=yes
for ((i = 0; i <= runs; i++)); do
  once "$work/plain.raw" bash -c 'cat "$0" > /dev/null' "$work/none.tif"
  readn=$ms
  once "$work/plain.raw" bash -c 'cat "$0" > /dev/null' "$work/lzw.tif"
  readl=$ms
  once "$work/plain.raw" bash -c 'cat "$0" > "$1"' "$work/film.raw" "$work/plain.raw"
  write=$ms
  once "$work/new.raw" "$bin/filmscan/filmscan" "$work/none.tif" -o "$work/new.raw"
  newn=$ms
  peak_n=$kb
  once "$work/newl.raw" "$bin/filmscan/filmscan" "$work/lzw.tif" -o "$work/newl.raw"
  newl=$ms
  once "$work/cp.tif" tiffcp -c none "$work/lzw.tif" "$work/cp.tif"
  cp=$ms
  for t in 1 2 8; do
    once "$work/t$t.raw" "$bin/filmscan/filmscan" "$work/lzw.tif" -threads $t -o "$work/t$t.raw"
    wall "lzw t$t" "$ms"
    cmp -s "$work/t$t.raw" "$work/newl.raw" || same=no
  done
  cmp -s "$work/new.raw" "$work/newl.raw" || same=no
  if [ -n "$before" ]; then
    once "$work/old.raw" "$before/filmscan/filmscan" "$work/none.tif" -o "$work/old.raw"
    oldn=$ms
    peak_b=$kb
    once "$work/oldl.raw" "$before/filmscan/filmscan" "$work/lzw.tif" -o "$work/oldl.raw"
    oldl=$ms
    cmp -s "$work/old.raw" "$work/new.raw" || same=no
  fi
  [ "$i" = 0 ] && continue  # warm-up: the page cache holds the images now
  wall "read none" "$readn"
  wall "read lzw" "$readl"
  wall write "$write"
  wall "new none" "$newn"
  wall "new lzw" "$newl"
  wall tiffcp "$cp"
  add "share none" "$(ratio $((readn + write)) "$newn")"
  add "share lzw" "$(ratio $((readl + write)) "$newl")"
  add "tiffcp" "$(ratio "$cp" "$newl")"
  peak_new+="$peak_n"$'\n'
  if [ -n "$before" ]; then
    wall "before none" "$oldn"
    wall "before lzw" "$oldl"
    add "before none" "$(ratio "$oldn" "$newn")"
    add "before lzw" "$(ratio "$oldl" "$newl")"
    add "before share none" "$(ratio $((readn + write)) "$oldn")"
    add "before share lzw" "$(ratio $((readl + write)) "$oldl")"
    peak_before+="$peak_b"$'\n'
  fi
done

s() { printf '%s' "${w[$1]}" | median | awk '{ printf "%.2f s", $1 / 1000 }'; }
m() { printf '%s' "${r[$1]}" | median; }
pct() { m "$1" | awk '{ printf "%.1f %%", 100 * $1 }'; }
x() { m "$1" | awk '{ printf "%.2f x", $1 }'; }
mib() { printf '%s' "$1" | median | awk '{ printf "%.0f MiB", $1 / 1024 }'; }

echo "| | uncompressed | LZW |"
echo "|---|---|---|"
echo "| plain read of the TIFF | $(s "read none") | $(s "read lzw") |"
echo "| plain write of the raw's bytes | $(s write) | $(s write) |"
echo "| filmscan | $(s "new none") | $(s "new lzw") |"
echo "| filmscan's share of the plain read and write speed | $(pct "share none") | $(pct "share lzw") |"
echo "| tiffcp -c none | | $(s tiffcp) |"
echo "| filmscan faster than tiffcp -c none | | $(x tiffcp) |"
if [ -n "$before" ]; then
  echo "| earlier filmscan | $(s "before none") | $(s "before lzw") |"
  echo "| its share of the plain read and write speed | $(pct "before share none") | $(pct "before share lzw") |"
  echo "| filmscan faster than the earlier one | $(x "before none") | $(x "before lzw") |"
  echo "| peak memory, earlier / now (uncompressed) | $(mib "$peak_before") / $(mib "$peak_new") | |"
else
  echo "| peak memory (uncompressed) | $(mib "$peak_new") | |"
fi
echo
echo "filmscan -threads 1, 2, 8 on the LZW file: $(s "lzw t1"), $(s "lzw t2"), $(s "lzw t8");" \
  "the same raw for every thread count and both files$([ -n "$before" ] && echo " and the earlier build"): $same"
