#include "comparison.h"

#include <cmath>
#include <limits>

#include "objective.h"

namespace match {

Comparison compare(const Field& model, const Raster& film, const Transform& aligned, bool searched,
                   const maps::Figures& modelFigures, const maps::Figures& filmFigures) {
  Comparison out;
  out.aligned = aligned;
  const Misfit placed = misfit(model, film, Transform{});
  const Misfit after = misfit(model, film, aligned);
  out.rmsPlaced = placed.rms;
  out.rmsAligned = after.rms;
  out.misalignment =
      searched ? placed.rms - after.rms : std::numeric_limits<double>::quiet_NaN();
  out.magnitude = after.rms;
  out.compared = after.compared;
  out.covered = after.covered;

  const Carried carried = carry(model, film, aligned);
  int inModel = 0, inFilm = 0, inBoth = 0;
  double sm = 0.0, sf = 0.0;
  for (std::size_t i = 0; i < model.value.size(); ++i) {
    if (model.valid[i] == 0) continue;
    const bool m = model.value[i] > 0.0, f = carried.contact[i] >= kFilmContactPart;
    inModel += m;
    inFilm += f;
    inBoth += m && f;
    if (m || f) {
      ++out.contactEither;
      sm += model.value[i];
      sf += carried.value[i];
    }
  }
  out.dice = inModel + inFilm > 0 ? 2.0 * inBoth / (inModel + inFilm) : 0.0;
  out.correlation = std::numeric_limits<double>::quiet_NaN();
  if (out.contactEither > 1) {
    const double mm = sm / out.contactEither, mf = sf / out.contactEither;
    double cov = 0.0, vm = 0.0, vf = 0.0;
    for (std::size_t i = 0; i < model.value.size(); ++i) {
      if (model.valid[i] == 0) continue;
      if (!(model.value[i] > 0.0 || carried.contact[i] >= kFilmContactPart)) continue;
      const double a = model.value[i] - mm, b = carried.value[i] - mf;
      cov += a * b;
      vm += a * a;
      vf += b * b;
    }
    if (vm > 0.0 && vf > 0.0) out.correlation = cov / std::sqrt(vm * vf);
  }

  out.peakRatio = modelFigures.high / filmFigures.high;
  out.meanRatio = filmFigures.meanContact > 0.0 ? modelFigures.meanContact / filmFigures.meanContact
                                                : std::numeric_limits<double>::quiet_NaN();
  out.areaRatio = filmFigures.contactArea > 0.0 ? modelFigures.contactArea / filmFigures.contactArea
                                                : std::numeric_limits<double>::quiet_NaN();
  double px = 0.0, py = 0.0;
  Placement(aligned).toModel(filmFigures.peakX, filmFigures.peakY, px, py);
  out.peakDistance = std::hypot(px - modelFigures.peakX, py - modelFigures.peakY);
  return out;
}

}  // namespace match
