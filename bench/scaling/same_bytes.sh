#!/usr/bin/env bash
# Shows that the fast deck number layer changes no byte of what the programs
# print or write: builds the programs twice, once as they are and once with
# common/numparse.cpp, numfmt.cpp and deck.cpp replaced by the plain
# sscanf / snprintf / fprintf / fgets stand-ins of bench/scaling/plain/, runs
# both on the samples, on decks with numbers in odd spellings and on large
# generated cases, and compares status, standard output, standard error and
# every file each run leaves (cmp).
#
#   bench/scaling/same_bytes.sh [parent folder]     (default /tmp)
#
# The builds and cases go to a new folder in the parent folder.
#
# Needs cmake, g++ and python3; about 3 GB in the work folder while it runs
# (removed at the end unless KEEP=1). Exit status 0 when every case is the
# same, 1 when one differs.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${1:-/tmp}/jdt-same-bytes.XXXXXX")
jobs=${JOBS:-4}
programs=(domeflat rawgrid tetdeck flipwind skinmax)

mkdir -p "$work"/{plain-src,cases,runs}

echo "== building both trees in $work"
for part in CMakeLists.txt common domeflat rawgrid tetdeck flipwind skinmax tools; do
  cp -r "$root/$part" "$work/plain-src/"
done
cp "$root"/bench/scaling/plain/{numparse,numfmt,deck}.cpp "$work/plain-src/common/"
for tree in fast plain; do
  src=$root
  [ "$tree" = plain ] && src=$work/plain-src
  cmake -S "$src" -B "$work/build-$tree" -DCMAKE_BUILD_TYPE=Release -DJDT_TESTS=OFF \
    -DJDT_BENCH=OFF > "$work/build-$tree.log"
  cmake --build "$work/build-$tree" --target "${programs[@]}" gen_hemisphere gen_raw gen_mesh \
    -j "$jobs" >> "$work/build-$tree.log"
done

gen=$work/build-fast/tools
c=$work/cases
odd=$root/bench/scaling/odd_decks.py
echo "== making the cases in $c"
mkdir -p "$c/h5" "$c/hard" "$c/sample-odd"
"$gen/gen_hemisphere" "$c/h5" -rings 250 -segments 400 -noise 0.01 -nstart 1001 -pstart 5001 \
  > /dev/null
"$gen/gen_raw" "$c/film1024.raw" -res 1024 1024 > /dev/null
"$gen/gen_raw" "$c/film1001.raw" -res 1001 1001 -seed 7 > /dev/null
"$gen/gen_mesh" 100 100 100 > "$c/block100.hmascii"
(cd "$c" && "$work/build-fast/rawgrid/rawgrid" film1001.raw -res 1001 1001 -o shells1M.k > /dev/null)
python3 "$odd" shells "$c/odd.k" 200000 1
python3 "$odd" respell "$root/samples/hemisphere/mesh.k" "$c/sample-odd/mesh.k" 2
python3 "$odd" respell "$root/samples/hemisphere/pressure.k" "$c/sample-odd/pressure.k" 3
python3 "$odd" hmascii "$root/samples/mesh/block.hmascii" "$c/odd.hmascii" 4
python3 "$odd" hmascii "$c/block100.hmascii" "$c/block100-odd.hmascii" 5
python3 "$odd" hard "$c/hard"

hemi=$root/samples/hemisphere
read -r -a marks < "$hemi/landmarks.txt"
read -r -a marks5 < "$c/h5/landmarks.txt"
sample_nodes=$(awk '/^\*NODE/{on=1; next} /^\*/{on=0} on' "$hemi/mesh.k" | grep -c .)

same=0
differ=0
# run_case <name> <stdin text> <program> <args...>: runs the program from both
# trees in a fresh folder of its own and compares everything.
run_case() {
  local name=$1 input=$2 prog=$3
  shift 3
  local tree dir status
  for tree in fast plain; do
    dir=$work/runs/$tree/$name
    mkdir -p "$dir"
    set +e
    (cd "$dir" && printf '%b' "$input" | "$work/build-$tree/$prog/$prog" "$@" > stdout 2> stderr)
    status=$?
    [ "$status" -gt 127 ] && status=$((status - 256))  # as the program returned it
    echo "$status" > "$dir/status"
    set -e
  done
  local a=$work/runs/fast/$name b=$work/runs/plain/$name verdict=same f
  if [ "$(cd "$a" && find . -type f | sort)" != "$(cd "$b" && find . -type f | sort)" ]; then
    verdict="DIFFERENT FILES"
  else
    while read -r f; do
      cmp -s "$a/$f" "$b/$f" || verdict="DIFFERS in $f"
    done < <(cd "$a" && find . -type f | sort)
  fi
  [ -s "$a/stderr" ] && verdict="$verdict (stderr not empty)"
  local bytes
  bytes=$(cd "$a" && find . -type f ! -name stdout ! -name stderr ! -name status -printf '%s\n' |
    awk '{ s += $1 } END { print s + 0 }')
  printf '%-34s %-8s status %4s  stdout %9s B  files %11s B  %s\n' "$name" "$prog" \
    "$(cat "$a/status")" "$(stat -c %s "$a/stdout")" "$bytes" "$verdict"
  if [ "$verdict" = same ]; then same=$((same + 1)); else differ=$((differ + 1)); fi
  rm -rf "$work/runs/fast/$name/"*.k "$work/runs/plain/$name/"*.k \
    "$work/runs/fast/$name/"*.d "$work/runs/plain/$name/"*.d  # keep the disk free
}

echo "== running"
# Samples.
run_case sample-flatten "" domeflat "$hemi/mesh.k" "$hemi/pressure.k" "${marks[@]}" \
  -nnum "$sample_nodes" -i 1000 -res 200 200 -o o.k
run_case sample-flatten-all-dumps "1 2 3 4 5 6 0\n1\n0\n1\n0\n" domeflat "$hemi/mesh.k" \
  "$hemi/pressure.k" "${marks[@]}" -nnum "$sample_nodes" -i 1000 -res 120 80 -print -o o.k
run_case sample-flatten-asked "10 15 30\n30 -5 30\n10 -25 30\n$sample_nodes\n" domeflat \
  "$hemi/mesh.k" "$hemi/pressure.k" -i 1000 -res 64 64 -origin 10 -5 25 -o o.k
run_case sample-flatten-no-fit "" domeflat "$hemi/mesh.k" "$hemi/pressure.k" "${marks[@]}" \
  -nnum "$sample_nodes" -i 50 -origin 1 2 3 -o o.k
run_case sample-flatten-odd-spellings "" domeflat "$c/sample-odd/mesh.k" \
  "$c/sample-odd/pressure.k" "${marks[@]}" -nnum "$sample_nodes" -i 1000 -res 200 200 -o o.k
run_case sample-film "" rawgrid "$root/samples/raw/film.raw" -res 64 48 -o o.k
run_case sample-film-wide-values "" rawgrid "$root/samples/raw/film.raw" -res 64 48 \
  -pmap -123456.789 1e17 -maxp 1e30 -nstart 1000000 -o o.k
run_case sample-film-tiny-values "" rawgrid "$root/samples/raw/film.raw" -res 64 48 \
  -pmap 1e-9 -5e-9 -maxp 0 -o o.k
run_case sample-mesh "" tetdeck "$root/samples/mesh/block.hmascii" -nnum 18 -enum 24 -o o.d
run_case sample-mesh-odd-coordinates "" tetdeck "$c/odd.hmascii" -nnum 18 -enum 24 -val 7 -o o.d
run_case sample-shells-flip "" flipwind "$root/samples/shells/patch.k" -o o.k
run_case sample-shells-max "" skinmax "$root/samples/shells/patch.k" -print
# Every number spelling the readers take, through both deck readers.
run_case odd-shells-flip "" flipwind "$c/odd.k" -o o.k
run_case odd-shells-max "" skinmax "$c/odd.k" -print
for deckfile in "$c"/hard/*.k; do
  name=$(basename "$deckfile" .k)
  run_case "hard-$name-flip" "" flipwind "$deckfile" -o o.k
  run_case "hard-$name-max" "" skinmax "$deckfile" -print
done
# Large generated cases.
run_case hemisphere-1e5-500x500 "" domeflat "$c/h5/mesh.k" "$c/h5/pressure.k" "${marks5[@]}" \
  -nnum 100001 -nstart 1001 -pstart 5001 -i 1000 -res 500 500 -o o.k
run_case film-1024x1024 "" rawgrid "$c/film1024.raw" -res 1024 1024 -o o.k
run_case shells-1e6-flip "" flipwind "$c/shells1M.k" -o o.k
run_case shells-1e6-max "" skinmax "$c/shells1M.k"
run_case mesh-100x100x100 "" tetdeck "$c/block100.hmascii" -nnum 1030301 -enum 6000000 -o o.d
run_case mesh-100x100x100-odd "" tetdeck "$c/block100-odd.hmascii" -nnum 1030301 \
  -enum 6000000 -o o.d

echo "== $same cases the same, $differ different"
if [ "${KEEP:-0}" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi
[ "$differ" = 0 ]
