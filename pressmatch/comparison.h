// The figures of the comparison: RMS differences as placed and aligned,
// and, after alignment, the overlap and likeness of the two maps.
#pragma once

#include "contact.h"
#include "downsample.h"
#include "figures.h"
#include "force.h"
#include "resample.h"

namespace match {

struct Comparison {
  Transform aligned;
  double rmsPlaced = 0.0, rmsAligned = 0.0;
  double misalignment = 0.0;  // rmsPlaced - rmsAligned; NaN when no search measured it
  double magnitude = 0.0;     // rmsAligned
  double dice = 0.0;          // 2 |A and B| / (|A| + |B|) of the contact regions
  double correlation = 0.0;   // Pearson's, over bins in contact in either map; NaN when undefined
  double peakRatio = 0.0, meanRatio = 0.0, areaRatio = 0.0;  // model / film, the maps' own figures
  double peakDistance = 0.0;  // between the model's peak and the film's peak carried by `aligned`
  int compared = 0;           // valid model bins
  int covered = 0;            // of them, under the aligned film
  int contactEither = 0;      // bins in contact in either map
  // With the film's footprint: the part of the model's contact area that
  // lies on the film once aligned (NaN without a footprint). The figures
  // then count only the bins whose footprint lies on the film by at least
  // kFilmContactPart, each with the film's mean over its part on the film.
  double filmCovers = 0.0;
};

// A model bin is in film contact when at least half of its footprint is:
// the carried contact part is 0.5 or more. With the film's footprint, a bin
// is measured when this part of it lies on the film, and in film contact
// when this part of that is.
constexpr double kFilmContactPart = 0.5;

// Figures of `model` against `film` (averaged to the model's bins) under
// `aligned`, with the as-placed RMS at the identity; `searched` when a
// search found `aligned` (else the misalignment is not measured).
// `modelFigures` and `filmFigures` are those of each map on its own (film
// lengths in the common unit).
Comparison compare(const Field& model, const Raster& film, const Transform& aligned, bool searched,
                   const maps::Figures& modelFigures, const maps::Figures& filmFigures);
// The same with the film already carried under `aligned` (`carry`'s answer,
// which the run keeps for its files), the film as placed carried on `threads`.
Comparison compare(const Field& model, const Raster& film, const Carried& carried,
                   const Transform& aligned, bool searched, const maps::Figures& modelFigures,
                   const maps::Figures& filmFigures, int threads);

// The two maps' contact forces against each other: each map's own force
// (the model's unclipped by the detection limit), in one unit since both
// maps' lengths are in one unit.
struct ForceComparison {
  double ratio = 0.0;  // model / film; NaN when the film's force is not above 0
  // From the model's centre of pressure to the film's carried by the
  // transform, so that both are in the model's frame; NaN when either map
  // has no centre.
  double centreDistance = 0.0;
};
ForceComparison compareForces(const maps::ContactForce& model, const maps::ContactForce& film,
                              const Transform& aligned);

}  // namespace match
