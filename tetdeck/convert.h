// The pass over the mesh lines: the first unbroken run of node lines, then
// the first unbroken run of tetrahedron lines behind it, each line written
// as its card as soon as it is parsed.
#pragma once

#include <cstdio>

namespace tetdeck {

enum class Ending {
  finished,       // a line behind the tetrahedron lines was reached (status 0)
  noFirstLine,    // the input gave no line at all (-3)
  noNodes,        // the file ended before a line with "*node" (-4)
  afterNodes,     // the file ended directly behind a node line (-5)
  noTetra,        // the file ended behind the nodes before a line with "*tetra" (-6)
  afterTetra,     // the file ended directly behind a tetrahedron line (-7)
};

struct Conversion {
  Ending ending = Ending::finished;
  int nodeCards = 0;     // node cards written
  int elementCards = 0;  // element cards written
  int shortLines = 0;    // lines that gave fewer values than their card needs
};

// Reads `in` line by line (fgets into 1000 characters: a longer line is
// taken as pieces of 999) and writes the node and element cards to `fout`,
// which already holds the header. Every element card carries `materialVal`.
// Never fails on a line's content: a line that does not parse still gives
// its card, with the values of the line before.
Conversion convertMesh(FILE* in, FILE* fout, int materialVal);

// The exit status of an ending: 0, -3, -4, -5, -6 or -7.
int statusOf(Ending ending);

}  // namespace tetdeck
