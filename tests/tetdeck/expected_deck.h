// The deck header as its fields describe it, composed field by field so
// that tests do not compare the writer's literal text with itself.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tetdeck_expected {

inline std::string times(const std::string& field, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += field;
  return s;
}

// The 17 lines without their line ends; `nodes` and `elems` are the text of
// the two count fields of line 2.
inline std::vector<std::string> headerLines(const std::string& nodes, const std::string& elems) {
  const std::string z = "    0";
  const std::string e = " 0.000E+00";
  const std::string d = "0.0000E+00";
  std::vector<std::string> lines = {
      std::string(72, ' ') + "88 large",
      "    1" + nodes + elems + times("         0", 4) + e + "  0.0",
      times(z, 8) + "    1",
      "         0" + times(z, 4) + "e20.0" + z + e,
      times(z, 16),
      times(e, 3) + times(z, 2) + times(e, 2) + times(z, 2) + e,
      times(z, 9) + std::string(10, ' ') + times(z, 4),
      times(z, 2) + e + times(z, 4) + "  250" + " 1.000E-03" + " 9.950E-01" + e + z,
      times(z, 4) + e + times(z, 3),
      "    1" + z + d + times(z, 2) + d + z + d + d + times(z, 3),
      std::string(80, ' '),
  };
  for (int i = 0; i < 6; ++i) lines.push_back(times(e, 8));
  return lines;
}

// The whole header text for two counts.
inline std::string header(int numNodes, int numElems) {
  char nodes[16];
  char elems[16];
  std::snprintf(nodes, sizeof nodes, "%10d", numNodes);
  std::snprintf(elems, sizeof elems, "%10d", numElems);
  std::string text;
  for (const std::string& line : headerLines(nodes, elems)) text += line + "\n";
  return text;
}

}  // namespace tetdeck_expected
