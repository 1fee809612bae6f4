#include "reverse_shells.h"

#include "deck.h"
#include "numparse.h"

namespace flipwind {
namespace {

constexpr const char* kShellKeyword = "*ELEMENT_SHELL_THICKNESS";

// Rewrites the shell whose connectivity line `line` holds, reading its
// thickness line from the same reader.
Reverse reverseShell(deck::LineReader& line, FILE* out) {
  int tempInt[6];
  if (numparse::scanInts(line.text(), 0, tempInt, 6) != 6) return Reverse::badConnectivity;
  const int element = tempInt[0], part = tempInt[1];
  const int n1 = tempInt[2], n2 = tempInt[3], n3 = tempInt[4], n4 = tempInt[5];
  const bool triangle = n3 == n4;
  if (triangle)
    deck::writeShell(out, element, part, n3, n2, n1, n1);
  else
    deck::writeShell(out, element, part, n4, n3, n2, n1);

  // The thickness line belongs to the shell whatever it holds.
  if (!line.next()) return Reverse::noThicknessLine;
  double tempDbl[4];
  if (numparse::scanReals(line.text(), 0, tempDbl, 4) != 4) return Reverse::badThickness;
  const double t1 = tempDbl[0], t2 = tempDbl[1], t3 = tempDbl[2], t4 = tempDbl[3];
  if (triangle)
    deck::writeThickness(out, t3, t2, t1, t1);
  else
    deck::writeThickness(out, t4, t3, t2, t1);
  return Reverse::done;
}

}  // namespace

Reverse reverseShells(FILE* in, FILE* out) {
  deck::LineReader line(in);
  bool inShellBlock = false;
  while (line.next()) {
    if (line.isComment()) {
      deck::writeText(out, line.text());
    } else if (inShellBlock && line.isKeyword()) {
      // The line that ends a block may open the next one.
      inShellBlock = line.contains(kShellKeyword);
      deck::writeText(out, line.text());
    } else if (inShellBlock) {
      const Reverse r = reverseShell(line, out);
      if (r != Reverse::done) return r;
    } else {
      inShellBlock = line.contains(kShellKeyword);
      deck::writeText(out, line.text());
    }
  }
  return Reverse::done;
}

}  // namespace flipwind
