// The calibration curves on their own: what each fit recovers from patches
// that lie exactly on a known curve, the monotone pieces' refusal to
// overshoot, the turn of a curve that is not monotone, and the bytes of the
// linearised raw.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "curve.h"

namespace {

using filmscan::Curve;
using filmscan::CurveKind;

struct Exact {
  std::string name;
  CurveKind kind;
  std::function<double(double)> truth;
  std::vector<double> means;
  double background;
};

void PrintTo(const Exact& c, std::ostream* os) { *os << c.name; }

class CurveFit : public testing::TestWithParam<Exact> {};

// Patches on a curve of the fitted kind give that curve back, between the
// patches too, with R^2 1 and no residual.
TEST_P(CurveFit, RecoversTheCurveItsPatchesLieOn) {
  const Exact& c = GetParam();
  std::vector<double> pressures;
  for (double m : c.means) pressures.push_back(c.truth(m));
  Curve curve;
  std::string why;
  ASSERT_TRUE(filmscan::fitCurve(c.kind, c.means, pressures, c.background, curve, why)) << why;
  double lo = c.means[0], hi = c.means[0], range = 0.0;
  for (double m : c.means) {
    lo = std::fmin(lo, m);
    hi = std::fmax(hi, m);
  }
  range = std::fabs(c.truth(lo) - c.truth(hi));
  for (double v = lo; v <= hi; v += 0.5) EXPECT_NEAR(curve.at(v), c.truth(v), 1e-6 * range) << "value " << v;
  // Outside the range: the nearer end.
  EXPECT_NEAR(curve.at(lo - 20.0), c.truth(lo), 1e-6 * range);
  EXPECT_NEAR(curve.at(hi + 20.0), c.truth(hi), 1e-6 * range);
  const filmscan::CurveCheck k = filmscan::checkCurve(curve, c.means, pressures);
  EXPECT_NEAR(k.r2, 1.0, 1e-9);
  for (double r : k.residual) EXPECT_NEAR(r, 0.0, 1e-6 * range);
  EXPECT_TRUE(k.monotone);
}

const std::vector<Exact> kExact = {
    {"Line", CurveKind::linear, [](double v) { return (256.0 - v) * 0.02 + 0.3; }, {60, 120, 200}, 250},
    {"Quadratic", CurveKind::poly2, [](double v) { return 0.5 + 1e-4 * (250 - v) * (250 - v); },
     {40, 90, 140, 200, 230}, 250},
    {"Cubic", CurveKind::poly3,
     [](double v) { return 0.1 + 0.01 * (250 - v) + 2e-7 * std::pow(250 - v, 3); },
     {40, 80, 120, 160, 200, 240}, 250},
    {"PowerLaw", CurveKind::power,
     [](double v) { return 4.0 * std::pow(std::log10(240.0 / v) + 0.02, 1.7); },
     {50, 80, 110, 150, 190, 230}, 240},
};

INSTANTIATE_TEST_SUITE_P(Table, CurveFit, testing::ValuesIn(kExact),
                         [](const testing::TestParamInfo<Exact>& i) { return i.param.name; });

// The monotone curve passes through every patch and, where the pressures
// are flat and then rise steeply, stays between its neighbours' pressures
// (a plain cubic spline would dip below the flat part).
TEST(MonotoneCurve, PassesThroughThePatchesWithoutOvershoot) {
  const std::vector<double> means = {40, 60, 80, 100, 120, 140};
  const std::vector<double> pressures = {5.0, 5.0, 5.0, 1.0, 0.9, 0.8};
  Curve curve;
  std::string why;
  ASSERT_TRUE(filmscan::fitCurve(CurveKind::monotone, means, pressures, 250, curve, why)) << why;
  for (std::size_t i = 0; i < means.size(); ++i) EXPECT_DOUBLE_EQ(curve.at(means[i]), pressures[i]);
  double previous = curve.at(40);
  for (double v = 40; v <= 140; v += 0.25) {
    const double p = curve.at(v);
    EXPECT_LE(p, previous + 1e-12) << "value " << v;
    EXPECT_GE(p, 0.8 - 1e-12);
    EXPECT_LE(p, 5.0 + 1e-12);
    previous = p;
  }
  EXPECT_TRUE(filmscan::checkCurve(curve, means, pressures).monotone);
}

// Equal means take the mean of their pressures.
TEST(MonotoneCurve, EqualMeansTakeTheirPressuresMean) {
  Curve curve;
  std::string why;
  ASSERT_TRUE(filmscan::fitCurve(CurveKind::monotone, {200, 100, 150, 100}, {1, 3, 2, 4}, 250,
                                 curve, why));
  EXPECT_DOUBLE_EQ(curve.at(100), 3.5);
}

// A parabola fitted to pressures that rise and fall again turns at its
// vertex: p = 3 - ((v - 130) / 50)^2 turns at value 130.
TEST(CurveCheck, FindsWhereACurveTurnsBack) {
  const std::vector<double> means = {60, 100, 130, 170, 220};
  std::vector<double> pressures;
  for (double m : means) pressures.push_back(3.0 - std::pow((m - 130.0) / 50.0, 2));
  Curve curve;
  std::string why;
  ASSERT_TRUE(filmscan::fitCurve(CurveKind::poly2, means, pressures, 250, curve, why));
  const filmscan::CurveCheck k = filmscan::checkCurve(curve, means, pressures);
  EXPECT_FALSE(k.monotone);
  EXPECT_NEAR(k.turnsAt, 130.0, 160.0 / 1024 + 1e-9);
  EXPECT_NEAR(k.pHigh, 3.0, 1e-6);
  EXPECT_NEAR(k.pLow, 3.0 - std::pow(90.0 / 50.0, 2), 1e-9);
}

// The line's distance from a curve: p = (250 - v)^2 / 1000 through
// patches at 50, 150 and 250, against the least-squares line through them.
TEST(CurveCheck, MeasuresTheLinesLargestDistance) {
  const std::vector<double> means = {50, 150, 250};
  const std::vector<double> pressures = {40, 10, 0};
  Curve curve;
  std::string why;
  ASSERT_TRUE(filmscan::fitCurve(CurveKind::poly2, means, pressures, 255, curve, why));
  // Least squares through (50, 40), (150, 10), (250, 0): slope -0.2 per value,
  // through the centroid (150, 50/3): line(v) = 50/3 - 0.2 (v - 150).
  // Its distance from (250 - v)^2 / 1000 is largest at an end: at 50,
  // line 110/3 against 40 (10/3); at 250, -10/3 against 0 (10/3); at the
  // vertex of the difference, v = 150, 50/3 - 10 = 20/3.
  const filmscan::CurveCheck k = filmscan::checkCurve(curve, means, pressures);
  ASSERT_TRUE(k.lineKnown);
  EXPECT_NEAR(k.lineOff, 20.0 / 3.0, 1e-9);
  EXPECT_NEAR(k.lineOffAt, 150.0, 1e-9);
}

// The linearised bytes: 255 at the lowest pressure, 0 at the highest, the
// pressure (256 - b) * slope + intercept for the bytes between, and every
// value outside the curve's range counted and taken at its end.
TEST(Linearise, SpreadsTheRangeOverTheBytesAndCountsTheClamped) {
  Curve curve;
  std::string why;
  ASSERT_TRUE(filmscan::fitCurve(CurveKind::linear, {100, 200}, {3, 1}, 250, curve, why));
  const filmscan::Linearised l = filmscan::linearise(curve, 1, 3, {0, 100, 150, 200, 255, 99, 201});
  EXPECT_DOUBLE_EQ(l.slope, 2.0 / 255.0);
  EXPECT_DOUBLE_EQ(l.intercept, 1.0 - 2.0 / 255.0);
  // 150 gives 2, 127.5 steps of 2/255 above 1: rounded away from 0 to 128, byte 127.
  const std::vector<std::uint8_t> expected = {0, 0, 127, 255, 255, 0, 255};
  EXPECT_EQ(l.bytes, expected);
  EXPECT_EQ(l.clamped, 4u);
  // Off the film (0, 255 and 201 here) no value is a reading: the same
  // bytes, and only the film's 99 clamped.
  const std::vector<std::uint8_t> film = {0, 1, 1, 1, 0, 1, 0};
  const filmscan::Linearised onFilm = filmscan::linearise(curve, 1, 3, {0, 100, 150, 200, 255, 99, 201}, &film);
  EXPECT_EQ(onFilm.bytes, expected);
  EXPECT_EQ(onFilm.clamped, 1u);
}

}  // namespace
