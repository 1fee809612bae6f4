#include "mesh_lines.h"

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

TEST(MeshLines, TetraLinesReadAsTheirCharacterSkippingFormat) {
  struct Case {
    const char* line;
    int yielded;
    int elemNum;
    int nodes[4];
    const char* why;
  };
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
  };
  for (const Case& c : cases) {
    TetraValues v;
    v.elemNum = -9;
    for (int i = 0; i < 4; ++i) v.elemVal[i] = -(i + 1);
    EXPECT_EQ(tetdeck::scanTetraLine(c.line, v), c.yielded) << c.why;
    EXPECT_EQ(v.elemNum, c.elemNum) << c.why;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v.elemVal[i], c.nodes[i]) << c.why << " node " << i;
  }
}

}  // namespace
