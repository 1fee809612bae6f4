// The root-mean-square difference between the model and the film under a
// transform, over the model's valid bins: the quantity the alignment minimises.
#pragma once

#include <vector>

#include "contact.h"
#include "downsample.h"
#include "resample.h"

namespace match {

struct Misfit {
  double rms = 0.0;
  int compared = 0;  // valid model bins
  int covered = 0;   // of them, those whose footprint the film touches
};

// sqrt(sum over valid bins of (model - film)^2 / compared), with the film
// sampled as sampleAt samples it (0 where the scan does not reach). With the
// film's footprint the model counts only where the film lies: each bin's
// term is (cover * model - film)^2, and (film)^2 on bins off the model's disc.
// The film is carried onto the bins on `threads`; the sum is one thread's.
Misfit misfit(const Field& model, const Raster& film, const Transform& t, int threads = 1);

// The same of the film already carried onto the model's bins (`carry`'s
// answer under that transform), with the film's `footprint` or without.
Misfit misfitOf(const Field& model, const Carried& carried, bool footprint);

// Columns c0 <= c < c1 and rows r0 <= r < r1 of the model's grid.
struct Window {
  int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
};

// The sum of (model - film)^2 over the valid bins of `window`, the terms of
// misfit's up to rounding (the film point of each bin is stepped along its
// row, in the film's node units); over a window that holds every bin
// where either map can be above 0, misfit's sum.
double sumOfSquaresIn(const Field& model, const Raster& film, const Transform& t,
                      const Window& window);

// sumOfSquaresIn for many transforms of one pair of maps, to the bit, with
// the terms that are 0 left out: in each row only the columns from the
// model's first to its last non-zero bin and those under the film's
// support turned and shifted (the convex hull of its non-zero nodes, grown
// by the node each that bilinear sampling reaches). The maps must outlive it.
class SumOfSquares {
 public:
  SumOfSquares(const Field& model, const Raster& film);
  double operator()(const Transform& t, const Window& window) const;

 private:
  const Field& model_;
  const Raster& film_;
  std::vector<int> first_, last_;         // the model's non-zero columns of each row (last + 1)
  std::vector<double> hullX_, hullY_;     // film lengths, counter-clockwise
};

// Whether the sums take a row's bins four at a time as vectors where the
// processor has AVX2 (the default; the same bits), or one by one: for tests
// and benchmarks that hold the two against each other.
void useVectorRows(bool use);

// How far a transform may move from a start: degrees of rotation, lengths of shift.
struct Reach {
  double rotationDeg = 0.0, shiftX = 0.0, shiftY = 0.0;
};

// A window of the model's grid that holds every bin where either map can be
// above 0 under any transform within `reach` of `start`: the model's contact
// and the bins within reach of the film's. Empty when neither has any.
Window reachWindow(const Field& model, const Raster& film, const Transform& start,
                   const Reach& reach);

}  // namespace match
