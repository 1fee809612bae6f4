// Sphere fit and frame transforms on clouds whose results are known in
// closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cloud.h"
#include "hemisphere.h"

namespace {

using cloudtest::exactDome;
using cloudtest::modelOf;
using domeflat::Hemisphere;
using domeflat::Point3;

// Builds the exact text fitSphere is expected to print, so the spellings "Intitial" and
// "iterrations" have to match the program letter for letter. Radius and origin come in as ready
// text because a fit that doesn't converge prints plain zeros there, whatever the guess was.
std::string fitLines(const char* guess, const char* radius, const char* origin, int passes) {
  return std::string(" Intitial origin guess: ") + guess + "\n Fit sphere with\n    radius:" + radius +
         "\n    origin: " + origin + "\n after " + std::to_string(passes) + " iterrations\n";
}

// The table covers how a fit starts and how it ends. A pass limit of 0 or -4 runs no pass and
// fails, even when the guess is already the centre. With no nodes the mean is 0 / 0, and since the
// text is compared whole, that case also relies on how the platform prints a NaN.
TEST(FitSphere, StartValuesConvergenceAndPassLimit) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<Point3> nodes;
    Point3 origin;
    int maxitrs;
    bool ok;
    std::string printed;
  } cases[] = {
      // The start value is the centre: the first pass reproduces it.
      {"exact start", exactDome(), {1, 2, 3}, 100, true,
       fitLines("1.000000 2.000000 3.000000", "5", "a=1 b=2 c=3", 0)},
      // All zero: the node mean (1, 2, 4) is the start; the fit needs passes.
      {"mean start", exactDome(), {0, 0, 0}, 3, false,
       fitLines("1.000000 2.000000 4.000000", "0", "a=0 b=0 c=0", 3)},
      // One non-zero value: the guess is used as it stands, zeros included.
      {"partial start", exactDome(), {0, 0, 5}, 2, false,
       fitLines("0.000000 0.000000 5.000000", "0", "a=0 b=0 c=0", 2)},
      {"no passes", exactDome(), {1, 2, 3}, 0, false,
       fitLines("1.000000 2.000000 3.000000", "0", "a=0 b=0 c=0", 0)},
      {"negative passes", exactDome(), {1, 2, 3}, -4, false,
       fitLines("1.000000 2.000000 3.000000", "0", "a=0 b=0 c=0", 0)},
      {"no nodes", {}, {0, 0, 0}, 2, false, fitLines("-nan -nan -nan", "0", "a=0 b=0 c=0", 2)},
      // A node at the centre is left out of the sums but the divisor stays 6.
      {"node at centre", {{1, 2, 8}, {6, 2, 3}, {-4, 2, 3}, {1, 7, 3}, {1, -3, 3}, {1, 2, 3}}, {1, 2, 3}, 1,
       false, " Intitial origin guess: 1.000000 2.000000 3.000000\n warning: found Li term equal to 0\n"
              " Fit sphere with\n    radius:0\n    origin: a=0 b=0 c=0\n after 1 iterrations\n"},
      {"not a number", {{nan, 0, 0}, {1, 0, 0}}, {1, 1, 1}, 1, false,
       " Intitial origin guess: 1.000000 1.000000 1.000000\n warning: found Li term equal to 0\n"
       " Fit sphere with\n    radius:0\n    origin: a=0 b=0 c=0\n after 1 iterrations\n"},
  };
  for (const auto& c : cases) {
    // The third coordinate set is the starting guess, not a result: only a fit that converges may
    // write the model's origin.
    auto m = modelOf(c.nodes, 1, 1, c.origin);
    testing::internal::CaptureStdout();
    const bool ok = m->fitSphere(c.maxitrs);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.name;
    EXPECT_EQ(ok, c.ok) << c.name;
    // Exact equality holds here because the one converging case starts on the centre, so no
    // rounding builds up over passes.
    if (c.ok) {
      EXPECT_EQ(m->radius, 5.0);
      EXPECT_EQ(m->originX, 1.0);
      EXPECT_EQ(m->originY, 2.0);
      EXPECT_EQ(m->originZ, 3.0);
    } else {
      // A failed fit leaves radius and origin at zero. The guess (1, 2, 3) must not show up in
      // originX, or a caller could take it for a fitted centre.
      EXPECT_EQ(m->radius, 0.0) << c.name;
      EXPECT_EQ(m->originX, 0.0) << c.name;
    }
  }
}

TEST(FitSphere, FindsAnOffsetSphereFromTheMean) {
  // A full ring of rim points and a pole: the mean lies off the centre.
  std::vector<Point3> nodes{{10, -5, 50}};
  // Each full ring cancels out in x and y, so the mean is off only in z. The 145 nodes average
  // about 9.13 above the centre, near z = 39.13 instead of 30, and the fit has to work its way
  // down from there.
  for (int j = 0; j < 36; ++j) {
    const double phi = j * (2.0 * M_PI / 36);
    // Angles are measured from the pole, so the last one puts its ring at the centre's height, z =
    // 30.
    for (double theta : {0.4, 0.9, 1.3, M_PI / 2})
      nodes.push_back({10 + 20 * std::sin(theta) * std::cos(phi), -5 + 20 * std::sin(theta) * std::sin(phi),
                       30 + 20 * std::cos(theta)});
  }
  auto m = modelOf(nodes);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(m->fitSphere(1000));
  testing::internal::GetCapturedStdout();
  // The passes stop once the result has settled, not at an exact value, hence a tolerance where
  // the exact start above allows equality.
  EXPECT_NEAR(m->radius, 20.0, 1e-6);
  EXPECT_NEAR(m->originX, 10.0, 1e-6);
  EXPECT_NEAR(m->originY, -5.0, 1e-6);
  EXPECT_NEAR(m->originZ, 30.0, 1e-6);
}

// Sets the fit's result by hand, so the transform tests start from exact numbers and don't fail
// when only fitSphere is wrong.
std::unique_ptr<Hemisphere> fittedDome() {
  auto m = modelOf(exactDome());
  m->radius = 5.0;
  m->originX = 1.0;
  m->originY = 2.0;
  m->originZ = 3.0;
  return m;
}

TEST(Transforms, DistanceCrossAndSphereSurface) {
  // The offsets are 3, 4 and 0, a right triangle with the whole-number result 5.
  EXPECT_EQ(Hemisphere::distance(1, 2, 3, 4, 6, 3), 5.0);
  Point3 out;
  EXPECT_TRUE(Hemisphere::cross({1, 0, 0}, {0, 1, 0}, out));
  EXPECT_EQ(out.x, 0.0);
  EXPECT_EQ(out.y, 0.0);
  EXPECT_EQ(out.z, 1.0);
  // Worked out: 2*6 - 3*5 = -3, 3*4 - 1*6 = 6, 1*5 - 2*4 = -3. With no zero among the inputs, a
  // swapped term or sign shows up, which the unit vectors above could hide.
  Hemisphere::cross({1, 2, 3}, {4, 5, 6}, out);
  EXPECT_EQ(out.x, -3.0);
  EXPECT_EQ(out.y, 6.0);
  EXPECT_EQ(out.z, -3.0);

  auto m = fittedDome();
  struct Case {
    Point3 p;
    bool ok;
    Point3 want;
  } cases[] = {
      {{1, 2, 8}, true, {1, 2, 8}},     // on the sphere: stays
      {{1, 2, 13}, true, {1, 2, 8}},    // twice the radius: halfway back
      {{-9, 2, 3}, true, {-4, 2, 3}},
      {{1, 2, 3}, false, {1, 2, 3}},    // the centre: refused, left as it was
      {{1, std::numeric_limits<double>::quiet_NaN(), 3}, false, {1, 0, 3}},
  };
  for (const auto& c : cases) {
    // toSphereSurface changes its arguments in place, so it gets a copy and the table row stays as
    // written. For (1, 2, 13) the offset from the centre is 10 along z, scaled by 5 / 10, which
    // gives z = 3 + 5 = 8.
    Point3 p = c.p;
    EXPECT_EQ(m->toSphereSurface(p.x, p.y, p.z), c.ok);
    EXPECT_EQ(p.x, c.want.x);
    // A NaN equals nothing, itself included, so y can't be compared in that row; x and z still
    // show that the refused point was left alone.
    if (!std::isnan(c.p.y)) {
      EXPECT_EQ(p.y, c.want.y);
    }
    EXPECT_EQ(p.z, c.want.z);
  }
}

TEST(Transforms, SphereStageStopsAtANodeOnTheCentre) {
  auto m = modelOf({{1, 2, 13}, {1, 2, 3}, {1, 2, 13}});
  m->radius = 5.0;
  m->originX = 1.0;
  m->originY = 2.0;
  m->originZ = 3.0;
  // The stage works through the nodes in order and doesn't undo anything: node 0 has already moved
  // from 13 to 8 when node 1 stops it, and node 2 is never reached. After a false return the cloud
  // is partly projected.
  EXPECT_FALSE(m->toSphere());
  EXPECT_EQ(m->z[0], 8.0);
  EXPECT_EQ(m->z[2], 13.0);
}

TEST(Transforms, FemurFrameOfAnExactDiameter) {
  auto m = fittedDome();
  testing::internal::CaptureStdout();
  // Anterior and posterior lie opposite each other, so their midpoint is the centre (1, 2, 3), and
  // lateral is at a right angle to both. That makes the printed results equal to their "should be"
  // lines. The posterior point, 5 from the centre along -y, becomes (5, 0, -5).
  ASSERT_TRUE(m->toFemurFrame({1, 7, 3}, {6, 2, 3}, {1, -3, 3}));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " Fit anterior  to sphere: 1.000000 7.000000 3.000000\n"
            " Fit lateral   to sphere: 6.000000 2.000000 3.000000\n"
            " Fit posterior to sphere: 1.000000 -3.000000 3.000000\n"
            " Calculated midpoint to sphere: 1.000000 2.000000 3.000000\n"
            " Fit lateral to femur:   0.000000   5.000000  -5.000000\n"
            "      should be about:   0.000000   5.000000  -5.000000\n"
            " Fit posterior to femur:   5.000000   0.000000  -5.000000\n"
            "        should be about:   5.000000   0.000000  -5.000000\n"
            " Fit origin to femur:   0.000000   0.000000  -5.000000\n"
            "          should be :   0.000000   0.000000  -5.000000\n");
  // Pole to the origin, rim points at the height of the centre (0, 0, -r);
  // x points to the posterior side, y to the lateral one.
  const Point3 want[] = {{0, 0, 0}, {0, 5, -5}, {0, -5, -5}, {-5, 0, -5}, {5, 0, -5}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(m->x[i], want[i].x) << i;
    EXPECT_EQ(m->y[i], want[i].y) << i;
    EXPECT_EQ(m->z[i], want[i].z) << i;
  }
  // The stored centre has to move along with the nodes, since the new frame has its zero at the
  // pole; the radius is unaffected.
  EXPECT_EQ(m->originX, 0.0);
  EXPECT_EQ(m->originY, 0.0);
  EXPECT_EQ(m->originZ, -5.0);
  EXPECT_EQ(m->radius, 5.0);
}

TEST(Transforms, FemurFrameOfATiltedCloudKeepsNodesOnTheSphere) {
  // Landmarks off the ideal places: the frame still puts every node at
  // distance r from (0, 0, -r).
  auto m = fittedDome();
  testing::internal::CaptureStdout();
  ASSERT_TRUE(m->toFemurFrame({2, 6, 4}, {6, 3, 3.5}, {0, -3, 3}));
  testing::internal::GetCapturedStdout();
  for (int i = 0; i < m->numNodes; ++i) {
    EXPECT_NEAR(Hemisphere::distance(m->x[i], m->y[i], m->z[i], 0, 0, -5), 5.0, 1e-12) << i;
    // A sphere of radius 5 around (0, 0, -5) reaches from z = -10 up to 0; the small margin takes
    // up rounding.
    EXPECT_LE(m->z[i], 1e-12);
    EXPECT_GE(m->z[i], -10.0 - 1e-12);
  }
}

// A landmark on the centre gives no direction to project along. Where lateral coincides with
// anterior or posterior, all three points lie on one line and span no plane, so no axes can be
// built from them.
TEST(Transforms, FemurFrameRefusesDegenerateLandmarks) {
  struct Case {
    const char* name;
    Point3 a, l, p;
  } cases[] = {
      {"anterior at centre", {1, 2, 3}, {6, 2, 3}, {1, -3, 3}},
      {"lateral at centre", {1, 7, 3}, {1, 2, 3}, {1, -3, 3}},
      {"posterior at centre", {1, 7, 3}, {6, 2, 3}, {1, 2, 3}},
      {"lateral at the midpoint", {1, 7, 3}, {1, 7, 3}, {1, -3, 3}},
      {"all on one line", {1, 7, 3}, {1, -3, 3}, {1, -3, 3}},
      {"not a number", {1, 7, 3}, {6, std::numeric_limits<double>::quiet_NaN(), 3}, {1, -3, 3}},
  };
  for (const auto& c : cases) {
    // A new model for each row keeps a row that did change its nodes from affecting the next one.
    auto m = fittedDome();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(m->toFemurFrame(c.a, c.l, c.p)) << c.name;
    testing::internal::GetCapturedStdout();
    // 8 and 3 are the heights of pole and centre before the transform; a completed one would leave
    // 0 and -5. All landmarks must therefore be checked before the first node is touched.
    EXPECT_EQ(m->z[0], 8.0) << c.name << ": nodes changed";
    EXPECT_EQ(m->originZ, 3.0) << c.name;
  }
}

TEST(Transforms, PlaneFlattensOntoTheDisc) {
  const double r = 5.0;
  // A node at angle t from the pole lands 2 r atan(sin(t / 2)) from the centre. At the rim t is 90
  // degrees, so the factor is 2 atan(0.7071) = 1.23096.
  const double rim = 1.2309594173407747 * r;
  // In femur coordinates: the pole, four rim points, one on the far side.
  auto m = modelOf({{0, 0, 0}, {0, 5, -5}, {0, -5, -5}, {-5, 0, -5}, {5, 0, -5}, {-3, -4, -5}});
  m->radius = r;
  ASSERT_TRUE(m->toPlane());
  // The pole has no direction in x and y, and dividing by its zero length would give NaN, which
  // these comparisons would catch.
  EXPECT_EQ(m->x[0], 0.0);  // the pole lands at the centre
  EXPECT_EQ(m->y[0], 0.0);
  EXPECT_NEAR(m->y[1], rim, 1e-15);
  EXPECT_NEAR(m->x[1], 0.0, 1e-15);
  EXPECT_NEAR(m->y[2], -rim, 1e-15);
  EXPECT_EQ(m->x[3], -rim);  // negative x stays negative
  EXPECT_EQ(m->x[4], rim);
  // Node 5 is also on the rim, as 3 and 4 give a length of 5; its direction (-0.6, -0.8) must
  // survive the flattening.
  EXPECT_NEAR(m->x[5], -0.6 * rim, 1e-14);
  EXPECT_NEAR(m->y[5], -0.8 * rim, 1e-14);
  for (int i = 0; i < m->numNodes; ++i) EXPECT_EQ(m->z[i], 0.0);
  EXPECT_EQ(m->width, rim + rim);
  // The two y values may differ in their last bits, so the expected height is taken from whichever
  // is larger.
  EXPECT_EQ(m->height, std::fabs(m->y[1]) > std::fabs(m->y[2]) ? 2 * std::fabs(m->y[1]) : 2 * std::fabs(m->y[2]));
  EXPECT_EQ(m->originX, 0.0);
  EXPECT_EQ(m->originY, 0.0);
  EXPECT_EQ(m->originZ, -2.0);
}

TEST(Transforms, PlaneWidthOfAOneSidedCloud) {
  auto m = modelOf({{0, 0, 0}, {3, 0, -1}, {4, 1, -2}});
  m->radius = 5.0;
  ASSERT_TRUE(m->toPlane());
  // The width is twice the farthest reach from the centre, not the span from smallest to largest
  // x. For a cloud on one side the span would be half as wide, and the disc would no longer be
  // centred on the pole.
  const double reach = std::max(std::fabs(m->x[1]), std::fabs(m->x[2]));
  EXPECT_GT(m->x[1], 0.0);
  EXPECT_EQ(m->width, reach + reach);
}

}  // namespace
