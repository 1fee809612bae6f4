/*
 * Prints the figures of an alignment search and of a comparison as labelled lines on standard
 * output, working out little more than percentages and ratios on the way. printSearch stops early
 * on a failed search or one without a runner-up, and turns to uncertainWhy only after both tests.
 * printComparison passes pressure differences and ratios through two helpers that put words in
 * place of a result that is not finite.
 */
#include "printout.h"

#include <cmath>
#include <cstdio>

namespace match {
namespace {

// A figure, and what it is of the film's peak pressure; a part beyond the
// range of numbers (a film's peak far below the figure) is said, not
// printed as "inf".
void withPercent(const char* what, double v, double filmPeak) {
  // With 0.3 against a film peak of 12 this gives 2.5 %. A quotient that overflows or is NaN takes
  // the other branch, which still prints v.
  const double percent = 100.0 * v / filmPeak;
  if (std::isfinite(percent))
    std::printf("%s : %.6g (%.4g %% of the film's peak pressure)\n", what, v, percent);
  else
    std::printf("%s : %.6g (beyond the range of numbers as a part of the film's peak pressure)\n",
                what, v);
}

void figure(const char* what, double v) {
  // NaN and infinity both count as no figure; the label is printed all the same.
  if (std::isfinite(v))
    std::printf("%s : %.6g\n", what, v);
  else
    std::printf("%s : none\n", what);
}

}  // namespace

// Reads runnerUp without looking at hasRunnerUp, so call it only for a search that has one.
std::string uncertainWhy(const SearchResult& s) {
  // Roundness is tested first: on a round patch the runner-up's angle and side are nearly
  // arbitrary, so naming them would mislead.
  if (s.roundness >= kNearlyRound)
    return "the contact patch is nearly round: turned or mirrored, the film fits about alike";
  if (s.runnerUp.mirrored != s.best.mirrored)
    return "the contact patch is nearly symmetric: the film face up and face down fit about alike";
  char text[160];
  // The difference is wrapped before its sign is dropped: 170 and -170 differ by 340, which wraps
  // to -20 and prints as 20 degrees.
  std::snprintf(text, sizeof text,
                "the contact patch is nearly symmetric: turned by %.3g degrees the film fits about "
                "alike",
                std::fabs(wrapDegrees(s.runnerUp.rotationDeg - s.best.rotationDeg)));
  return text;
}

void printSearch(const SearchResult& s, const maps::LengthUnit& unit) {
  const char* sides = s.sides == Sides::both       ? "film as scanned and mirrored"
                      : s.sides == Sides::mirrored ? "film mirrored"
                                                   : "film as scanned";
  std::printf(
      "coarse search : %d rotations %.4g degrees apart, %s, best of %d x %d whole shifts of each "
      "by FFT, nodes of %.6g x %.6g %s\n",
      s.rotations, s.stepDeg, sides, s.shiftsX, s.shiftsY, s.nodeX, s.nodeY, unit.name);
  std::printf(
      "refined : %d starts with the local optimiser (the identity and the best coarse ones)\n",
      s.refined);
  // A failed search may have no best rms to set a runner-up against.
  if (!s.ok) return;
  if (!s.hasRunnerUp) {
    std::printf("runner-up : none distinct from the best\n");
    return;
  }
  const Transform& r = s.runnerUp;
  std::printf(
      "runner-up (film to model) : rotation %.6g degrees, shift x %.6g, y %.6g %s, %s; rms %.6g, "
      "%.6g times the best's\n",
      r.rotationDeg, r.shiftX, r.shiftY, unit.name, r.mirrored ? "mirrored" : "not mirrored",
      s.runnerUpRms, s.runnerUpRms / s.rms);
  if (s.uncertain())
    std::printf("warning : the alignment is uncertain, %s\n", uncertainWhy(s).c_str());
}

void printComparison(const Comparison& c, const ForceComparison& forces,
                     const maps::Figures& film, const maps::LengthUnit& unit, bool limitGiven,
                     double limit, int aboveLimit, int modelContact, double binArea) {
  const Transform& t = c.aligned;
  std::printf("transform (film to model) : rotation %.6g degrees, shift x %.6g, y %.6g %s, %s\n",
              t.rotationDeg, t.shiftX, t.shiftY, unit.name,
              t.mirrored ? "mirrored" : "not mirrored");
  std::printf("compared : %d model bins with a value, %d of them under the film\n", c.compared,
              c.covered);
  // filmCovers is a fraction, so 0.85 prints as 85 %; a value that is not finite drops the line.
  if (std::isfinite(c.filmCovers))
    std::printf("film footprint : %.4g %% of the model's contact area lies on the film; the "
                "figures count the %d bins on it only\n",
                100.0 * c.filmCovers, c.covered);
  if (limitGiven) {
    // The test of modelContact gives 0 % instead of 0 / 0 for a model without contact; 30 of 120
    // bins give 25 %.
    std::printf(
        "detection limit : %.6g; %.6g %s^2 of the model's contact above it (%d of %d bins, "
        "%.4g %%)\n",
        limit, aboveLimit * binArea, unit.name, aboveLimit, modelContact,
        modelContact > 0 ? 100.0 * aboveLimit / modelContact : 0.0);
  }
  withPercent("rms difference as placed", c.rmsPlaced, film.high);
  withPercent("rms difference aligned", c.rmsAligned, film.high);
  // A value that is not finite means no alignment was made; withPercent would wrongly word it as
  // out of range.
  if (std::isfinite(c.misalignment))
    withPercent("misalignment error", c.misalignment, film.high);
  else
    std::printf("misalignment error : not measured (-align none)\n");
  withPercent("magnitude error", c.magnitude, film.high);
  figure("dice coefficient of the contact regions", c.dice);
  figure("correlation of the pressures in contact", c.correlation);
  figure("peak pressure ratio (model / film)", c.peakRatio);
  figure("mean contact pressure ratio (model / film)", c.meanRatio);
  figure("contact area ratio (model / film)", c.areaRatio);
  std::printf("distance between the peaks : %.6g %s\n", c.peakDistance, unit.name);
  figure("contact force ratio (model / film)", forces.ratio);
  if (std::isfinite(forces.centreDistance))
    std::printf("distance between the centres of pressure : %.6g %s\n", forces.centreDistance,
                unit.name);
  else
    std::printf("distance between the centres of pressure : none (a map has no contact force "
                "above 0)\n");
}

}  // namespace match
