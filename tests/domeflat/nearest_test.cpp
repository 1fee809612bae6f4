// The grid search must hand back exactly the plain scan's three indexes.
// Every cloud here is generated from a fixed seed, so a failure replays.
#include "nearest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct P3 {
  double x, y, z;
};

struct Cloud {
  std::vector<double> x, y, z;
  void add(double px, double py, double pz) {
    x.push_back(px);
    y.push_back(py);
    z.push_back(pz);
  }
  int size() const { return static_cast<int>(x.size()); }
  P3 at(std::size_t i) const { return {x[i], y[i], z[i]}; }
};

struct Triple {
  int a, b, c;
  bool operator==(const Triple&) const = default;
};

std::string show(const Triple& t) {
  return std::to_string(t.a) + " " + std::to_string(t.b) + " " + std::to_string(t.c);
}

std::string show(const P3& q) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "(%.17g, %.17g, %.17g)", q.x, q.y, q.z);
  return buf;
}

Triple plain(const Cloud& c, double radius, const P3& q) {
  Triple t{-1, -1, -1};
  domeflat::nearestThreePlain(c.x.data(), c.y.data(), c.z.data(), c.size(), radius, q.x, q.y, q.z, t.a, t.b, t.c);
  return t;
}

Triple fast(const domeflat::NearestIndex& index, const P3& q) {
  Triple t{-1, -1, -1};
  index.query(q.x, q.y, q.z, t.a, t.b, t.c);
  return t;
}

// Layouts and visiting orders the answers must not depend on: the default,
// the ring search alone on the coarser cells the index first had, and cells
// much finer and coarser than the default.
const domeflat::NearestIndex::Tuning kTunings[] = {{}, {2.0, false}, {0.25, true}, {4.0, true}};

// Compares every query, under every tuning and with the queries also in a
// shuffled order (each query starts from the answer of the one before it),
// reporting the first few differences with the point.
void expectSameAsPlain(const Cloud& c, double radius, const std::vector<P3>& queries) {
  std::vector<Triple> want;
  for (const P3& q : queries) want.push_back(plain(c, radius, q));
  std::vector<std::size_t> shuffled(queries.size());
  for (std::size_t i = 0; i < shuffled.size(); ++i) shuffled[i] = i;
  std::mt19937_64 rng(queries.size());
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  int mismatches = 0;
  for (int run = 0; run < 5; ++run) {
    const auto tuning = kTunings[run % 4];
    domeflat::NearestIndex index(c.x.data(), c.y.data(), c.z.data(), c.size(), radius, tuning);
    for (std::size_t n = 0; n < queries.size(); ++n) {
      const std::size_t i = run == 4 ? shuffled[n] : n;
      const Triple got = fast(index, queries[i]);
      if (want[i] == got) continue;
      ADD_FAILURE() << "query " << show(queries[i]) << " radius " << radius << " tuning " << tuning.nodesPerCell
                    << (tuning.fromLastAnswer ? " from the last answer" : " rings") << (run == 4 ? " shuffled" : "")
                    << ": plain " << show(want[i]) << ", grid " << show(got);
      if (++mismatches == 5) return;
    }
  }
}

// Bin centres over the cloud's box widened by a quarter on every side, the
// nodes themselves (distance 0, duplicates tie), points between node pairs,
// and points far away from everything.
std::vector<P3> queriesFor(const Cloud& c, std::mt19937_64& rng, int binsPerSide) {
  double lo = -1.0, hi = 1.0;
  bool any = false;
  for (std::size_t i = 0; i < c.x.size(); ++i) {
    if (!std::isfinite(c.x[i]) || !std::isfinite(c.y[i])) continue;
    if (!any) lo = hi = c.x[i];
    lo = std::min({lo, c.x[i], c.y[i]});
    hi = std::max({hi, c.x[i], c.y[i]});
    any = true;
  }
  double span = hi - lo;
  if (!(span > 0.0) || !std::isfinite(span)) span = 1.0;
  double a = lo - 0.25 * span, w = 1.5 * span, step = w / binsPerSide;
  std::vector<P3> qs;
  for (int j = 0; j < binsPerSide; ++j)
    for (int k = 0; k < binsPerSide; ++k) qs.push_back({k * step + a + step / 2.0, j * step + a + step / 2.0, 0.0});
  std::uniform_int_distribution<std::size_t> pick(0, c.x.empty() ? 0 : c.x.size() - 1);
  for (int n = 0; n < 200 && !c.x.empty(); ++n) {
    P3 a1 = c.at(pick(rng)), a2 = c.at(pick(rng));
    qs.push_back(a1);
    qs.push_back({(a1.x + a2.x) / 2.0, (a1.y + a2.y) / 2.0, 0.0});
  }
  for (double f : {3.0, 40.0, 1e6}) {
    qs.push_back({lo - f * span, lo - f * span, 0.0});
    qs.push_back({hi + f * span, (lo + hi) / 2.0, 0.0});
    qs.push_back({(lo + hi) / 2.0, hi + f * span, 0.0});
  }
  return qs;
}

Cloud uniformDisc(std::mt19937_64& rng, int n, double discRadius, double zSpread) {
  std::uniform_real_distribution<double> u(-discRadius, discRadius), uz(-zSpread, zSpread);
  Cloud c;
  while (c.size() < n) {
    double px = u(rng), py = u(rng);
    if (px * px + py * py > discRadius * discRadius) continue;
    c.add(px, py, zSpread > 0.0 ? uz(rng) : 0.0);
  }
  return c;
}

void shuffleNodes(Cloud& c, std::mt19937_64& rng) {
  std::vector<std::size_t> order(c.x.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), rng);
  Cloud s;
  for (std::size_t i : order) s.add(c.x[i], c.y[i], c.z[i]);
  c = s;
}

struct CloudCase {
  std::string name;
  std::function<Cloud(std::mt19937_64&)> make;
  std::vector<double> radii;
  int binsPerSide;
};

void PrintTo(const CloudCase& c, std::ostream* os) { *os << c.name; }

class SameAsPlain : public ::testing::TestWithParam<CloudCase> {};

TEST_P(SameAsPlain, OnEveryQuery) {
  const CloudCase& cc = GetParam();
  std::mt19937_64 rng(20240611);
  Cloud c = cc.make(rng);
  std::vector<P3> qs = queriesFor(c, rng, cc.binsPerSide);
  for (double radius : cc.radii) {
    SCOPED_TRACE("radius " + std::to_string(radius));
    expectSameAsPlain(c, radius, qs);
  }
}

Cloud lattice(int n, double step, double offset, int copies) {
  Cloud c;
  for (int copy = 0; copy < copies; ++copy)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) c.add(offset + k * step, offset + j * step, 0.0);
  return c;
}

const std::vector<CloudCase> kClouds = {
    // A flattened hemisphere: nodes out to 1.23 times the search bound.
    {"disc", [](std::mt19937_64& r) { return uniformDisc(r, 3000, 1.23, 0.0); }, {1.0, 0.02, kInf}, 60},
    // Rings of equal spacing, as a meshed hemisphere flattens: the cells
    // near the pole hold dozens of nodes (stored out of x order, with
    // repeated nodes), those at the rim fewer than one; the nodes shuffled.
    {"rings",
     [](std::mt19937_64& r) {
       Cloud c;
       c.add(0.0, 0.0, 0.0);
       for (int ring = 1; ring <= 40; ++ring)
         for (int seg = 0; seg < 120; ++seg) {
           const double t = 2.0 * 3.141592653589793 * seg / 120.0;
           c.add(ring * 0.03 * std::cos(t), ring * 0.03 * std::sin(t), 0.0);
           if (ring == 2 && seg % 10 == 0) c.add(ring * 0.03 * std::cos(t), ring * 0.03 * std::sin(t), 0.0);
         }
       shuffleNodes(c, r);
       return c;
     },
     {1.0, 0.05, kInf},
     70},
    // Nodes off the plane: the grid is 2-D, the distances are 3-D.
    {"thick_disc", [](std::mt19937_64& r) { return uniformDisc(r, 2000, 1.0, 0.4); }, {0.8, 0.05}, 50},
    {"far_from_origin",
     [](std::mt19937_64& r) {
       Cloud c = uniformDisc(r, 1500, 0.5, 0.0);
       for (double& v : c.x) v += 1e7;
       for (double& v : c.y) v -= 3e6;
       return c;
     },
     {0.3, 0.01},
     40},
    {"clusters",
     [](std::mt19937_64& r) {
       std::normal_distribution<double> g(0.0, 0.01);
       std::uniform_real_distribution<double> u(-5.0, 5.0);
       Cloud c;
       for (int k = 0; k < 6; ++k) {
         double cx = u(r), cy = u(r);
         for (int i = 0; i < 300; ++i) c.add(cx + g(r), cy + g(r), g(r));
       }
       for (int i = 0; i < 50; ++i) c.add(u(r), u(r), 0.0);
       return c;
     },
     {2.0, 0.05, kInf},
     50},
    // Flat boxes: one row, one column.
    {"row",
     [](std::mt19937_64& r) {
       std::uniform_real_distribution<double> u(0.0, 10.0);
       Cloud c;
       for (int i = 0; i < 800; ++i) c.add(u(r), 0.5, 0.0);
       return c;
     },
     {0.5, 20.0},
     40},
    {"column",
     [](std::mt19937_64& r) {
       std::uniform_real_distribution<double> u(-3.0, 3.0);
       Cloud c;
       for (int i = 0; i < 800; ++i) c.add(-2.0, u(r), u(r) / 100.0);
       return c;
     },
     {0.5, 20.0},
     40},
    {"thin_strip",
     [](std::mt19937_64& r) {
       std::uniform_real_distribution<double> u(0.0, 1.0);
       Cloud c;
       for (int i = 0; i < 1000; ++i) c.add(u(r) * 100.0, u(r) * 1e-9, 0.0);
       return c;
     },
     {0.5, 1e-3},
     40},
    // Nodes only on the rim of a long box: queries inside need many rings,
    // and the block reaches the four sides at different rings.
    {"box_rim",
     [](std::mt19937_64& r) {
       std::uniform_real_distribution<double> u(0.0, 1.0);
       Cloud c;
       for (int i = 0; i < 600; ++i) {
         double t = u(r);
         switch (i % 4) {
           case 0: c.add(t * 10.0, 0.0, 0.0); break;
           case 1: c.add(t * 10.0, 3.0, 0.0); break;
           case 2: c.add(0.0, t * 3.0, 0.0); break;
           default: c.add(10.0, t * 3.0, 0.0); break;
         }
       }
       return c;
     },
     {20.0, 1.0},
     50},
    // Exact ties everywhere: integer lattice, in shuffled index order,
    // queried at lattice points and midpoints (the bins fall on both).
    {"lattice_shuffled",
     [](std::mt19937_64& r) {
       Cloud c = lattice(25, 1.0, -12.0, 1);
       shuffleNodes(c, r);
       return c;
     },
     {1.0, 1.5, 2.0, kInf},
     74},
    {"lattice_tenths_offset", [](std::mt19937_64&) { return lattice(30, 0.1, 1000.0, 1); }, {0.1, 0.15, 0.5}, 45},
    {"lattice_three_copies",
     [](std::mt19937_64& r) {
       Cloud c = lattice(12, 0.5, 0.0, 3);
       shuffleNodes(c, r);
       return c;
     },
     {0.5, 0.75, 3.0},
     35},
    {"duplicates",
     [](std::mt19937_64& r) {
       std::uniform_real_distribution<double> u(0.0, 1.0);
       std::uniform_int_distribution<int> copies(1, 5);
       Cloud c;
       for (int i = 0; i < 100; ++i) {
         double px = u(r), py = u(r);
         for (int k = copies(r); k > 0; --k) c.add(px, py, 0.0);
       }
       shuffleNodes(c, r);
       return c;
     },
     {0.3, 0.01},
     40},
    {"one_point_many_times",
     [](std::mt19937_64&) {
       Cloud c;
       for (int i = 0; i < 12; ++i) c.add(0.25, -0.75, 0.0);
       return c;
     },
     {1.0, kInf},
     20},
    // Everything beyond the bound: all places stay 0.
    {"all_beyond_radius", [](std::mt19937_64& r) { return uniformDisc(r, 500, 1.0, 0.0); }, {1e-4, 1e-9}, 40},
    {"no_nodes", [](std::mt19937_64&) { return Cloud{}; }, {1.0}, 5},
    {"one_node", [](std::mt19937_64&) { Cloud c; c.add(0.3, 0.4, 0.0); return c; }, {0.5, kInf}, 20},
    {"two_nodes",
     [](std::mt19937_64&) {
       Cloud c;
       c.add(1.0, 1.0, 0.0);
       c.add(-1.0, -1.0, 0.0);
       return c;
     },
     {1.0, 3.0, kInf},
     20},
    // Nodes the scan can never take, mixed into a normal cloud.
    {"not_numbers",
     [](std::mt19937_64& r) {
       Cloud c = uniformDisc(r, 1000, 1.0, 0.0);
       const double bad[] = {kNaN, kInf, -kInf};
       for (std::size_t i = 0; i < c.x.size(); i += 7) {
         double v = bad[i % 3];
         if (i % 3 == 0) c.x[i] = v;
         else if (i % 3 == 1) c.y[i] = v;
         else c.z[i] = v;
       }
       return c;
     },
     {0.5, kInf},
     40},
    {"only_not_numbers",
     [](std::mt19937_64&) {
       Cloud c;
       c.add(kNaN, 0.0, 0.0);
       c.add(0.0, kInf, 0.0);
       c.add(0.0, 0.0, -kInf);
       return c;
     },
     {1.0, kInf},
     10},
    // Ranges whose span or squared distances leave the double range.
    {"span_overflows",
     [](std::mt19937_64& r) {
       Cloud c = uniformDisc(r, 200, 1.0, 0.0);
       c.add(-1.5e308, 0.0, 0.0);
       c.add(1.5e308, 1e308, 0.0);
       return c;
     },
     {2.0, kInf},
     20},
    {"squares_overflow",
     [](std::mt19937_64& r) {
       Cloud c = uniformDisc(r, 300, 1e200, 0.0);
       c.add(1e154, 0.0, 0.0);
       return c;
     },
     {1e200, kInf},
     30},
    {"squares_underflow", [](std::mt19937_64& r) { return uniformDisc(r, 300, 1e-160, 0.0); }, {1e-160, 1e-300}, 30},
    {"subnormal_span",
     [](std::mt19937_64&) {
       Cloud c;
       for (int i = 0; i < 40; ++i) c.add(i * 4.9406564584124654e-324, (i % 5) * 1e-320, 0.0);
       return c;
     },
     {1e-300, kInf},
     20},
};

INSTANTIATE_TEST_SUITE_P(Clouds, SameAsPlain, ::testing::ValuesIn(kClouds),
                         [](const ::testing::TestParamInfo<CloudCase>& p) { return p.param.name; });

// Many small clouds on a coarse lattice, so that ties, duplicates, nodes at
// exactly the bound and places left empty all occur often. Steps that are
// not exact in binary, far from the origin, put nodes within rounding of
// the cell edges.
struct SmallLattice {
  double step, offset;
  bool flat;  // all on one row
  bool lifted;  // nodes off the plane
};

TEST(SameAsPlainSmallClouds, LatticesManySeeds) {
  const SmallLattice lattices[] = {
      {0.5, 0.0, false, true},  {0.5, 0.0, true, false},   {0.1, 1e3, true, false}, {0.1, 1e3, false, false},
      {1.0 / 3.0, -7.7e4, false, false}, {0.7, 1e6, true, false}, {0.7, 0.1, true, false}, {1e-3, 0.1, false, true},
  };
  std::mt19937_64 rng(77);
  std::uniform_int_distribution<int> count(0, 60), cell(0, 40), zcell(-1, 1), radiusSteps(1, 6);
  for (const SmallLattice& l : lattices) {
    SCOPED_TRACE("step " + std::to_string(l.step) + " offset " + std::to_string(l.offset));
    for (int round = 0; round < 300; ++round) {
      Cloud c;
      for (int n = count(rng); n > 0; --n)
        c.add(l.offset + cell(rng) * l.step, l.flat ? 0.0 : l.offset + cell(rng) * l.step,
              l.lifted ? zcell(rng) * l.step : 0.0);
      double radius = round % 7 == 0 ? kInf : radiusSteps(rng) * l.step;
      std::vector<P3> qs;
      for (int j = -1; j <= (l.flat ? -1 : 82); j += 2)
        for (int k = -1; k <= 82; ++k)
          qs.push_back({l.offset + k * (l.step / 2.0), l.flat ? 0.0 : l.offset + j * (l.step / 2.0), 0.0});
      SCOPED_TRACE("round " + std::to_string(round));
      expectSameAsPlain(c, radius, qs);
    }
  }
}

// Radius values that take nothing, or everything, or need care.
TEST(SameAsPlainRadii, EdgeValues) {
  std::mt19937_64 rng(5);
  Cloud c = uniformDisc(rng, 400, 1.0, 0.1);
  std::vector<P3> qs = queriesFor(c, rng, 25);
  const double radii[] = {0.0, -0.0, -1.0, kNaN, -kInf, kInf, 4.9406564584124654e-324, 1e-200, 1e300,
                          std::numeric_limits<double>::max()};
  for (double radius : radii) {
    SCOPED_TRACE("radius " + std::to_string(radius));
    expectSameAsPlain(c, radius, qs);
    if (!(radius > 0.0)) {
      domeflat::NearestIndex index(c.x.data(), c.y.data(), c.z.data(), c.size(), radius);
      EXPECT_EQ(fast(index, {0.0, 0.0, 0.0}), (Triple{0, 0, 0}));
    }
  }
}

// Query points that are not finite reach no node.
TEST(SameAsPlainQueries, NotFinitePoints) {
  std::mt19937_64 rng(9);
  Cloud c = uniformDisc(rng, 300, 1.0, 0.0);
  c.add(kInf, 0.0, 0.0);
  c.add(0.0, -kInf, 0.0);
  c.add(kNaN, kNaN, kNaN);
  std::vector<P3> qs;
  for (double v : {kNaN, kInf, -kInf})
    for (P3 q : {P3{v, 0.0, 0.0}, P3{0.0, v, 0.0}, P3{0.0, 0.0, v}, P3{v, v, v}}) qs.push_back(q);
  for (double radius : {1.0, kInf}) {
    expectSameAsPlain(c, radius, qs);
    domeflat::NearestIndex index(c.x.data(), c.y.data(), c.z.data(), c.size(), radius);
    for (const P3& q : qs) EXPECT_EQ(fast(index, q), (Triple{0, 0, 0})) << show(q);
  }
}

// Small configurations whose answer is worked out by hand; both searches
// must give it.
struct KnownCase {
  const char* what;
  std::vector<P3> nodes;
  double radius;
  P3 query;
  Triple want;
};

TEST(NearestThree, KnownAnswers) {
  const KnownCase cases[] = {
      {"ranked by distance", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, 10.0, {0.9, 0, 0}, {1, 0, 2}},
      {"equal distances rank by index", {{1, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 5, 0}}, 2.0, {0, 0, 0}, {0, 1, 2}},
      {"a tie for third goes to the lower index", {{0, 0, 0}, {0, 3, 0}, {0, 1, 0}, {3, 0, 0}, {0, -3, 0}}, 9.0,
       {0, 0, 0}, {0, 2, 1}},
      {"exactly at radius is not taken", {{0, 1, 0}, {3, 4, 0}, {0, 2, 0}}, 5.0, {0, 0, 0}, {0, 2, 0}},
      {"only one nearer than radius", {{9, 9, 0}, {0.5, 0, 0}, {7, 0, 0}}, 1.0, {0, 0, 0}, {1, 0, 0}},
      {"none nearer than radius", {{9, 9, 0}, {5, 0, 0}}, 1.0, {0, 0, 0}, {0, 0, 0}},
      {"height counts in the distance", {{0, 0, 5}, {1, 0, 0}, {0, 2, 0}, {3, 0, 0}}, 10.0, {0, 0, 0}, {1, 2, 3}},
      {"nodes that are not numbers are passed over",
       {{kNaN, 0, 0}, {kInf, 0, 0}, {0, 0, kNaN}, {1, 0, 0}, {0, -kInf, 0}},
       kInf,
       {0, 0, 0},
       {3, 0, 0}},
      {"duplicates in index order", {{2, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}}, 3.0, {0, 0, 0}, {1, 2, 3}},
      {"query far outside the nodes", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, kInf, {1000, 0, 0}, {1, 0, 2}},
      {"radius not a number takes nothing", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, kNaN, {0, 0, 0}, {0, 0, 0}},
      // Ten nodes on a row from 0 to 10 make cells of width 2 with edges at
      // the even numbers; these two cases sit on those edges.
      {"a tie for third in a farther cell goes to the lower index",
       {{8, 0, 0}, {5, 0, 0}, {3, 0, 0}, {2, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 0, 0}},
       10.0,
       {5, 0, 0},
       {1, 2, 0}},
      {"a nearer node just across a cell edge",
       {{4 + 1e-14, 0, 0}, {4 + 2e-14, 0, 0}, {4 + 3e-14, 0, 0}, {4 - 1e-15, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
        {10, 0, 0}, {10, 0, 0}, {10, 0, 0}},
       10.0,
       {4, 0, 0},
       {3, 0, 1}},
      {"a second node overtakes the first", {{0, 0, 0}, {5, 0, 0}, {6, 0, 0}}, 10.0, {5.5, 0, 0}, {1, 2, 0}},
  };
  for (const KnownCase& k : cases) {
    SCOPED_TRACE(k.what);
    Cloud c;
    for (const P3& n : k.nodes) c.add(n.x, n.y, n.z);
    domeflat::NearestIndex index(c.x.data(), c.y.data(), c.z.data(), c.size(), k.radius);
    EXPECT_EQ(plain(c, k.radius, k.query), k.want) << show(plain(c, k.radius, k.query));
    EXPECT_EQ(fast(index, k.query), k.want) << show(fast(index, k.query));
  }
}

// The index copies what it needs: changing the arrays after building must
// not change its answers.
TEST(NearestIndex, KeepsItsOwnCopy) {
  Cloud c;
  c.add(0, 0, 0);
  c.add(1, 0, 0);
  c.add(2, 0, 0);
  domeflat::NearestIndex index(c.x.data(), c.y.data(), c.z.data(), c.size(), 10.0);
  std::fill(c.x.begin(), c.x.end(), kNaN);
  c = Cloud{};
  EXPECT_EQ(fast(index, {2.1, 0, 0}), (Triple{2, 1, 0}));
}

}  // namespace
