// Calibration curves from a scanner value to pressure, fitted to stains of
// known pressure: film darkens less and less as pressure rises, so a
// straight line is only good over a narrow range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace filmscan {

enum class CurveKind { linear, power, poly2, poly3, monotone };

// "linear", "power", "poly2", "poly3" or "monotone"; false for another name.
bool parseCurveKind(const char* name, CurveKind& kind);
const char* curveKindName(CurveKind kind);
// Distinct pressures (and distinct patch means) a kind needs: 2 for the
// line, 3 for power, poly2 and monotone, 4 for poly3.
std::size_t pressuresNeeded(CurveKind kind);

// A curve over the values low to high (the patches' means); a value
// outside is taken at the nearer end.
//   linear:   p = (256 - v) * coef[0] + coef[1], rawgrid's own form
//   poly2/3:  p = sum of coef[k] * u^k, u = (v - (low + high) / 2) / ((high - low) / 2)
//   power:    p = coef[0] * (D - coef[1])^coef[2], D = log10(background / v); 0 where D <= coef[1]
//   monotone: the cubic Hermite pieces through (knotValue, knotPressure) with knotSlope
struct Curve {
  CurveKind kind = CurveKind::linear;
  double low = 0.0, high = 0.0;
  double background = 255.0;
  std::vector<double> coef;
  std::vector<double> knotValue, knotPressure, knotSlope;
  double at(double value) const;
};

// Fits `kind` to the patches (mean values and pressures, one each), by
// least squares for linear and poly (Householder QR on the scaled value),
// for power by least squares on the pressures (Levenberg-Marquardt, from the
// least squares on the logarithms at the D0 whose pressures come closest),
// and for monotone through the means sorted by value (equal
// means take their pressures' mean) with Fritsch-Carlson slopes. False
// with the reason in `why` (a line to print) when the patches cannot give
// this kind; `curve` is then left as it was.
bool fitCurve(CurveKind kind, const std::vector<double>& means, const std::vector<double>& pressures,
              double background, Curve& curve, std::string& why);

// What a curve makes of the patches and of its range.
struct CurveCheck {
  std::vector<double> fitted, residual;  // per patch: at(mean), pressure - fitted
  double r2 = 0.0;                       // NaN when all pressures are equal
  std::size_t largestAt = 0;             // the patch of the largest |residual|
  double pLow = 0.0, pHigh = 0.0;        // the lowest and highest pressure over the range
  bool monotone = true;                  // never turns back over the range
  double turnsAt = 0.0;                  // the first value where it turns, when not
  bool lineKnown = false;                // a least-squares line through the patches exists
  double lineOff = 0.0;                  // its largest distance from the curve over the range
  double lineOffAt = 0.0;                // the value where that is
};
// Samples the range at 1024 steps for pLow, pHigh, monotone and lineOff.
CurveCheck checkCurve(const Curve& curve, const std::vector<double>& means,
                      const std::vector<double>& pressures);

// The raw made to carry the curve's pressures linearly: byte b stands for
// p = (256 - b) * slope + intercept, byte 255 for pLow and 0 for pHigh.
struct Linearised {
  double slope = 0.0, intercept = 0.0;
  std::size_t clamped = 0;  // values outside low to high
  std::vector<std::uint8_t> bytes;
};
// `film`, where given (one byte a value, 0 off the film), keeps the pixels
// off the film out of the count of clamped values: they are no reading.
Linearised linearise(const Curve& curve, double pLow, double pHigh,
                     const std::vector<std::uint8_t>& values,
                     const std::vector<std::uint8_t>* film = nullptr);

}  // namespace filmscan
