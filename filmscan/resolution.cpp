/*
 * Turns a recorded resolution into the side of a square pixel in millimetres, or into a sentence
 * saying why there is none. pixelSize rules out a missing unit, then unusable figures, then
 * unequal ones, and divides only after that.
 */
#include "resolution.h"

#include <cmath>
#include <cstdio>

namespace filmscan {
namespace {

struct UnitText {
  double mmPerUnit;
  const char* perUnit;  // as printed behind the figure
};

UnitText unitText(Resolution::Unit unit) {
  switch (unit) {
    case Resolution::inch: return {25.4, "dpi"};
    case Resolution::centimetre: return {10.0, "pixels per cm"};
    // Takes every other unit as metres, so Unit::none has to be handled before the call.
    default: return {1000.0, "pixels per metre"};
  }
}

std::string figure(double v, const char* unit) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g %s", v, unit);
  return text;
}

}  // namespace

PixelSize pixelSize(const Resolution& r) {
  PixelSize p;
  const char* give = "give pressmap -pixel the scan's pixel size (25.4 / dpi mm)";
  if (r.unit == Resolution::none) {
    p.missing = std::string("the file records no resolution, so no pixel size: ") + give;
    return p;
  }
  const UnitText u = unitText(r.unit);
  // Written as !(x > 0) because a NaN fails every comparison and would pass a test for x <= 0.
  if (!(r.x > 0.0) || !(r.y > 0.0) || !std::isfinite(r.x) || !std::isfinite(r.y)) {
    p.missing = "the file records a resolution of " + figure(r.x, u.perUnit) + " x " +
                figure(r.y, u.perUnit) + ", which is no size: " + give;
    return p;
  }
  // The comparison is exact: 300 by 300.5 is refused.
  if (r.x != r.y) {
    p.missing = "the file records " + figure(r.x, u.perUnit) + " along x and " +
                figure(r.y, u.perUnit) +
                " along y, so the pixels are not square and there is no pixel size: scan with "
                "the same resolution along both";
    return p;
  }
  p.known = true;
  p.mm = u.mmPerUnit / r.x;
  p.source = figure(r.x, u.perUnit);
  return p;
}

}  // namespace filmscan
