/*
 * Checks the deck writer's header, node cards and element cards byte for byte. The captured text
 * is compared with literal cards, with headerLines, or with what printf gives for the same format.
 * printf can stand as the model for node cards only where exponents need three digits, so smaller
 * exponents are covered by literal text. The last test keeps one CardWriter across a sequence of
 * numbers, since its cards must not depend on what came before.
 */
#include "dyna3d_deck.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_deck.h"

namespace {

using tetdeck_expected::headerLines;

// What `write` puts on a stream, as bytes.
std::string written(const std::function<void(FILE*)>& write) {
  // open_memstream brings the pointer and size up to date at flush or close, so both are read
  // after fclose, and the buffer is the caller's to free.
  char* data = nullptr;
  std::size_t size = 0;
  FILE* out = open_memstream(&data, &size);
  write(out);
  std::fclose(out);
  std::string text(data, size);
  std::free(data);
  return text;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Dyna3dHeader, SeventeenLinesOfTheirStatedWidths) {
  const std::string text = written([](FILE* f) { tetdeck::writeDyna3dHeader(f, 0, 0); });
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const std::vector<std::string> lines = splitLines(text);
  const std::vector<std::size_t> widths = {80, 80, 45, 50, 80, 80, 75, 80, 45,
                                           80, 80, 80, 80, 80, 80, 80, 80};
  ASSERT_EQ(lines.size(), widths.size());
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), widths[i]) << "line " << i + 1;
  EXPECT_EQ(lines, headerLines("         0", "         0"));
  // Line 2: nodes in columns 6 to 15, elements in 16 to 25.
  EXPECT_EQ(lines[1].substr(0, 25), "    1         0         0");
}

TEST(Dyna3dHeader, CountsRightAlignedNegativeOrWiderThanTheirField) {
  struct Case {
    int numNodes, numElems;
    const char* nodes;
    const char* elems;
  };
  const Case cases[] = {
      {0, 0, "         0", "         0"},
      {18, 24, "        18", "        24"},
      {-5, -123456789, "        -5", "-123456789"},
      {1234567890, 7, "1234567890", "         7"},
      // Wider than 10 columns: written whole, the rest of the line moves right.
      {std::numeric_limits<int>::min(), 2147483647, "-2147483648", "2147483647"},
      {3, -2000000000, "         3", "-2000000000"},
  };
  for (const Case& c : cases) {
    const std::string text = written([&](FILE* f) { tetdeck::writeDyna3dHeader(f, c.numNodes, c.numElems); });
    std::string expected;
    for (const std::string& line : headerLines(c.nodes, c.elems)) expected += line + "\n";
    EXPECT_EQ(text, expected) << c.numNodes << " " << c.numElems;
  }
}

std::string nodeCard(int nodeNum, double x, double y, double z) {
  const double cord[3] = {x, y, z};
  return written([&](FILE* f) { tetdeck::writeNodeCard(f, nodeNum, cord); });
}

// printf gives two exponent digits where they suffice, so its 1.5 would end in e+00; the expected
// cards are spelled out instead. 9.9999995 comes out as 9.999999 since the nearest double lies
// just below the tie, and the nine-digit node number moves its card one column right.
TEST(Dyna3dNodeCard, ThreeDigitExponentsInTwentyColumns) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    int nodeNum;
    double x, y, z;
    const char* card;
  };
  const Case cases[] = {
      {1, 1.5, -0.0025, 1e-120,
       "       1    0       1.500000e+000      -2.500000e-003       1.000000e-120    0\n"},
      {2, 98.7654321, 0.0, -0.0,
       "       2    0       9.876543e+001       0.000000e+000      -0.000000e+000    0\n"},
      {-7, 1.23456789e300, -4.9e-324, 9.9999995,
       "      -7    0       1.234568e+300      -4.940656e-324       9.999999e+000    0\n"},
      {123456789, 1e10, -123456.5, 0.1,
       "123456789    0       1.000000e+010      -1.234565e+005       1.000000e-001    0\n"},
      {3, nan, inf, -inf,
       "       3    0                 nan                 inf                -inf    0\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(nodeCard(c.nodeNum, c.x, c.y, c.z), c.card) << c.nodeNum;
}

TEST(Dyna3dNodeCard, MatchesItsPrintfFormatWhereExponentsHaveThreeDigits) {
  // Where printf itself prints three exponent digits the card is exactly
  // "%8d    0%20e%20e%20e    0\n": 78 columns, coordinates in 14-33, 34-53, 54-73.
  const double values[][3] = {{1e-120, -2.5e200, 7.77777777e-101}, {-1e308, 5e-324, 1.0000005e100}};
  int nodeNum = 41;
  for (const auto& v : values) {
    char expected[128];
    std::snprintf(expected, sizeof expected, "%8d    0%20e%20e%20e    0\n", nodeNum, v[0], v[1], v[2]);
    const std::string card = nodeCard(nodeNum, v[0], v[1], v[2]);
    EXPECT_EQ(card, expected);
    EXPECT_EQ(card.size(), 79u);
    ++nodeNum;
  }
}

std::string elementCard(int elemNum, int materialVal, int a, int b, int c, int d) {
  const int nodes[4] = {a, b, c, d};
  return written([&](FILE* f) { tetdeck::writeElementCard(f, elemNum, materialVal, nodes); });
}

// The literal card pins the layout on its own, so a mistake shared by the writer and the printf
// format below would still show.
TEST(Dyna3dElementCard, FourthNodeFillsSlotsFourToEight) {
  EXPECT_EQ(elementCard(1, 1, 5, 6, 7, 8),
            "       1    1       5       6       7       8       8       8       8       8\n");
  struct Case {
    int elemNum, materialVal, a, b, c, d;
  };
  const Case cases[] = {
      {1, 1, 5, 6, 7, 8},
      {-3, -1, -5, -6, -7, -8},
      {123456789, 123456, 1, 2, 3, 123456789},
      {std::numeric_limits<int>::min(), 0, 0, 0, 0, 2147483647},
  };
  for (const Case& k : cases) {
    char expected[160];
    std::snprintf(expected, sizeof expected, "%8d%5d%8d%8d%8d%8d%8d%8d%8d%8d\n", k.elemNum, k.materialVal,
                  k.a, k.b, k.c, k.d, k.d, k.d, k.d, k.d);
    EXPECT_EQ(elementCard(k.elemNum, k.materialVal, k.a, k.b, k.c, k.d), expected) << k.elemNum;
  }
}

// One writer for a whole run steps numbers that count up by one as text and
// formats the others afresh; every card is still its printf format, whatever
// came before it: counting, jumps up and down, through zero, digits growing.
TEST(Dyna3dCards, SequencesOfNumbersAsTheirPrintfFormats) {
  const int kMax = std::numeric_limits<int>::max();
  const int kMin = std::numeric_limits<int>::min();
  // The order matters: 9, 8, 9 steps back and forth, -1, 0, 1 crosses zero, 99999999 to 100000000
  // outgrows the eight columns, and kMax to kMin is a jump that must not be reached by adding one.
  const int numbers[] = {1, 2, 3, 9, 8, 9, -2, -1, 0, 1, 2, 9999999, 10000000, 99999998, 99999999, 100000000,
                         100000001, 999999999, 1000000000, kMax - 1, kMax, kMin, kMin + 1, 0, 0, 5};
  const double cord[3] = {1e-120, -2.5e200, 7.77777777e-101};
  for (int materialVal : {1, -7, 123456, kMin}) {
    // Made once for each material, outside the inner loop, so the state it carries from card to
    // card is what gets tested.
    tetdeck::CardWriter cards(materialVal);
    int k = 0;
    for (int n : numbers) {
      // The second node stays at kMax, where n + 1 would overflow. k counts up by one on each
      // card, and the last node runs from 0 down to -277777775, wider than its eight columns from
      // the second card on.
      const int nodes[4] = {n, n == kMax ? n : n + 1, k, -k * 11111111};
      char expected[256];
      std::snprintf(expected, sizeof expected, "%8d%5d%8d%8d%8d%8d%8d%8d%8d%8d\n", n, materialVal, nodes[0],
                    nodes[1], nodes[2], nodes[3], nodes[3], nodes[3], nodes[3], nodes[3]);
      char buf[numfmt::kRecordMax];
      // The call returns the length written and the string is built from it, so buf needs no
      // terminator.
      EXPECT_EQ(std::string(buf, cards.element(buf, n, nodes)), expected) << n << " " << materialVal;
      std::snprintf(expected, sizeof expected, "%8d    0%20e%20e%20e    0\n", n, cord[0], cord[1], cord[2]);
      // Node cards come from the same writer in between element cards, so neither kind may upset
      // the numbers kept for the other.
      EXPECT_EQ(std::string(buf, cards.node(buf, n, cord)), expected) << n;
      ++k;
    }
  }
}

}  // namespace
