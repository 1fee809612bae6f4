// The search against films made from model maps by known transforms: the
// transform comes back, and the RMS it reaches is that of the true one.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "contact.h"
#include "downsample.h"
#include "filmsynth.h"
#include "maps_fixture.h"
#include "objective.h"
#include "report.h"
#include "search.h"

namespace {

using namespace match;

const double kInf = std::numeric_limits<double>::infinity();
constexpr int kBins = 48;     // model bins a side
constexpr double kBin = 0.5;  // mm: the disc is 24 mm across

// An elliptic bump turned by angleDeg; `bend` curves it along its long axis
// and `lean` moves its peak towards one end, so that it has no symmetry.
double bump(double x, double y, double cx, double cy, double rx, double ry, double angleDeg,
            double peak, double bend = 0.0, double lean = 0.0) {
  const double a = angleDeg * 3.14159265358979323846 / 180.0;
  const double u = ((x - cx) * std::cos(a) + (y - cy) * std::sin(a)) / rx;
  const double v = (-(x - cx) * std::sin(a) + (y - cy) * std::cos(a)) / ry - bend * u * u;
  const double r2 = u * u + v * v;
  return r2 < 1.0 ? peak * (1.0 + lean * u) * (1.0 - r2) * (1.0 - r2) : 0.0;
}

// Two patches, one bent elongated patch (neither with any symmetry), and a
// round one, whose rotation about its centre no map can tell.
enum class Patch { two, elongated, round };

maps::Grid model(Patch patch) {
  return matchfixture::disc(kBins, kBin, [patch](double x, double y) {
    switch (patch) {
      case Patch::two:
        return bump(x, y, -3.5, 2.0, 3.5, 2.0, 40.0, 3.0) +
               bump(x, y, 3.0, -2.5, 2.5, 1.5, -20.0, 2.2);
      case Patch::elongated:
        return bump(x, y, 1.0, 0.5, 6.0, 2.5, 30.0, 3.0, 0.4, 0.3);
      case Patch::round:
        return bump(x, y, 1.0, -1.5, 4.0, 4.0, 0.0, 3.0);
    }
    return 0.0;
  });
}

struct Case {
  std::string name;
  Patch patch;
  double rotation, shiftX, shiftY;
  bool mirrored;
  int finer;     // film pixels a model bin
  double grain;  // pressure
  double limit;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Recovery : public ::testing::TestWithParam<Case> {};

TEST_P(Recovery, FindsTheTransformAndTheRmsOfTheTrueOne) {
  const Case& k = GetParam();
  const maps::Grid disc = model(k.patch);
  filmsynth::FilmPlan plan;
  plan.pixel = kBin / k.finer;
  plan.width = plan.height = static_cast<int>(1.2 * kBins * k.finer);
  plan.rotationDeg = k.rotation;
  plan.shiftX = k.shiftX;
  plan.shiftY = k.shiftY;
  plan.mirrored = k.mirrored;
  plan.grain = k.grain;
  plan.limit = k.limit;
  const filmsynth::Calibration cal;
  const std::vector<std::uint8_t> bytes =
      filmsynth::scanBytes(filmsynth::exposeFilm(disc, maps::kDiscFloor, plan), cal);
  const maps::Grid filmGrid = matchfixture::rawgridGrid(bytes, plan.width, plan.height, cal);

  const Field m = compareField(disc, maps::kDiscFloor, 1.0, k.limit);
  const Field f = compareField(filmGrid, maps::kFilmZero, plan.pixel, kInf);
  const int box = boxFactor(f.dx, m.dx);
  ASSERT_EQ(box, k.finer);
  const Raster film = boxAverage(f, box, box);
  const SearchResult found = alignFilm(m, f, film, Sides::both, 4);

  const Transform truth{k.rotation, k.shiftX, k.shiftY, k.mirrored};
  const double trueRms = misfit(m, film, truth).rms;
  EXPECT_LE(found.rms, 1.1 * trueRms) << "true rms " << trueRms;
  if (k.patch == Patch::round) return;  // its rotation is not determined
  EXPECT_EQ(found.best.mirrored, k.mirrored);
  double turn = std::fabs(found.best.rotationDeg - k.rotation);
  turn = std::fmin(turn, 360.0 - turn);
  EXPECT_LE(turn, 0.5) << found.best.rotationDeg;
  EXPECT_LE(std::hypot(found.best.shiftX - k.shiftX, found.best.shiftY - k.shiftY), 0.5 * kBin)
      << found.best.shiftX << " " << found.best.shiftY;
}

// Shifts up to a third of the disc (8 mm), every quarter of the circle and
// its edges, films 3 to 10 times finer than the bins.
const Case kCases[] = {
    {"TwoPatchesAsPlaced", Patch::two, 0.0, 0.0, 0.0, false, 3, 0.05, kInf},
    {"TwoPatchesTurnedAndShifted", Patch::two, 135.0, 4.0, -2.5, false, 4, 0.05, 2.5},
    {"TwoPatchesMirrored", Patch::two, -100.0, -6.0, 4.5, true, 5, 0.08, kInf},
    {"TwoPatchesHalfTurnMirroredFinest", Patch::two, 180.0, 7.5, 1.5, true, 10, 0.05, 2.0},
    {"TwoPatchesJustPastHalfTurn", Patch::two, -179.3, -2.0, -7.0, false, 6, 0.05, kInf},
    {"ElongatedQuarterTurn", Patch::elongated, 90.0, -3.0, -7.0, false, 6, 0.05, kInf},
    {"ElongatedMirroredWithLimit", Patch::elongated, -170.0, 5.0, 5.0, true, 3, 0.1, 3.0},
    {"ElongatedSmallTurn", Patch::elongated, 12.7, 0.3, -0.2, true, 8, 0.05, kInf},
    {"ElongatedNegativeQuarter", Patch::elongated, -63.2, 2.2, 7.9, false, 4, 0.05, 2.8},
    {"RoundAnyAngle", Patch::round, 71.0, 3.0, -4.0, false, 5, 0.05, kInf},
    {"RoundMirroredWithLimit", Patch::round, -150.0, -5.0, 2.0, true, 3, 0.05, 2.5},
};

INSTANTIATE_TEST_SUITE_P(Films, Recovery, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return p.param.name; });

// The threads split the work without changing the result by a bit.
TEST(AlignFilm, SameResultForAnyThreadCount) {
  const maps::Grid disc = model(Patch::two);
  filmsynth::FilmPlan plan;
  plan.pixel = kBin / 3;
  plan.width = plan.height = 3 * kBins;
  plan.rotationDeg = 33.0;
  plan.shiftX = 1.0;
  plan.grain = 0.05;
  const filmsynth::Calibration cal;
  const maps::Grid filmGrid = matchfixture::rawgridGrid(
      filmsynth::scanBytes(filmsynth::exposeFilm(disc, maps::kDiscFloor, plan), cal), plan.width,
      plan.height, cal);
  const Field m = compareField(disc, maps::kDiscFloor, 1.0, kInf);
  const Field f = compareField(filmGrid, maps::kFilmZero, plan.pixel, kInf);
  const Raster film = boxAverage(f, 3, 3);
  const SearchResult one = alignFilm(m, f, film, Sides::both, 1);
  for (int threads : {2, 3, 7}) {
    const SearchResult many = alignFilm(m, f, film, Sides::both, threads);
    EXPECT_EQ(many.best.rotationDeg, one.best.rotationDeg) << threads;
    EXPECT_EQ(many.best.shiftX, one.best.shiftX) << threads;
    EXPECT_EQ(many.best.shiftY, one.best.shiftY) << threads;
    EXPECT_EQ(many.best.mirrored, one.best.mirrored) << threads;
    EXPECT_EQ(many.rms, one.rms) << threads;
  }
}

}  // namespace
