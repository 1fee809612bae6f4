#!/usr/bin/env bash
# test_runs_test.sh <tools/test_runs.sh> <work folder>
# The runner behind `make test` over a small ctest project whose counts are
# known by hand: one test passes, one fails, two are skipped (one by its
# output, one by its status), and a target fails before ctest runs.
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
add_test(NAME skipped_by_output COMMAND sh -c "echo '[  SKIPPED ] no tool'")
set_tests_properties(skipped_by_output PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME skipped_by_status COMMAND sh -c "exit 77")
set_tests_properties(skipped_by_status PROPERTIES SKIP_RETURN_CODE 77)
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

out=$(bash "$runner" mixed mixed broken broken passing passing 2>&1)
status=$?
printf '%s\n' "$out" > mixed.log
closing=$(sed -n '/^== closing lines ==$/,$p' <<<"$out")
check "sum of three runs" "2 passed, 1 failed, 2 skipped" "$(tail -n 1 <<<"$out")"
check "status after a failure" 1 "$status"
check "closing line of the run behind the failures" "100% tests passed, 0 tests failed out of 1" \
  "$(sed -n '/^-- passing (make passing)$/{n;p}' <<<"$closing")"
check "the failed build is named" "no ctest summary: the build or ctest itself failed (status 2)" \
  "$(sed -n '/^-- broken (make broken)$/{n;p}' <<<"$closing")"
check "the failed test is listed" 1 "$(grep -cE '^\s+2 - fails \(Failed\)$' <<<"$closing")"

out=$(bash "$runner" passing passing passing passing 2>&1)
status=$?
printf '%s\n' "$out" > passing.log
check "sum without skips" "2 passed, 0 failed" "$(tail -n 1 <<<"$out")"
check "status when all passed" 0 "$status"

[ "$failures" -eq 0 ] || { echo "the runs' output is in $work/mixed.log and passing.log"; exit 1; }
cd / && rm -rf "$work"
echo "test_runs.sh: all sums as counted by hand"
