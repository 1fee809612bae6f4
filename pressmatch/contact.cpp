#include "contact.h"

namespace match {

Field compareField(const maps::Grid& grid, double threshold, double unitLength, double limit) {
  Field f;
  f.nx = grid.nx;
  f.ny = grid.ny;
  f.x0 = grid.x0 * unitLength;
  f.y0 = grid.y0 * unitLength;
  f.dx = grid.dx * unitLength;
  f.dy = grid.dy * unitLength;
  f.value.assign(grid.value.size(), 0.0);
  f.valid.assign(grid.value.size(), 0);
  for (std::size_t i = 0; i < grid.value.size(); ++i) {
    if (grid.mark[i] != maps::Mark::pressure) continue;
    f.valid[i] = 1;
    const double p = grid.value[i];
    if (!(p > threshold)) continue;
    if (p > limit) {
      f.value[i] = limit;
      ++f.aboveLimit;
    } else {
      f.value[i] = p;
    }
  }
  return f;
}

}  // namespace match
