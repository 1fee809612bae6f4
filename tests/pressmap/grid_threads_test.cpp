// Placing a grid's nodes on several threads: the grid (origin, spacing and
// counts to the bit), the map from node numbers to places and every refusal
// are those of one thread, on grids large enough to be cut into pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "grid.h"

namespace {

using namespace maps;

struct Node {
  int number;
  double x, y;
};

// 700 columns from x = -3 by 0.25 and 500 rows from y = 2 by 0.5 (350,000
// nodes, several pieces on any thread count above one): the node at place
// p = r * 700 + c is numbered 1 + p and stands at index p.
constexpr int kColumns = 700, kRows = 500;
std::vector<Node> plainNodes() {
  std::vector<Node> nodes;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c)
      nodes.push_back({1 + r * kColumns + c, -3.0 + 0.25 * c, 2.0 + 0.5 * r});
  }
  return nodes;
}
void moveOnto(std::vector<Node>& nodes, int index, int place) {
  nodes[static_cast<std::size_t>(index)].x = -3.0 + 0.25 * (place % kColumns);
  nodes[static_cast<std::size_t>(index)].y = 2.0 + 0.5 * (place / kColumns);
}
void spreadNumbers(std::vector<Node>& nodes) {
  for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i].number = 1 + 5 * static_cast<int>(i);
}

// What a placing gives: its status and lines, the grid's counts and the
// bits of its origin and spacing, and the number each place has (each node
// carries its own number as its pressure, through a shell on it alone).
struct Placed {
  Status status = ok;
  std::string log;
  int nx = 0, ny = 0;
  std::uint64_t x0 = 0, y0 = 0, dx = 0, dy = 0;
  std::vector<double> numberAt;
  Grid grid;
};
Placed place(const std::vector<Node>& nodes, int threads) {
  Placed p;
  GridBuilder builder(1, "t.k", &p.log);
  builder.setThreads(threads);
  builder.reserve(nodes.size());
  for (const Node& n : nodes) builder.addNode(n.number, n.x, n.y, 0.0);
  p.status = builder.placeNodes(p.grid);
  if (p.status != ok) return p;
  for (const Node& n : nodes) {
    const int corner[4] = {n.number, n.number, n.number, n.number};
    const double v = n.number;
    const double pressure[4] = {v, v, v, v};
    if (builder.addShell(p.grid, n.number, corner, pressure) != ok) {
      ADD_FAILURE() << "no place for node " << n.number << " on " << threads << " threads";
      break;
    }
  }
  p.nx = p.grid.nx;
  p.ny = p.grid.ny;
  p.x0 = std::bit_cast<std::uint64_t>(p.grid.x0);
  p.y0 = std::bit_cast<std::uint64_t>(p.grid.y0);
  p.dx = std::bit_cast<std::uint64_t>(p.grid.dx);
  p.dy = std::bit_cast<std::uint64_t>(p.grid.dy);
  p.numberAt = p.grid.value;
  return p;
}

TEST(GridThreads, EveryThreadCountPlacesAndRefusesAsOneThread) {
  const std::string head = "Deck 1 of t.k holds no regular grid: ";
  std::mt19937 rng(24);
  std::uniform_real_distribution<double> jitter(-8e-4, 8e-4);
  struct Case {
    const char* name;
    std::function<void(std::vector<Node>&)> change;
    // The refusal's reason, or empty for a grid placed as laid out above
    // (and the number of the node at each place, 1 + p or 1 + 5p).
    std::string reason;
    bool exact;   // the origin and spacing to the bit: -3, 0.25; 2, 0.5
    int numberStep;
  } cases[] = {
      {"equally spaced", [](std::vector<Node>&) {}, "", true, 1},
      {"equally spaced, nodes in reverse order",
       [](std::vector<Node>& n) { std::reverse(n.begin(), n.end()); }, "", true, 1},
      // The nodes at the extremes are off too, so the grid is fitted.
      {"every node up to 8e-4 spacings off its place",
       [&](std::vector<Node>& n) {
         for (Node& node : n) {
           node.x += 0.25 * jitter(rng);
           node.y += 0.5 * jitter(rng);
         }
       },
       "", false, 1},
      // Off the anchored columns and the fitted ones alike: the first named.
      {"the second column 1.2e-3 spacings off",
       [](std::vector<Node>& n) {
         for (std::size_t i = 1; i < n.size(); i += kColumns) n[i].x += 0.25 * 1.2e-3;
       },
       "node 2 is off the equally spaced columns and rows", false, 1},
      {"a place held twice before a number given twice",
       [](std::vector<Node>& n) {
         moveOnto(n, 250000, 2);
         n[300000].number = 10;
       },
       "nodes 3 and 250001 stand at the same place", false, 1},
      {"a number given twice before a place held twice",
       [](std::vector<Node>& n) {
         n[200000].number = 7;
         moveOnto(n, 300000, 5);
       },
       "node number 7 is given twice", false, 1},
      {"numbers spread out, nodes in reverse order",
       [](std::vector<Node>& n) {
         spreadNumbers(n);
         std::reverse(n.begin(), n.end());
       },
       "", true, 5},
      // Spread-out numbers are checked once every node has its place.
      {"numbers spread out, a number given twice before a place held twice",
       [](std::vector<Node>& n) {
         spreadNumbers(n);
         n[100].number = 251;
         moveOnto(n, 300000, 9);
       },
       "nodes 46 and 1500001 stand at the same place", false, 5},
      // The least number given twice is named.
      {"numbers spread out, two numbers given twice",
       [](std::vector<Node>& n) {
         spreadNumbers(n);
         n[340000].number = 36;
         n[20].number = 16;
       },
       "node number 16 is given twice", false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Node> nodes = plainNodes();
    c.change(nodes);
    const Placed one = place(nodes, 1);
    if (!c.reason.empty()) {
      EXPECT_EQ(one.status, irregularGrid);
      EXPECT_EQ(one.log, head + c.reason + "\n");
    } else {
      ASSERT_EQ(one.status, ok) << one.log;
      EXPECT_EQ(one.nx, kColumns);
      EXPECT_EQ(one.ny, kRows);
      if (c.exact) {
        EXPECT_EQ(one.grid.x0, -3.0);
        EXPECT_EQ(one.grid.dx, 0.25);
        EXPECT_EQ(one.grid.y0, 2.0);
        EXPECT_EQ(one.grid.dy, 0.5);
      } else {
        EXPECT_NEAR(one.grid.x0, -3.0, 1e-3 * 0.25);
        EXPECT_NEAR(one.grid.dx, 0.25, 1e-6 * 0.25);
        EXPECT_NEAR(one.grid.y0, 2.0, 1e-3 * 0.5);
        EXPECT_NEAR(one.grid.dy, 0.5, 1e-6 * 0.5);
      }
      for (std::size_t p = 0; p < one.numberAt.size(); ++p)
        ASSERT_EQ(one.numberAt[p], 1.0 + c.numberStep * static_cast<double>(p)) << "place " << p;
    }
    for (int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      const Placed many = place(nodes, threads);
      EXPECT_EQ(many.status, one.status);
      EXPECT_EQ(many.log, one.log);
      EXPECT_EQ(many.nx, one.nx);
      EXPECT_EQ(many.ny, one.ny);
      EXPECT_EQ(many.x0, one.x0);
      EXPECT_EQ(many.y0, one.y0);
      EXPECT_EQ(many.dx, one.dx);
      EXPECT_EQ(many.dy, one.dy);
      EXPECT_TRUE(many.numberAt == one.numberAt);
    }
  }
}

// Six nodes, the middle column 1.2e-3 spacings right of its place: off the
// grid anchored on the extreme columns (0, 1, 2), on the fitted one. By hand,
// columns c = 0, 1, 2 (twice each) at v = 0, 1.0012, 2: n = 6, sum c = 6,
// sum c^2 = 10, sum v = 6.0024, sum c v = 10.0024; the spacing is
// (6 * 10.0024 - 6 * 6.0024) / (6 * 10 - 6^2) = 1, the origin
// (6.0024 - 1 * 6) / 6 = 0.0004, so the nodes stand 4e-4, 8e-4 and 4e-4 off.
// The rows, at 0 and 1 exactly, fit as they are.
TEST(GridThreads, FitsASmallGridAsWorkedByHand) {
  const std::vector<Node> nodes = {{1, 0.0, 0.0}, {2, 1.0012, 0.0}, {3, 2.0, 0.0},
                                   {4, 0.0, 1.0}, {5, 1.0012, 1.0}, {6, 2.0, 1.0}};
  for (int threads : {1, 8}) {
    const Placed p = place(nodes, threads);
    ASSERT_EQ(p.status, ok) << p.log;
    EXPECT_EQ(p.nx, 3);
    EXPECT_EQ(p.ny, 2);
    EXPECT_NEAR(p.grid.x0, 0.0004, 1e-12);
    EXPECT_NEAR(p.grid.dx, 1.0, 1e-12);
    EXPECT_EQ(p.grid.y0, 0.0);
    EXPECT_EQ(p.grid.dy, 1.0);
    EXPECT_EQ(p.numberAt, (std::vector<double>{1, 2, 3, 4, 5, 6}));
  }
}

}  // namespace
