/*
 * Measures how well a film agrees with a model, bin by bin on the model's field and through the
 * figures and forces already taken from each. The film is first carried onto the model's bins;
 * seenOf then decides which bins count and what the film reads there, and the RMS with a
 * footprint, the contact overlap and the correlation rest on that one choice. Positions of peaks
 * and centres are carried by the same transform before their distance is taken. A figure that has
 * no meaning for the input is mostly given as NaN.
 */
#include "comparison.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "objective.h"

namespace match {
namespace {

// The film as the figures see it at each model bin: without a footprint the
// carried film at every valid bin; with one, only at the bins measured, each
// the film's mean over the part of its footprint on the film.
struct Seen {
  // 1 where the bin counts. Test it before reading value or contact, which at other bins still
  // hold the carried numbers as they came.
  std::vector<std::uint8_t> measured;
  std::vector<double> value, contact;
  int count = 0;
};

// The carried sums cover only the part of a bin that lies on the film, so dividing by that part
// gives the mean there: value 1.6 at cover 0.8 reads as 2.0. Bins with too little cover are left
// out before the division.
Seen seenOf(const Field& model, const Carried& carried, bool footprint) {
  Seen out;
  out.measured.assign(model.value.size(), 0);
  out.value = carried.value;
  out.contact = carried.contact;
  for (std::size_t i = 0; i < model.value.size(); ++i) {
    if (model.valid[i] == 0) continue;
    if (footprint) {
      if (!(carried.cover[i] >= kFilmContactPart)) continue;
      out.value[i] = carried.value[i] / carried.cover[i];
      out.contact[i] = carried.contact[i] / carried.cover[i];
    }
    out.measured[i] = 1;
    ++out.count;
  }
  return out;
}

// The RMS difference over the bins measured.
double rmsOver(const Field& model, const Seen& seen) {
  // Differences of 3 and 4 over two bins give sqrt(25 / 2), about 3.54; no measured bin gives 0.
  double sum = 0.0;
  for (std::size_t i = 0; i < model.value.size(); ++i) {
    if (seen.measured[i] == 0) continue;
    const double d = model.value[i] - seen.value[i];
    sum += d * d;
  }
  return seen.count > 0 ? std::sqrt(sum / seen.count) : 0.0;
}

// The part of the model's contact bins' area that the film covers.
double coveredPart(const Field& model, const Carried& carried) {
  double on = 0.0;
  int contact = 0;
  for (std::size_t i = 0; i < model.value.size(); ++i) {
    if (model.valid[i] == 0 || !(model.value[i] > 0.0)) continue;
    // The cap keeps the result at 1 or below. Covers of 1, 0.5 and 0 over three contact bins give
    // 1.5 / 3 = 0.5.
    on += std::min(1.0, carried.cover[i]);
    ++contact;
  }
  return contact > 0 ? on / contact : std::numeric_limits<double>::quiet_NaN();
}

// From the model's point (mx, my) to the film's (fx, fy) carried by `aligned`.
double carriedDistance(const Transform& aligned, double mx, double my, double fx, double fy) {
  double x = 0.0, y = 0.0;
  Placement(aligned).toModel(fx, fy, x, y);
  return std::hypot(x - mx, y - my);
}

}  // namespace

// For callers that have not carried the film yet: does so once, then compares on one thread.
Comparison compare(const Field& model, const Raster& film, const Transform& aligned, bool searched,
                   const maps::Figures& modelFigures, const maps::Figures& filmFigures) {
  return compare(model, film, carry(model, film, aligned), aligned, searched, modelFigures,
                 filmFigures, 1);
}

// `carried` must be the film carried by `aligned` onto this model: the bin figures use the first
// and the peak distance the second, so a mismatch would mix two placements.
Comparison compare(const Field& model, const Raster& film, const Carried& carried,
                   const Transform& aligned, bool searched, const maps::Figures& modelFigures,
                   const maps::Figures& filmFigures, int threads) {
  Comparison out;
  out.aligned = aligned;
  const Seen seen = seenOf(model, carried, film.footprint);
  if (film.footprint) {
    // The film is carried anew with a default Transform for the RMS before alignment. Each RMS
    // covers the bins its own placement measures, so the two can rest on different bins.
    out.rmsPlaced = rmsOver(model, seenOf(model, carry(model, film, Transform{}, threads), true));
    out.rmsAligned = rmsOver(model, seen);
    for (std::uint8_t v : model.valid) out.compared += v;
    out.covered = seen.count;
    out.filmCovers = coveredPart(model, carried);
  } else {
    const Misfit placed = misfit(model, film, Transform{}, threads);
    const Misfit after = misfitOf(model, carried, false);
    out.rmsPlaced = placed.rms;
    out.rmsAligned = after.rms;
    out.compared = after.compared;
    out.covered = after.covered;
    out.filmCovers = std::numeric_limits<double>::quiet_NaN();
  }
  // The part of the RMS that alignment removed; what stays is the magnitude. With 0.50 placed and
  // 0.35 aligned they are 0.15 and 0.35.
  out.misalignment =
      searched ? out.rmsPlaced - out.rmsAligned : std::numeric_limits<double>::quiet_NaN();
  out.magnitude = out.rmsAligned;

  int inModel = 0, inFilm = 0, inBoth = 0;
  double sm = 0.0, sf = 0.0;
  for (std::size_t i = 0; i < model.value.size(); ++i) {
    if (seen.measured[i] == 0) continue;
    const bool m = model.value[i] > 0.0, f = seen.contact[i] >= kFilmContactPart;
    inModel += m;
    inFilm += f;
    inBoth += m && f;
    // Bins where neither side has contact are passed over, so that shared zeros don't raise the
    // correlation.
    if (m || f) {
      ++out.contactEither;
      sm += model.value[i];
      sf += seen.value[i];
    }
  }
  // With 40 model bins, 60 film bins and 30 in both, this is 60 / 100 = 0.6.
  out.dice = inModel + inFilm > 0 ? 2.0 * inBoth / (inModel + inFilm) : 0.0;
  out.correlation = std::numeric_limits<double>::quiet_NaN();
  if (out.contactEither > 1) {
    const double mm = sm / out.contactEither, mf = sf / out.contactEither;
    double cov = 0.0, vm = 0.0, vf = 0.0;
    for (std::size_t i = 0; i < model.value.size(); ++i) {
      if (seen.measured[i] == 0) continue;
      // Must stay the same choice of bins as in the loop above, or the means would not belong to
      // these sums.
      if (!(model.value[i] > 0.0 || seen.contact[i] >= kFilmContactPart)) continue;
      const double a = model.value[i] - mm, b = seen.value[i] - mf;
      cov += a * b;
      vm += a * a;
      vf += b * b;
    }
    // A side that is constant over these bins has no correlation, and the NaN set above stays.
    if (vm > 0.0 && vf > 0.0) out.correlation = cov / std::sqrt(vm * vf);
  }

  out.peakRatio = modelFigures.high / filmFigures.high;
  out.meanRatio = filmFigures.meanContact > 0.0 ? modelFigures.meanContact / filmFigures.meanContact
                                                : std::numeric_limits<double>::quiet_NaN();
  out.areaRatio = filmFigures.contactArea > 0.0 ? modelFigures.contactArea / filmFigures.contactArea
                                                : std::numeric_limits<double>::quiet_NaN();
  out.peakDistance = carriedDistance(aligned, modelFigures.peakX, modelFigures.peakY,
                                     filmFigures.peakX, filmFigures.peakY);
  return out;
}

// Ratios are model over film. The distance stays NaN unless both sides have a centre of pressure.
ForceComparison compareForces(const maps::ContactForce& model, const maps::ContactForce& film,
                              const Transform& aligned) {
  ForceComparison out;
  out.ratio = film.force > 0.0 ? model.force / film.force : std::numeric_limits<double>::quiet_NaN();
  out.centreDistance = std::numeric_limits<double>::quiet_NaN();
  if (model.hasCentre && film.hasCentre)
    out.centreDistance =
        carriedDistance(aligned, model.centreX, model.centreY, film.centreX, film.centreY);
  return out;
}

}  // namespace match
