#!/usr/bin/env bash
# test_runs_test.sh <tools/test_runs.sh> <work folder>
# The runner behind `make test` over a small ctest project whose counts are
# known by hand: one test passes, one fails, three did not run (one skipped
# by its output as GoogleTest skips, one by its status, one disabled), and a
# target fails before ctest runs.
set -u
runner=$(realpath "$1") work=$2
# The outer make's job server and flags are not the inner make's.
unset MAKEFLAGS MAKELEVEL MFLAGS
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
cat > CMakeLists.txt <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(sums NONE)
enable_testing()
add_test(NAME passes COMMAND true)
add_test(NAME fails COMMAND false)
add_test(NAME skipped_by_output COMMAND sh -c
  "echo '[ RUN      ] T.t'; echo 'x.cpp:3: Skipped'; echo 'the tool is'; echo 'missing'; echo; echo '[  SKIPPED ] T.t (0 ms)'; echo '[  SKIPPED ] 1 test'")
set_tests_properties(skipped_by_output PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME skipped_by_status COMMAND sh -c "echo starting; echo 'no strace here'; exit 77")
set_tests_properties(skipped_by_status PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME switched_off COMMAND true)
set_tests_properties(switched_off PROPERTIES DISABLED ON)
EOF
cmake -S . -B b > cmake.log 2>&1 || { cat cmake.log; exit 1; }
printf '%s\n' 'mixed: ; cd b && ctest -j2' 'passing: ; cd b && ctest -R "^passes$$"' \
  'broken: ; false' > Makefile

failures=0
check() {  # what, wanted, got
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: wanted [$2], got [$3]"
    failures=$((failures + 1))
  fi
}

# The passing run comes last in the same build folder: the reasons are the
# mixed run's own, not those of the last ctest run there.
out=$(bash "$runner" mixed mixed b broken broken b passing passing b 2>&1)
status=$?
printf '%s\n' "$out" > mixed.log
closing=$(sed -n '/^== closing lines ==$/,$p' <<<"$out")
check "sum of three runs" "2 passed, 1 failed, 3 skipped" "$(tail -n 1 <<<"$out")"
check "the tests that did not run, above the sum" "== tests that did not run, and why ==
-- mixed (make mixed)
skipped_by_output: the tool is missing
skipped_by_status: no strace here
switched_off: Disabled" "$(sed -n '/^== tests that did not run, and why ==$/,$p' <<<"$out" | sed '$d')"
check "status after a failure" 1 "$status"
check "closing line of the run behind the failures" "100% tests passed, 0 tests failed out of 1" \
  "$(sed -n '/^-- passing (make passing)$/{n;p}' <<<"$closing")"
check "the failed build is named" "no ctest summary: the build or ctest itself failed (status 2)" \
  "$(sed -n '/^-- broken (make broken)$/{n;p}' <<<"$closing")"
check "the failed test is listed" 1 "$(grep -cE '^\s+2 - fails \(Failed\)$' <<<"$closing")"

out=$(bash "$runner" passing passing b passing passing b 2>&1)
status=$?
printf '%s\n' "$out" > passing.log
check "sum without skips" "2 passed, 0 failed" "$(tail -n 1 <<<"$out")"
check "no list without skips" 0 "$(grep -c 'did not run, and why' <<<"$out")"
check "status when all passed" 0 "$status"

[ "$failures" -eq 0 ] || { echo "the runs' output is in $work/mixed.log and passing.log"; exit 1; }
cd / && rm -rf "$work"
echo "test_runs.sh: all sums as counted by hand"
