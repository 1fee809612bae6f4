#include "contact.h"

#include <algorithm>

#include "parallel.h"

namespace match {

Field compareField(const maps::Grid& grid, double threshold, double unitLength, double limit,
                   int threads) {
  Field f;
  f.nx = grid.nx;
  f.ny = grid.ny;
  f.x0 = grid.x0 * unitLength;
  f.y0 = grid.y0 * unitLength;
  f.dx = grid.dx * unitLength;
  f.dy = grid.dy * unitLength;
  f.value.assign(grid.value.size(), 0.0);
  f.valid.assign(grid.value.size(), 0);
  // Each node on its own; the count of each part added up after.
  constexpr std::size_t kPart = 1 << 16;
  const std::size_t size = grid.value.size();
  const int parts = static_cast<int>((size + kPart - 1) / kPart);
  std::vector<int> above(static_cast<std::size_t>(parts), 0);
  frame::parallelFor(parts, threads, [&](int part) {
    const std::size_t from = static_cast<std::size_t>(part) * kPart;
    const std::size_t to = std::min(size, from + kPart);
    int count = 0;
    for (std::size_t i = from; i < to; ++i) {
      if (grid.mark[i] != maps::Mark::pressure) continue;
      f.valid[i] = 1;
      const double p = grid.value[i];
      if (!(p > threshold)) continue;
      if (p > limit) {
        f.value[i] = limit;
        ++count;
      } else {
        f.value[i] = p;
      }
    }
    above[static_cast<std::size_t>(part)] = count;
  });
  for (int count : above) f.aboveLimit += count;
  return f;
}

}  // namespace match
