/*
 * Turns counts, node values and element values into the fixed-column lines of a deck. CardWriter
 * builds a card in memory that its caller provides and returns the card's end; convertMesh passes
 * room in its sink, while the two single-card functions use a local buffer and write it out at
 * once. One CardWriter is meant to serve a whole run, because it keeps the last card numbers and
 * the material text between calls. The header goes straight to the stream and has to be written
 * before the cards.
 */
#include "dyna3d_deck.h"

#include <cstring>

#include "deck.h"
#include "numfmt.h"

namespace tetdeck {
namespace {

// N counts the literal's closing zero, so N - 1 characters are copied and no terminator is left in
// the card.
template <std::size_t N>
char* text(char* p, const char (&s)[N]) {
  std::memcpy(p, s, N - 1);
  return p + (N - 1);
}

// A field's text at p; fields are mostly 8 wide, which is copied as one word.
char* copied(char* p, const char* field, std::size_t length) {
  if (length == 8)
    std::memcpy(p, field, 8);
  else
    std::memcpy(p, field, length);
  return p + length;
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
  // Two ints need at most 11 characters each, as in -2147483648, so 22 of the 32 are used even
  // when both outgrow their fields.
  char buf[32];
  char* p = numfmt::fixedInt(buf, numNodes, 10);
  p = numfmt::fixedInt(p, numElems, 10);
  deck::writeBytes(fout, buf, p);
  std::fputs(kHeadAfterCounts, fout);
}

// The first number, or a jump such as 7 to 12, is formatted anew; 7 to 8 is stepped, and a
// repeated number is copied as it stands.
char* CardNumber::put(char* p, int value) {
  if (!number_ || value != number_->value()) {
    if (number_ && value == number_->value() + 1)
      number_->next();
    else
      number_.emplace(value, 8);
  }
  return copied(p, number_->text(), static_cast<std::size_t>(number_->length()));
}

// The length is kept because the field can outgrow its 5 columns: -123456 takes 7.
CardWriter::CardWriter(int materialVal)
    : materialLength_(static_cast<int>(numfmt::fixedInt(material_, materialVal, 5) - material_)) {}

char* CardWriter::node(char* p, int nodeNum, const double (&nodeCord)[3]) {
  p = nodeNum_.put(p, nodeNum);
  p = text(p, "    0");
  for (double v : nodeCord) p = numfmt::exp3(p, v, 20);
  return text(p, "    0\n");
}

char* CardWriter::element(char* p, int elemNum, const int (&elemVal)[4]) {
  p = elemNum_.put(p, elemNum);
  std::memcpy(p, material_, static_cast<std::size_t>(materialLength_));
  p += materialLength_;
  for (int i = 0; i < 3; ++i) p = numfmt::fixedInt(p, elemVal[i], 8);
  // The fourth node fills slots 4 to 8: formatted once, copied four times.
  char* fourth = p;
  p = numfmt::fixedInt(p, elemVal[3], 8);
  // Measured, not assumed to be 8, since a node such as 123456789 takes 9 characters.
  const std::size_t length = static_cast<std::size_t>(p - fourth);
  for (int slot = 5; slot <= 8; ++slot) p = copied(p, fourth, length);
  *p++ = '\n';
  return p;
}

void writeNodeCard(FILE* fout, int nodeNum, const double (&nodeCord)[3]) {
  char buf[numfmt::kRecordMax];
  // The material value is arbitrary here, as node cards do not use it.
  CardWriter cards(0);
  deck::writeBytes(fout, buf, cards.node(buf, nodeNum, nodeCord));
}

void writeElementCard(FILE* fout, int elemNum, int materialVal, const int (&elemVal)[4]) {
  char buf[numfmt::kRecordMax];
  CardWriter cards(materialVal);
  deck::writeBytes(fout, buf, cards.element(buf, elemNum, elemVal));
}

}  // namespace tetdeck
