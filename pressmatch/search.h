// The alignment search: the rotation and shift (and mirror) of the film that
// minimise the RMS difference over the model's valid bins.
#pragma once

#include "contact.h"
#include "downsample.h"
#include "resample.h"

namespace match {

struct SearchResult {
  Transform best;
  double rms = 0.0;
  int rotations = 0;     // coarse rotations tried per side
  double stepDeg = 0.0;  // between them
  int coarseFactor = 1;  // model bins per node of the coarse level
  int refined = 0;       // candidates refined with the local optimiser
};

// Every rotation on a coarse step, on a coarse level of at most about 96
// nodes a side: for each the best whole shift by FFT (ShiftScan), with and
// without the mirror when `mirror`. The best few of those and the identity
// are refined on `filmAtBins` (the film averaged to the model's bin size)
// to better than a tenth of a degree and of a bin, and the one of least RMS
// is kept (of equal ones the first: the identity, then in coarse order).
// `threads` share the work without changing the result.
SearchResult alignFilm(const Field& model, const Field& film, const Raster& filmAtBins,
                       int filmBoxX, int filmBoxY, bool mirror, int threads);

}  // namespace match
