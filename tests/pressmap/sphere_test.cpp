// The contact area on the sphere against the closed form of a spherical
// cap, 2 pi r^2 (1 - cos theta), and the area factor against the cap area's
// derivative.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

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

// An n x n grid of bins over the disc of the whole hemisphere of radius r.
maps::Grid hemisphereGrid(int n, double r) {
  const double rim = discRadius(kPi / 2.0, r);
  maps::Grid g;
  g.nx = g.ny = n;
  g.dx = g.dy = 2.0 * rim / n;
  g.x0 = g.y0 = -rim + g.dx / 2.0;
  g.value.assign(static_cast<std::size_t>(n * n), 0.0);
  g.mark.assign(static_cast<std::size_t>(n * n), maps::Mark::pressure);
  return g;
}

// A 200 x 200 disc deck over the whole hemisphere, contact inside the cap.
TEST(SphereArea, CapsEvery5DegreesFrom20ToTheRimWithinHalfAPercent) {
  const double r = 20.0;
  const int n = 200;
  maps::Grid g = hemisphereGrid(n, r);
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

// Scanned every 0.05 degrees from 20 degrees to the rim, a cap drawn on the
// bins (a node in contact when it lies in the cap) against its closed form:
// within 0.8 % at 200 x 200 bins and 0.3 % at 400 x 400, as the README
// says. The error is that of whole bins along the cap's edge. The areas of
// the bins in contact are summed in order of their distance from the pole,
// and checked against sphereContactArea itself every 5 degrees.
TEST(SphereArea, CapsScannedEveryTwentiethOfADegreeWithinTheStatedAccuracy) {
  const double r = 20.0;
  for (const auto& [n, bound] : {std::pair{200, 0.008}, std::pair{400, 0.003}}) {
    maps::Grid g = hemisphereGrid(n, r);
    std::vector<std::pair<double, double>> cells;  // distance from the pole, sphere area
    for (int row = 0; row < n; ++row)
      for (int c = 0; c < n; ++c) {
        const double x = g.xAt(c), y = g.yAt(row);
        cells.emplace_back(std::hypot(x, y),
                           maps::sphereAreaOf(x - g.dx / 2, x + g.dx / 2, y - g.dy / 2, y + g.dy / 2, r));
      }
    std::sort(cells.begin(), cells.end());
    double worst = 0.0, sum = 0.0, worstAt = 0.0;
    std::size_t in = 0;
    for (int step = 0; step <= 1400; ++step) {
      const double theta = (20.0 + 0.05 * step) * kPi / 180.0;
      const double edge = discRadius(theta, r);
      for (; in < cells.size() && cells[in].first <= edge; ++in) sum += cells[in].second;
      const double exact = 2.0 * kPi * r * r * (1.0 - std::cos(theta));
      if (std::fabs(sum / exact - 1.0) > std::fabs(worst)) {
        worst = sum / exact - 1.0;
        worstAt = 20.0 + 0.05 * step;
      }
      if (step % 100 == 0) {
        for (int row = 0; row < n; ++row)
          for (int c = 0; c < n; ++c)
            g.value[g.index(c, row)] = std::hypot(g.xAt(c), g.yAt(row)) <= edge ? 2.0 : 0.0;
        EXPECT_NEAR(maps::sphereContactArea(g, 1.0, r) / sum, 1.0, 1e-12) << n << " bins, step " << step;
      }
    }
    EXPECT_LT(std::fabs(worst), bound) << n << " bins";
    if (n == 200) {  // the README's worst: +0.80 % at 22.05 degrees
      EXPECT_NEAR(worst, 0.0080, 0.00005);
      EXPECT_NEAR(worstAt, 22.05, 1e-9);
    }
  }
}

// One large cell, where the factor is far from constant: the 4 x 4 Gauss
// points against a fine sum of the factor's closed form (a single point at
// the cell's middle is 4 % off).
TEST(SphereArea, ALargeCellIntegratesTheFactorClosely) {
  const double r = 10.0, side = 8.0;
  const int m = 2000;
  double brute = 0.0;
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < m; ++j) {
      const double u = std::hypot((i + 0.5) * side / m, (j + 0.5) * side / m) / (2.0 * r);
      brute += std::tan(u) / (u * std::cos(u) * std::cos(u));
    }
  brute *= (side / m) * (side / m);
  EXPECT_NEAR(maps::sphereAreaOf(0.0, side, 0.0, side, r) / brute, 1.0, 1e-6);
}

// Contact is a pressure above the threshold: nodes at it, outside marks and
// nodes in no shell add nothing. On a sphere far larger than the grid each
// cell counts its flat area.
TEST(SphereArea, CountsOnlyPressuresAboveTheThreshold) {
  maps::Grid g;
  g.nx = 3;
  g.ny = 2;
  g.dx = 1.0;
  g.dy = 0.5;
  g.value = {0.5, 1.0, 1.5, 1.0, 500.0, 2.0};
  g.mark = {maps::Mark::pressure, maps::Mark::pressure, maps::Mark::pressure,
            maps::Mark::none,     maps::Mark::outside,  maps::Mark::pressure};
  EXPECT_NEAR(maps::sphereContactArea(g, 1.0, 1e9), 2 * 0.5, 1e-9);
  EXPECT_EQ(maps::sphereContactArea(g, 2.0, 1e9), 0.0);
}

TEST(SphereArea, TheRimOfAHemisphereIsTheLargestDisc) {
  for (double r : {1.0, 19.9998, 1e4}) EXPECT_NEAR(maps::hemisphereDiscRadius(r), discRadius(kPi / 2.0, r), 1e-12 * r);
}

TEST(SphereArea, OneCellIntegratesTheFactor) {
  // A cell at the pole: nearly flat; a cell straddling nothing but the far
  // side of the reach: nothing.
  const double r = 10.0;
  EXPECT_NEAR(maps::sphereAreaOf(-0.01, 0.01, -0.01, 0.01, r), 0.0004, 1e-9);
  EXPECT_EQ(maps::sphereAreaOf(20.0, 21.0, 20.0, 21.0, r), 0.0);
}

}  // namespace
