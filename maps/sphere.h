// Contact area on the sphere that a disc deck was flattened from. The
// flattening takes the point at chord d from the pole to the disc radius
// rho = 2 r atan(d / 2r), around the pole at the grid's origin; it keeps
// directions about the pole but not areas.
#pragma once

#include "grid.h"

namespace maps {

// dA_sphere / dA_disc at disc radius `rho` for a sphere of radius `r`:
// with u = rho / 2r, tan(u) / (u cos^2(u)) (1 at the pole). Beyond
// rho = pi r / 2 (u = pi / 4, the far pole) no point of the sphere lands,
// and the factor is 0.
double sphereAreaFactor(double rho, double r);

// The sphere area of the disc region x0..x1 by y0..y1: the factor
// integrated over it with 4 x 4 Gauss-Legendre points.
double sphereAreaOf(double x0, double x1, double y0, double y1, double r);

// The sphere area of the cells (dx by dy around each node) whose pressure is
// above `threshold`, in grid units squared.
double sphereContactArea(const Grid& grid, double threshold, double r);

}  // namespace maps
