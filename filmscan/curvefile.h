// The calibration saved by -savecurve and applied by -usecurve to other
// scans of the same film lot: one JSON object,
//   {"curve": KIND, "channel": NAME, "background": {"level", "spread"},
//    "range": {"low", "high"}, "coefficients": {...}}
// with coefficients "slope" and "intercept" (linear), "c0" to "c2" or "c3"
// (poly2, poly3), "a", "d0", "b" (power), or "knots": {"1": {"value",
// "pressure", "slope"}, ...} (monotone).
#pragma once

#include <cstdio>
#include <string>

#include "background.h"
#include "curve.h"

namespace filmscan {

struct SavedCurve {
  Curve curve;
  std::string channel;  // the channel it was fitted on, as channelName gives it
  Background background;
};

void writeCurveFile(FILE* out, const SavedCurve& saved);

// Reads a curve file written by writeCurveFile. False with the reason in
// `why` (what is wrong, without the file's name) when the text is no such
// file: not JSON, a member missing or of the wrong type, an unknown kind or
// channel, numbers that do not make a curve (a range that is empty or
// outside 0 to 255, knots out of order or outside the range).
bool parseCurveFile(const std::string& text, SavedCurve& saved, std::string& why);

}  // namespace filmscan
