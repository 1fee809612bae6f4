// Contact area on the sphere that a disc deck was flattened from. The
// flattening takes the point at chord d from the pole to the disc radius
// rho = 2 r atan(d / 2r), around the pole at the grid's origin; it keeps
// directions about the pole but not areas.
#pragma once

#include "figures.h"
#include "grid.h"
#include "report.h"
#include "status.h"

namespace maps {

// dA_sphere / dA_disc at disc radius `rho` for a sphere of radius `r`:
// with u = rho / 2r, tan(u) / (u cos^2(u)) (1 at the pole). Beyond
// rho = pi r / 2 (u = pi / 4, the far pole) no point of the sphere lands,
// and the factor is 0.
double sphereAreaFactor(double rho, double r);

// The sphere area of the disc region x0..x1 by y0..y1: the factor
// integrated over it with 4 x 4 Gauss-Legendre points.
double sphereAreaOf(double x0, double x1, double y0, double y1, double r);

// The same region on the sphere, with the same points: its area and the
// integral of the sphere's inward unit normal over it, in the frame whose
// origin is the sphere's centre, x and y those of the disc and z from the
// centre to the pole (the normal of the pole's cell points along -z).
struct SphereCell {
  double area = 0.0;
  double normalX = 0.0, normalY = 0.0, normalZ = 0.0;
};
SphereCell sphereCellOf(double x0, double x1, double y0, double y1, double r);

// The radius of the disc that a hemisphere of radius `r` flattens to: its
// rim, at chord r sqrt(2) from the pole, lands at 2 r atan(sqrt(2) / 2),
// about 1.231 r.
double hemisphereDiscRadius(double r);

// Whether the disc of disc deck `deckNumber` of `path` (discRadiusOf its
// grid) can have been flattened from a hemisphere of radius `r`, both in
// grid units: ok, or usageShown after printing the line that gives the
// largest disc such a sphere gives. A fitted sphere's rim nodes stand a
// little off it, so a disc up to a thousandth larger passes.
Status checkSphereRadius(const Grid& grid, double r, const LengthUnit& unit, int deckNumber,
                         const char* path);

// Over the cells (dx by dy around each node) inContact at `threshold`:
// their sphere area and the sum of each one's normal integral (sphereCellOf)
// times its pressure, in grid units squared (times the pressure).
struct SphereContact {
  double area = 0.0;
  double loadX = 0.0, loadY = 0.0, loadZ = 0.0;
};
SphereContact sphereContactOf(const Grid& grid, double threshold, double r);

// Its area alone.
double sphereContactArea(const Grid& grid, double threshold, double r);

}  // namespace maps
