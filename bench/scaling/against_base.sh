#!/usr/bin/env bash
# tetdeck and domeflat, whole runs of this tree against another build (the
# tree before a change), each beside a plain read of the same input and a
# plain write of the same number of bytes, in the same rounds.
#
#   bench/scaling/against_base.sh <base build> [this build] [parent folder]
#       base build   a Release build of the tree to compare with
#       this build   default build (needs the generators of tools/ too)
#       the cases go to a new folder in the parent folder (default /tmp,
#       about 2 GB), removed at the end
#   env ROUNDS=7     counted rounds after one warm-up round
#   env ONLY="tetdeck domeflat"
#
# A round runs, one after the other and in a new order each round: the base
# program, this program, the plain read (cat of every input to /dev/null)
# and the plain write (dd of as many zero bytes as this program's deck, in
# blocks of 1 MiB, to a new file in the same folder). Each output is
# removed before its run. The figures are medians over the rounds of each
# time and of the ratios taken within each round, so that a drift of the
# machine's speed between rounds does not enter the ratios. Prints markdown.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -ge 1 ] || { sed -n '2,20p' "$0" >&2; exit 2; }
base=$(cd "$1" && pwd)
bin=$(cd "${2:-$root/build}" && pwd)
rounds=${ROUNDS:-7}
only=" ${ONLY:-tetdeck domeflat} "
for tool in "$base/tetdeck/tetdeck" "$base/domeflat/domeflat" "$bin/tetdeck/tetdeck" "$bin/domeflat/domeflat" \
  "$bin/tools/gen_mesh" "$bin/tools/gen_hemisphere"; do
  [ -x "$tool" ] || { echo "missing $tool (build it first)" >&2; exit 2; }
done
work=$(mktemp -d "${3:-/tmp}/jdt-against-base.XXXXXX")
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
now() { date +%s%N; }

# seconds <command...>: runs it once, its output thrown away; sets $took (ns).
seconds() {
  local t0 t1
  t0=$(now)
  "$@" < /dev/null > /dev/null 2>&1 || true
  t1=$(now)
  took=$((t1 - t0))
}

# compare <name> <deck> <inputs (one string)> <base args...> -- <args...>:
# the program's own arguments follow its path; "@BIN@" stands for the
# build's folder. The deck is the output file, in the work folder.
compare() {
  local name=$1 deck=$2 inputs=$3
  shift 3
  local -a args=("$@")
  local r order k t_base t_new t_read t_write bytes
  local s_base="" s_new="" s_read="" s_write="" s_ratio="" s_share=""
  run_prog() { # <build>
    rm -f "$deck"
    seconds "${args[@]/@BIN@/$1}"
  }
  run_prog "$bin"
  bytes=$(stat -c %s "$deck")
  for ((r = 0; r <= rounds; r++)); do
    # Four orders in turn, so that no step always follows the same one.
    case $((r % 4)) in
      0) order="base new read write" ;;
      1) order="new write base read" ;;
      2) order="read base write new" ;;
      *) order="write read new base" ;;
    esac
    for k in $order; do
      case $k in
        base) run_prog "$base"; t_base=$took ;;
        new) run_prog "$bin"; t_new=$took ;;
        read) seconds sh -c "cat $inputs > /dev/null"; t_read=$took ;;
        write)
          rm -f "$work/plain.out"
          seconds dd if=/dev/zero of="$work/plain.out" bs=1M count="$bytes" iflag=count_bytes status=none
          t_write=$took
          rm -f "$work/plain.out"
          ;;
      esac
    done
    rm -f "$deck"
    [ "$r" = 0 ] && continue  # warm-up round
    s_base+="$t_base"$'\n'
    s_new+="$t_new"$'\n'
    s_read+="$t_read"$'\n'
    s_write+="$t_write"$'\n'
    s_ratio+="$(awk -v a="$t_base" -v b="$t_new" 'BEGIN { print a / b }')"$'\n'
    s_share+="$(awk -v p="$((t_read + t_write))" -v b="$t_new" -v a="$t_base" \
      'BEGIN { printf "%.4f %.4f\n", p / b, p / a }')"$'\n'
  done
  local m_base m_new m_read m_write m_ratio m_share_new m_share_base
  m_base=$(printf '%s' "$s_base" | median | awk '{ printf "%.3f", $1 / 1e9 }')
  m_new=$(printf '%s' "$s_new" | median | awk '{ printf "%.3f", $1 / 1e9 }')
  m_read=$(printf '%s' "$s_read" | median | awk '{ printf "%.3f", $1 / 1e9 }')
  m_write=$(printf '%s' "$s_write" | median | awk '{ printf "%.3f", $1 / 1e9 }')
  m_ratio=$(printf '%s' "$s_ratio" | median | awk '{ printf "%.2f", $1 }')
  m_share_new=$(printf '%s' "$s_share" | awk '{ print $1 }' | median | awk '{ printf "%.1f", 100 * $1 }')
  m_share_base=$(printf '%s' "$s_share" | awk '{ print $2 }' | median | awk '{ printf "%.1f", 100 * $1 }')
  echo "| $name | $(awk -v b="$bytes" 'BEGIN { printf "%.0f", b / 1e6 }') MB | $m_base s | $m_new s |" \
    "$m_ratio | $m_read s | $m_write s | $m_share_base % | $m_share_new % |"
}

echo "Machine: $(nproc) processors, $(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -n 1)," \
  "load average $(cut -d ' ' -f 1-3 /proc/loadavg); $rounds rounds after a warm-up; $(date -u +%F)"
echo
echo "| Case | Deck written | Base | This tree | Base / this (rounds) | Plain read | Plain write |" \
  "Plain share, base | Plain share, this tree |"
echo "|---|---|---|---|---|---|---|---|---|"
if [[ "$only" == *" tetdeck "* ]]; then
  "$bin/tools/gen_mesh" 100 100 100 > "$work/block100.hmascii"
  lines=$(wc -l < "$work/block100.hmascii" | tr -d ' ')
  compare "tetdeck, gen_mesh 100 100 100 ($lines lines)" "$work/o.d" "$work/block100.hmascii" \
    @BIN@/tetdeck/tetdeck "$work/block100.hmascii" -nnum 1030301 -enum 6000000 -o "$work/o.d"
fi
if [[ "$only" == *" domeflat "* ]]; then
  mkdir -p "$work/h6"
  "$bin/tools/gen_hemisphere" "$work/h6" -rings 1000 -segments 1000 -noise 0.01 > /dev/null
  read -r -a marks < "$work/h6/landmarks.txt"
  compare "domeflat, 1,000,001 nodes, 2000 x 2000" "$work/o.k" "$work/h6/mesh.k $work/h6/pressure.k" \
    @BIN@/domeflat/domeflat "$work/h6/mesh.k" "$work/h6/pressure.k" "${marks[@]}" -nnum 1000001 -i 1000 \
    -res 2000 2000 -o "$work/o.k"
fi
