// The DYNA3D deck that tetdeck writes: a fixed 17-line header, one node
// card per node and one element card per tetrahedron. The writers neither
// open nor close the stream and do not examine their writes; a caller that
// wants to know whether the deck reached the disk asks frame::flushedOk.
#pragma once

#include <cstdio>
#include <optional>

#include "numfmt.h"

namespace tetdeck {

// Writes the 17 header lines; only line 2 varies, with the two counts
// right-aligned in 10 columns each (nodes first). Counts wider than their
// field are written whole and push the rest of the line right.
void writeDyna3dHeader(FILE* fout, int numNodes, int numElems);

// "%8d    0%20e%20e%20e    0\n", but each coordinate with a three-digit
// exponent (1.500000e+000); values that are not numbers or infinite are
// written as "%20e" writes them.
void writeNodeCard(FILE* fout, int nodeNum, const double (&nodeCord)[3]);

// "%8d" of card numbers, which in a mesh mostly count up by one: such a
// number is stepped as text instead of formatted again.
class CardNumber {
 public:
  char* put(char* p, int value);

 private:
  std::optional<numfmt::CountingInt> number_;
};

// The cards of a run, written into memory (at most numfmt::kRecordMax
// bytes each); each returns the end of its card. The same bytes as the
// writers above.
class CardWriter {
 public:
  explicit CardWriter(int materialVal);
  char* node(char* p, int nodeNum, const double (&nodeCord)[3]);
  char* element(char* p, int elemNum, const int (&elemVal)[4]);

 private:
  CardNumber nodeNum_, elemNum_;
  char material_[16];  // the material field, formatted once
  int materialLength_;
};

// "%8d%5d%8d%8d%8d%8d%8d%8d%8d%8d\n": the element number, the material
// value, the four nodes, then the fourth node again in slots 5 to 8.
void writeElementCard(FILE* fout, int elemNum, int materialVal, const int (&elemVal)[4]);

}  // namespace tetdeck
