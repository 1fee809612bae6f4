#include <cmath>
#include <memory>
#include <new>

#include "bins.h"
#include "hemisphere.h"
#include "nearest.h"

namespace domeflat {
namespace {

// The distance from the bin centre to its nearest node: nn1's when the
// search found it within the radius, else a scan of every node (only a gap
// as wide as the sphere's radius needs it, and only over a hole that wide).
double nearestDistance(const Hemisphere& h, int nn1, const Point3& c, double gap) {
  const double d1 = Hemisphere::distance(h.x[nn1], h.y[nn1], h.z[nn1], c.x, c.y, c.z);
  if (d1 < h.radius || gap < h.radius) return d1;
  double least = d1;
  for (int i = 0; i < h.numNodes; ++i)
    least = std::fmin(least, Hemisphere::distance(h.x[i], h.y[i], h.z[i], c.x, c.y, c.z));
  return least;
}

}  // namespace

bool Hemisphere::mapToImage(int xres, int yres, double gap) {
  // Without a node there is no pressure to take; the run never gets here
  // that way, because the fit needs nodes.
  if (numNodes < 1) return false;
  gapBins = 0;
  const BinGrid grid(width, height, xres, yres);
  // Built once per image; answers exactly as nearestThree does. Its memory
  // grows with the nodes, so running out of it fails the stage.
  std::unique_ptr<const NearestIndex> search;
  try {
    search = std::make_unique<const NearestIndex>(x.get(), y.get(), z.get(), numNodes, radius);
  } catch (const std::bad_alloc&) {
    std::printf("Not enough memory for the nearest-node search of %d nodes\n", numNodes);
    return false;
  }
  const NearestIndex& index = *search;
  int nn1 = 0, nn2 = 0, nn3 = 0;
  for (int j = 0; j < yres; ++j) {
    for (int k = 0; k < xres; ++k) {
      const Point3 binCenter = grid.center(j, k);
      const long long b = static_cast<long long>(j) * xres + k;
      const double d = distance(binCenter.x, binCenter.y, 0.0, 0, 0, 0);
      if (d <= width / 2.0 || d <= height / 2.0) {
        index.query(binCenter.x, binCenter.y, binCenter.z, nn1, nn2, nn3);
        if (gap > 0.0 && !(nearestDistance(*this, nn1, binCenter, gap) <= gap)) {
          image[b] = kOutsideBin;
          ++gapBins;
          continue;
        }
        double mean = (pressure[nn1] + pressure[nn2] + pressure[nn3]) / 3.0;
        if (mean < kPressureFloor) mean = kPressureFloor;
        image[b] = mean;
      } else {
        image[b] = kOutsideBin;
      }
    }
  }
  return true;
}

}  // namespace domeflat
