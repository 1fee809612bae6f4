#!/usr/bin/env bash
# skinmax on the sample shell deck; its console report is kept beside the decks.
set -euo pipefail
mkdir -p "$OUT/shells"
"$BIN/skinmax/skinmax" "$root/samples/shells/patch.k" -print | tee "$OUT/shells/patch_skinmax.txt"
echo "skinmax report is in $OUT/shells/patch_skinmax.txt"
