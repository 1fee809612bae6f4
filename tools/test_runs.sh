#!/usr/bin/env bash
# test_runs.sh <name> <make target> [<name> <make target> ...]
# Runs each make target (a build and its ctest run) to its end, also after
# an earlier one failed, so that one failure does not hide the others. Then
# prints the closing lines of every ctest run and, alone on the last line,
# their sum: "N passed, N failed", with ", N skipped" where any test did not
# run (ctest counts those among the passed; here they are not).
# Ends 0 only when every target ended 0.
set -u
make=${MAKE:-make}
logs=$(mktemp -d "${TMPDIR:-/tmp}/jdt-test-runs.XXXXXX")
trap 'rm -rf "$logs"' EXIT

if [ $# -eq 0 ] || [ $(($# % 2)) -ne 0 ]; then
  echo "usage: test_runs.sh <name> <make target> [<name> <make target> ...]" >&2
  exit 2
fi

names=() statuses=()
i=0
while [ $# -gt 0 ]; do
  names+=("$1 (make $2)")
  "$make" --no-print-directory "$2" 2>&1 | tee "$logs/$i"
  statuses+=("${PIPESTATUS[0]}")
  shift 2
  i=$((i + 1))
done

# The closing lines of the last ctest run in a log: from its
# "N% tests passed, N tests failed out of M" line to the end, without
# make's own lines.
closing() {
  awk '/^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+$/ { text = ""; on = 1 }
       on && !/^make(\[[0-9]+\])?: / { text = text $0 "\n" }
       END { printf "%s", text }' "$1"
}

passed=0 failed=0 skipped=0 status=0
echo
echo "== closing lines =="
for ((i = 0; i < ${#names[@]}; i++)); do
  echo "-- ${names[$i]}"
  text=$(closing "$logs/$i")
  if [ -z "$text" ]; then
    echo "no ctest summary: the build or ctest itself failed (status ${statuses[$i]})"
  else
    printf '%s\n' "$text"
    read -r f m < <(sed -nE '1s/^[0-9]+% tests passed, ([0-9]+) tests failed out of ([0-9]+)$/\1 \2/p' \
                      <<<"$text")
    # "The following tests did not run:" lists the skipped and disabled tests.
    s=$(awk '/^The following tests did not run:/ { on = 1; next }
             on && /^[[:space:]]*$/ { on = 0 }
             on && /\([A-Za-z ]+\)$/ { n++ }
             END { print n + 0 }' <<<"$text")
    passed=$((passed + m - f - s))
    failed=$((failed + f))
    skipped=$((skipped + s))
  fi
  [ "${statuses[$i]}" -eq 0 ] || status=1
done
echo
line="$passed passed, $failed failed"
[ "$skipped" -eq 0 ] || line="$line, $skipped skipped"
echo "$line"
exit "$status"
