// -gap on a mesh with a hole, as real cartilage surfaces have: the bins
// over the hole stay outside instead of taking the pressure of far nodes.
// The flattened node positions come from the closed form of the hemisphere
// the test writes, and every bin is checked against all of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run.h"

namespace {

using testsupport::TempDir;

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadius = 20.0;
constexpr double kCx = 10.0, kCy = -5.0, kCz = 30.0;
constexpr int kRings = 12, kSegments = 48;
// Nodes closer than this angle to the hole's direction are left out.
constexpr double kHoleAngle = 25.0 * kPi / 180.0;
// About twice the longest edge: a ring step is 20 * 7.5 degrees = 2.6.
constexpr double kGap = 5.2;

struct Node {
  double x, y, z;     // as written to the mesh deck
  double px, py;      // where the flattening puts it
  double pressure;
};

// The hemisphere of gen_hemisphere's default shape (pole up, rim at the
// centre's height), without the nodes around one direction. The landmarks
// below put the flattening's x axis along -y and its y axis along +x, with
// the pole at the disc's centre; a node at angle t from the pole lands at
// 2 R atan(sin(t / 2)) from it.
std::vector<Node> holedDome() {
  const double ht = 40.0 * kPi / 180.0, hp = 60.0 * kPi / 180.0;
  const double hx = std::sin(ht) * std::cos(hp), hy = std::sin(ht) * std::sin(hp), hz = std::cos(ht);
  std::vector<Node> nodes;
  for (int i = 0; i <= kRings; ++i) {
    for (int j = 0; j < (i == 0 ? 1 : kSegments); ++j) {
      const double t = i * (kPi / 2.0) / kRings, p = 2.0 * kPi * j / kSegments;
      const double ux = std::sin(t) * std::cos(p), uy = std::sin(t) * std::sin(p), uz = std::cos(t);
      if (std::acos(std::fmin(1.0, ux * hx + uy * hy + uz * hz)) < kHoleAngle) continue;
      const double rho = 2.0 * kRadius * std::atan(std::sin(t / 2.0));
      Node n{kCx + kRadius * ux, kCy + kRadius * uy, kCz + kRadius * uz, 0.0, 0.0, 1.0 + uz};
      if (i > 0) {
        n.px = -std::sin(p) * rho;
        n.py = std::cos(p) * rho;
      }
      nodes.push_back(n);
    }
  }
  return nodes;
}

void writeDecks(const TempDir& dir, const std::vector<Node>& nodes) {
  std::string mesh = "*KEYWORD\n*NODE\n", pressures = "*KEYWORD\n*NODAL_RESULTS\n";
  char line[160];
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    std::snprintf(line, sizeof line, "%zu %.17g %.17g %.17g\n", i + 1, nodes[i].x, nodes[i].y, nodes[i].z);
    mesh += line;
    std::snprintf(line, sizeof line, "%zu %.17g\n", i + 1, nodes[i].pressure);
    pressures += line;
  }
  dir.write("mesh.k", mesh + "*END\n");
  dir.write("press.k", pressures + "*END\n");
}

std::vector<std::string> args(std::size_t nodes, std::vector<std::string> more) {
  std::vector<std::string> a{"mesh.k", "press.k", "-nnum", std::to_string(nodes), "-res", "60", "60",
                             "-i", "1000", "-origin", "10", "-5", "30",
                             "-anterior", "10", "15", "30", "-lateral", "30", "-5", "30",
                             "-posterior", "10", "-25", "30"};
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

// The bins of a circle deck: each grid node's position and the value its
// shells carry.
struct Bin {
  double x = 0.0, y = 0.0;
  double value = -1.0;
};

std::map<long, Bin> binsOf(const std::string& deck) {
  std::map<long, Bin> bins;
  std::istringstream in(deck.substr(deck.rfind("$Grid Nodes")));
  std::string line;
  std::getline(in, line);
  std::getline(in, line);  // *NODE
  while (std::getline(in, line) && line[0] != '$') {
    long id;
    Bin b;
    std::istringstream(line) >> id >> b.x >> b.y;
    bins[id] = b;
  }
  std::getline(in, line);  // *ELEMENT_SHELL_THICKNESS
  std::string nodesLine, values;
  while (std::getline(in, nodesLine) && nodesLine[0] != '*' && std::getline(in, values)) {
    long element, part, n[4];
    double t[4];
    std::istringstream(nodesLine) >> element >> part >> n[0] >> n[1] >> n[2] >> n[3];
    std::istringstream(values) >> t[0] >> t[1] >> t[2] >> t[3];
    for (int k = 0; k < 4; ++k) {
      Bin& b = bins.at(n[k]);
      EXPECT_TRUE(b.value < 0.0 || b.value == t[k]) << "node " << n[k] << " carries two values";
      b.value = t[k];
    }
  }
  return bins;
}

double nearest(const std::vector<Node>& nodes, double x, double y) {
  double least = INFINITY;
  for (const Node& n : nodes) least = std::fmin(least, std::hypot(n.px - x, n.py - y));
  return least;
}

TEST(Gap, LeavesEveryBinFartherThanTheGapFromAllNodesOutside) {
  const std::vector<Node> nodes = holedDome();
  ASSERT_LT(nodes.size(), 577u);
  double half = 0.0;  // the disc's half extent: the farthest node along x or y
  for (const Node& n : nodes) half = std::fmax(half, std::fmax(std::fabs(n.px), std::fabs(n.py)));

  TempDir plain, gapped;
  writeDecks(plain, nodes);
  writeDecks(gapped, nodes);
  const auto without = testsupport::run(DOMEFLAT_EXE, args(nodes.size(), {}), plain.path());
  const auto with = testsupport::run(DOMEFLAT_EXE, args(nodes.size(), {"-gap", "5.2"}), gapped.path());
  ASSERT_EQ(without.status, 0) << without.out;
  ASSERT_EQ(with.status, 0) << with.out;
  EXPECT_EQ(with.err, "");

  const std::map<long, Bin> before = binsOf(plain.read("out.k")), after = binsOf(gapped.read("out.k"));
  ASSERT_EQ(before.size(), 3600u);
  ASSERT_EQ(after.size(), 3600u);
  long far = 0, filledBefore = 0;
  for (const auto& [id, b] : after) {
    SCOPED_TRACE("bin node " + std::to_string(id));
    ASSERT_GE(b.value, 0.0);
    const Bin& old = before.at(id);
    // The grid is the same; a bin either keeps its value or is marked.
    EXPECT_EQ(b.x, old.x);
    EXPECT_EQ(b.y, old.y);
    EXPECT_TRUE(b.value == old.value || b.value == 500.0) << old.value << " became " << b.value;
    const double d = nearest(nodes, b.x, b.y);
    // The deck's eight decimals leave the positions within 1e-8.
    const bool inside = std::hypot(b.x, b.y) < half - 1e-6;
    if (d > kGap + 1e-6) {
      EXPECT_EQ(b.value, 500.0) << "a pressure " << d << " from the nearest node";
      if (inside) {
        ++far;
        if (old.value != 500.0) ++filledBefore;
      }
    } else if (d < kGap - 1e-6 && inside) {
      EXPECT_NE(b.value, 500.0) << "marked " << d << " from the nearest node";
    }
  }
  // The hole (about 8.7 across its middle) holds bins beyond the gap, and
  // without -gap they were filled from far nodes.
  EXPECT_GT(far, 20);
  EXPECT_EQ(filledBefore, far);
  EXPECT_NE(with.out.find("gap: bins farther than 5.2 from every node are left outside\n"), std::string::npos)
      << with.out;
  EXPECT_NE(with.out.find(" Bins inside the disc farther than 5.2 from every node: " + std::to_string(far) +
                          ", marked outside (500)\n"),
            std::string::npos)
      << with.out;
  EXPECT_EQ(without.out.find("gap"), std::string::npos) << without.out;
}

TEST(Gap, WiderThanEveryHoleChangesNoByte) {
  // Wider than the sphere's radius, the nearest node is also looked for
  // beyond the search's reach.
  const std::vector<Node> nodes = holedDome();
  TempDir plain, gapped;
  writeDecks(plain, nodes);
  writeDecks(gapped, nodes);
  ASSERT_EQ(testsupport::run(DOMEFLAT_EXE, args(nodes.size(), {}), plain.path()).status, 0);
  const auto r = testsupport::run(DOMEFLAT_EXE, args(nodes.size(), {"-gap", "45"}), gapped.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" Bins inside the disc farther than 45 from every node: 0, marked outside (500)\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(gapped.read("out.k"), plain.read("out.k"));
}

TEST(Gap, ThatIsNoLengthAboveZeroShowsTheUsage) {
  const std::vector<Node> nodes = holedDome();
  for (const std::string value : {"0", "-1", "x", "nan", "inf"}) {
    TempDir dir;
    writeDecks(dir, nodes);
    const auto r = testsupport::run(DOMEFLAT_EXE, args(nodes.size(), {"-gap", value}), dir.path());
    EXPECT_EQ(r.status, -1) << value;
    EXPECT_NE(r.out.find("entered invalid gap (a length above 0)Converts a 3d lsdyna .k file"),
              std::string::npos)
        << value << "\n" << r.out;
    EXPECT_FALSE(dir.exists("out.k")) << value;
  }
}

}  // namespace
