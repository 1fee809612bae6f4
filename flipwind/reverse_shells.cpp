#include "reverse_shells.h"

#include <cstddef>
#include <cstring>

#include "deck.h"
#include "fixedrecord.h"
#include "numparse.h"

namespace flipwind {
namespace {

constexpr const char* kShellKeyword = "*ELEMENT_SHELL_THICKNESS";

constexpr std::size_t kIntWidth = 8;
constexpr std::size_t kRealWidth = 16;

// Writes the fields of `text` (each `width` wide) in the order `order`,
// then the line end.
template <std::size_t width, std::size_t count>
void writeFields(FILE* out, const char* text, const std::size_t (&order)[count]) {
  char buf[width * count + 1];
  for (std::size_t k = 0; k < count; ++k) std::memcpy(buf + k * width, text + order[k] * width, width);
  buf[width * count] = '\n';
  deck::writeBytes(out, buf, buf + sizeof buf);
}

// Rewrites the shell whose connectivity line `line` holds, reading its
// thickness line from the same reader. A line whose fields are already
// what the writers print for their values (`printed`) is copied field by
// field; any other is read and written again.
Reverse reverseShell(deck::LineReader& line, bool printed, FILE* out) {
  bool triangle = false;
  if (printed) {
    const char* t = line.text();
    // Printed alike, the same number.
    triangle = std::memcmp(t + 4 * kIntWidth, t + 5 * kIntWidth, kIntWidth) == 0;
    static constexpr std::size_t kTriangle[] = {0, 1, 4, 3, 2, 2};
    static constexpr std::size_t kQuad[] = {0, 1, 5, 4, 3, 2};
    writeFields<kIntWidth>(out, t, triangle ? kTriangle : kQuad);
  } else {
    int tempInt[6];
    if (numparse::scanInts(line.text(), 0, tempInt, 6) != 6) return Reverse::badConnectivity;
    const int element = tempInt[0], part = tempInt[1];
    const int n1 = tempInt[2], n2 = tempInt[3], n3 = tempInt[4], n4 = tempInt[5];
    triangle = n3 == n4;
    if (triangle)
      deck::writeShell(out, element, part, n3, n2, n1, n1);
    else
      deck::writeShell(out, element, part, n4, n3, n2, n1);
  }

  // The thickness line belongs to the shell whatever it holds.
  if (!line.next()) return Reverse::noThicknessLine;
  if (fixedrecord::printedThickness(line.text(), deck::LineReader::kBufferSize)) {
    static constexpr std::size_t kTriangle[] = {2, 1, 0, 0};
    static constexpr std::size_t kQuad[] = {3, 2, 1, 0};
    writeFields<kRealWidth>(out, line.text(), triangle ? kTriangle : kQuad);
    return Reverse::done;
  }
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
    // A printed record holds no "$" or "*": most lines of a block need no
    // other test.
    if (inShellBlock && fixedrecord::printedShell(line.text(), deck::LineReader::kBufferSize)) {
      const Reverse r = reverseShell(line, true, out);
      if (r != Reverse::done) return r;
    } else if (line.isComment()) {
      deck::writeText(out, line.text());
    } else if (inShellBlock && line.isKeyword()) {
      // The line that ends a block may open the next one.
      inShellBlock = line.contains(kShellKeyword);
      deck::writeText(out, line.text());
    } else if (inShellBlock) {
      const Reverse r = reverseShell(line, false, out);
      if (r != Reverse::done) return r;
    } else {
      inShellBlock = line.contains(kShellKeyword);
      deck::writeText(out, line.text());
    }
  }
  return Reverse::done;
}

}  // namespace flipwind
