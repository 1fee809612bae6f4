// The alignment search: the rotation and shift (and side) of the film that
// minimise the RMS difference over the model's valid bins, and the best
// placement of another kind, which says how sure the answer is.
#pragma once

#include <string>
#include <vector>

#include "contact.h"
#include "downsample.h"
#include "resample.h"

namespace match {

// The sides of the film the search tries.
enum class Sides { both, asScanned, mirrored };

// Two placements are distinct when they lie on other sides of the film or
// their rotations are more than this apart (degrees).
constexpr double kDistinctDeg = 5.0;

// The alignment is uncertain when the runner-up's RMS is at most this
// times the best's.
constexpr double kUncertainRatio = 1.1;

// A contact whose second moments are this alike (least over largest) is
// nearly round.
constexpr double kNearlyRound = 0.8;

struct SearchResult {
  bool ok = true;       // false: the local optimiser failed, and `failure` says how
  std::string failure;
  Transform best;
  double rms = 0.0;
  bool hasRunnerUp = false;  // the best refined placement distinct from `best`
  Transform runnerUp;
  double runnerUpRms = 0.0;
  int rotations = 0;     // coarse rotations tried per side
  double stepDeg = 0.0;  // between them
  Sides sides = Sides::both;
  double nodeX = 0.0, nodeY = 0.0;  // lengths of a node of the coarse level
  int shiftsX = 0, shiftsY = 0;     // whole shifts tried at each rotation
  int refined = 0;                  // starts refined with the local optimiser
  double roundness = 0.0;  // the model contact's least over largest second moment (1: round)

  bool uncertain() const { return hasRunnerUp && runnerUpRms <= kUncertainRatio * rms; }
};

// A coarse minimum: the best whole shift at one rotation of one side.
struct CoarseMinimum {
  Transform t;
  double sse = 0.0;
  int side = 0, step = 0;  // mirror (0 or 1) and rotation index
};

// Of `coarse` taken in `order` (least sse first), up to `count` of each
// side, leaving out any within 2 of `steps` rotation steps and 2 coarse
// nodes (hx, hy) of shift of one kept before it on the same side. Indices
// into `coarse`, in the order kept.
std::vector<std::size_t> keptMinima(const std::vector<CoarseMinimum>& coarse,
                                    const std::vector<std::size_t>& order, int steps, double hx,
                                    double hy, int count);

// Every rotation on a coarse step (one that moves the model contact's rim
// by about one coarse node, 6 degrees at most), on a coarse level of nodes
// about square in length (whole bins each way: at most about 96 a side, no
// more than 12 across the contact's radius, at least one bin): for each, the
// best whole shift by FFT (ShiftScan) among all shifts at which the film's
// contact and the model still overlap, on each side in `sides`. The best
// few of each side (near neighbours of better ones on the same side left
// out), the best rotation distinct from the best and the identity are
// refined by Nelder-Mead on the coarse level; the best of those and the
// best distinct from it again on `filmAtBins` (the film averaged to the
// model's bin size), until a step moves less than a
// hundredth of a degree and of a bin. A refinement that ends on the edge of
// its neighbourhood (a step and a half of the coarse search), or on the
// model's bins one where a step of a tenth of that neighbourhood along any
// of the three axes still lowers the RMS, goes on from there. The one of least RMS is kept (of equal ones the first: the
// identity, then in coarse order). `threads` share the work without
// changing the result. Memory that cannot be had (its vectors, FFTW's and
// NLopt's) throws std::bad_alloc, for the caller's maps::guarded.
SearchResult alignFilm(const Field& model, const Field& film, const Raster& filmAtBins,
                       Sides sides, int threads);

}  // namespace match
