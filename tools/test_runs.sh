#!/usr/bin/env bash
# test_runs.sh <name> <make target> <build folder> [<name> <make target> <build folder> ...]
# Runs each make target (a build and its ctest run in the build folder) to
# its end, also after an earlier one failed, so that one failure does not
# hide the others. Then prints the closing lines of every ctest run, the
# tests that did not run with the reason each gave, and, alone on the last
# line, their sum: "N passed, N failed", with ", N skipped" where any test
# did not run (ctest counts those among the passed; here they are not).
# Ends 0 only when every target ended 0.
set -u
make=${MAKE:-make}
logs=$(mktemp -d "${TMPDIR:-/tmp}/jdt-test-runs.XXXXXX")
trap 'rm -rf "$logs"' EXIT

if [ $# -eq 0 ] || [ $(($# % 3)) -ne 0 ]; then
  echo "usage: test_runs.sh <name> <make target> <build folder> [<name> <make target> <build folder> ...]" >&2
  exit 2
fi

# ctest keeps each test's output in the build folder's LastTest.log, and
# only until its next run there: it is copied at once.
names=() statuses=()
i=0
while [ $# -gt 0 ]; do
  names+=("$1 (make $2)")
  "$make" --no-print-directory "$2" 2>&1 | tee "$logs/$i"
  statuses+=("${PIPESTATUS[0]}")
  cp "$3/Testing/Temporary/LastTest.log" "$logs/$i.tests" 2>/dev/null || : > "$logs/$i.tests"
  shift 3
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

# The tests of a closing text that did not run, one a line: "name: reason".
# A test GoogleTest skipped gives the message behind its "file:line: Skipped"
# line; another skipped test the last line it printed; a test that was not
# skipped but did not run, ctest's word for it (Disabled).
why_not_run() {  # closing text, LastTest.log
  awk 'function take(line) {
         if (gtest == 1) {
           if (line ~ /^\[  SKIPPED \]/ || line ~ /^[[:space:]]*$/) gtest = 2
           else msg = msg (msg == "" ? "" : " ") line
         } else if (!gtest && line ~ /: Skipped$/) gtest = 1
         if (line !~ /^[[:space:]]*$/) last = line
       }
       FILENAME != "-" {
         if (!out && match($0, /^[0-9]+\/[0-9]+ Test: /)) { name = substr($0, RLENGTH + 1); next }
         if (!out && name != "" && $0 == "Output:") { dashes = 1; next }
         if (dashes) { dashes = 0; out = 1; gtest = 0; msg = ""; last = ""; next }
         if (!out) next
         # Output without a newline at its end runs into the end mark.
         if (sub(/<end of output>$/, "")) {
           if ($0 != "") take($0)
           why = gtest ? msg : last
           reason[name] = why == "" ? "no reason given" : why
           out = 0; name = ""; next
         }
         take($0)
         next
       }
       /^The following tests did not run:/ { on = 1; next }
       on && /^[[:space:]]*$/ { on = 0 }
       on && match($0, /^[[:space:]]*[0-9]+ - /) {
         entry = substr($0, RLENGTH + 1)
         if (!match(entry, / \([A-Za-z ]+\)$/)) next
         name = substr(entry, 1, RSTART - 1); word = substr(entry, RSTART + 2, RLENGTH - 3)
         if (word != "Skipped") print name ": " word
         else if (name in reason) print name ": " reason[name]
         else print name ": no output of it in ctest'"'"'s log"
       }' "$2" - <<<"$1"
}

passed=0 failed=0 skipped=0 status=0 not_run=""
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
    # "The following tests did not run:" lists the skipped tests, which
    # ctest counts among those it ran, and the disabled ones, which it does not.
    read -r s d < <(awk '/^The following tests did not run:/ { on = 1; next }
                         on && /^[[:space:]]*$/ { on = 0 }
                         on && /\(Skipped\)$/ { s++; next }
                         on && /\([A-Za-z ]+\)$/ { d++ }
                         END { print s + 0, d + 0 }' <<<"$text")
    passed=$((passed + m - f - s))
    failed=$((failed + f))
    skipped=$((skipped + s + d))
    if [ $((s + d)) -gt 0 ]; then
      not_run+="-- ${names[$i]}"$'\n'"$(why_not_run "$text" "$logs/$i.tests")"$'\n'
    fi
  fi
  [ "${statuses[$i]}" -eq 0 ] || status=1
done
if [ -n "$not_run" ]; then
  echo
  echo "== tests that did not run, and why =="
  printf '%s' "$not_run"
fi
echo
line="$passed passed, $failed failed"
[ "$skipped" -eq 0 ] || line="$line, $skipped skipped"
echo "$line"
exit "$status"
