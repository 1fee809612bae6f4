/*
 * Samples a disc map's pressures onto a film raster and turns them into scan bytes, either through
 * the inverted linear calibration or through a saturating density curve. The exposure runs first
 * and both byte conversions read its raster, so pixel order stays the same throughout. The cut
 * test and the backdrop noise depend only on their arguments and can be asked for any pixel in any
 * order.
 */
#include "filmsynth.h"

#include <cmath>
#include <numbers>

namespace filmsynth {
namespace {

// The disc's pressure at (x, y): bilinear between the four bins around it,
// each bin counting 0 when it is no contact.
double discPressure(const maps::Grid& g, double threshold, double x, double y) {
  const double u = (x - g.x0) / g.dx, v = (y - g.y0) / g.dy;
  // Written negated so that a NaN coordinate also yields 0; the bounds also keep the casts to int
  // below in range.
  if (!(u > -1.0 && v > -1.0 && u < g.nx && v < g.ny)) return 0.0;
  const int c = static_cast<int>(std::floor(u)), r = static_cast<int>(std::floor(v));
  const double fu = u - c, fv = v - r;
  double sum = 0.0;
  for (int k = 0; k < 4; ++k) {
    // Bit 0 of k picks the column and bit 1 the row. A skipped bin's weight is not shared out, so
    // pressure fades to 0 over one bin at the contact's edge.
    const int cc = c + (k & 1), rr = r + (k >> 1);
    if (cc < 0 || rr < 0 || cc >= g.nx || rr >= g.ny) continue;
    const std::size_t i = g.index(cc, rr);
    if (g.mark[i] != maps::Mark::pressure || !(g.value[i] > threshold)) continue;
    sum += ((k & 1) ? fu : 1.0 - fu) * ((k >> 1) ? fv : 1.0 - fv) * g.value[i];
  }
  return sum;
}

// Grain of unit spread: the sum of four uniform draws, scaled to a
// standard deviation of 1 (close to normal, the same on every platform).
struct Grain {
  std::uint32_t state;
  double uniform() {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0 - 0.5;
  }
  // Each draw has variance 1/12, four together 1/3, hence the factor sqrt(3); the result stays
  // within about 3.46 either way.
  double next() { return (uniform() + uniform() + uniform() + uniform()) * std::sqrt(3.0); }
};

}  // namespace

FilmRaster exposeFilm(const maps::Grid& disc, double threshold, const FilmPlan& plan) {
  FilmRaster f;
  f.width = plan.width;
  f.height = plan.height;
  f.pressure.resize(static_cast<std::size_t>(plan.width) * static_cast<std::size_t>(plan.height));
  const double a = plan.rotationDeg * std::numbers::pi / 180.0;
  const double ca = std::cos(a), sa = std::sin(a);
  const double hx = (plan.width - 1) / 2.0, hy = (plan.height - 1) / 2.0;
  Grain grain{plan.seed};
  for (int top = 0; top < plan.height; ++top) {
    const int row = plan.height - 1 - top;  // rawgrid's rows count from the bottom
    for (int col = 0; col < plan.width; ++col) {
      double fx = (col - hx) * plan.pixel;
      const double fy = (row - hy) * plan.pixel;
      if (plan.mirrored) fx = -fx;
      const double x = ca * fx - sa * fy + plan.shiftX;
      const double y = sa * fx + ca * fy + plan.shiftY;
      double p = discPressure(disc, threshold, x, y);
      // One grain value is drawn per pixel, so the loop order fixes the pattern a seed gives.
      if (plan.grain > 0.0) p += plan.grain * grain.next();
      p = std::fmin(std::fmax(p, 0.0), plan.limit);
      f.pressure[static_cast<std::size_t>(top) * static_cast<std::size_t>(plan.width) +
                 static_cast<std::size_t>(col)] = p;
    }
  }
  return f;
}

std::vector<std::uint8_t> scanBytes(const FilmRaster& raster, const Calibration& cal) {
  std::vector<std::uint8_t> bytes(raster.pressure.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // With the default calibration, pressure 2.0897 gives 256 - 100 = 156, while 0 gives about 273
    // and needs the clamp before the cast.
    const double b = std::round(256.0 - (raster.pressure[i] - cal.intercept) / cal.slope);
    bytes[i] = static_cast<std::uint8_t>(std::fmin(std::fmax(b, 0.0), 255.0));
  }
  return bytes;
}

bool onFilm(const FilmCut& cut, double x, double y) {
  const double dx = x - cut.cx, dy = cut.cy - y;  // y up, as the picture shows it
  if (dx * dx + dy * dy >= cut.radius * cut.radius) return false;
  if (!(cut.notchDeg > 0.0)) return true;
  const double pi = std::numbers::pi;
  // The angle from the notch's middle, in -180 to 180 degrees.
  double off = std::atan2(dy, dx) * 180.0 / pi - cut.notchAtDeg;
  // For example, -170 - 90 = -260 becomes 100.
  off -= 360.0 * std::floor((off + 180.0) / 360.0);
  return std::fabs(off) >= cut.notchDeg / 2.0;
}

int backdropLevel(Backdrop backdrop, std::size_t at) {
  std::uint32_t h = static_cast<std::uint32_t>(at) * 2654435761u;
  h ^= h >> 15;
  return (backdrop == Backdrop::black ? 18 : 250) + static_cast<int>(h % 5u) - 2;
}

void dimFilm(std::vector<std::uint8_t>& bytes, int unstained) {
  // Adding 127 rounds the integer division to the nearest value.
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>((b * unstained + 127) / 255);
}

double saturatingValue(double pressure, int unstained) {
  const double above = std::fmax(pressure - kSaturatingLowest, 0.0);
  // At pressure 1.8275 the density is about 0.537, so unstained 255 reads about 74.
  const double density = kSaturatingDensity * (1.0 - std::exp(-above / kSaturatingScale));
  return unstained * std::pow(10.0, -density);
}

std::vector<std::uint8_t> saturatingBytes(const FilmRaster& raster, int unstained) {
  std::vector<std::uint8_t> bytes(raster.pressure.size());
  // No clamp is needed while `unstained` is 0 to 255, since the curve never exceeds it.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(std::lround(saturatingValue(raster.pressure[i], unstained)));
  return bytes;
}

}  // namespace filmsynth
