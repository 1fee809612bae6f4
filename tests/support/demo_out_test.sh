#!/usr/bin/env bash
# demo_out_test.sh <tools/demo.sh> <work folder>
# What `make demo` does to its output folder, with demo.sh run as make runs
# it but on a part of the test's own in place of the programs: it writes
# one.txt, appends a line to sub/two.k, and with FAIL_PART set writes
# partial.txt and fails.
set -u
demo=$(realpath "$1") work=$2
rm -rf "$work"
mkdir -p "$work/parts"
cd "$work" || exit 1
cat > parts/10-write.sh <<'EOF'
set -eu
mkdir -p "$OUT/sub"
echo one > "$OUT/one.txt"
echo line >> "$OUT/sub/two.k"
if [ -n "${FAIL_PART:-}" ]; then
  echo partial > "$OUT/partial.txt"
  exit 3
fi
EOF
out=$work/demo-out

failures=0
check() {  # what, wanted, got
  if [ "$2" != "$3" ]; then
    printf 'FAIL: %s\n  wanted: [%s]\n  got:    [%s]\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}
demo_run() {  # output folder; sets $printed and $status
  printed=$(PARTS=$work/parts BIN=$work/nobin OUT=$1 bash "$demo" 2>&1)
  status=$?
}
listing() { (cd "$1" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort | paste -sd' '); }
keeping() { grep -E '^(Keeping|The demo wrote over) ' <<<"$printed"; }

# A first run into no folder.
demo_run "$out"
check "first run: status" 0 "$status"
check "first run: the list" "one.txt
sub/two.k" "$(cat "$out/.demo-files")"
check "first run: nothing kept" "" "$(keeping)"

# The user's files beside the demo's, and a list that names more than the
# demo's files: one gone already, one in a folder of its own, and lines that
# lead out of the folder.
echo notes > "$out/notes.txt"
echo mine > "$out/sub/mine.txt"
mkdir "$out/empty"
mkdir "$out/olddir" && echo stale > "$out/olddir/stale.k"
echo outside > "$work/outside.txt"
printf '%s\n' gone.txt olddir/stale.k ../outside.txt "$work/outside.txt" >> "$out/.demo-files"
demo_run "$out"
check "second run: status" 0 "$status"
check "second run: what is left" \
  ".demo-files empty notes.txt one.txt sub sub/mine.txt sub/two.k" "$(listing "$out")"
check "second run: the user's files named" "Keeping $out/notes.txt: the demo did not write it.
Keeping $out/sub/mine.txt: the demo did not write it." "$(keeping)"
check "second run: notes.txt as it was" notes "$(cat "$out/notes.txt")"
check "second run: sub/mine.txt as it was" mine "$(cat "$out/sub/mine.txt")"
check "second run: the appended deck starts fresh" line "$(cat "$out/sub/two.k")"
check "second run: the list" "one.txt
sub/two.k" "$(cat "$out/.demo-files")"
check "second run: a file outside by a listed path" outside "$(cat "$work/outside.txt")"
check "second run: says what it removes" \
  "Removing the files the last demo run wrote in $out (listed in $out/.demo-files)." \
  "$(head -n 1 <<<"$printed")"

# A run that fails still lists what it wrote, and the next removes it.
FAIL_PART=1 demo_run "$out"
check "failed run: status" 3 "$status"
check "failed run: the list" "one.txt
partial.txt
sub/two.k" "$(cat "$out/.demo-files")"
demo_run "$out"
check "after the failed run: status" 0 "$status"
check "after the failed run: what is left" \
  ".demo-files empty notes.txt one.txt sub sub/mine.txt sub/two.k" "$(listing "$out")"

# A folder from before the list, with the mark the demo left then: its
# files are kept; one the run writes over becomes the demo's.
old=$work/old-out
mkdir -p "$old"
touch "$old/.written-by-demo"
echo old > "$old/one.txt"
echo notes > "$old/notes.txt"
demo_run "$old"
check "folder without a list: status" 0 "$status"
check "folder without a list: named" "Keeping $old/notes.txt: the demo did not write it.
Keeping $old/one.txt: the demo did not write it.
The demo wrote over $old/one.txt; it is one of the demo's files now." "$(keeping)"
check "folder without a list: the list" "one.txt
sub/two.k" "$(cat "$old/.demo-files")"
check "folder without a list: what is left" ".demo-files notes.txt one.txt sub sub/two.k" \
  "$(listing "$old")"

# make clean: only the listed files go, the user's stay and are named; a
# folder left with nothing of anyone's goes too.
printed=$(OUT=$out bash "$demo" --clean 2>&1)
check "clean: status" 0 "$?"
check "clean: what is left" "empty notes.txt sub sub/mine.txt" "$(listing "$out")"
check "clean: the user's files named" "Keeping $out/notes.txt: the demo did not write it.
Keeping $out/sub/mine.txt: the demo did not write it." "$(keeping | LC_ALL=C sort)"
rm -r "$old/notes.txt"
OUT=$old bash "$demo" --clean >/dev/null 2>&1
check "clean: a folder of the demo's alone is gone" no "$([ -e "$old" ] && echo yes || echo no)"

[ "$failures" -eq 0 ] || { echo "the folders are in $work"; exit 1; }
cd / && rm -rf "$work"
echo "demo.sh: only its own files removed"
