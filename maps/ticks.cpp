#include "ticks.h"

#include <cmath>
#include <cstdio>

namespace maps {

std::vector<double> ticksOf(double low, double high) {
  if (!(high > low)) return {low};
  const double range = high - low;
  // Preferred multipliers first; each decade around the range is tried.
  // Sorted, neighbouring multipliers differ by at most 1.5 times, so some
  // step lies in (range / 7, range / 5], which gives 5 to 7 ticks.
  constexpr double kSteps[] = {1.0, 2.0, 5.0, 2.5, 4.0, 3.0, 1.5, 6.0, 8.0};
  const int top = static_cast<int>(std::floor(std::log10(range)));
  for (double m : kSteps) {
    for (int e = top + 1; e >= top - 2; --e) {
      const double step = m * std::pow(10.0, e);
      const double first = std::ceil(low / step - 1e-9);
      const double last = std::floor(high / step + 1e-9);
      const double count = last - first + 1.0;
      if (count < 5.0 || count > 7.0) continue;
      std::vector<double> ticks;
      for (double k = first; k <= last; k += 1.0) ticks.push_back(k == 0.0 ? 0.0 : k * step);
      return ticks;
    }
  }
  // Not reached for finite ranges (see above); six equal parts keep the bar labelled.
  std::vector<double> ticks;
  for (int k = 0; k <= 6; ++k) ticks.push_back(low + range * k / 6.0);
  return ticks;
}

double roundSymmetricEnd(double m) {
  if (!(m > 0.0) || !std::isfinite(m)) return 0.0;
  // Round candidates upwards from the decade of m; 1 times a power of ten
  // always qualifies (ticks 0.5 apart over -1..1), so the search ends
  // within the next decade.
  constexpr double kEnds[] = {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0};
  const int e0 = static_cast<int>(std::floor(std::log10(m)));
  for (int e = e0; e <= e0 + 1; ++e) {
    for (double c : kEnds) {
      const double end = c * std::pow(10.0, e);
      if (end < m * (1.0 - 1e-12)) continue;
      const std::vector<double> t = ticksOf(-end, end);
      if (std::fabs(t.front() + end) <= 1e-9 * end && std::fabs(t.back() - end) <= 1e-9 * end)
        return end;
    }
  }
  return std::pow(10.0, e0 + 1);
}

double roundLength(double most) {
  const double decade = std::pow(10.0, std::floor(std::log10(most)));
  for (double m : {5.0, 2.0, 1.0}) {
    if (m * decade <= most) return m * decade;
  }
  return decade;
}

std::string labelOf(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", v == 0.0 ? 0.0 : v);
  if (text[0] != '-') return text;
  return "\u2212" + std::string(text + 1);
}

}  // namespace maps
