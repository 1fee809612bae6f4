#include "figures.h"

#include <cmath>
#include <cstdio>

namespace maps {

bool isDiscDeck(const Grid& grid) {
  for (Mark m : grid.mark) {
    if (m == Mark::outside) return true;
  }
  return false;
}

Status computeFigures(const Grid& grid, double threshold, double unitLength, int deckNumber,
                      const char* path, Figures& f) {
  f = Figures{};
  f.threshold = threshold;
  double sum = 0.0;
  for (int r = 0; r < grid.ny; ++r) {
    for (int c = 0; c < grid.nx; ++c) {
      const std::size_t at = grid.index(c, r);
      if (grid.mark[at] == Mark::none) {
        ++f.withoutValue;
        continue;
      }
      if (grid.mark[at] == Mark::outside) {
        ++f.outside;
        continue;
      }
      const double p = grid.value[at];
      if (f.withPressure == 0 || p > f.high) {
        f.high = p;
        f.peakX = grid.xAt(c) * unitLength;
        f.peakY = grid.yAt(r) * unitLength;
      }
      if (f.withPressure == 0 || p < f.low) f.low = p;
      ++f.withPressure;
      if (inContact(grid, at, threshold)) {
        ++f.contactCells;
        sum += p;
      }
    }
  }
  if (f.withPressure == 0) {
    std::printf("No node of deck %d of %s carries a pressure\n", deckNumber, path);
    return noPressure;
  }
  const double cellArea = (grid.dx * unitLength) * (grid.dy * unitLength);
  f.contactArea = f.contactCells * cellArea;
  if (f.contactCells > 0) f.meanContact = sum / f.contactCells;
  return ok;
}

bool sameGrid(const Grid& a, const char* pathA, const Grid& b, const char* pathB) {
  const double tx = 1e-3 * a.dx;
  const double ty = 1e-3 * a.dy;
  const bool same = a.nx == b.nx && a.ny == b.ny && std::fabs(a.x0 - b.x0) <= tx &&
                    std::fabs(a.y0 - b.y0) <= ty &&
                    std::fabs(a.xAt(a.nx - 1) - b.xAt(b.nx - 1)) <= tx &&
                    std::fabs(a.yAt(a.ny - 1) - b.yAt(b.ny - 1)) <= ty;
  if (same) return true;
  std::printf("The decks are not on the same grid:\n");
  for (const auto& [g, path] : {std::pair{&a, pathA}, std::pair{&b, pathB}}) {
    std::printf(" %s: %d x %d nodes, x from %.8g to %.8g, y from %.8g to %.8g\n", path, g->nx,
                g->ny, g->x0, g->xAt(g->nx - 1), g->y0, g->yAt(g->ny - 1));
  }
  return false;
}

Status subtract(const Grid& a, const Grid& b, double unitLength, Difference& d) {
  d = Difference{};
  d.grid.nx = a.nx;
  d.grid.ny = a.ny;
  d.grid.x0 = a.x0;
  d.grid.y0 = a.y0;
  d.grid.dx = a.dx;
  d.grid.dy = a.dy;
  d.grid.value.assign(a.value.size(), 0.0);
  d.grid.mark.assign(a.mark.size(), Mark::none);
  double squares = 0.0;
  for (int r = 0; r < a.ny; ++r) {
    for (int c = 0; c < a.nx; ++c) {
      const std::size_t at = a.index(c, r);
      const Mark ma = a.mark[at];
      const Mark mb = b.mark[at];
      if (ma == Mark::pressure && mb == Mark::pressure) {
        const double v = a.value[at] - b.value[at];
        d.grid.value[at] = v;
        d.grid.mark[at] = Mark::pressure;
        if (d.compared == 0 || std::fabs(v) > std::fabs(d.largest)) {
          d.largest = v;
          d.largestX = a.xAt(c) * unitLength;
          d.largestY = a.yAt(r) * unitLength;
        }
        squares += v * v;
        ++d.compared;
        continue;
      }
      if (ma == Mark::pressure || mb == Mark::pressure) ++d.oneSided;
      if (ma == Mark::outside || mb == Mark::outside) d.grid.mark[at] = Mark::outside;
    }
  }
  if (d.compared == 0) {
    std::printf("No node carries a pressure in both decks\n");
    return noPressure;
  }
  d.rms = std::sqrt(squares / d.compared);
  // Differences beyond the range of doubles are refused, never printed as "inf".
  if (!std::isfinite(d.rms)) {
    std::printf("The root-mean-square difference of the decks is beyond the range of numbers: "
                "%d nodes compared\n",
                d.compared);
    return notFinite;
  }
  return ok;
}

}  // namespace maps
