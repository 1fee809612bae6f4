#include "mesh_lines.h"

#include <cstdio>

namespace tetdeck {

// sscanf itself, with the character-skipping formats the mesh files were
// always read with: its treatment of short and odd lines is the contract.
int scanNodeLine(const char* line, NodeValues& values) {
  return std::sscanf(line, "%*c%*c%*c%*c%*c%*c%d%*c%lf%*c%lf%*c%lf", &values.nodeNum,
                     &values.nodeCord[0], &values.nodeCord[1], &values.nodeCord[2]);
}

int scanTetraLine(const char* line, TetraValues& values) {
  return std::sscanf(line, "%*c%*c%*c%*c%*c%*c%*c%*c%d%*c%*c%*c%d%*c%d%*c%d%*c%d",
                     &values.elemNum, &values.elemVal[0], &values.elemVal[1],
                     &values.elemVal[2], &values.elemVal[3]);
}

}  // namespace tetdeck
