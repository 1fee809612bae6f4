#!/usr/bin/env bash
# deps_test.sh <source tree> <work folder>
# The dependency step of `make demo`, `make test` and .ci/run against
# stand-ins for dpkg-query, id, sudo, apt-get and cmake, the only commands on
# PATH: dpkg-query says the packages in $MISSING are not installed, id -u
# says $FAKE_UID, sudo runs its command as uid 0, apt-get and cmake record
# their calls. The real package tools are never reachable.
set -u
src=$(realpath "$1") work=$2
bash_exe=$(command -v bash) make_exe=$(command -v make) dirname_exe=$(command -v dirname)
# The outer make's job server and flags are not the inner make's.
unset MAKEFLAGS MAKELEVEL MFLAGS
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
log=$work/calls.log

# bin/ has every stand-in, nosudo/ all but sudo, nodpkg/ all but dpkg-query.
mkdir bin
stand_in() {  # name, body
  printf '#!%s\n%s\n' "$bash_exe" "$2" > "bin/$1"
  chmod +x "bin/$1"
}
stand_in dpkg-query 'for p in $MISSING; do
  [ "$p" = "${!#}" ] && { echo "dpkg-query: no packages found matching $p" >&2; exit 1; }
done
printf installed'
stand_in id '[ "$1" = -u ] && echo "$FAKE_UID"'
stand_in sudo 'echo "sudo $*" >> "$LOG"
while [[ $1 == *=* ]]; do export "$1"; shift; done
FAKE_UID=0 exec "$@"'
stand_in apt-get 'echo "apt-get $* (uid $FAKE_UID, DEBIAN_FRONTEND=${DEBIAN_FRONTEND-})" >> "$LOG"
exit "${APT_STATUS:-0}"'
stand_in cmake 'echo "cmake $1" >> "$LOG"; exit 1'
ln -s "$bash_exe" bin/bash
ln -s "$make_exe" bin/make
ln -s "$dirname_exe" bin/dirname
cp -a bin nosudo && rm nosudo/sudo
cp -a bin nodpkg && rm nodpkg/dpkg-query

failures=0
check() {  # what, wanted, got
  if [ "$2" != "$3" ]; then
    printf 'FAIL: %s\n  wanted: [%s]\n  got:    [%s]\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

# run <row> <bin folder> <uid> <missing> <apt status> <wanted status>
#     <wanted calls> <wanted output> <command...>
# Output is standard output and error together; calls are joined by " | ".
run() {
  local row=$1 dir=$2 uid=$3 missing=$4 apt=$5 status=$6 calls=$7 output=$8
  shift 8
  rm -f "$log"
  local out got
  out=$(PATH=$work/$dir LOG=$log FAKE_UID=$uid MISSING=$missing APT_STATUS=$apt \
        DEBIAN_FRONTEND= "$@" 2>&1)
  got=$?
  check "$row: status" "$status" "$got"
  local recorded=""
  [ -f "$log" ] && recorded=$(paste -sd'|' "$log" | sed 's/|/ | /g')
  check "$row: calls" "$calls" "$recorded"
  check "$row: output" "$output" "$out"
}

deps="$bash_exe $src/tools/deps.sh"
ni="DEBIAN_FRONTEND=noninteractive"
up="apt-get update (uid 0, $ni)"

# The dependency step itself.
run "root, two missing" bin 0 "libfftw3-dev libnlopt-dev" 0 0 \
  "$up | apt-get install -y libfftw3-dev libnlopt-dev (uid 0, $ni)" \
  "deps: installing the missing Debian packages libfftw3-dev libnlopt-dev with apt-get, as root" \
  $deps demo
run "not root, sudo" bin 1000 "libpng-dev" 0 0 \
  "sudo $ni apt-get update | $up | sudo $ni apt-get install -y libpng-dev | apt-get install -y libpng-dev (uid 0, $ni)" \
  "deps: installing the missing Debian packages libpng-dev with apt-get, through sudo" \
  $deps demo
run "not root, no sudo" nosudo 1000 "libtiff-dev libnlopt-dev" 0 1 "" \
  "deps: missing Debian packages libtiff-dev libnlopt-dev; install them as root with: apt-get update && apt-get install -y libtiff-dev libnlopt-dev" \
  $deps demo
run "nothing missing" bin 1000 "" 0 0 "" "" $deps demo test base
# The README's table of the demo's libraries, all missing.
all="libpng-dev libtiff-dev libjpeg62-turbo-dev libfftw3-dev libnlopt-dev libgtest-dev clang"
run "the demo's five" bin 0 "$all" 0 0 \
  "$up | apt-get install -y libpng-dev libtiff-dev libjpeg62-turbo-dev libfftw3-dev libnlopt-dev (uid 0, $ni)" \
  "deps: installing the missing Debian packages libpng-dev libtiff-dev libjpeg62-turbo-dev libfftw3-dev libnlopt-dev with apt-get, as root" \
  $deps demo
# Only the steps asked for, in the list's order whatever the order of the steps.
run "a test package is not the demo's" bin 0 "libgtest-dev libfftw3-dev" 0 0 \
  "$up | apt-get install -y libfftw3-dev (uid 0, $ni)" \
  "deps: installing the missing Debian packages libfftw3-dev with apt-get, as root" \
  $deps demo
run "demo and test" bin 0 "strace libgtest-dev libfftw3-dev" 0 0 \
  "$up | apt-get install -y libfftw3-dev libgtest-dev strace (uid 0, $ni)" \
  "deps: installing the missing Debian packages libfftw3-dev libgtest-dev strace with apt-get, as root" \
  $deps test demo
run "the compiler for CI" bin 0 "g++ cmake" 0 0 \
  "$up | apt-get install -y cmake g++ (uid 0, $ni)" \
  "deps: installing the missing Debian packages cmake g++ with apt-get, as root" \
  $deps base demo test
run "apt-get fails" bin 0 "libnlopt-dev" 100 1 "$up" \
  "deps: installing the missing Debian packages libnlopt-dev with apt-get, as root
deps: could not install the Debian packages libnlopt-dev; install them with: apt-get update && apt-get install -y libnlopt-dev" \
  $deps demo
run "sudo's apt-get fails" bin 1000 "libnlopt-dev" 100 1 "sudo $ni apt-get update | $up" \
  "deps: installing the missing Debian packages libnlopt-dev with apt-get, through sudo
deps: could not install the Debian packages libnlopt-dev; install them with: sudo apt-get update && sudo apt-get install -y libnlopt-dev" \
  $deps demo
run "misspelt step" bin 0 "libpng-dev" 0 2 "" "deps: no step \"tset\" in $src/tools/packages.txt" \
  $deps demo tset
run "no dpkg-query" nodpkg 0 "libpng-dev" 0 0 "" \
  "deps: no dpkg-query here, so the packages of tools/packages.txt are not checked" $deps demo

# The commands that call it stop before CMake when the packages cannot be had
# (the compiler is .ci/run's to install, not make's), and make demo goes on
# to CMake when nothing is missing.
one_line() { echo "deps: missing Debian packages $1; install them as root with: apt-get update && apt-get install -y $1"; }
while IFS='|' read -r cmd names; do
  rm -f "$log"
  out=$(PATH=$work/nosudo LOG=$log FAKE_UID=1000 MISSING="g++ libnlopt-dev" $cmd 2>&1)
  status=$?
  check "$cmd without the packages: fails" 1 "$([ $status -ne 0 ] && echo 1 || echo 0)"
  check "$cmd without the packages: the one line first" "$(one_line "$names")" "$(head -n 1 <<<"$out")"
  check "$cmd without the packages: no CMake" "" "$(cat "$log" 2>/dev/null)"
done <<EOF
make --no-print-directory -s -C $src demo|libnlopt-dev
make --no-print-directory -s -C $src test|libnlopt-dev
$bash_exe $src/.ci/run|libnlopt-dev g++
EOF
rm -f "$log"
PATH=$work/bin LOG=$log FAKE_UID=1000 MISSING= make --no-print-directory -s -C "$src" demo \
  DEMO_BUILD="$work/build-demo" > /dev/null 2>&1
check "make demo with nothing missing goes on to CMake" "cmake -S" "$(cat "$log")"

[ "$failures" -eq 0 ] || exit 1
cd / && rm -rf "$work"
echo "deps.sh: every install call as wanted"
