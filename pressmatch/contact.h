// A map made ready for comparison: lengths in the common unit, and only the
// pressures that count as contact.
#pragma once

#include <cstdint>
#include <vector>

#include "grid.h"

namespace match {

// A regular grid of compared pressures: node (c, r) at (x0 + c * dx, y0 + r * dy).
struct Field {
  int nx = 0, ny = 0;
  double x0 = 0.0, y0 = 0.0, dx = 0.0, dy = 0.0;
  std::vector<double> value;        // 0 at or below the threshold, clipped at the limit
  std::vector<std::uint8_t> valid;  // 1 where the node carries a pressure
  int aboveLimit = 0;               // nodes in contact whose pressure the limit cut
  // The nodes that are not valid lie off the film's footprint: nothing is
  // measured there, where without a footprint the film reads 0.
  bool footprint = false;

  double xAt(int c) const { return x0 + c * dx; }
  double yAt(int r) const { return y0 + r * dy; }
  std::size_t index(int c, int r) const {
    return static_cast<std::size_t>(r) * static_cast<std::size_t>(nx) + static_cast<std::size_t>(c);
  }
};

// The field of `grid` with every length times `unitLength`. A pressure above
// `threshold` is contact and kept, min(pressure, limit); at or below it
// counts as 0. Outside marks and nodes in no shell are not valid. Pass an
// infinite limit for none. Parts of the grid are shared over `threads`.
Field compareField(const maps::Grid& grid, double threshold, double unitLength, double limit,
                   int threads = 1);
// The same, taking the grid's values for the field's: a large film's copy
// (and its first touch of every page) saved. The grid keeps its marks.
Field compareField(maps::Grid&& grid, double threshold, double unitLength, double limit,
                   int threads = 1);

}  // namespace match
