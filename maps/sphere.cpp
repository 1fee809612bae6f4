/*
 * Carries areas and pressures from the flattened disc back to the sphere by numerical integration.
 * sphereContactOf visits the nodes in contact and hands each one's cell to sphereCellOf, which
 * samples sphereAreaFactor at 16 points and sums area and inward normal together. The functions
 * that give an area alone call these two and drop the rest, so both ways agree. Lengths are in
 * grid units, with the pole at the grid's origin, and `r` must be above 0 because it divides.
 */
#include "sphere.h"

#include <cmath>
#include <cstdio>

namespace maps {
namespace {

constexpr double kQuarterPi = 0.78539816339744830962;

// Gauss-Legendre points and weights on -1..1.
constexpr double kPoint[4] = {-0.86113631159405257522, -0.33998104358485626480,
                              0.33998104358485626480, 0.86113631159405257522};
// The weights add up to 2 along each axis, so a factor of 1 everywhere gives 4 hx hy, the cell's
// plain area.
constexpr double kWeight[4] = {0.34785484513745385737, 0.65214515486254614263,
                               0.65214515486254614263, 0.34785484513745385737};

}  // namespace

double sphereAreaFactor(double rho, double r) {
  const double u = rho / (2.0 * r);
  // Avoids 0 / 0 at the pole; the factor differs from 1 by about 4/3 u^2 here, less than a double
  // can show.
  if (u < 1e-8) return 1.0;
  // A true jump, not a fade: just inside this limit the factor is near 8 / pi, about 2.55.
  if (u >= kQuarterPi) return 0.0;
  const double c = std::cos(u);
  // The cap within chord d has area pi d^2, and d = 2r tan(u); its derivative over that of pi
  // rho^2 gives this. At u = 0.5 it is about 1.419.
  return std::tan(u) / (u * c * c);
}

double hemisphereDiscRadius(double r) { return 2.0 * r * std::atan(std::sqrt(0.5)); }

Status checkSphereRadius(const Grid& grid, double r, const LengthUnit& unit, int deckNumber,
                         const char* path) {
  const double disc = discRadiusOf(grid), largest = hemisphereDiscRadius(r);
  // For r = 10 the largest disc is about 12.310, and one up to about 12.322 passes.
  if (!(disc > largest * (1.0 + 1e-3))) return ok;
  // The radius appears twice: first unscaled, in grid units, then converted like the other
  // lengths.
  std::printf("-radius %.6g cannot have made the disc of deck %d of %s (radius %.6g %s): a hemisphere "
              "of radius %.6g %s flattens to a disc of radius at most %.6g %s\n",
              r, deckNumber, path, disc * unit.length, unit.name, r * unit.length, unit.name,
              largest * unit.length, unit.name);
  return usageShown;
}

SphereCell sphereCellOf(double x0, double x1, double y0, double y1, double r) {
  const double hx = (x1 - x0) / 2.0, mx = (x1 + x0) / 2.0;
  const double hy = (y1 - y0) / 2.0, my = (y1 + y0) / 2.0;
  SphereCell cell;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const double x = mx + hx * kPoint[i];
      const double y = my + hy * kPoint[j];
      const double rho = std::hypot(x, y);
      const double a = kWeight[i] * kWeight[j] * sphereAreaFactor(rho, r);
      cell.area += a;
      // Needs the skip above: past the far pole t exceeds 1 and the square root below would be
      // NaN.
      if (a == 0.0) continue;  // beyond the far pole: no point of the sphere
      // The point at polar angle theta lands at tan(rho / 2r) = sin(theta / 2).
      const double t = std::tan(rho / (2.0 * r));
      // Double-angle formulas from sin(theta / 2) = t; on a hemisphere's rim t^2 = 0.5, giving
      // sine 1 and cosine 0.
      const double sinTheta = 2.0 * t * std::sqrt(1.0 - t * t), cosTheta = 1.0 - 2.0 * t * t;
      // Dividing by rho turns (x, y) into a direction; at the pole itself there is none, and the
      // sideways part is 0.
      const double toward = rho > 0.0 ? sinTheta / rho : 0.0;
      // Subtracted because the outward normal is (sinTheta x / rho, sinTheta y / rho, cosTheta)
      // and the inward one is wanted.
      cell.normalX -= a * toward * x;
      cell.normalY -= a * toward * y;
      cell.normalZ -= a * cosTheta;
    }
  }
  // Scaled as the area always was, so that it keeps its last bits.
  cell.area = cell.area * hx * hy;
  cell.normalX = cell.normalX * hx * hy;
  cell.normalY = cell.normalY * hx * hy;
  cell.normalZ = cell.normalZ * hx * hy;
  return cell;
}

double sphereAreaOf(double x0, double x1, double y0, double y1, double r) {
  return sphereCellOf(x0, x1, y0, y1, r).area;
}

SphereContact sphereContactOf(const Grid& grid, double threshold, double r) {
  SphereContact sum;
  for (int row = 0; row < grid.ny; ++row) {
    const double y = grid.yAt(row);
    for (int c = 0; c < grid.nx; ++c) {
      const std::size_t at = grid.index(c, row);
      if (!inContact(grid, at, threshold)) continue;
      const double x = grid.xAt(c);
      const SphereCell cell = sphereCellOf(x - grid.dx / 2.0, x + grid.dx / 2.0, y - grid.dy / 2.0,
                                           y + grid.dy / 2.0, r);
      // One pressure holds for the whole cell, so it can multiply the integrated normal.
      const double p = grid.value[at];
      sum.area += cell.area;
      sum.loadX += p * cell.normalX;
      sum.loadY += p * cell.normalY;
      sum.loadZ += p * cell.normalZ;
    }
  }
  return sum;
}

double sphereContactArea(const Grid& grid, double threshold, double r) {
  return sphereContactOf(grid, threshold, r).area;
}

}  // namespace maps
