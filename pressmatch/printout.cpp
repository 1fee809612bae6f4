#include "printout.h"

#include <cmath>
#include <cstdio>

namespace match {
namespace {

// A figure, and what it is of the film's peak pressure.
void withPercent(const char* what, double v, double filmPeak) {
  std::printf("%s : %.6g (%.4g %% of the film's peak pressure)\n", what, v, 100.0 * v / filmPeak);
}

void figure(const char* what, double v) {
  if (std::isfinite(v))
    std::printf("%s : %.6g\n", what, v);
  else
    std::printf("%s : none\n", what);
}

}  // namespace

void printSearch(const SearchResult& s, bool mirror) {
  std::printf(
      "coarse search : %d rotations %.4g degrees apart%s, best whole shift of each by FFT, "
      "%d x %d model bins a node\n",
      s.rotations, s.stepDeg, mirror ? ", film as scanned and mirrored" : "", s.coarseFactor,
      s.coarseFactor);
  std::printf(
      "refined : %d starts with the local optimiser (the identity and the best coarse ones)\n",
      s.refined);
}

void printComparison(const Comparison& c, const maps::Figures& film, const maps::LengthUnit& unit,
                     bool limitGiven, double limit, int aboveLimit, int modelContact,
                     double binArea) {
  const Transform& t = c.aligned;
  std::printf("transform (film to model) : rotation %.6g degrees, shift x %.6g, y %.6g %s, %s\n",
              t.rotationDeg, t.shiftX, t.shiftY, unit.name,
              t.mirrored ? "mirrored" : "not mirrored");
  std::printf("compared : %d model bins with a value, %d of them under the film\n", c.compared,
              c.covered);
  if (limitGiven) {
    std::printf(
        "detection limit : %.6g; %.6g %s^2 of the model's contact above it (%d of %d bins, "
        "%.4g %%)\n",
        limit, aboveLimit * binArea, unit.name, aboveLimit, modelContact,
        modelContact > 0 ? 100.0 * aboveLimit / modelContact : 0.0);
  }
  withPercent("rms difference as placed", c.rmsPlaced, film.high);
  withPercent("rms difference aligned", c.rmsAligned, film.high);
  withPercent("misalignment error", c.misalignment, film.high);
  withPercent("magnitude error", c.magnitude, film.high);
  figure("dice coefficient of the contact regions", c.dice);
  figure("correlation of the pressures in contact", c.correlation);
  figure("peak pressure ratio (model / film)", c.peakRatio);
  figure("mean contact pressure ratio (model / film)", c.meanRatio);
  figure("contact area ratio (model / film)", c.areaRatio);
  std::printf("distance between the peaks : %.6g %s\n", c.peakDistance, unit.name);
}

}  // namespace match
