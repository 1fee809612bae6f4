#!/usr/bin/env bash
# tetdeck on the sample tetrahedral block, with the header counts set to the
# node and tetrahedron lines the sample holds.
set -euo pipefail
mesh="$root/samples/mesh/block.hmascii"
mkdir -p "$OUT/tetdeck"
nodes=$(grep -c '\*node' "$mesh")
elems=$(grep -c '\*tetra' "$mesh")
"$BIN/tetdeck/tetdeck" "$mesh" -nnum "$nodes" -enum "$elems" -o "$OUT/tetdeck/mesh.d"
echo "tetdeck output is in $OUT/tetdeck/mesh.d"
