// What filmscan prints and writes to -json about the film's background,
// the calibration curve and the linearised raw.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "background.h"
#include "calibration.h"
#include "curve.h"
#include "curvefile.h"
#include "image.h"
#include "raster.h"
#include "resolution.h"

namespace filmscan {

// rawgrid's calibration when it is given no -pmap.
constexpr double kDefaultSlope = 0.0178;
constexpr double kDefaultIntercept = 0.3097;

// Every figure of a run, gathered for the printout's later lines and -json.
struct RunFigures {
  const char* input = "";
  const Image* image = nullptr;
  PixelSize size;
  const char* channel = "";  // the channel used
  Rect kept;
  bool invert = false;

  bool backgroundKnown = false;
  Background background;
  const char* under = "rawgrid's default calibration";  // the calibration in force
  double backgroundPressure = 0.0;
  double thresholdValue = 0.0;  // level - 3 spreads
  double threshold = 0.0;       // its pressure

  bool calibrated = false;
  const char* source = "";  // "patches" or the curve file's path
  SavedCurve curve;
  CurveCheck check;
  const std::vector<Patch>* patches = nullptr;
  std::vector<PatchValue> values;
  double slope = kDefaultSlope, intercept = kDefaultIntercept;  // rawgrid's -pmap for the raw

  std::string raw;  // empty: none written
  int rawLow = 0, rawHigh = 0;
  std::size_t rawBytes = 0;
  bool linearised = false;
  std::size_t clamped = 0;

  // The film's footprint over the part kept (255 on the film); null without one.
  const std::vector<std::uint8_t>* footprint = nullptr;
  std::string mask;  // the mask file written; empty for none
};

// The pressure of scanner value `v` under the calibration in force.
double pressureOf(const RunFigures& f, double v);

// "background : level L, spread S (...)", its pressure and the threshold.
void printBackground(const RunFigures& f);
// The curve's patches, R^2, largest residual, the line's distance and the
// warning where the curve turns.
void printCurveFit(const RunFigures& f);
// The curve taken from a file.
void printCurveUsed(const RunFigures& f);
// How the raw's bytes carry the curve's pressures, and the values clamped.
void printLinearised(const RunFigures& f);

void writeRunJson(FILE* out, const RunFigures& f);

}  // namespace filmscan
