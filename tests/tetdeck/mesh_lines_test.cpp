/*
 * Checks that the two line scanners give what sscanf gives with formats that pass over a fixed
 * number of characters instead of matching a keyword. Each check starts from marker values, scans
 * one line into them and compares the count returned and every field, so a field the line did not
 * reach must still hold its marker. Two tables pin chosen lines to spelled-out results, and the
 * last test compares scanner and sscanf directly, running both scanners on each random line.
 */
#include "mesh_lines.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

using tetdeck::NodeValues;
using tetdeck::TetraValues;

// Values left by a line before, so that values a line does not give show.
NodeValues before() {
  NodeValues v;
  v.nodeNum = -1;
  v.nodeCord[0] = -1.25;
  v.nodeCord[1] = -2.25;
  v.nodeCord[2] = -3.25;
  return v;
}

// Six characters go by unread, then come a number, one separator character, the next number and so
// on. The result counts the values stored: 0 when the first number does not parse, -1 when the
// text ends before it. In "*node(1 ,2,3,4)" the blank is taken as the separator, the comma then
// stands where x should be, and the count stays 1.
TEST(MeshLines, NodeLinesReadAsTheirCharacterSkippingFormat) {
  struct Case {
    const char* line;
    int yielded;
    int nodeNum;
    double x, y, z;
    const char* why;
  };
  const Case cases[] = {
      {"*node(1,1.5,-0.0025,0,0,0,0,0,0)\n", 4, 1, 1.5, -0.0025, 0.0, "keyword line"},
      {"*node(1, 2,  3e2, -4)\n", 4, 1, 2.0, 300.0, -4.0, "blanks in front of numbers are skipped"},
      {"*node 7;1;2;3\n", 4, 7, 1.0, 2.0, 3.0, "any character is a separator"},
      {"abcdef9,0.5,0.25,0.125 *node\n", 4, 9, 0.5, 0.25, 0.125, "first six characters passed over"},
      {"zz*node(8,1,1,1)\n", 0, -1, -1.25, -2.25, -3.25, "keyword in the middle: 'e(' where the number is"},
      {"*node(1 ,2,3,4)\n", 1, 1, -1.25, -2.25, -3.25, "a blank takes the separator's place"},
      {"*node(  12, 2.5, 3e2 ,4)\n", 3, 12, 2.5, 300.0, -3.25, "blank behind a number is the separator"},
      {"*node(3,1.5,abc,2)\n", 2, 3, 1.5, -2.25, -3.25, "values that do not parse keep the line before"},
      {"*node(5,6,7)\n", 3, 5, 6.0, 7.0, -3.25, "short line"},
      {"*node(\n", -1, -1, -1.25, -2.25, -3.25, "only a line end behind the characters passed over"},
      {"*node\n", -1, -1, -1.25, -2.25, -3.25, "text ends before the first number"},
      {"*node", -1, -1, -1.25, -2.25, -3.25, "shorter than the characters passed over"},
  };
  for (const Case& c : cases) {
    NodeValues v = before();
    EXPECT_EQ(tetdeck::scanNodeLine(c.line, v), c.yielded) << c.why;
    EXPECT_EQ(v.nodeNum, c.nodeNum) << c.why;
    EXPECT_EQ(v.nodeCord[0], c.x) << c.why;
    EXPECT_EQ(v.nodeCord[1], c.y) << c.why;
    EXPECT_EQ(v.nodeCord[2], c.z) << c.why;
  }
}

// Eight characters go by, then come the element number, three more characters and four nodes. The
// three fit ",1,"; in "*tetra4(2,12,5,6,7,8)" they take ",12", so a comma stands where the first
// node should be and the count is 1. What they pass over is not counted, so a full line gives 5.
TEST(MeshLines, TetraLinesReadAsTheirCharacterSkippingFormat) {
  struct Case {
    const char* line;
    int yielded;
    int elemNum;
    int nodes[4];
    const char* why;
  };
  // Wrapping keeps the low 32 bits: 4294967306 is 2^32 + 10 and gives 10. With a 64-bit long,
  // saturating at the top gives -1 and at the bottom 0. The `$` line passes over "$ *tetra", reads
  // the keyword's 4 as the element number and skips "(1,", which leaves 1, 5, 6, 7 as nodes.
  const Case cases[] = {
      {"*tetra4(1,1,5,6,7,8)\n", 5, 1, {5, 6, 7, 8}, "keyword line"},
      {"*tetra4(3,1, 5, 6,  7,8)\n", 5, 3, {5, 6, 7, 8}, "blanks in front of numbers are skipped"},
      {"*tetra4(4 1 5 6 7 8)\n", 5, 4, {5, 6, 7, 8}, "any character is a separator"},
      {"*tetra4(2,12,5,6,7,8)\n", 1, 2, {-1, -2, -3, -4}, "two-character field before the nodes"},
      {"*tetra4(6,1,5,6,7)\n", 4, 6, {5, 6, 7, -4}, "short line"},
      {"*tetra(5,1,5,6,7,8)\n", 0, -9, {-1, -2, -3, -4}, "keyword one character shorter"},
      {"x*tetra4(6,1,5,6,7,8)\n", 0, -9, {-1, -2, -3, -4}, "keyword in the middle"},
      {"*tetra4(7,1,a,6,7,8)\n", 1, 7, {-1, -2, -3, -4}, "a node that does not parse stops the line"},
      {"*tetra4", -1, -9, {-1, -2, -3, -4}, "shorter than the characters passed over"},
      // Layouts the plain-digit reading leaves to the step-by-step scan, and
      // plain ones at its edges; the values as "%d" gives them.
      {"*tetra4(+3,1,-5,+6,7,-8)\n", 5, 3, {-5, 6, 7, -8}, "signs"},
      {"*tetra4(007,1,0005,06,000000000007,0)\n", 5, 7, {5, 6, 7, 0}, "leading zeros, also past nine digits"},
      {"*tetra4(\t9,1,\t5,6,\v7,\f8)\n", 5, 9, {5, 6, 7, 8}, "tabs and other white space in front"},
      {"*tetra4(1,1,5,6,7,8)\r\n", 5, 1, {5, 6, 7, 8}, "CR LF line end"},
      {"*tetra4(1,1,5,6,7\r\n", 4, 1, {5, 6, 7, -4}, "CR LF where the fourth node is"},
      {"*tetra4(123456789,1,987654321,5,6,7)\n", 5, 123456789, {987654321, 5, 6, 7}, "nine digits"},
      {"*tetra4(2147483647,1,1234567890,5,6,7)\n", 5, 2147483647, {1234567890, 5, 6, 7}, "ten digits within int"},
      {"*tetra4(4294967306,1,2147483648,5,6,7)\n", 5, 10, {-2147483648, 5, 6, 7}, "beyond int: wraps as strtol's long cast"},
      {"*tetra4(1,1,99999999999999999999,5,6,-99999999999999999999)\n", 5, 1, {-1, 5, 6, 0},
       "beyond long: strtol saturates, then the cast"},
      {"$ *tetra4(1,1,5,6,7,8)\n", 5, 4, {1, 5, 6, 7}, "a comment line is read by position like any other"},
      {"*tetra4(1,1,5,6,7,8", 5, 1, {5, 6, 7, 8}, "last line of the file without its line end"},
      {"*tetra4(1,1,5,6,7,", 4, 1, {5, 6, 7, -4}, "the text ends where the fourth node is"},
      {"*tetra4(1,1,5,6,7", 4, 1, {5, 6, 7, -4}, "the text ends where the fourth separator is"},
      {"*tetra4(1,1", 1, 1, {-1, -2, -3, -4}, "the text ends in the field before the nodes"},
      {"*tetra4(1,1,,6,7,8)\n", 1, 1, {-1, -2, -3, -4}, "an empty field"},
      {"*tetra4(1,1,5,6 7,8)\n", 5, 1, {5, 6, 7, 8}, "a blank as the separator is any character"},
  };
  for (const Case& c : cases) {
    TetraValues v;
    v.elemNum = -9;
    // A different marker in each slot, -1 to -4, shows whether a value was kept or stored in the
    // wrong place.
    for (int i = 0; i < 4; ++i) v.elemVal[i] = -(i + 1);
    EXPECT_EQ(tetdeck::scanTetraLine(c.line, v), c.yielded) << c.why;
    EXPECT_EQ(v.elemNum, c.elemNum) << c.why;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v.elemVal[i], c.nodes[i]) << c.why << " node " << i;
  }
}

// The parsers scan without the C library; random lines built from the
// pieces that matter (keywords, separators, signs, digits, points, exponent
// letters, blanks, letters, short endings) must give exactly what sscanf
// gives with the two formats: the same count and the same bits, kept values
// included; a quarter of them in the mesh writers' own layout with faults
// here and there. A fixed seed makes a failure replayable.
TEST(MeshLines, RandomLinesReadAsTheCLibraryReadsThem) {
  const char* pieces[] = {"*node(", "*tetra4(", "*tetra(", "*", "(", ",", " ", "\t", "-", "+",
                          "1",      "23",       "0",       "456789", ".", "e", "E-", "e+3",
                          "x",      "nan",      "inf",     "0x1p", "99999999999", "\n", "\r"};
  std::mt19937 rng(20261221);
  std::uniform_int_distribution<int> piece(0, static_cast<int>(std::size(pieces)) - 1);
  std::uniform_int_distribution<int> length(0, 14);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> digitCount(1, 12);
#ifdef __SANITIZE_ADDRESS__
  const int lines = 20000;
#else
  const int lines = 200000;
#endif
  for (int n = 0; n < lines; ++n) {
    // Remainder 3 falls on odd n, so the writers' layout below always follows "*tetra4(".
    std::string line = (n % 2 == 0) ? "*node(" : "*tetra4(";
    if (n % 4 == 3) {
      // The mesh writers' layout, digits of 1 to 12 and now and then a piece
      // in place of a field or separator: the plain-digit reading and its
      // fallback at every place.
      for (int field = 0; field < 6; ++field) {
        if (field > 0) line += (digit(rng) == 0) ? pieces[piece(rng)] : ",";
        if (digit(rng) == 0) {
          line += pieces[piece(rng)];
          continue;
        }
        // One to twelve digits cross both the nine-digit edge and the range of int. A second field
        // of three digits shifts the reading: in "1,123,5,6,7,8" the characters ",12" go by after
        // the 1, and 3 becomes the first node.
        for (int d = digitCount(rng); d > 0; --d) line += static_cast<char>('0' + digit(rng));
      }
      // About half of these lines get an ending, one in ten of those with CR LF; the others stop
      // right after the last field.
      if (digit(rng) < 5) line += (digit(rng) == 0) ? ")\r\n" : ")\n";
    } else {
      for (int k = length(rng); k > 0; --k) line += pieces[piece(rng)];
    }

    NodeValues got;
    got.nodeNum = 77;
    got.nodeCord[0] = got.nodeCord[1] = got.nodeCord[2] = -3.25;
    // Copied before either scan, so both start from the same markers and a value that only one of
    // them stores shows as a difference.
    NodeValues want = got;
    const int gotCount = tetdeck::scanNodeLine(line.c_str(), got);
    const int wantCount =
        std::sscanf(line.c_str(), "%*c%*c%*c%*c%*c%*c%d%*c%lf%*c%lf%*c%lf", &want.nodeNum,
                    &want.nodeCord[0], &want.nodeCord[1], &want.nodeCord[2]);
    ASSERT_EQ(gotCount, wantCount) << line;
    ASSERT_EQ(got.nodeNum, want.nodeNum) << line;
    // Bits are compared because == would fail on two equal NaNs and would let -0.0 pass for 0.0.
    ASSERT_EQ(std::memcmp(got.nodeCord, want.nodeCord, sizeof got.nodeCord), 0) << line;

    TetraValues tGot;
    tGot.elemNum = 55;
    for (int& v : tGot.elemVal) v = -9;
    TetraValues tWant = tGot;
    const int tGotCount = tetdeck::scanTetraLine(line.c_str(), tGot);
    const int tWantCount = std::sscanf(
        line.c_str(), "%*c%*c%*c%*c%*c%*c%*c%*c%d%*c%*c%*c%d%*c%d%*c%d%*c%d", &tWant.elemNum,
        &tWant.elemVal[0], &tWant.elemVal[1], &tWant.elemVal[2], &tWant.elemVal[3]);
    ASSERT_EQ(tGotCount, tWantCount) << line;
    ASSERT_EQ(std::memcmp(&tGot, &tWant, sizeof tGot), 0) << line;
  }
}

}  // namespace
