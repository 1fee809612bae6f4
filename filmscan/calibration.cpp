/*
 * Turns measured film patches into a straight-line calibration. measurePatch reduces a rectangle
 * of the scan to its mean and deviation, fitCalibration fits the line through such means and their
 * known pressures and judges how well it holds, and optionNumber writes a number as short text
 * that reads back as closely as its length allows.
 */
#include "calibration.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace filmscan {

PatchValue measurePatch(const Image& image, const Rect& rect) {
  double sum = 0.0;
  for (int row = rect.y; row < rect.y + rect.h; ++row)
    for (int col = rect.x; col < rect.x + rect.w; ++col)
      sum += image.value[static_cast<std::size_t>(row) * static_cast<std::size_t>(image.width) +
                         static_cast<std::size_t>(col)];
  // Multiplied as doubles, so the pixel count of a large rectangle cannot overflow int.
  const double n = static_cast<double>(rect.w) * static_cast<double>(rect.h);
  PatchValue p;
  p.mean = sum / n;
  // Two passes: the deviations from the mean, not sums of squares, so no
  // cancellation on large bright patches.
  double squares = 0.0;
  for (int row = rect.y; row < rect.y + rect.h; ++row)
    for (int col = rect.x; col < rect.x + rect.w; ++col) {
      const double d = image.value[static_cast<std::size_t>(row) * static_cast<std::size_t>(image.width) +
                                   static_cast<std::size_t>(col)] -
                       p.mean;
      squares += d * d;
    }
  p.sd = std::sqrt(squares / n);
  return p;
}

NoFit fitCalibration(const std::vector<double>& means, const std::vector<double>& pressures, Fit& fit) {
  const std::size_t n = means.size();
  // Comparing with the first entry is enough to find a second distinct value; with no patch or a
  // single one the answer is oneMean. Equal entries must not get past these checks, because sxx or
  // syy would be 0 as a divisor.
  bool distinctMeans = false, distinctPressures = false;
  for (std::size_t i = 1; i < n; ++i) {
    distinctMeans = distinctMeans || means[i] != means[0];
    distinctPressures = distinctPressures || pressures[i] != pressures[0];
  }
  if (!distinctMeans) return NoFit::oneMean;
  if (!distinctPressures) return NoFit::onePressure;

  double sx = 0.0, sy = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    sx += 256.0 - means[i];
    sy += pressures[i];
  }
  const double xbar = sx / static_cast<double>(n), ybar = sy / static_cast<double>(n);
  double sxx = 0.0, sxy = 0.0, syy = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double dx = (256.0 - means[i]) - xbar, dy = pressures[i] - ybar;
    sxx += dx * dx;
    sxy += dx * dy;
    syy += dy * dy;
  }
  Fit f;
  f.slope = sxy / sxx;
  f.intercept = ybar - f.slope * xbar;
  double low = pressures[0], high = pressures[0], ssr = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    f.fitted.push_back((256.0 - means[i]) * f.slope + f.intercept);
    f.residual.push_back(pressures[i] - f.fitted[i]);
    ssr += f.residual[i] * f.residual[i];
    // Strictly greater, so the earliest patch wins a tie.
    if (std::fabs(f.residual[i]) > std::fabs(f.residual[f.largestAt])) f.largestAt = i;
    low = std::fmin(low, pressures[i]);
    high = std::fmax(high, pressures[i]);
  }
  f.r2 = 1.0 - ssr / syy;
  // With pressures from 2 to 12 the limit is 0.05 * 10 = 0.5.
  f.nonlinear = std::fabs(f.residual[f.largestAt]) > kNonlinearShare * (high - low);
  fit = f;
  return NoFit::none;
}

std::string optionNumber(double v) {
  char text[64];
  std::string closest;
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    const std::string s = text;
    // For example, -0.012345678901234567 needs 20 characters at 16 digits, so the 15-digit text
    // -0.0123456789012346, with 19, is returned.
    if (s.size() > 19) break;
    closest = s;
    if (std::strtod(text, nullptr) == v) break;
  }
  return closest;
}

}  // namespace filmscan
