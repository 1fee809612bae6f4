#include "contact.h"

#include <algorithm>
#include <utility>

#include "parallel.h"

namespace match {

namespace {

// The lengths of `grid` times `unitLength`, without the nodes.
Field shapeOf(const maps::Grid& grid, double unitLength) {
  Field f;
  f.nx = grid.nx;
  f.ny = grid.ny;
  f.x0 = grid.x0 * unitLength;
  f.y0 = grid.y0 * unitLength;
  f.dx = grid.dx * unitLength;
  f.dy = grid.dy * unitLength;
  return f;
}

// Each node of `pressure` (which `f.value` may be) into f.value and f.valid;
// parts of the grid on `threads`, the count of each part added up after.
void classify(Field& f, const double* pressure, const std::vector<maps::Mark>& mark,
              double threshold, double limit, int threads) {
  constexpr std::size_t kPart = 1 << 16;
  const std::size_t size = mark.size();
  const int parts = static_cast<int>((size + kPart - 1) / kPart);
  std::vector<int> above(static_cast<std::size_t>(parts), 0);
  double* value = f.value.data();
  std::uint8_t* valid = f.valid.data();
  frame::parallelFor(parts, threads, [&](int part) {
    const std::size_t from = static_cast<std::size_t>(part) * kPart;
    const std::size_t to = std::min(size, from + kPart);
    int count = 0;
    for (std::size_t i = from; i < to; ++i) {
      const double p = pressure[i];
      const bool on = mark[i] == maps::Mark::pressure;
      valid[i] = on ? 1 : 0;
      if (!on || !(p > threshold)) {
        value[i] = 0.0;
      } else if (p > limit) {
        value[i] = limit;
        ++count;
      } else {
        value[i] = p;
      }
    }
    above[static_cast<std::size_t>(part)] = count;
  });
  for (int count : above) f.aboveLimit += count;
}

}  // namespace

Field compareField(const maps::Grid& grid, double threshold, double unitLength, double limit,
                   int threads) {
  Field f = shapeOf(grid, unitLength);
  f.value.assign(grid.value.size(), 0.0);
  f.valid.assign(grid.value.size(), 0);
  classify(f, grid.value.data(), grid.mark, threshold, limit, threads);
  return f;
}

Field compareField(maps::Grid&& grid, double threshold, double unitLength, double limit,
                   int threads) {
  Field f = shapeOf(grid, unitLength);
  // Each node is read before it is written, by one thread.
  f.value = std::move(grid.value);
  f.valid.assign(f.value.size(), 0);
  classify(f, f.value.data(), grid.mark, threshold, limit, threads);
  return f;
}

}  // namespace match
