// Image binning, the nearest-node search it uses, the circle grid and the
// node and element dumps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "cloud.h"
#include "hemisphere.h"

namespace {

using cloudtest::contents;
using cloudtest::modelOf;
using cloudtest::textStream;
using domeflat::Hemisphere;
using domeflat::Point3;

TEST(NearestThree, RanksByDistanceWithTiesToTheLowerIndex) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<Point3> nodes;
    double radius;
    Point3 q;
    int nn1, nn2, nn3;
  } cases[] = {
      {"order", {{3, 0, 0}, {1, 0, 0}, {2, 0, 0}, {4, 0, 0}}, 10, {0, 0, 0}, 1, 2, 0},
      {"ties", {{0, 2, 0}, {2, 0, 0}, {-2, 0, 0}, {0, -2, 0}}, 10, {0, 0, 0}, 0, 1, 2},
      {"duplicates", {{5, 5, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}}, 10, {0, 0, 0}, 1, 2, 3},
      {"radius bound", {{0, 0, 0}, {5, 0, 0}, {1, 0, 0}}, 5, {0, 0, 0}, 0, 2, 0},
      {"none near", {{9, 0, 0}, {8, 0, 0}}, 1, {0, 0, 0}, 0, 0, 0},
      {"fewer than three", {{0, 0, 0}, {1, 0, 0}}, 10, {2, 0, 0}, 1, 0, 0},
      {"not a number", {{nan, 0, 0}, {1, 0, 0}, {0, nan, 0}}, 10, {0, 0, 0}, 1, 0, 0},
  };
  for (const auto& c : cases) {
    auto m = modelOf(c.nodes);
    m->radius = c.radius;
    int nn1 = -1, nn2 = -1, nn3 = -1;
    EXPECT_TRUE(m->nearestThree(c.q.x, c.q.y, c.q.z, nn1, nn2, nn3));
    EXPECT_EQ(nn1, c.nn1) << c.name;
    EXPECT_EQ(nn2, c.nn2) << c.name;
    EXPECT_EQ(nn3, c.nn3) << c.name;
  }
}

// A flattened model of the given disc extents and nodes.
std::unique_ptr<Hemisphere> disc(const std::vector<Point3>& nodes, const std::vector<double>& pressures,
                                 double width, double height, int xres, int yres, double radius) {
  auto m = modelOf(nodes, xres, yres);
  for (int i = 0; i < m->numNodes; ++i) m->pressure[i] = pressures[static_cast<size_t>(i)];
  m->width = width;
  m->height = height;
  m->radius = radius;
  return m;
}

TEST(MapToImage, BinCentresInsideTestAndMeans) {
  // 4 x 4 bins over an 8 x 8 square: centres at -3, -1, 1, 3. The corner
  // bins lie at 4.24 from the centre, outside the disc of radius 4.
  auto m = disc({{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}}, {3.0, 6.0, 9.0, 0.0}, 8, 8, 4, 4, 2.5);
  ASSERT_TRUE(m->mapToImage(4, 4));
  const double out = 500.0;
  // Bin (j=2, k=2) at (1, 1): nearest node 0 (d 0), then nodes 1 and 2
  // (d 2, index order).
  EXPECT_EQ(m->image[2 * 4 + 2], (3.0 + 6.0 + 9.0) / 3.0);
  // Bin (1, 1) at (-1, -1): node 3 (pressure 0), then nodes 1, 2.
  EXPECT_EQ(m->image[1 * 4 + 1], (0.0 + 6.0 + 9.0) / 3.0);
  EXPECT_EQ(m->image[0], out);
  EXPECT_EQ(m->image[3], out);
  EXPECT_EQ(m->image[12], out);
  EXPECT_EQ(m->image[15], out);
  // Bin (0, 1) at (-1, -3): only node 3 (d 2) lies within 2.5; the two
  // unfilled places take node 0.
  EXPECT_EQ(m->image[1], (0.0 + 3.0 + 3.0) / 3.0);
}

TEST(MapToImage, EitherHalfExtentCountsAndTheFloor) {
  // width 4, height 8, one column of 4 bins: centres at y = -3, -1, 1, 3,
  // beyond the half width but within the half height, so all inside; the
  // negative mean is floored.
  auto m = disc({{0, 0, 0}}, {-5.0}, 4, 8, 1, 4, 100);
  ASSERT_TRUE(m->mapToImage(1, 4));
  for (int b = 0; b < 4; ++b) EXPECT_EQ(m->image[b], 1e-6) << b;

  // width 10, height 8, 5 x 4 bins: the corner centres (+-4, +-3) lie at
  // exactly 5, half the larger extent: inside.
  auto edge = disc({{0, 0, 0}}, {7.0}, 10, 8, 5, 4, 100);
  ASSERT_TRUE(edge->mapToImage(5, 4));
  for (int b : {0, 4, 15, 19}) EXPECT_EQ(edge->image[b], 7.0) << b;

  // One bin: its centre is the disc centre.
  auto one = disc({{0, 0, 0}, {1, 0, 0}}, {1.0, 2.0}, 2, 2, 1, 1, 100);
  ASSERT_TRUE(one->mapToImage(1, 1));
  EXPECT_EQ(one->image[0], (1.0 + 2.0 + 1.0) / 3.0);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

TEST(WriteCircle, GridNodesShellsAndParts) {
  // 3 x 2 bins: node numbers follow on from the 2 sphere nodes.
  auto m = disc({{0, 0, 0}, {1, 0, 0}}, {1, 1}, 6, 4, 3, 2, 1);
  const double img[] = {500.0, 1.5, 2.25, 0.5, 500.0 - 1e-9, 3.0};
  for (int b = 0; b < 6; ++b) m->image[b] = img[b];
  cloudtest::Stream out(std::tmpfile());
  ASSERT_TRUE(m->writeCircle(out.get(), 3, 2));
  EXPECT_EQ(contents(out.get()),
            "$Grid Nodes\n*NODE\n"
            "       3     -2.00000000     -1.00000000      0.00000000\n"
            "       4      0.00000000     -1.00000000      0.00000000\n"
            "       5      2.00000000     -1.00000000      0.00000000\n"
            "       6     -2.00000000      1.00000000      0.00000000\n"
            "       7      0.00000000      1.00000000      0.00000000\n"
            "       8      2.00000000      1.00000000      0.00000000\n"
            "$Grid Connectivity with Pressure Shells\n*ELEMENT_SHELL_THICKNESS\n"
            "       1       1       3       4       7       6\n"
            "    500.00000000      1.50000000    500.00000000      0.50000000\n"
            "       2       2       4       5       8       7\n"
            "      1.50000000      2.25000000      3.00000000    500.00000000\n");
}

TEST(WriteCircle, ThicknessFieldsOfTheRepeatedValuesAndTheirNeighbours) {
  // The floor and the outside mark have their fields made once; every
  // other value, however near them, is formatted where it stands. The
  // expected fields come from the C library's "%16.8lf".
  const double floor = 1e-6;
  const double values[] = {floor,
                           std::nextafter(floor, 1.0),
                           std::nextafter(floor, 0.0),
                           500.0,
                           std::nextafter(500.0, 0.0),
                           std::nextafter(500.0, 1000.0),
                           0.0,
                           -0.0,
                           5e-9,
                           -floor,
                           1e-6 * 3.0 / 3.0,
                           std::numeric_limits<double>::quiet_NaN()};
  for (const double v : values) {
    for (int mix = 0; mix < 2; ++mix) {
      // 2 x 2 bins, one shell: either four times v, or v beside both
      // repeated values.
      const double img[2][4] = {{v, v, v, v}, {v, 500.0, floor, v}};
      auto m = disc({{0, 0, 0}, {1, 0, 0}}, {1, 1}, 4, 4, 2, 2, 1);
      for (int b = 0; b < 4; ++b) m->image[b] = img[mix][b];
      cloudtest::Stream out(std::tmpfile());
      ASSERT_TRUE(m->writeCircle(out.get(), 2, 2));
      const auto lines = linesOf(contents(out.get()));
      ASSERT_EQ(lines.size(), 10u);
      // Thicknesses in the order lower[0], lower[1], upper[1], upper[0].
      char want[80];
      std::snprintf(want, sizeof want, "%16.8lf%16.8lf%16.8lf%16.8lf", img[mix][0], img[mix][1], img[mix][3],
                    img[mix][2]);
      EXPECT_EQ(lines[9], want) << v << " mix " << mix;
    }
  }
}

TEST(WriteCircle, DefaultResolutionAndSingleRows) {
  struct Case {
    int xres, yres;
    int nodes, shells;
  } cases[] = {{200, 200, 40000, 39601}, {1, 5, 5, 0}, {5, 1, 5, 0}, {1, 1, 1, 0}};
  for (const auto& c : cases) {
    auto m = disc({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {1, 2, 3}, 10, 10, c.xres, c.yres, 4);
    ASSERT_TRUE(m->mapToImage(c.xres, c.yres));
    cloudtest::Stream out(std::tmpfile());
    ASSERT_TRUE(m->writeCircle(out.get(), c.xres, c.yres));
    const auto lines = linesOf(contents(out.get()));
    ASSERT_EQ(lines.size(), static_cast<size_t>(4 + c.nodes + 2 * c.shells)) << c.xres << "x" << c.yres;
    EXPECT_EQ(lines[2].substr(0, 8), "       4");
    EXPECT_EQ(lines[static_cast<size_t>(1 + c.nodes)].substr(0, 8), std::string(8 - std::to_string(3 + c.nodes).size(), ' ') + std::to_string(3 + c.nodes));
    EXPECT_EQ(lines[static_cast<size_t>(3 + c.nodes)], "*ELEMENT_SHELL_THICKNESS");
    if (c.shells > 0) {
      EXPECT_EQ(lines[lines.size() - 2].substr(0, 8), std::string("   39601"));
    }
  }
}

TEST(WriteCircle, ReportsAFailedWrite) {
  FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  auto m = disc({{0, 0, 0}}, {1}, 2, 2, 2, 2, 1);
  ASSERT_TRUE(m->mapToImage(2, 2));
  EXPECT_FALSE(m->writeCircle(full, 2, 2));
  std::fclose(full);
}

TEST(SolidElements, CopiesTheBlockWithoutComments) {
  struct Case {
    const char* name;
    const char* fe;
    bool ok;
    const char* written;
    const char* printed;
  } cases[] = {
      {"block", "*NODE\n1 0 0 0\n*ELEMENT_SOLID\n 1 1 1 2 3 4\n$ a * comment\n 2 1 2 3 4 5\n*END\n 3\n", true,
       "$Sphere Elements\n*ELEMENT_SOLID\n 1 1 1 2 3 4\n 2 1 2 3 4 5\n", " Printed 2 elements for sphere\n"},
      {"to the end", "*ELEMENT_SOLID_ORTHO\n 7 1 1 2 3 4", true, "$Sphere Elements\n*ELEMENT_SOLID\n 7 1 1 2 3 4",
       " Printed 1 elements for sphere\n"},
      {"empty block", "*ELEMENT_SOLID\n", true, "$Sphere Elements\n*ELEMENT_SOLID\n",
       " Printed 0 elements for sphere\n"},
      {"missing", "*NODE\n1 0 0 0\n", false, "", "Reached end of element file before finding *ELEMENT_SOLID\n"},
      {"empty file", "", false, "", "Failed to read first line of element file (fe.k)\n"},
  };
  for (const auto& c : cases) {
    auto m = modelOf({{0, 0, 0}});
    auto fe = textStream(c.fe);
    cloudtest::Stream out(std::tmpfile());
    testing::internal::CaptureStdout();
    EXPECT_EQ(m->writeSolidElements(out.get(), fe.get()), c.ok) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.name;
    EXPECT_EQ(contents(out.get()), c.written) << c.name;
  }
}

TEST(WriteOutput, RefusesAnUnknownOption) {
  auto m = modelOf({{0, 0, 0}});
  cloudtest::Stream out(std::tmpfile());
  for (int option : {0, 4, -1}) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(m->writeOutput(out.get(), nullptr, 1, 1, option));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " Invalid option given for write image\n");
  }
  EXPECT_EQ(contents(out.get()), "");
}

}  // namespace

namespace {

TEST(MapToImage, GridSearchGivesThePlainScanImageOnTheSample) {
  const std::string dir = std::string(SAMPLES_DIR) + "/hemisphere/";
  cloudtest::Stream fk(std::fopen((dir + "mesh.k").c_str(), "r"));
  cloudtest::Stream fp(std::fopen((dir + "pressure.k").c_str(), "r"));
  ASSERT_TRUE(fk && fp);
  const int xres = 120, yres = 90;
  Hemisphere m(577, 1, xres, yres, 0, 0, 0);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(m.loadNodes(fk.get(), nullptr));
  ASSERT_TRUE(m.fitSphere(1000));
  ASSERT_TRUE(m.toSphere());
  ASSERT_TRUE(m.toFemurFrame({10, 15, 30}, {30, -5, 30}, {10, -25, 30}));
  ASSERT_TRUE(m.toPlane());
  ASSERT_TRUE(m.loadPressures(fp.get(), nullptr, 1));
  ASSERT_TRUE(m.mapToImage(xres, yres));
  testing::internal::GetCapturedStdout();

  // The same bins worked out with the plain scan.
  const double dx = m.width / xres, dy = m.height / yres;
  const double offX = (dx - m.width) / 2.0, offY = (dy - m.height) / 2.0;
  int inside = 0, floored = 0;
  for (int j = 0; j < yres; ++j) {
    for (int k = 0; k < xres; ++k) {
      const double bx = k * dx + offX, by = j * dy + offY;
      const double d = Hemisphere::distance(bx, by, 0.0, 0, 0, 0);
      double want = 500.0;
      if (d <= m.width / 2.0 || d <= m.height / 2.0) {
        int nn1, nn2, nn3;
        m.nearestThree(bx, by, 0.0, nn1, nn2, nn3);
        want = (m.pressure[nn1] + m.pressure[nn2] + m.pressure[nn3]) / 3.0;
        if (want < 1e-6) want = 1e-6;
        ++inside;
        if (want == 1e-6) ++floored;
      }
      ASSERT_EQ(m.image[j * xres + k], want) << "bin " << j << ", " << k;
    }
  }
  // The sample exercises both the contact patch and the floor.
  EXPECT_GT(inside, xres * yres / 2);
  EXPECT_GT(floored, 0);
  EXPECT_LT(floored, inside);
}

}  // namespace
