// The film averaged down on its own grid to about the model's bin size, so
// that its grain does not alias when it is sampled at the model's bins.
#pragma once

#include <vector>

#include "contact.h"

namespace match {

// Node (c, r) stands at (x0 + c * dx, y0 + r * dy), the centre of its box.
// Every fraction is of the box's area; the film beyond its scan counts as
// uncovered, with no pressure.
struct Raster {
  int nx = 0, ny = 0;
  double x0 = 0.0, y0 = 0.0, dx = 0.0, dy = 0.0;
  std::vector<double> value;    // mean compared pressure over the box
  std::vector<double> contact;  // the part of the box in contact
  std::vector<double> cover;    // the part of the box that carries a value
  bool footprint = false;       // the film's: only `cover` of a box is measured
};

// Boxes wider than any film deck's grid make no difference; kept within int.
constexpr int kLargestBox = 1 << 16;

// The whole number of fine steps closest to `coarse`, 1 to kLargestBox.
int boxFactor(double fine, double coarse);

// Boxes of kx x ky nodes of `film` (each node stands for its cell of dx x
// dy), starting at node (0, 0); the boxes of the last column and row reach
// beyond the scan when the size is no multiple of the box. Rows of boxes
// are shared over `threads`, each box summed in the same order by any.
Raster boxAverage(const Field& film, int kx, int ky, int threads = 1);

}  // namespace match
