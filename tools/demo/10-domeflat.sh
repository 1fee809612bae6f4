#!/usr/bin/env bash
# domeflat: the bundled synthetic hemisphere (577 nodes, a contact patch)
# flattened into a 200 x 200 pressure image deck. Every value is on the
# command line, so it asks nothing.
set -euo pipefail
case_dir="$root/samples/hemisphere"
mkdir -p "$OUT/domeflat"
rm -f "$OUT/domeflat/hemisphere.k"  # the deck is appended to; start it fresh
nodes=$(awk '/^\*NODE/{on=1; next} /^\*/{on=0} on' "$case_dir/mesh.k" | grep -c .)
read -r -a landmarks < "$case_dir/landmarks.txt"
echo
echo "== domeflat: samples/hemisphere ($nodes nodes) -> 200 x 200 image deck"
"$BIN/domeflat/domeflat" "$case_dir/mesh.k" "$case_dir/pressure.k" "${landmarks[@]}" \
  -nnum "$nodes" -i 1000 -res 200 200 -o "$OUT/domeflat/hemisphere.k" </dev/null
echo "domeflat deck: $OUT/domeflat/hemisphere.k"
