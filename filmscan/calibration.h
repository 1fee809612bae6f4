// The calibration of rawgrid, p = (256 - mean) * slope + intercept, fitted
// by least squares to the mean values of stains pressed at known pressures.
#pragma once

#include <string>
#include <vector>

#include "image.h"
#include "raster.h"

namespace filmscan {

struct Patch {
  Rect rect;
  double pressure = 0.0;
};

struct PatchValue {
  double mean = 0.0;  // of the 8-bit values inside the rectangle
  double sd = 0.0;    // their standard deviation (over all of its pixels, divided by n)
};

// Precondition: insideImage(rect, image.width, image.height).
PatchValue measurePatch(const Image& image, const Rect& rect);

// A fit whose largest residual is above this share of the pressure range
// is reported as nonlinear.
constexpr double kNonlinearShare = 0.05;

struct Fit {
  double slope = 0.0;
  double intercept = 0.0;
  double r2 = 0.0;
  std::vector<double> fitted;    // (256 - mean) * slope + intercept per patch
  std::vector<double> residual;  // pressure - fitted
  std::size_t largestAt = 0;     // the patch of the largest |residual|
  bool nonlinear = false;
};

// Why patches give no calibration: their scanner values have no spread
// (fewer than two distinct means: no slope can be measured), or they were
// all pressed at one pressure (any slope fits them: the line would read
// every pixel as that pressure).
enum class NoFit { none, oneMean, onePressure };

// The least-squares line through x = 256 - mean, y = pressure: slope
// Sxy / Sxx over the deviations from the means, intercept ybar - slope xbar.
// Returns none with `fit` filled, or why there is no fit (the fit left
// untouched); one mean is told first.
NoFit fitCalibration(const std::vector<double>& means, const std::vector<double>& pressures, Fit& fit);

// `v` in the fewest significant digits that read back as `v` through
// strtod, within the 19 characters that rawgrid takes for a value; when no
// exact form is that short, the closest that is.
std::string optionNumber(double v);

}  // namespace filmscan
