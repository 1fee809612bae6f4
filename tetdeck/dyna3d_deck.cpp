#include "dyna3d_deck.h"

#include <cstring>

#include "deck.h"
#include "numfmt.h"

namespace tetdeck {
namespace {

template <std::size_t N>
char* text(char* p, const char (&s)[N]) {
  std::memcpy(p, s, N - 1);
  return p + (N - 1);
}

// The header around the two counts of line 2.
constexpr const char kHeadBeforeCounts[] =
    "                                                                        88 large\n"
    "    1";
constexpr const char kHeadAfterCounts[] =
    "         0         0         0         0 0.000E+00  0.0\n"
    "    0    0    0    0    0    0    0    0    1\n"
    "         0    0    0    0    0e20.0    0 0.000E+00\n"
    "    0    0    0    0    0    0    0    0    0    0    0    0    0    0    0    0\n"
    " 0.000E+00 0.000E+00 0.000E+00    0    0 0.000E+00 0.000E+00    0    0 0.000E+00\n"
    "    0    0    0    0    0    0    0    0    0              0    0    0    0\n"
    "    0    0 0.000E+00    0    0    0    0  250 1.000E-03 9.950E-01 0.000E+00    0\n"
    "    0    0    0    0 0.000E+00    0    0    0\n"
    "    1    00.0000E+00    0    00.0000E+00    00.0000E+000.0000E+00    0    0    0\n"
    "                                                                                \n"
    " 0.000E+00 0.000E+00 0.000E+00 0.000E+00 0.000E+00 0.000E+00 0.000E+00 0.000E+00\n"
    " 0.000E+00 0.000E+00 0.000E+00 0.000E+00 0.000E+00 0.000E+00 0.000E+00 0.000E+00\n"
    " 0.000E+00 0.000E+00 0.000E+00 0.000E+00 0.000E+00 0.000E+00 0.000E+00 0.000E+00\n"
    " 0.000E+00 0.000E+00 0.000E+00 0.000E+00 0.000E+00 0.000E+00 0.000E+00 0.000E+00\n"
    " 0.000E+00 0.000E+00 0.000E+00 0.000E+00 0.000E+00 0.000E+00 0.000E+00 0.000E+00\n"
    " 0.000E+00 0.000E+00 0.000E+00 0.000E+00 0.000E+00 0.000E+00 0.000E+00 0.000E+00\n";

}  // namespace

void writeDyna3dHeader(FILE* fout, int numNodes, int numElems) {
  std::fputs(kHeadBeforeCounts, fout);
  char buf[32];
  char* p = numfmt::fixedInt(buf, numNodes, 10);
  p = numfmt::fixedInt(p, numElems, 10);
  deck::writeBytes(fout, buf, p);
  std::fputs(kHeadAfterCounts, fout);
}

void writeNodeCard(FILE* fout, int nodeNum, const double (&nodeCord)[3]) {
  char buf[numfmt::kRecordMax];
  char* p = numfmt::fixedInt(buf, nodeNum, 8);
  p = text(p, "    0");
  for (double v : nodeCord) p = numfmt::exp3(p, v, 20);
  p = text(p, "    0\n");
  deck::writeBytes(fout, buf, p);
}

void writeElementCard(FILE* fout, int elemNum, int materialVal, const int (&elemVal)[4]) {
  char buf[128];
  char* p = numfmt::fixedInt(buf, elemNum, 8);
  p = numfmt::fixedInt(p, materialVal, 5);
  for (int node : elemVal) p = numfmt::fixedInt(p, node, 8);
  for (int slot = 5; slot <= 8; ++slot) p = numfmt::fixedInt(p, elemVal[3], 8);
  *p++ = '\n';
  deck::writeBytes(fout, buf, p);
}

}  // namespace tetdeck
