#include "mesh_lines.h"

#include "numparse.h"
#include "numparse_plain.h"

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

// The layout the mesh writers use, "*tetra4(12,1,5,6,7,8)": every number a
// run of plain digits that fits int. Read directly, it gives what the scan
// below gives; false, with nothing stored, for any other line (white space
// or a sign where a number is, a longer run, a line that ends early).
bool plainTetraLine(const char* line, TetraValues& values) {
  for (int i = 0; i < 8; ++i) {
    if (line[i] == '\0') return false;
  }
  const char* p = line + 8;
  int elemNum = 0;
  int nodes[4];
  if (!numparse::readPlainInt(p, elemNum)) return false;
  if (p[0] == '\0' || p[1] == '\0' || p[2] == '\0') return false;
  p += 3;
  if (!numparse::readPlainInt(p, nodes[0])) return false;
  for (int i = 1; i < 4; ++i) {
    if (*p == '\0') return false;
    ++p;
    if (!numparse::readPlainInt(p, nodes[i])) return false;
  }
  values.elemNum = elemNum;
  for (int i = 0; i < 4; ++i) values.elemVal[i] = nodes[i];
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
  if (plainTetraLine(line, values)) return kTetraLineValues;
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
