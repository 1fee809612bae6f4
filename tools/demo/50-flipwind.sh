#!/usr/bin/env bash
# flipwind on the sample shell deck, and again on its own output, which gives
# the sample back.
set -euo pipefail
mkdir -p "$OUT/shells"
"$BIN/flipwind/flipwind" "$root/samples/shells/patch.k" -o "$OUT/shells/patch_flipped.k"
"$BIN/flipwind/flipwind" "$OUT/shells/patch_flipped.k" -o "$OUT/shells/patch_flipped_twice.k"
if cmp -s "$root/samples/shells/patch.k" "$OUT/shells/patch_flipped_twice.k"; then
  echo "Flipped twice, the sample comes back unchanged."
fi
echo "flipwind output is in $OUT/shells/patch_flipped.k"
