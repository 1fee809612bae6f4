#include "mesh_lines.h"

#include "numparse.h"

namespace tetdeck {

// The mesh files were always read with the character-skipping formats
// "%*c%*c%*c%*c%*c%*c%d%*c%lf%*c%lf%*c%lf" and
// "%*c%*c%*c%*c%*c%*c%*c%*c%d%*c%*c%*c%d%*c%d%*c%d%*c%d": their treatment of
// short and odd lines is the contract, so the scan follows them step by step.
namespace {

bool skipChars(numparse::Scanner& scan, int count) {
  for (int i = 0; i < count; ++i) {
    if (!scan.skipChar()) return false;
  }
  return true;
}

}  // namespace

int scanNodeLine(const char* line, NodeValues& values) {
  numparse::Scanner scan(line);
  if (skipChars(scan, 6) && scan.readInt(values.nodeNum)) {
    for (double& c : values.nodeCord) {
      if (!scan.skipChar() || !scan.readReal(c)) break;
    }
  }
  return scan.result();
}

int scanTetraLine(const char* line, TetraValues& values) {
  numparse::Scanner scan(line);
  if (skipChars(scan, 8) && scan.readInt(values.elemNum) && skipChars(scan, 3) &&
      scan.readInt(values.elemVal[0])) {
    for (int i = 1; i < 4; ++i) {
      if (!scan.skipChar() || !scan.readInt(values.elemVal[i])) break;
    }
  }
  return scan.result();
}

}  // namespace tetdeck
