// The contact area on the sphere against the closed form of a spherical
// cap, 2 pi r^2 (1 - cos theta), and the area factor against the cap area's
// derivative.
#include <gtest/gtest.h>

#include <cmath>

#include "sphere.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The disc radius of the polar angle `theta` on a sphere of radius r: the
// chord 2 r sin(theta / 2) flattened to 2 r atan(chord / 2r).
double discRadius(double theta, double r) { return 2.0 * r * std::atan(std::sin(theta / 2.0)); }

// The cap area inside disc radius rho, from the inverse of the flattening.
double capArea(double rho, double r) {
  const double theta = 2.0 * std::asin(std::tan(rho / (2.0 * r)));
  return 2.0 * kPi * r * r * (1.0 - std::cos(theta));
}

TEST(SphereArea, FactorIsTheCapAreasGrowthPerDiscArea) {
  const double r = 20.0;
  for (double rho : {0.5, 5.0, 12.0, 20.0, 24.0}) {
    const double h = 1e-4;
    const double growth = (capArea(rho + h, r) - capArea(rho - h, r)) / (2.0 * h);
    EXPECT_NEAR(maps::sphereAreaFactor(rho, r), growth / (2.0 * kPi * rho), 1e-6) << rho;
  }
  EXPECT_EQ(maps::sphereAreaFactor(0.0, r), 1.0);
  EXPECT_EQ(maps::sphereAreaFactor(kPi * r / 2.0 + 1e-9, r), 0.0);  // beyond the far pole
}

// A 200 x 200 disc deck over the whole hemisphere, contact inside the cap.
TEST(SphereArea, CapsFrom20DegreesToTheRimWithinHalfAPercent) {
  const double r = 20.0;
  const int n = 200;
  const double rim = discRadius(kPi / 2.0, r);
  maps::Grid g;
  g.nx = g.ny = n;
  g.dx = g.dy = 2.0 * rim / n;
  g.x0 = g.y0 = -rim + g.dx / 2.0;
  g.value.assign(static_cast<std::size_t>(n * n), 0.0);
  g.mark.assign(static_cast<std::size_t>(n * n), maps::Mark::pressure);
  for (int degrees = 20; degrees <= 90; degrees += 5) {
    const double theta = degrees * kPi / 180.0;
    const double edge = discRadius(theta, r);
    for (int row = 0; row < n; ++row)
      for (int c = 0; c < n; ++c)
        g.value[g.index(c, row)] = std::hypot(g.xAt(c), g.yAt(row)) <= edge ? 2.0 : 0.0;
    const double exact = 2.0 * kPi * r * r * (1.0 - std::cos(theta));
    const double area = maps::sphereContactArea(g, 1.0, r);
    EXPECT_NEAR(area / exact, 1.0, 0.005) << degrees << " degrees";
  }
}

TEST(SphereArea, OneCellIntegratesTheFactor) {
  // A cell at the pole: nearly flat; a cell straddling nothing but the far
  // side of the reach: nothing.
  const double r = 10.0;
  EXPECT_NEAR(maps::sphereAreaOf(-0.01, 0.01, -0.01, 0.01, r), 0.0004, 1e-9);
  EXPECT_EQ(maps::sphereAreaOf(20.0, 21.0, 20.0, 21.0, r), 0.0);
}

}  // namespace
