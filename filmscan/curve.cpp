/*
 * Fits a curve from scanner value to pressure, checks it and applies it to pixels. fitCurve tests
 * that the patches suffice, sets the value range and hands over to the solver of the chosen kind;
 * the polynomials and the power law share one least-squares routine. Curve::at then evaluates the
 * stored coefficients or knots, and both checkCurve and linearise go through it, so a change to
 * how a kind is stored must be made in its fit and in at together.
 */
#include "curve.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "calibration.h"

namespace filmscan {
namespace {

// A name's position is the number of its CurveKind: parseCurveKind casts the index to the kind and
// curveKindName indexes with the kind, so the order must match the enumeration.
constexpr const char* kNames[] = {"linear", "power", "poly2", "poly3", "monotone"};

// Least squares min |A x - y| by Householder reflections (A: rows x cols,
// row-major), without forming the normal equations, whose condition is the
// square of A's. False when a column is (numerically) dependent.
bool leastSquares(std::vector<double> a, std::vector<double> y, std::size_t cols,
                  std::vector<double>& x) {
  const std::size_t rows = y.size();
  auto A = [&](std::size_t r, std::size_t c) -> double& { return a[r * cols + c]; };
  std::vector<double> diag(cols);
  for (std::size_t k = 0; k < cols; ++k) {
    double norm = 0.0;
    for (std::size_t r = k; r < rows; ++r) norm = std::hypot(norm, A(r, k));
    // Also reached when there are fewer rows than columns: from k = rows on, the loop above adds
    // nothing and the norm stays 0.
    if (norm == 0.0) return false;
    // alpha takes the sign opposite to the pivot, so the subtraction below adds magnitudes and
    // cannot cancel. For the column (3, 4) the norm is 5, alpha is -5 and v becomes (8, 4), with
    // vv = 80.
    const double alpha = A(k, k) > 0.0 ? -norm : norm;
    // v = column - alpha e_k, kept in place; H = I - 2 v v' / (v' v).
    A(k, k) -= alpha;
    double vv = 0.0;
    for (std::size_t r = k; r < rows; ++r) vv += A(r, k) * A(r, k);
    for (std::size_t c = k + 1; c < cols; ++c) {
      double dot = 0.0;
      for (std::size_t r = k; r < rows; ++r) dot += A(r, k) * A(r, c);
      const double f = 2.0 * dot / vv;
      for (std::size_t r = k; r < rows; ++r) A(r, c) -= f * A(r, k);
    }
    // The right-hand side gets the same reflection, which leaves |A x - y| unchanged; its first
    // cols entries then belong to the triangular system solved below.
    double dot = 0.0;
    for (std::size_t r = k; r < rows; ++r) dot += A(r, k) * y[r];
    const double f = 2.0 * dot / vv;
    for (std::size_t r = k; r < rows; ++r) y[r] -= f * A(r, k);
    // The diagonal is kept apart because v occupies column k from the pivot down.
    diag[k] = alpha;
  }
  double largest = 0.0;
  for (double d : diag) largest = std::fmax(largest, std::fabs(d));
  x.assign(cols, 0.0);
  for (std::size_t k = cols; k-- > 0;) {
    // Measured against the largest diagonal entry, so the test does not depend on the scale of the
    // data. A column that nearly repeats the others leaves almost nothing on its diagonal.
    if (std::fabs(diag[k]) <= 1e-12 * largest) return false;
    double s = y[k];
    for (std::size_t c = k + 1; c < cols; ++c) s -= A(k, c) * x[c];
    x[k] = s / diag[k];
  }
  return true;
}

// Maps low to -1 and high to 1, which keeps the powers of u within 1 in size. With low 50 and high
// 150, the value 100 gives 0 and 125 gives 0.5. The fit and Curve::at must use the same mapping,
// and low must differ from high.
double polyU(const Curve& c, double v) {
  return (v - 0.5 * (c.low + c.high)) / (0.5 * (c.high - c.low));
}

std::size_t distinctCount(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return static_cast<std::size_t>(std::unique(v.begin(), v.end()) - v.begin());
}

// ln p = ln a + b ln(D - d0) by least squares; the sum of squares in p.
double powerAt(const std::vector<double>& d, const std::vector<double>& p, double d0, double& a,
               double& b) {
  // Needs d0 below every D and pressures above 0, or the logarithms do not exist. HUGE_VAL marks a
  // d0 that gives no usable curve, so the searches in fitPower pass over it.
  const std::size_t n = d.size();
  std::vector<double> rows, logs;
  for (std::size_t i = 0; i < n; ++i) {
    rows.push_back(1.0);
    rows.push_back(std::log(d[i] - d0));
    logs.push_back(std::log(p[i]));
  }
  std::vector<double> x;
  if (!leastSquares(rows, logs, 2, x)) return HUGE_VAL;
  a = std::exp(x[0]);
  b = x[1];
  double ss = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double r = p[i] - a * std::pow(d[i] - d0, b);
    ss += r * r;
  }
  return std::isfinite(ss) ? ss : HUGE_VAL;
}

double powerSquares(const std::vector<double>& d, const std::vector<double>& p, double a, double d0,
                    double b) {
  double ss = 0.0;
  for (std::size_t i = 0; i < d.size(); ++i) {
    const double r = p[i] - a * std::pow(d[i] - d0, b);
    ss += r * r;
  }
  return ss;
}

// Levenberg-Marquardt on the pressures themselves from the fit on the
// logarithms, which weighs the small pressures too much: each step the
// least-squares solution of [J; sqrt(lambda) I] step = [r; 0], kept only
// when it lowers the sum of squares and leaves D0 below every D.
void refinePower(const std::vector<double>& d, const std::vector<double>& p, double& a, double& d0,
                 double& b) {
  const double dMin = *std::min_element(d.begin(), d.end());
  double ss = powerSquares(d, p, a, d0, b), lambda = 1e-3;
  for (int it = 0; it < 200 && ss > 0.0; ++it) {
    std::vector<double> rows, rhs;
    double scale = 0.0;
    for (std::size_t i = 0; i < d.size(); ++i) {
      const double t = d[i] - d0, f = std::pow(t, b);
      // The derivatives of a * t^b by a, b and d0, in the order in which step[0], step[1] and
      // step[2] are added below.
      rows.insert(rows.end(), {f, a * f * std::log(t), -a * b * f / t});
      rhs.push_back(p[i] - a * f);
    }
    for (double x : rows) scale = std::fmax(scale, std::fabs(x));
    for (int k = 0; k < 3; ++k) {
      // The damping rows are scaled by the largest derivative, so that lambda means the same
      // whatever the unit of pressure.
      for (int j = 0; j < 3; ++j) rows.push_back(j == k ? std::sqrt(lambda) * scale : 0.0);
      rhs.push_back(0.0);
    }
    std::vector<double> step;
    const bool solved = leastSquares(rows, rhs, 3, step);
    const double na = a + (solved ? step[0] : 0.0), nb = b + (solved ? step[1] : 0.0);
    const double nd0 = d0 + (solved ? step[2] : 0.0);
    // A d0 at or above the smallest D would take the power of a number that is not positive; such
    // a step counts as infinitely bad and is refused.
    const double nss = solved && nd0 < dMin ? powerSquares(d, p, na, nd0, nb) : HUGE_VAL;
    if (std::isfinite(nss) && nss < ss) {
      // Must be worked out before ss is overwritten.
      const bool settled = ss - nss <= 1e-15 * ss;
      a = na;
      b = nb;
      d0 = nd0;
      ss = nss;
      lambda = std::fmax(lambda / 10.0, 1e-12);
      if (settled) break;
    } else {
      // A refused step leaves the parameters alone and is tried again shorter, as more damping
      // shortens it. From 1e-3, fifteen or sixteen refusals in a row pass 1e12 and end the search.
      lambda *= 10.0;
      if (lambda > 1e12) break;
    }
  }
}

bool fitPower(const std::vector<double>& means, const std::vector<double>& pressures,
              double background, Curve& c, std::string& why) {
  std::vector<double> d;
  for (std::size_t i = 0; i < means.size(); ++i) {
    // Written with negations so that a NaN is refused too.
    if (!(means[i] > 0.0 && means[i] < background) || !(pressures[i] > 0.0)) {
      char level[32];
      std::snprintf(level, sizeof level, "%.6g", background);
      why = std::string("-curve power needs every patch darker than the film's background (value ") +
            level + ") and above 0, at a pressure above 0; patch " +
            std::to_string(i + 1) + " is not: leave it out or choose another curve\n";
      return false;
    }
    // The optical density against the background: with a background of 240, a mean of 24 gives
    // log10(10) = 1.
    d.push_back(std::log10(background / means[i]));
  }
  const auto [lo, hi] = std::minmax_element(d.begin(), d.end());
  const double dMin = *lo, span = *hi - *lo;
  // D0 = dMin - s, s from a thousandth to a hundred spans: scanned on a
  // geometric grid, then narrowed by golden sections around the best.
  constexpr int kSteps = 600;
  // t runs from 0 to 1; t = 0.6 gives a distance of exactly one span below dMin. The span must be
  // above 0, which the distinct means demanded by fitCurve provide.
  auto sAt = [&](double t) { return span * std::pow(10.0, -3.0 + 5.0 * t); };
  double a = 0.0, b = 0.0, best = HUGE_VAL;
  int bestStep = 0;
  for (int k = 0; k <= kSteps; ++k) {
    const double ss = powerAt(d, pressures, dMin - sAt(k / double(kSteps)), a, b);
    if (ss < best) {
      best = ss;
      bestStep = k;
    }
  }
  if (!(best < HUGE_VAL)) {
    why = "-curve power found no curve through these patches: choose another curve\n";
    return false;
  }
  // The bracket reaches one grid step to either side of the best one and is cut off at the ends of
  // the grid.
  double lo_t = std::max(0, bestStep - 1) / double(kSteps);
  double hi_t = std::min(kSteps, bestStep + 1) / double(kSteps);
  const double g = 0.5 * (std::sqrt(5.0) - 1.0);
  // A pass keeps about 0.618 of the bracket, so 60 passes shrink it to some 3e-13 of its width.
  for (int it = 0; it < 60; ++it) {
    const double t1 = hi_t - g * (hi_t - lo_t), t2 = lo_t + g * (hi_t - lo_t);
    if (powerAt(d, pressures, dMin - sAt(t1), a, b) <= powerAt(d, pressures, dMin - sAt(t2), a, b))
      hi_t = t2;
    else
      lo_t = t1;
  }
  double d0 = dMin - sAt(0.5 * (lo_t + hi_t));
  // The search left a and b at whatever trial came last, so they are computed anew for the final
  // d0.
  powerAt(d, pressures, d0, a, b);
  refinePower(d, pressures, a, d0, b);
  // Curve::at reads them in this order: factor, D0, exponent.
  c.coef = {a, d0, b};
  return true;
}

// Builds a piecewise cubic through the patches, sorted by value. Patches with the same mean become
// one knot at their average pressure, since two knots at one value would divide by 0: pressures 3
// and 5 at the value 120 give the knot (120, 4). At least two distinct means are needed.
void fitMonotone(const std::vector<double>& means, const std::vector<double>& pressures, Curve& c) {
  std::vector<std::size_t> order(means.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) { return means[i] < means[j]; });
  c.knotValue.clear();
  c.knotPressure.clear();
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i;
    double sum = 0.0;
    while (j < order.size() && means[order[j]] == means[order[i]]) sum += pressures[order[j++]];
    c.knotValue.push_back(means[order[i]]);
    c.knotPressure.push_back(sum / static_cast<double>(j - i));
    i = j;
  }
  const std::size_t n = c.knotValue.size();
  std::vector<double> secant(n - 1);
  for (std::size_t k = 0; k + 1 < n; ++k)
    secant[k] = (c.knotPressure[k + 1] - c.knotPressure[k]) / (c.knotValue[k + 1] - c.knotValue[k]);
  std::vector<double>& m = c.knotSlope;
  m.assign(n, 0.0);
  m[0] = secant[0];
  m[n - 1] = secant[n - 2];
  // An inner knot takes the average of its neighbouring secants, or 0 where they change sign or
  // one is flat, so that a peak of the data stays the peak of the curve.
  for (std::size_t k = 1; k + 1 < n; ++k)
    m[k] = secant[k - 1] * secant[k] <= 0.0 ? 0.0 : 0.5 * (secant[k - 1] + secant[k]);
  // Fritsch-Carlson: slopes that would overshoot a piece are scaled back
  // into the circle of radius 3, which keeps each piece monotone.
  for (std::size_t k = 0; k + 1 < n; ++k) {
    // A flat piece needs slope 0 at both ends, or the cubic would bulge away from the shared
    // pressure.
    if (secant[k] == 0.0) {
      m[k] = m[k + 1] = 0.0;
      continue;
    }
    const double alpha = m[k] / secant[k], beta = m[k + 1] / secant[k];
    if (alpha < 0.0) m[k] = 0.0;
    if (beta < 0.0) m[k + 1] = 0.0;
    const double r = alpha * alpha + beta * beta;
    if (r > 9.0) {
      // Example: alpha 4 and beta 3 give r = 25 and tau = 0.6, so the slopes become 2.4 and 1.8
      // times the secant, and 2.4^2 + 1.8^2 = 9.
      const double tau = 3.0 / std::sqrt(r);
      m[k] = tau * alpha * secant[k];
      m[k + 1] = tau * beta * secant[k];
    }
  }
}

}  // namespace

bool parseCurveKind(const char* name, CurveKind& kind) {
  for (std::size_t i = 0; i < 5; ++i)
    if (std::strcmp(name, kNames[i]) == 0) {
      kind = static_cast<CurveKind>(i);
      return true;
    }
  return false;
}

const char* curveKindName(CurveKind kind) { return kNames[static_cast<std::size_t>(kind)]; }

// As many points as the kind has coefficients: two for the line, three for poly2 and power, four
// for poly3. The monotone curve, which keeps knots instead, also asks for three.
std::size_t pressuresNeeded(CurveKind kind) {
  return kind == CurveKind::linear ? 2 : kind == CurveKind::poly3 ? 4 : 3;
}

double Curve::at(double value) const {
  // Nothing is extrapolated: a value outside the fitted patches reads as the nearest end of their
  // range.
  const double v = std::clamp(value, low, high);
  switch (kind) {
    case CurveKind::linear:
      return (256.0 - v) * coef[0] + coef[1];
    case CurveKind::poly2:
    case CurveKind::poly3: {
      const double u = polyU(*this, v);
      double p = 0.0;
      // Horner's scheme from the highest power down: coefficients 1, 2, 3 at u = 0.5 give 3, then
      // 3.5, then 2.75.
      for (std::size_t k = coef.size(); k-- > 0;) p = p * u + coef[k];
      return p;
    }
    case CurveKind::power: {
      const double d = std::log10(background / v) - coef[1];
      // At or below D0 the pressure is 0; pow of a negative base with a fractional exponent would
      // be NaN.
      return d > 0.0 ? coef[0] * std::pow(d, coef[2]) : 0.0;
    }
    case CurveKind::monotone: {
      // Stops at the last piece at the latest, so that knot k + 1 exists.
      std::size_t k = 0;
      while (k + 2 < knotValue.size() && v > knotValue[k + 1]) ++k;
      const double h = knotValue[k + 1] - knotValue[k], t = (v - knotValue[k]) / h;
      const double t2 = t * t, t3 = t2 * t;
      // The cubic Hermite form: t = 0 gives the pressure of knot k and t = 1 that of knot k + 1.
      // The slopes are per scanner value, hence the factor h.
      return (2 * t3 - 3 * t2 + 1) * knotPressure[k] + (t3 - 2 * t2 + t) * h * knotSlope[k] +
             (-2 * t3 + 3 * t2) * knotPressure[k + 1] + (t3 - t2) * h * knotSlope[k + 1];
    }
  }
  return 0.0;
}

bool fitCurve(CurveKind kind, const std::vector<double>& means, const std::vector<double>& pressures,
              double background, Curve& curve, std::string& why) {
  const std::size_t needed = pressuresNeeded(kind);
  // The smaller count decides, as repeated pressures or repeated means add no new point. Four
  // different means at pressures 1, 1, 2 and 3 count as 3, too few for poly3.
  const std::size_t distinct = std::min(distinctCount(pressures), distinctCount(means));
  if (distinct < needed) {
    why = std::string("-curve ") + curveKindName(kind) + " needs patches of at least " +
          std::to_string(needed) + " distinct pressures and mean values; these give " +
          std::to_string(distinct) + ": add -patch rectangles on stains of other pressures\n";
    return false;
  }
  // Filled locally and copied out at the end, so a failed fit leaves the caller's curve as it was.
  Curve c;
  c.kind = kind;
  c.background = background;
  const auto [lo, hi] = std::minmax_element(means.begin(), means.end());
  // The range has to be set before the polynomial fit, because polyU scales by it.
  c.low = *lo;
  c.high = *hi;
  if (kind == CurveKind::linear) {
    Fit line;
    // The result needs no test: the count above has already ensured two distinct means and two
    // distinct pressures.
    fitCalibration(means, pressures, line);
    c.coef = {line.slope, line.intercept};
  } else if (kind == CurveKind::poly2 || kind == CurveKind::poly3) {
    const std::size_t cols = kind == CurveKind::poly2 ? 3 : 4;
    std::vector<double> rows;
    for (double m : means) {
      double power = 1.0;
      for (std::size_t k = 0; k < cols; ++k, power *= polyU(c, m)) rows.push_back(power);
    }
    if (!leastSquares(rows, pressures, cols, c.coef)) {
      why = std::string("-curve ") + curveKindName(kind) +
            " cannot be fitted to these patches: add patches at other values\n";
      return false;
    }
  } else if (kind == CurveKind::power) {
    if (!fitPower(means, pressures, background, c, why)) return false;
  } else {
    fitMonotone(means, pressures, c);
  }
  curve = c;
  return true;
}

CurveCheck checkCurve(const Curve& curve, const std::vector<double>& means,
                      const std::vector<double>& pressures) {
  CurveCheck k;
  double sum = 0.0;
  for (double p : pressures) sum += p;
  const double mean = sum / static_cast<double>(pressures.size());
  double ssr = 0.0, sst = 0.0;
  for (std::size_t i = 0; i < means.size(); ++i) {
    k.fitted.push_back(curve.at(means[i]));
    k.residual.push_back(pressures[i] - k.fitted[i]);
    ssr += k.residual[i] * k.residual[i];
    sst += (pressures[i] - mean) * (pressures[i] - mean);
    if (std::fabs(k.residual[i]) > std::fabs(k.residual[k.largestAt])) k.largestAt = i;
  }
  k.r2 = sst > 0.0 ? 1.0 - ssr / sst : std::nan("");

  Fit line;
  k.lineKnown = fitCalibration(means, pressures, line) == NoFit::none;
  constexpr int kSamples = 1024;
  const double first = curve.at(curve.low);
  k.pLow = k.pHigh = first;
  double previous = first, previousValue = curve.low;
  int heading = 0;  // the sign of the last step that moved
  // Step 0 repeats the starting point; it moves nothing but compares the low end with the straight
  // line.
  for (int s = 0; s <= kSamples; ++s) {
    const double v = curve.low + (curve.high - curve.low) * s / kSamples;
    const double p = curve.at(v);
    k.pLow = std::fmin(k.pLow, p);
    k.pHigh = std::fmax(k.pHigh, p);
    const double step = p - previous;
    // Steps of rounding size are not taken as movement. heading survives flat stretches, so a
    // rise, a plateau and a fall still count as a turn.
    if (std::fabs(step) > 1e-12 * (1.0 + std::fabs(p))) {
      const int sign = step > 0.0 ? 1 : -1;
      if (k.monotone && heading != 0 && sign != heading) {
        k.monotone = false;
        // The sample just before the first reversal; later turns do not replace it.
        k.turnsAt = previousValue;
      }
      heading = sign;
    }
    previous = p;
    previousValue = v;
    if (k.lineKnown) {
      const double off = std::fabs((256.0 - v) * line.slope + line.intercept - p);
      if (off > k.lineOff) {
        k.lineOff = off;
        k.lineOffAt = v;
      }
    }
  }
  return k;
}

Linearised linearise(const Curve& curve, double pLow, double pHigh,
                     const std::vector<std::uint8_t>& values,
                     const std::vector<std::uint8_t>* film) {
  Linearised l;
  // Chosen so that p = (256 - byte) * slope + intercept gives pLow for byte 255 and pHigh for byte
  // 0. With pLow 0 and pHigh 25.5 the slope is 0.1 and the intercept -0.1; a pressure of 10 is 100
  // steps, byte 155, and reads back as 101 * 0.1 - 0.1 = 10.
  l.slope = (pHigh - pLow) / 255.0;
  l.intercept = pLow - l.slope;
  std::uint8_t table[256];
  for (int v = 0; v < 256; ++v) {
    // Without a pressure range the slope is 0 and cannot divide; the whole table then becomes 255.
    const double steps = l.slope > 0.0 ? (curve.at(v) - pLow) / l.slope : 0.0;
    table[v] = static_cast<std::uint8_t>(255 - static_cast<int>(std::clamp(std::lround(steps), 0L, 255L)));
  }
  l.bytes.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::uint8_t v = values[i];
    const bool onFilm = film == nullptr || (*film)[i] != 0;
    // Pixels off the film are converted as well but not counted. film, when given, must have an
    // entry for each value.
    if (onFilm && (v < curve.low || v > curve.high)) ++l.clamped;
    l.bytes.push_back(table[v]);
  }
  return l;
}

}  // namespace filmscan
