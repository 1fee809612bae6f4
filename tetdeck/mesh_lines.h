// Parsing of the two kinds of mesh line that tetdeck converts. Separators
// are counted, not matched: any character (a blank included) takes a
// separator's place, and white space is skipped only in front of a number.
#pragma once

namespace tetdeck {

// The values of the node line last parsed; zero until a line gives them.
struct NodeValues {
  int nodeNum = 0;
  double nodeCord[3] = {0.0, 0.0, 0.0};
};

// The values of the tetrahedron line last parsed; zero until a line gives them.
struct TetraValues {
  int elemNum = 0;
  int elemVal[4] = {0, 0, 0, 0};
};

constexpr int kNodeLineValues = 4;   // number, x, y, z
constexpr int kTetraLineValues = 5;  // number, four nodes

// A line that contains "*node": passes over its first six characters, then
// reads the number, and x, y, z each behind one passed-over character.
// Values the line does not yield keep what `values` held. Returns how many
// values were read (0 to 4), or -1 when the line ends before the first one.
int scanNodeLine(const char* line, NodeValues& values);

// A line that contains "*tetra": passes over its first eight characters,
// reads the element number, passes over exactly three characters (so the
// field before the first node must be one character wide), then reads the
// four nodes each behind one passed-over character. Values the line does
// not yield keep what `values` held. Returns how many values were read
// (0 to 5), or -1 when the line ends before the first one.
int scanTetraLine(const char* line, TetraValues& values);

}  // namespace tetdeck
