#!/usr/bin/env bash
# flipwind and skinmax on a deck of 10^7 shell lines, this tree's build
# against a "before" build, with a plain read of the deck and a plain write
# of as many bytes as flipwind writes, all in the same rounds.
#
#   bench/shells/run.sh [new build] [before build]   (default build, /work/base/build)
#
#   env ROUNDS=7      rounds; each runs every command once, in turn
#   env SIDE=2237     the deck: the shell block of a rawgrid deck of SIDE x SIDE
#                     pixels (2 lines a shell, 2 (SIDE-1)^2 lines; 2237 gives
#                     9,999,392 shell lines)
#   env WORK=dir      folder for the deck and the outputs (default a new one
#                     under /tmp, removed at the end; about 1.2 GB)
#
# Prints each round's wall times and ratios, then the medians over the
# rounds of each time and of each ratio (ratios taken within a round, so a
# machine that speeds up or slows down between rounds moves them less).
# Every output is compared with the before build's (cmp), and the run
# stops if one differs.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
new=$(cd "${1:-$root/build}" && pwd)
before=$(cd "${2:-/work/base/build}" && pwd)
rounds=${ROUNDS:-7}
side=${SIDE:-2237}
if [ -n "${WORK:-}" ]; then
  work=$WORK
  mkdir -p "$work"
else
  work=$(mktemp -d /tmp/jdt-shells.XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi
for f in "$new/flipwind/flipwind" "$new/skinmax/skinmax" "$before/flipwind/flipwind" \
  "$before/skinmax/skinmax" "$new/tools/gen_raw" "$new/rawgrid/rawgrid"; do
  [ -x "$f" ] || { echo "missing $f (build the targets flipwind skinmax gen_raw rawgrid)" >&2; exit 2; }
done

deck=$work/shells.k
echo "== making the deck ($side x $side pixels) in $work"
"$new/tools/gen_raw" "$work/film.raw" -res "$side" "$side" > /dev/null
rm -f "$work/film.k"
"$new/rawgrid/rawgrid" "$work/film.raw" -res "$side" "$side" -o "$work/film.k" > /dev/null
# The shell block alone, so that every line but four is a shell record.
awk '/^\*NODE/ { skip = 1; next } /^\*/ { skip = 0 } !skip' "$work/film.k" > "$deck"
rm -f "$work/film.k" "$work/film.raw"
lines=$(wc -l < "$deck")
deck_bytes=$(stat -c %s "$deck")

# The outputs of both builds, once: the same bytes, and the size to write.
"$before/flipwind/flipwind" "$deck" -o "$work/before.k" > "$work/before.out"
"$new/flipwind/flipwind" "$deck" -o "$work/new.k" > "$work/new.out"
cmp "$work/before.k" "$work/new.k"
sed 's/before.k/new.k/' "$work/before.out" | cmp - "$work/new.out"
"$before/skinmax/skinmax" "$deck" -print > "$work/before.max"
"$new/skinmax/skinmax" "$deck" -print > "$work/new.max"
cmp "$work/before.max" "$work/new.max"
out_bytes=$(stat -c %s "$work/new.k")
rm -f "$work/before.k" "$work/before.max" "$work/new.max"
echo "deck: $lines lines, $deck_bytes bytes; flipwind writes $out_bytes bytes"

# wall <name> <command...>: runs the command (output to /dev/null), its
# wall time in seconds into times[name].
declare -A times
wall() {
  local name=$1 t0 t1
  shift
  t0=$(date +%s%N)
  "$@" > /dev/null
  t1=$(date +%s%N)
  times[$name]=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
}

plain_read() { cat "$deck" > /dev/null; }
plain_write() { dd if=/dev/zero of="$work/plain.out" bs=1M count="$out_bytes" iflag=count_bytes 2> /dev/null; }
flip() { rm -f "$work/flip.k"; "$1/flipwind/flipwind" "$deck" -o "$work/flip.k"; }

rows=()
echo
echo "| round | read | write | flipwind before | flipwind new | skinmax before | skinmax new | flipwind before/new | skinmax before/new | flipwind share before | flipwind share new | skinmax share before | skinmax share new |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
plain_read  # the deck in the page cache
for ((r = 1; r <= rounds + 1; r++)); do
  rm -f "$work/plain.out"
  wall read plain_read
  wall write plain_write
  rm -f "$work/plain.out"
  wall flip_before flip "$before"
  wall flip_new flip "$new"
  wall max_before "$before/skinmax/skinmax" "$deck"
  wall max_new "$new/skinmax/skinmax" "$deck"
  # The shares: the plain read (and write, for flipwind) over the program.
  row=$(awk -v r="${times[read]}" -v w="${times[write]}" -v fb="${times[flip_before]}" \
    -v fn="${times[flip_new]}" -v mb="${times[max_before]}" -v mn="${times[max_new]}" \
    'BEGIN { printf "%.3f %.3f %.3f %.3f %.3f %.3f", fb / fn, mb / mn, (r + w) / fb, (r + w) / fn, r / mb, r / mn }')
  line="${times[read]} ${times[write]} ${times[flip_before]} ${times[flip_new]} ${times[max_before]} ${times[max_new]} $row"
  if [ "$r" = 1 ]; then
    echo "| warm-up | $(echo "$line" | sed 's/ / | /g') |"
  else
    rows+=("$line")
    echo "| $((r - 1)) | $(echo "$line" | sed 's/ / | /g') |"
  fi
done
rm -f "$work/plain.out" "$work/flip.k"

echo
echo "Medians of $rounds rounds (seconds; ratios taken within each round):"
echo
echo "| read | write | flipwind before | flipwind new | skinmax before | skinmax new | flipwind before/new | skinmax before/new | flipwind share before | flipwind share new | skinmax share before | skinmax share new |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}" | awk '
  { for (i = 1; i <= NF; i++) v[i, NR] = $i; n = NR; f = NF }
  END {
    out = "|"
    for (i = 1; i <= f; i++) {
      for (k = 1; k <= n; k++) a[k] = v[i, k]
      # insertion sort, then the middle value
      for (k = 2; k <= n; k++) { x = a[k]; j = k - 1; while (j >= 1 && a[j] > x) { a[j + 1] = a[j]; j-- } a[j + 1] = x }
      m = n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
      out = out " " m " |"
    }
    print out
  }'
echo
echo "share: the plain read's time (flipwind: read and write) over the program's, the"
echo "share of the plain speed the program reaches."
