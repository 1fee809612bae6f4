#!/usr/bin/env bash
# Shows that the fast layers change no byte of what the programs print or
# write. The programs are built three ways: as they are (fast); with
# common/numparse.cpp, numfmt.cpp and deck.cpp replaced by the plain
# sscanf / snprintf / fprintf / fgets stand-ins of bench/scaling/plain/
# (plain); and as they were at the commit the grid writers, the fit and the
# nearest-node search were last written plainly (base, from git). Each case
# runs in all three, each run in a folder of its own, and the fast run's
# status, standard output, standard error and every file it leaves are
# compared with the other two (cmp): the samples, decks with numbers in odd
# spellings, shell decks in the written columns with spellings near them,
# random hemispheres, and large generated cases.
#
#   bench/scaling/same_bytes.sh [parent folder]     (default /tmp)
#
#   env QUICK=1        a handful of the cases, under a minute once the
#                      builds exist (the test suite runs these)
#   env FAST_BUILD=dir the fast programs and the generators of tools/ from
#                      this Release build, instead of building them
#   env WORK=dir       builds and cases in this folder, kept for the next
#                      run (which rebuilds only what changed)
#   env BASE=ff639de   the commit of the base tree; when the repository does
#                      not hold it, that tree is left out with a line saying so
#   env JOBS=4         build jobs
#
# Needs cmake, g++ and python3 (and git for the base tree); the full run
# needs about 3 GB in the work folder while it runs and takes about five
# minutes. Exit status 0 when every case is the same, 1 when one differs.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
quick=${QUICK:-0}
jobs=${JOBS:-4}
base=${BASE:-ff639de}
if [ -n "${WORK:-}" ]; then
  work=$WORK
  mkdir -p "$work"
  keep=1
else
  work=$(mktemp -d "${1:-/tmp}/jdt-same-bytes.XXXXXX")
  keep=${KEEP:-0}
fi
programs=(domeflat rawgrid tetdeck flipwind skinmax)

mkdir -p "$work"/{plain-src,cases,runs}
rm -rf "$work/runs/"* "$work/cases/"*

# build <source> <build dir> <targets...>
build() {
  local src=$1 dir=$2
  shift 2
  cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DJDT_TESTS=OFF -DJDT_BENCH=OFF \
    > "$dir.log" 2>&1 && cmake --build "$dir" --target "$@" -j "$jobs" >> "$dir.log" 2>&1 ||
    { echo "building $dir failed; see $dir.log" >&2; exit 2; }
}

echo "== building the trees in $work"
# The plain tree is copied with its times kept, so a kept work folder
# rebuilds only the files that changed; files gone from the source go too.
for part in CMakeLists.txt common domeflat rawgrid tetdeck flipwind skinmax tools; do
  cp -rp "$root/$part" "$work/plain-src/"
done
(cd "$work/plain-src" && find . -type f) | while read -r f; do
  [ -e "$root/$f" ] || rm -f "$work/plain-src/$f"
done
cp -p "$root"/bench/scaling/plain/{numparse,numfmt,deck}.cpp "$work/plain-src/common/"
trees=(plain)
if git -C "$root" cat-file -e "$base^{commit}" 2> /dev/null; then
  if [ ! -e "$work/base-src/.commit" ] || [ "$(cat "$work/base-src/.commit")" != "$base" ]; then
    rm -rf "$work/base-src" "$work/build-base"
    mkdir -p "$work/base-src"
    git -C "$root" archive "$base" | tar -x -C "$work/base-src"
    echo "$base" > "$work/base-src/.commit"
  fi
  trees+=(base)
else
  echo "base tree left out: the repository does not hold commit $base"
fi
if [ -n "${FAST_BUILD:-}" ]; then
  fastbin=$(cd "$FAST_BUILD" && pwd)
else
  build "$root" "$work/build-fast" "${programs[@]}" gen_hemisphere gen_raw gen_mesh
  fastbin=$work/build-fast
fi
build "$work/plain-src" "$work/build-plain" "${programs[@]}"
[[ " ${trees[*]} " == *" base "* ]] && build "$work/base-src" "$work/build-base" "${programs[@]}"
bin_of() { if [ "$1" = fast ]; then echo "$fastbin"; else echo "$work/build-$1"; fi; }

gen=$fastbin/tools
c=$work/cases
odd=$root/bench/scaling/odd_decks.py
echo "== making the cases in $c"
mkdir -p "$c/hard" "$c/sample-odd" "$c/h2"
for seed in 1 2 3; do
  # Random hemispheres of different sizes, centres and noise: the fit's
  # printed centre and radius, and everything after it.
  mkdir -p "$c/random$seed"
  "$gen/gen_hemisphere" "$c/random$seed" -rings $((20 + 13 * seed)) -segments $((30 + 7 * seed)) \
    -radius $((10 + 7 * seed)).5 -centre 3.25 -$seed.75 $((20 + seed)) -noise 0.0$((2 * seed)) \
    -seed $((seed * 97)) > /dev/null
done
"$gen/gen_hemisphere" "$c/h2" -rings 100 -segments 200 -noise 0.01 -nstart 1001 -pstart 5001 > /dev/null
"$gen/gen_raw" "$c/film640.raw" -res 640 480 -seed 3 > /dev/null
"$gen/gen_raw" "$c/wide.raw" -res 5000 3 -seed 4 > /dev/null
python3 "$odd" shells "$c/odd-small.k" 20000 6
python3 "$odd" columns "$c/columns-small.k" 20000 6
if [ "$quick" != 1 ]; then
  mkdir -p "$c/h5" "$c/h6"
  "$gen/gen_hemisphere" "$c/h5" -rings 250 -segments 400 -noise 0.01 -nstart 1001 -pstart 5001 \
    > /dev/null
  "$gen/gen_hemisphere" "$c/h6" -rings 1000 -segments 1000 -noise 0.01 > /dev/null
  "$gen/gen_raw" "$c/film1024.raw" -res 1024 1024 > /dev/null
  "$gen/gen_raw" "$c/film2048.raw" -res 2048 2048 > /dev/null
  "$gen/gen_raw" "$c/film1001.raw" -res 1001 1001 -seed 7 > /dev/null
  "$gen/gen_mesh" 100 100 100 > "$c/block100.hmascii"
  (cd "$c" && "$fastbin/rawgrid/rawgrid" film1001.raw -res 1001 1001 -o shells1M.k > /dev/null)
  python3 "$odd" shells "$c/odd.k" 200000 1
  python3 "$odd" columns "$c/columns.k" 200000 1
  python3 "$odd" respell "$root/samples/hemisphere/mesh.k" "$c/sample-odd/mesh.k" 2
  python3 "$odd" respell "$root/samples/hemisphere/pressure.k" "$c/sample-odd/pressure.k" 3
  python3 "$odd" hmascii "$root/samples/mesh/block.hmascii" "$c/odd.hmascii" 4
  python3 "$odd" hmascii "$c/block100.hmascii" "$c/block100-odd.hmascii" 5
  python3 "$odd" hard "$c/hard"
fi

hemi=$root/samples/hemisphere
read -r -a marks < "$hemi/landmarks.txt"
sample_nodes=$(awk '/^\*NODE/{on=1; next} /^\*/{on=0} on' "$hemi/mesh.k" | grep -c .)

same=0
differ=0
# run_case <name> <stdin text> <program> <args...>: runs the program of every
# tree in a fresh folder of its own and compares the fast run with each.
run_case() {
  local name=$1 input=$2 prog=$3
  shift 3
  local tree dir status
  for tree in fast "${trees[@]}"; do
    dir=$work/runs/$tree/$name
    mkdir -p "$dir"
    set +e
    (cd "$dir" && printf '%b' "$input" | "$(bin_of "$tree")/$prog/$prog" "$@" > stdout 2> stderr)
    status=$?
    [ "$status" -gt 127 ] && status=$((status - 256))  # as the program returned it
    echo "$status" > "$dir/status"
    set -e
  done
  local a=$work/runs/fast/$name b verdict=same f
  for tree in "${trees[@]}"; do
    b=$work/runs/$tree/$name
    if [ "$(cd "$a" && find . -type f | sort)" != "$(cd "$b" && find . -type f | sort)" ]; then
      verdict="DIFFERENT FILES from $tree"
    else
      while read -r f; do
        cmp -s "$a/$f" "$b/$f" || verdict="DIFFERS from $tree in $f"
      done < <(cd "$a" && find . -type f | sort)
    fi
  done
  [ -s "$a/stderr" ] && verdict="$verdict (stderr not empty)"
  local bytes
  bytes=$(cd "$a" && find . -type f ! -name stdout ! -name stderr ! -name status -printf '%s\n' |
    awk '{ s += $1 } END { print s + 0 }')
  printf '%-34s %-8s status %4s  stdout %9s B  files %11s B  %s\n' "$name" "$prog" \
    "$(cat "$a/status")" "$(stat -c %s "$a/stdout")" "$bytes" "$verdict"
  if [ "$verdict" = same ]; then same=$((same + 1)); else differ=$((differ + 1)); fi
  for tree in fast "${trees[@]}"; do
    rm -f "$work/runs/$tree/$name/"*.k "$work/runs/$tree/$name/"*.d  # keep the disk free
  done
}

echo "== running (fast against ${trees[*]})"
# Samples, and cases of the grid writers and the fit.
run_case sample-flatten "" domeflat "$hemi/mesh.k" "$hemi/pressure.k" "${marks[@]}" \
  -nnum "$sample_nodes" -i 1000 -res 200 200 -o o.k
run_case sample-flatten-all-dumps "1 2 3 4 5 6 0\n1\n0\n1\n0\n" domeflat "$hemi/mesh.k" \
  "$hemi/pressure.k" "${marks[@]}" -nnum "$sample_nodes" -i 1000 -res 120 80 -print -o o.k
run_case sample-flatten-asked "10 15 30\n30 -5 30\n10 -25 30\n$sample_nodes\n" domeflat \
  "$hemi/mesh.k" "$hemi/pressure.k" -i 1000 -res 64 64 -origin 10 -5 25 -o o.k
run_case sample-flatten-no-fit "" domeflat "$hemi/mesh.k" "$hemi/pressure.k" "${marks[@]}" \
  -nnum "$sample_nodes" -i 50 -origin 1 2 3 -o o.k
run_case sample-film "" rawgrid "$root/samples/raw/film.raw" -res 64 48 -o o.k
run_case sample-film-wide-values "" rawgrid "$root/samples/raw/film.raw" -res 64 48 \
  -pmap -123456.789 1e17 -maxp 1e30 -nstart 1000000 -o o.k
run_case sample-film-tiny-values "" rawgrid "$root/samples/raw/film.raw" -res 64 48 \
  -pmap 1e-9 -5e-9 -maxp 0 -o o.k
run_case sample-mesh "" tetdeck "$root/samples/mesh/block.hmascii" -nnum 18 -enum 24 -o o.d
run_case sample-shells-flip "" flipwind "$root/samples/shells/patch.k" -o o.k
run_case sample-shells-max "" skinmax "$root/samples/shells/patch.k" -print
run_case sample-film-numbers-through-zero "" rawgrid "$root/samples/raw/film.raw" -res 64 48 \
  -nstart -1500 -maxp 1 -o o.k
run_case film-640x480 "" rawgrid "$c/film640.raw" -res 640 480 -pmap 0.02 0.31 -o o.k
run_case film-rows-wider-than-a-block "" rawgrid "$c/wide.raw" -res 5000 3 -nstart 99990000 -o o.k
for seed in 1 2 3; do
  read -r -a marksR < "$c/random$seed/landmarks.txt"
  run_case "hemisphere-random-$seed" "" domeflat "$c/random$seed/mesh.k" "$c/random$seed/pressure.k" \
    "${marksR[@]}" -nnum $(((20 + 13 * seed) * (30 + 7 * seed) + 1)) -i 1000 -res $((90 + 40 * seed)) 150 -o o.k
done
read -r -a marks2 < "$c/h2/landmarks.txt"
run_case hemisphere-2e4-300x300 "" domeflat "$c/h2/mesh.k" "$c/h2/pressure.k" "${marks2[@]}" \
  -nnum 20001 -nstart 1001 -pstart 5001 -i 1000 -res 300 300 -o o.k
run_case odd-shells-small-flip "" flipwind "$c/odd-small.k" -o o.k
run_case odd-shells-small-max "" skinmax "$c/odd-small.k" -print
run_case columns-small-flip "" flipwind "$c/columns-small.k" -o o.k
run_case columns-small-max "" skinmax "$c/columns-small.k" -print
if [ "$quick" != 1 ]; then
# Every number spelling the readers take, through the deck readers.
run_case sample-flatten-odd-spellings "" domeflat "$c/sample-odd/mesh.k" \
  "$c/sample-odd/pressure.k" "${marks[@]}" -nnum "$sample_nodes" -i 1000 -res 200 200 -o o.k
run_case sample-mesh-odd-coordinates "" tetdeck "$c/odd.hmascii" -nnum 18 -enum 24 -val 7 -o o.d
run_case odd-shells-flip "" flipwind "$c/odd.k" -o o.k
run_case odd-shells-max "" skinmax "$c/odd.k" -print
run_case columns-flip "" flipwind "$c/columns.k" -o o.k
run_case columns-max "" skinmax "$c/columns.k" -print
for deckfile in "$c"/hard/*.k; do
  name=$(basename "$deckfile" .k)
  run_case "hard-$name-flip" "" flipwind "$deckfile" -o o.k
  run_case "hard-$name-max" "" skinmax "$deckfile" -print
done
for meshfile in "$c"/hard/*.hmascii; do
  run_case "hard-$(basename "$meshfile" .hmascii)" "" tetdeck "$meshfile" -o o.d
done
# Large generated cases.
read -r -a marks5 < "$c/h5/landmarks.txt"
read -r -a marks6 < "$c/h6/landmarks.txt"
run_case hemisphere-1e5-500x500 "" domeflat "$c/h5/mesh.k" "$c/h5/pressure.k" "${marks5[@]}" \
  -nnum 100001 -nstart 1001 -pstart 5001 -i 1000 -res 500 500 -o o.k
run_case hemisphere-1e6-2000x2000 "" domeflat "$c/h6/mesh.k" "$c/h6/pressure.k" "${marks6[@]}" \
  -nnum 1000001 -i 1000 -res 2000 2000 -o o.k
run_case film-1024x1024 "" rawgrid "$c/film1024.raw" -res 1024 1024 -o o.k
run_case film-2048x2048 "" rawgrid "$c/film2048.raw" -res 2048 2048 -o o.k
run_case shells-1e6-flip "" flipwind "$c/shells1M.k" -o o.k
run_case shells-1e6-max "" skinmax "$c/shells1M.k"
run_case mesh-100x100x100 "" tetdeck "$c/block100.hmascii" -nnum 1030301 -enum 6000000 -o o.d
run_case mesh-100x100x100-odd "" tetdeck "$c/block100-odd.hmascii" -nnum 1030301 \
  -enum 6000000 -o o.d
fi

echo "== $same cases the same, $differ different"
if [ "$keep" = 1 ]; then rm -rf "$work/runs/"* "$work/cases/"*; echo "kept the builds in $work"; else rm -rf "$work"; fi
[ "$differ" = 0 ]
