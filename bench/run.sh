#!/usr/bin/env bash
# Runs every benchmark binary of a build tree.
set -euo pipefail
BIN=${1:-build}
find "$BIN/bench" -maxdepth 2 -type f -name 'bench_*' -perm -u+x | sort | while read -r b; do
  echo "== $(basename "$b")"
  "$b"
done
