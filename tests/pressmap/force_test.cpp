// The contact force and the centre of pressure against values the tests
// compute themselves: a uniform patch, a linear ramp, a spherical cap
// (pi p r^2 sin^2 theta along the pole) and an off-centre patch on the
// sphere integrated here point by point; and the force units of the pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "figures.h"
#include "force.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

maps::Grid flatGrid(int nx, int ny, double x0, double y0, double dx, double dy) {
  maps::Grid g;
  g.nx = nx;
  g.ny = ny;
  g.x0 = x0;
  g.y0 = y0;
  g.dx = dx;
  g.dy = dy;
  g.value.assign(static_cast<std::size_t>(nx * ny), 0.0);
  g.mark.assign(static_cast<std::size_t>(nx * ny), maps::Mark::pressure);
  return g;
}

// A rectangle of nodes at one pressure on a field at 0 (no contact at the
// threshold 0), some of its nodes marked outside or in no shell: the force
// is the pressure times the area of the nodes left, the centre their
// centroid, and the area is the one the contact area figure gives.
TEST(ContactForce, UniformPatchIsPressureTimesAreaAtItsCentroid) {
  struct Case {
    const char* name;
    int nx, ny;
    double x0, y0, dx, dy, unitLength, p;
    int c0, c1, r0, r1;  // the patch, ends included
    std::vector<std::pair<int, maps::Mark>> marked;  // node index, mark
  } cases[] = {
      {"square cells, whole patch", 20, 16, -5.0, -4.0, 0.5, 0.5, 1.0, 3.0, 4, 9, 2, 7, {}},
      {"oblong cells, a length unit", 12, 30, 10.0, -7.0, 2.0, 0.25, 0.1, 0.75, 0, 5, 10, 29, {}},
      {"patch cut by marks", 10, 10, 0.0, 0.0, 1.0, 1.0, 2.0, 1.5, 2, 6, 3, 8,
       {{3 * 10 + 2, maps::Mark::outside}, {8 * 10 + 6, maps::Mark::none}, {5 * 10 + 4, maps::Mark::none}}},
  };
  for (const Case& k : cases) {
    maps::Grid g = flatGrid(k.nx, k.ny, k.x0, k.y0, k.dx, k.dy);
    for (int r = k.r0; r <= k.r1; ++r)
      for (int c = k.c0; c <= k.c1; ++c) g.value[g.index(c, r)] = k.p;
    for (const auto& [at, mark] : k.marked) {
      g.mark[static_cast<std::size_t>(at)] = mark;
      g.value[static_cast<std::size_t>(at)] = mark == maps::Mark::outside ? 500.0 : k.p;
    }
    int nodes = 0;
    double sx = 0.0, sy = 0.0;
    for (int r = k.r0; r <= k.r1; ++r)
      for (int c = k.c0; c <= k.c1; ++c) {
        if (g.mark[g.index(c, r)] != maps::Mark::pressure) continue;
        ++nodes;
        sx += k.x0 + c * k.dx;
        sy += k.y0 + r * k.dy;
      }
    const double area = nodes * k.dx * k.dy * k.unitLength * k.unitLength;
    const maps::ContactForce f = maps::contactForce(g, 0.0, k.unitLength);
    EXPECT_TRUE(f.finite) << k.name;
    EXPECT_NEAR(f.force, k.p * area, 1e-12 * k.p * area) << k.name;
    ASSERT_TRUE(f.hasCentre) << k.name;
    EXPECT_NEAR(f.centreX, sx / nodes * k.unitLength, 1e-12 * 40) << k.name;
    EXPECT_NEAR(f.centreY, sy / nodes * k.unitLength, 1e-12 * 40) << k.name;
    maps::Figures figures;
    ASSERT_EQ(maps::computeFigures(g, 0.0, k.unitLength, 1, "t.k", figures), maps::ok);
    EXPECT_NEAR(f.force, k.p * figures.contactArea, 1e-12 * k.p * area) << k.name;
  }
}

// p = k s along one axis over n cells from s = 0 to W = n d (nodes at the
// cells' middles): the midpoint sum is exact for a line, so the force is
// k W^2 / 2 times the other side; the moment's sum of squares falls short of
// the integral by W d^2 / 12, so the centre is 2W/3 - d^2 / (6W) along the
// ramp and the middle across it.
TEST(ContactForce, LinearRampMatchesItsClosedForm) {
  struct Case {
    bool alongX;
    int n, m;  // nodes along the ramp and across it
    double d, across, k, unitLength;
  } cases[] = {{true, 40, 7, 0.5, 1.0, 2.0, 1.0}, {false, 25, 3, 0.2, 0.75, 10.0, 0.1},
               {true, 1000, 2, 0.01, 3.0, 0.5, 25.4}};
  for (const Case& c : cases) {
    const int nx = c.alongX ? c.n : c.m, ny = c.alongX ? c.m : c.n;
    const double dx = c.alongX ? c.d : c.across, dy = c.alongX ? c.across : c.d;
    const double x0 = c.alongX ? c.d / 2.0 : -3.0, y0 = c.alongX ? -3.0 : c.d / 2.0;
    maps::Grid g = flatGrid(nx, ny, x0, y0, dx, dy);
    for (int r = 0; r < ny; ++r)
      for (int col = 0; col < nx; ++col) g.value[g.index(col, r)] = c.k * (c.alongX ? g.xAt(col) : g.yAt(r));
    const double w = c.n * c.d, side = c.m * c.across, l = c.unitLength;
    const double force = c.k * w * w / 2.0 * side * l * l;
    const double along = (2.0 * w / 3.0 - c.d * c.d / (6.0 * w)) * l;
    const double middle = (-3.0 + (c.m - 1) * c.across / 2.0) * l;
    const maps::ContactForce f = maps::contactForce(g, 0.0, l);
    EXPECT_NEAR(f.force / force, 1.0, 1e-12) << c.n;
    ASSERT_TRUE(f.hasCentre);
    EXPECT_NEAR(c.alongX ? f.centreX : f.centreY, along, 1e-12 * w * l) << c.n;
    EXPECT_NEAR(c.alongX ? f.centreY : f.centreX, middle, 1e-12 * w * l) << c.n;
  }
}

// No force above 0, no centre; a sum beyond the doubles is said, not given.
TEST(ContactForce, NoCentreWithoutForceAndNoFigureBeyondTheDoubles) {
  maps::Grid g = flatGrid(3, 2, 0.0, 0.0, 1.0, 1.0);
  g.value = {1.0, 2.0, 1.0, 2.0, 1.0, 2.0};
  const maps::ContactForce none = maps::contactForce(g, 2.0, 1.0);  // nothing above 2
  EXPECT_EQ(none.force, 0.0);
  EXPECT_FALSE(none.hasCentre);
  EXPECT_TRUE(none.finite);
  g.value = {-1.0, -2.0, -1.0, -2.0, -1.0, -2.0};
  const maps::ContactForce pulling = maps::contactForce(g, -5.0, 1.0);
  EXPECT_EQ(pulling.force, -9.0);
  EXPECT_FALSE(pulling.hasCentre);

  struct Case {
    const char* name;
    double dx, value, unitLength;
  } cases[] = {{"cells beyond the doubles", 1e200, 1.0, 1.0},
               {"a length unit beyond them", 1.0, 1.0, 1e200},
               {"pressures times cells beyond them", 1e10, 1e300, 1.0}};
  for (const Case& k : cases) {
    maps::Grid big = flatGrid(2, 2, 0.0, 0.0, k.dx, k.dx);
    big.value.assign(4, k.value);
    EXPECT_FALSE(maps::contactForce(big, 0.0, k.unitLength).finite) << k.name;
  }
  // The force itself finite, its moment not: the centre is no figure either.
  maps::Grid far = flatGrid(2, 1, 1e300, 0.0, 1e300, 1.0);
  far.value = {10.0, 10.0};
  const maps::ContactForce moment = maps::contactForce(far, 0.0, 1.0);
  EXPECT_FALSE(moment.finite);
}

// ---- On the sphere ----

// The disc radius of polar angle theta: the chord 2 r sin(theta / 2)
// flattened to 2 r atan(chord / 2r).
double discRadius(double theta, double r) { return 2.0 * r * std::atan(std::sin(theta / 2.0)); }

// The point of the sphere (centre at the origin, pole on +z) that disc point
// (x, y) was flattened from: the inverse of the flattening, direction kept.
struct Vec {
  double x, y, z;
};
Vec spherePoint(double x, double y, double r) {
  const double rho = std::hypot(x, y);
  const double theta = 2.0 * std::asin(std::tan(rho / (2.0 * r)));
  const double phi = std::atan2(y, x);
  return {r * std::sin(theta) * std::cos(phi), r * std::sin(theta) * std::sin(phi), r * std::cos(theta)};
}

// The inward normal times the sphere's area over the disc cell, by m x m
// midpoints, the area element from the cross product of the point's
// derivatives (central differences), none of it from the library.
Vec cellLoad(double x0, double x1, double y0, double y1, double r, int m) {
  Vec sum{0.0, 0.0, 0.0};
  const double hx = (x1 - x0) / m, hy = (y1 - y0) / m, e = 1e-5 * r;
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < m; ++j) {
      const double x = x0 + (i + 0.5) * hx, y = y0 + (j + 0.5) * hy;
      const Vec a = spherePoint(x + e, y, r), b = spherePoint(x - e, y, r);
      const Vec c = spherePoint(x, y + e, r), d = spherePoint(x, y - e, r);
      const Vec u{(a.x - b.x) / (2 * e), (a.y - b.y) / (2 * e), (a.z - b.z) / (2 * e)};
      const Vec v{(c.x - d.x) / (2 * e), (c.y - d.y) / (2 * e), (c.z - d.z) / (2 * e)};
      const double area = std::sqrt(std::pow(u.y * v.z - u.z * v.y, 2) + std::pow(u.z * v.x - u.x * v.z, 2) +
                                    std::pow(u.x * v.y - u.y * v.x, 2)) * hx * hy;
      const Vec p = spherePoint(x, y, r);
      sum.x -= area * p.x / r;
      sum.y -= area * p.y / r;
      sum.z -= area * p.z / r;
    }
  return sum;
}

// The test's own resultant over the nodes above the threshold, with m x m
// midpoints per cell.
Vec midpointResultant(const maps::Grid& g, double threshold, double r, int m) {
  Vec f{0.0, 0.0, 0.0};
  for (int row = 0; row < g.ny; ++row)
    for (int c = 0; c < g.nx; ++c) {
      const std::size_t at = g.index(c, row);
      if (g.mark[at] != maps::Mark::pressure || !(g.value[at] > threshold)) continue;
      const double x = g.xAt(c), y = g.yAt(row);
      const Vec l = cellLoad(x - g.dx / 2, x + g.dx / 2, y - g.dy / 2, y + g.dy / 2, r, m);
      f.x += g.value[at] * l.x;
      f.y += g.value[at] * l.y;
      f.z += g.value[at] * l.z;
    }
  return f;
}

// The midpoint sums' error falls as the square of their step: with m and
// 2m points, the extrapolation (4 F(2m) - F(m)) / 3 takes it out.
Vec ownResultant(const maps::Grid& g, double threshold, double r, int m) {
  const Vec coarse = midpointResultant(g, threshold, r, m);
  const Vec fine = midpointResultant(g, threshold, r, 2 * m);
  return {(4 * fine.x - coarse.x) / 3, (4 * fine.y - coarse.y) / 3, (4 * fine.z - coarse.z) / 3};
}

// An n x n grid of bins over the disc of the whole hemisphere of radius r.
maps::Grid hemisphereGrid(int n, double r) {
  const double rim = discRadius(kPi / 2.0, r);
  return flatGrid(n, n, -rim + rim / n, -rim + rim / n, 2.0 * rim / n, 2.0 * rim / n);
}

// A cap of polar angle theta under a uniform p, drawn on 200 x 200 bins (a
// node in contact when it lies in the cap): along -z, pi p r^2 sin^2 theta.
// Its bins along the cap's edge are whole, as in the contact area, whose
// error the README bounds by 0.8 % at this size; an edge bin adds its area
// times cos theta to the force, whose relative error is the area's times
// 2 cos theta / (1 + cos theta), at most 1: the same bound holds. On the
// same bins the test's own integration agrees within a billionth (the
// extrapolated midpoint sums agree with the Gauss points to about 1e-10),
// and the symmetric bins leave no sideways part: angle 0.
TEST(SphereForce, CapUnderUniformPressureIsPiPR2Sin2ThetaAlongThePole) {
  const double r = 20.0, p = 2.0, length = 0.5;
  const int n = 200;
  maps::Grid g = hemisphereGrid(n, r);
  for (int degrees : {20, 45, 70, 90}) {
    const double theta = degrees * kPi / 180.0, edge = discRadius(theta, r);
    for (int row = 0; row < n; ++row)
      for (int c = 0; c < n; ++c)
        g.value[g.index(c, row)] = std::hypot(g.xAt(c), g.yAt(row)) <= edge ? p : 0.0;
    const maps::SphereForce f = maps::sphereForce(g, 1.0, r, length);
    const double exact = kPi * p * r * r * std::sin(theta) * std::sin(theta) * length * length;
    ASSERT_TRUE(f.finite && f.hasAngle) << degrees;
    EXPECT_NEAR(-f.z / exact, 1.0, 0.008) << degrees << " degrees";
    EXPECT_NEAR(f.magnitude, -f.z, 1e-12 * exact) << degrees;
    EXPECT_LT(f.angle, 1e-9) << degrees;
    const Vec own = ownResultant(g, 1.0, r, 2);
    EXPECT_NEAR(f.z / (own.z * length * length), 1.0, 1e-9) << degrees;
  }
}

// A patch of bins off the pole, its pressure rising across it, against the
// test's own integration: components (within a billionth of the magnitude,
// where they agree to about 1e-10) and the angle between the force and the
// pole's inward normal.
TEST(SphereForce, OffCentrePatchMatchesThePointByPointIntegral) {
  struct Case {
    double r, cx, cy, size;
  } cases[] = {{10.0, 6.0, 3.0, 2.0}, {10.0, -2.0, -9.5, 2.5}, {30.0, 0.0, 5.0, 4.0}};
  for (const Case& k : cases) {
    maps::Grid g = hemisphereGrid(80, k.r);
    for (int row = 0; row < g.ny; ++row)
      for (int c = 0; c < g.nx; ++c) {
        const double x = g.xAt(c), y = g.yAt(row);
        g.value[g.index(c, row)] = std::hypot(x - k.cx, y - k.cy) <= k.size ? 1.0 + 0.1 * (x - k.cx) : 0.0;
      }
    const maps::SphereForce f = maps::sphereForce(g, 0.5, k.r, 1.0);
    const Vec own = ownResultant(g, 0.5, k.r, 4);
    const double magnitude = std::sqrt(own.x * own.x + own.y * own.y + own.z * own.z);
    const double angle = std::acos(-own.z / magnitude) * 180.0 / kPi;
    EXPECT_NEAR(f.x, own.x, 1e-9 * magnitude) << k.cx << ", " << k.cy;
    EXPECT_NEAR(f.y, own.y, 1e-9 * magnitude) << k.cx << ", " << k.cy;
    EXPECT_NEAR(f.z, own.z, 1e-9 * magnitude) << k.cx << ", " << k.cy;
    EXPECT_NEAR(f.magnitude, magnitude, 1e-9 * magnitude);
    ASSERT_TRUE(f.hasAngle);
    EXPECT_NEAR(f.angle, angle, 1e-6) << k.cx << ", " << k.cy;
    // The patch lies near the polar angle of its centre, which the angle follows.
    EXPECT_NEAR(f.angle, 2.0 * std::asin(std::tan(std::hypot(k.cx, k.cy) / (2 * k.r))) * 180.0 / kPi, 3.0);
  }
}

// On a sphere far larger than the map each cell is flat and faces the
// pole: the force on the sphere is the map's, along -z.
TEST(SphereForce, OnAVastSphereIsTheMapsForceAlongThePole) {
  maps::Grid g = flatGrid(5, 4, -2.0, -1.5, 1.0, 1.0);
  for (std::size_t i = 0; i < g.value.size(); ++i) g.value[i] = 0.5 * static_cast<double>(i);
  g.mark[7] = maps::Mark::outside;
  g.value[7] = 500.0;
  const maps::ContactForce flat = maps::contactForce(g, 1.0, 0.25);
  const maps::SphereForce s = maps::sphereForce(g, 1.0, 1e9, 0.25);
  EXPECT_NEAR(-s.z / flat.force, 1.0, 1e-9);
  EXPECT_NEAR(s.angle, 0.0, 1e-6);
  g.value.assign(g.value.size(), 0.0);
  const maps::SphereForce none = maps::sphereForce(g, 1.0, 10.0, 1.0);
  EXPECT_EQ(none.magnitude, 0.0);
  EXPECT_FALSE(none.hasAngle);
  EXPECT_TRUE(none.finite);
}

// The figures and the force on many bands of rows, on 1, 2 and 8 threads,
// against one plain pass over the rows here: every sum must come out to the
// bit (a pass in another order would not: the values are chosen to round
// differently), the peak at its first node, the counts exact. The grid
// mixes nodes without value, outside marks, contact and pressures below
// the threshold, with ties of the peak and the low in several bands.
TEST(ContactForce, FiguresAndForceAreOnePassesToTheBitOnAnyThreadCount) {
  maps::Grid g = flatGrid(37, 203, -4.25, 17.5, 0.3, 0.7);
  std::uint64_t state = 12345;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (std::size_t i = 0; i < g.value.size(); ++i) {
    const double u = next();
    g.value[i] = 1e3 * next() * next() + 1e-3 * u;
    if (u < 0.05) g.mark[i] = maps::Mark::none;
    else if (u < 0.1) g.mark[i] = maps::Mark::outside;
    else if (u < 0.12) g.value[i] = 1e3;   // the peak, tied
    else if (u < 0.14) g.value[i] = -2.0;  // the low, tied
  }
  const double threshold = 50.0, unit = 0.01;
  // One plain pass over the rows from the first.
  int withPressure = 0, outside = 0, none = 0, contact = 0;
  double low = 0.0, high = 0.0, peakX = 0.0, peakY = 0.0, sum = 0.0;
  double force = 0.0, mx = 0.0, my = 0.0;
  const double cell = (g.dx * unit) * (g.dy * unit);
  for (int r = 0; r < g.ny; ++r) {
    for (int c = 0; c < g.nx; ++c) {
      const std::size_t at = static_cast<std::size_t>(r) * 37 + static_cast<std::size_t>(c);
      if (g.mark[at] == maps::Mark::none) ++none;
      if (g.mark[at] == maps::Mark::outside) ++outside;
      if (g.mark[at] != maps::Mark::pressure) continue;
      const double p = g.value[at];
      if (withPressure == 0 || p > high) {
        high = p;
        peakX = (g.x0 + c * g.dx) * unit;
        peakY = (g.y0 + r * g.dy) * unit;
      }
      if (withPressure == 0 || p < low) low = p;
      ++withPressure;
      if (p > threshold) {
        ++contact;
        sum += p;
        const double load = p * cell;
        force += load;
        mx += load * ((g.x0 + c * g.dx) * unit);
        my += load * ((g.y0 + r * g.dy) * unit);
      }
    }
  }
  ASSERT_GT(g.ny, 10 * maps::kFigureBandRows);
  for (int threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    maps::Figures f;
    ASSERT_EQ(maps::computeFigures(g, threshold, unit, 1, "grid", f, threads), maps::ok);
    EXPECT_EQ(f.withPressure, withPressure);
    EXPECT_EQ(f.outside, outside);
    EXPECT_EQ(f.withoutValue, none);
    EXPECT_EQ(f.contactCells, contact);
    EXPECT_EQ(f.low, low);
    EXPECT_EQ(f.high, high);
    EXPECT_EQ(f.peakX, peakX);
    EXPECT_EQ(f.peakY, peakY);
    EXPECT_EQ(f.meanContact, sum / contact);
    EXPECT_EQ(f.contactArea, contact * cell);
    const maps::ContactForce cf = maps::contactForce(g, threshold, unit, threads);
    EXPECT_EQ(cf.force, force);
    EXPECT_EQ(cf.centreX, mx / force);
    EXPECT_EQ(cf.centreY, my / force);
  }
}

// The pairs that make a force unit, by hand: Pa is N/m^2, so a pressure
// prefix times the square of a length prefix; the inch-pound pairs.
TEST(ForceUnit, PairsNameTheirForceUnit) {
  struct Case {
    const char* pressure;
    const char* length;
    const char* force;  // null: the pair names none
  } cases[] = {
      {"Pa", "m", "N"},      {"kPa", "m", "kN"},    {"MPa", "m", "MN"},    {"GPa", "m", "GN"},
      {"Pa", "mm", "\u00b5N"}, {"kPa", "mm", "mN"}, {"MPa", "mm", "N"},    {"GPa", "mm", "kN"},
      {"Pa", "um", "pN"},    {"kPa", "um", "nN"},   {"MPa", "\u00b5m", "\u00b5N"}, {"GPa", "um", "mN"},
      {"psi", "in", "lbf"},  {"ksi", "in", "kip"},
      {"MPa", "cm", nullptr},  // 100 N: no unit of its own
      {"kPa", "cm", nullptr},  {"psi", "mm", nullptr}, {"MPa", "in", nullptr},
      {"mpa", "mm", nullptr},  {"MPa", "units", nullptr}, {nullptr, "mm", nullptr},
  };
  for (const Case& c : cases) {
    const char* got = maps::forceUnitName(c.pressure, c.length);
    const std::string label = std::string(c.pressure ? c.pressure : "(none)") + " with " + c.length;
    if (c.force == nullptr) {
      EXPECT_EQ(got, nullptr) << label;
    } else {
      ASSERT_NE(got, nullptr) << label;
      EXPECT_STREQ(got, c.force) << label;
    }
  }
}

}  // namespace
