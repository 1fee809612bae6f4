// The search against films made from model maps by known transforms: the
// transform comes back, and the RMS it reaches is that of the true one.
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "contact.h"
#include "downsample.h"
#include "filmsynth.h"
#include "maps_fixture.h"
#include "objective.h"
#include "printout.h"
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

// Two patches, one bent elongated patch (neither with any symmetry), a
// round one, whose rotation about its centre no map can tell, and an egg
// (mirror-symmetric about its long axis, at 30 degrees through the origin).
enum class Patch { two, elongated, round, egg };

maps::Grid model(Patch patch, int aspect) {
  // Bins `aspect` times as tall as wide; the disc 24 mm across either way.
  return matchfixture::disc(kBins * aspect, kBins, kBin / aspect, kBin, [patch](double x, double y) {
    switch (patch) {
      case Patch::two:
        return bump(x, y, -3.5, 2.0, 3.5, 2.0, 40.0, 3.0) +
               bump(x, y, 3.0, -2.5, 2.5, 1.5, -20.0, 2.2);
      case Patch::elongated:
        return bump(x, y, 1.0, 0.5, 6.0, 2.5, 30.0, 3.0, 0.4, 0.3);
      case Patch::round:
        return bump(x, y, 1.0, -1.5, 4.0, 4.0, 0.0, 3.0);
      case Patch::egg:
        return bump(x, y, 0.0, 0.0, 6.0, 2.5, 30.0, 3.0, 0.0, 0.4);
    }
    return 0.0;
  });
}

struct Case {
  std::string name;
  Patch patch;
  double rotation, shiftX, shiftY;
  bool mirrored;
  int finer;     // film pixels a model bin's height
  double grain;  // pressure
  double limit;
  int aspect = 1;       // a bin's height over its width
  double span = 1.2;    // the film's side over the disc's
  Sides sides = Sides::both;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The largest distance of a contact bin from the contact's centroid.
double contactRadius(const Field& m) {
  double sx = 0.0, sy = 0.0;
  int n = 0;
  for (int r = 0; r < m.ny; ++r) {
    for (int c = 0; c < m.nx; ++c) {
      if (m.value[m.index(c, r)] > 0.0) {
        sx += m.xAt(c);
        sy += m.yAt(r);
        ++n;
      }
    }
  }
  double far = 0.0;
  for (int r = 0; r < m.ny; ++r) {
    for (int c = 0; c < m.nx; ++c) {
      if (m.value[m.index(c, r)] > 0.0)
        far = std::fmax(far, std::hypot(m.xAt(c) - sx / n, m.yAt(r) - sy / n));
    }
  }
  return far;
}

double turnBetween(double a, double b) {
  const double d = std::fabs(std::fmod(a - b, 360.0));
  return std::fmin(d, 360.0 - d);
}

class Recovery : public ::testing::TestWithParam<Case> {};

TEST_P(Recovery, FindsTheTransformAndTheRmsOfTheTrueOne) {
  const Case& k = GetParam();
  const maps::Grid disc = model(k.patch, k.aspect);
  filmsynth::FilmPlan plan;
  plan.pixel = kBin / k.finer;
  plan.width = plan.height = static_cast<int>(k.span * kBins * k.finer);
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
  const int kx = boxFactor(f.dx, m.dx), ky = boxFactor(f.dy, m.dy);
  ASSERT_EQ(kx * k.aspect, k.finer);
  ASSERT_EQ(ky, k.finer);
  const Raster film = boxAverage(f, kx, ky);
  const SearchResult found = alignFilm(m, f, film, k.sides, 4);
  ASSERT_TRUE(found.ok) << found.failure;

  // The optimiser's own minimum: no worse than the true transform's RMS.
  const Transform truth{k.rotation, k.shiftX, k.shiftY, k.mirrored};
  const double trueRms = misfit(m, film, truth).rms;
  EXPECT_LE(found.rms, 1.005 * trueRms) << "true rms " << trueRms;
  // Coarse nodes about square in length, and a coarse step that moves the
  // contact's rim by one node or a little less (6 degrees at most).
  EXPECT_NEAR(found.nodeX, found.nodeY, 0.5 * std::fmin(m.dx, m.dy));
  const double node = std::fmax(found.nodeX, found.nodeY), radius = contactRadius(m);
  const double rimMoves = found.stepDeg * M_PI / 180.0 * radius / node;
  const double most = std::fmin(1.0, 6.0 * M_PI / 180.0 * radius / node);
  EXPECT_GT(rimMoves, 0.8 * most);
  EXPECT_LE(rimMoves, most + 1e-9);
  // A runner-up distinct from the best, and uncertain only where the patch
  // has a symmetry.
  ASSERT_TRUE(found.hasRunnerUp);
  EXPECT_TRUE(found.runnerUp.mirrored != found.best.mirrored ||
              turnBetween(found.runnerUp.rotationDeg, found.best.rotationDeg) > kDistinctDeg);
  EXPECT_GE(found.runnerUpRms, found.rms);
  const bool symmetric = k.patch == Patch::round || k.patch == Patch::egg;
  EXPECT_EQ(found.uncertain(), symmetric) << "runner-up rms " << found.runnerUpRms;
  if (k.sides != Sides::both) {
    EXPECT_EQ(found.best.mirrored, k.sides == Sides::mirrored);
    EXPECT_EQ(found.runnerUp.mirrored, k.sides == Sides::mirrored);
  }
  if (k.patch == Patch::egg) {
    // Its mirror image fits as well: the runner-up is the other side.
    EXPECT_NE(found.runnerUp.mirrored, found.best.mirrored);
    EXPECT_LE(found.runnerUpRms, 1.05 * found.rms);
    EXPECT_NE(uncertainWhy(found).find("symmetric"), std::string::npos);
  }
  if (k.patch == Patch::round) {
    EXPECT_NE(uncertainWhy(found).find("nearly round"), std::string::npos);
    return;  // its rotation is not determined
  }
  if (k.patch != Patch::egg) {
    EXPECT_EQ(found.best.mirrored, k.mirrored);
  }
  if (found.best.mirrored == k.mirrored) {
    EXPECT_LE(turnBetween(found.best.rotationDeg, k.rotation), 0.5) << found.best.rotationDeg;
    EXPECT_LE(std::hypot(found.best.shiftX - k.shiftX, found.best.shiftY - k.shiftY), 0.5 * kBin)
        << found.best.shiftX << " " << found.best.shiftY;
  }
}

// Shifts up to a third of the disc (8 mm) on films a little larger than it
// and up to more than the disc's width on films 2.5 times as wide, every
// quarter of the circle and its edges, films 3 to 10 times finer than the
// bins, bins 2 and 4 times as tall as wide, face-down films found with no
// side forced and each side forced.
const Case kCases[] = {
    {"TwoPatchesAsPlaced", Patch::two, 0.0, 0.0, 0.0, false, 3, 0.05, kInf},
    {"TwoPatchesTurnedAndShifted", Patch::two, 135.0, 4.0, -2.5, false, 4, 0.05, 2.5},
    {"TwoPatchesFaceDown", Patch::two, -100.0, -6.0, 4.5, true, 5, 0.08, kInf},
    {"TwoPatchesHalfTurnFaceDownFinest", Patch::two, 180.0, 7.5, 1.5, true, 10, 0.05, 2.0},
    {"TwoPatchesJustPastHalfTurn", Patch::two, -179.3, -2.0, -7.0, false, 6, 0.05, kInf},
    {"ElongatedQuarterTurn", Patch::elongated, 90.0, -3.0, -7.0, false, 6, 0.05, kInf},
    {"ElongatedFaceDownWithLimit", Patch::elongated, -170.0, 5.0, 5.0, true, 3, 0.1, 3.0},
    {"ElongatedSmallTurnFaceDown", Patch::elongated, 12.7, 0.3, -0.2, true, 8, 0.05, kInf},
    {"ElongatedNegativeQuarter", Patch::elongated, -63.2, 2.2, 7.9, false, 4, 0.05, 2.8},
    {"RoundAnyAngle", Patch::round, 71.0, 3.0, -4.0, false, 5, 0.05, kInf},
    {"RoundMirroredWithLimit", Patch::round, -150.0, -5.0, 2.0, true, 3, 0.05, 2.5},
    // Rectangular bins: the case the search once stopped short on (37 and
    // 36 degrees at 2:1), and 4:1.
    {"TwoPatchesBins2To1", Patch::two, 37.0, 2.0, -1.5, false, 4, 0.05, 3.0, 2},
    {"TwoPatchesBins2To1At36", Patch::two, 36.0, 2.0, -1.5, false, 4, 0.05, 3.0, 2},
    {"ElongatedBins4To1FaceDown", Patch::elongated, -121.0, -3.0, 2.5, true, 4, 0.05, kInf, 4},
    {"TwoPatchesBins4To1", Patch::two, 75.5, 5.0, 3.0, false, 8, 0.05, kInf, 4},
    // Shifts beyond half the disc, up to more than its width, on wide films.
    {"TwoPatchesShiftedPastHalfTheDisc", Patch::two, 37.0, 15.0, -1.5, false, 3, 0.05, 3.0, 1, 2.5},
    {"ElongatedShiftedADiscAway", Patch::elongated, -58.0, -18.0, 19.0, false, 3, 0.05, kInf, 1,
     2.5},
    {"TwoPatchesFaceDownFarBins2To1", Patch::two, 160.0, -26.0, -4.0, true, 4, 0.05, kInf, 2, 2.5},
    // Each side forced.
    {"ElongatedFaceDownForced", Patch::elongated, 44.0, 1.0, -2.0, true, 4, 0.05, kInf, 1, 1.2,
     Sides::mirrored},
    {"TwoPatchesFaceUpForced", Patch::two, -33.0, -1.0, 2.0, false, 4, 0.05, kInf, 1, 1.2,
     Sides::asScanned},
    // Symmetric patches: the alignment is reported uncertain.
    {"EggAlongItsAxis", Patch::egg, 30.0, 2.0 * 0.8660254037844386, 2.0 * 0.5, false, 4, 0.03,
     kInf},
};

INSTANTIATE_TEST_SUITE_P(Films, Recovery, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return p.param.name; });

// The coarse minima kept for refinement: a near neighbour of a better one
// on the same side is left out, the same place on the other side is not,
// and each side keeps its own count.
TEST(KeptMinima, NeighboursOnTheSameSideOnly) {
  const std::vector<CoarseMinimum> coarse = {
      {{10.0, 1.0, 1.0, false}, 1.0, 0, 10},   // 0: the best
      {{10.0, 1.0, 1.0, true}, 2.0, 1, 10},    // 1: the same place face down
      {{12.0, 1.5, 1.0, false}, 3.0, 0, 11},   // 2: next to 0
      {{100.0, 1.0, 1.0, false}, 4.0, 0, 40},  // 3: far from 0
      {{14.0, 1.0, 1.0, false}, 5.0, 0, 13},   // 4: three steps from 0
      {{10.0, 3.5, 1.0, false}, 6.0, 0, 10},   // 5: five nodes of shift from 0
      {{-20.0, 0.0, 0.0, true}, 7.0, 1, 0},    // 6: the second face down
  };
  const std::vector<std::size_t> order = {0, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(keptMinima(coarse, order, 120, 0.5, 0.5, 6),
            (std::vector<std::size_t>{0, 1, 3, 4, 5, 6}));
  // Two of each side: face up 0 and 3, face down 1 and 6.
  EXPECT_EQ(keptMinima(coarse, order, 120, 0.5, 0.5, 2), (std::vector<std::size_t>{0, 1, 3, 6}));
}

// A film value that is not a number makes every difference one: the
// search says so, and gives no placement as found.
TEST(AlignFilm, ADifferenceThatIsNotANumberFailsWithItsReason) {
  const maps::Grid disc = model(Patch::two, 1);
  const Field m = compareField(disc, maps::kDiscFloor, 1.0, kInf);
  Field f = m;
  f.value[f.index(kBins / 2, kBins / 2)] = std::numeric_limits<double>::quiet_NaN();
  const Raster film = boxAverage(f, 1, 1);
  const SearchResult found = alignFilm(m, f, film, Sides::both, 2);
  EXPECT_FALSE(found.ok);
  EXPECT_EQ(found.failure, "the difference of the maps is not a number");
}

// The threads split the work without changing the result by a bit: the
// best, the runner-up and the starts refined; on two patches, on a round
// one, and on a film smaller than the disc with bins 2:1; on 7 and 8 the
// tries of the runner-up are refined ahead, beside the best's own.
TEST(AlignFilm, SameResultForAnyThreadCount) {
  const struct {
    Patch patch;
    int aspect;
    double span;  // the film's side over the disc's
  } cases[] = {{Patch::two, 1, 1.0}, {Patch::round, 1, 1.0}, {Patch::two, 2, 0.55}};
  for (const auto& [patch, aspect, span] : cases) {
    const maps::Grid disc = model(patch, aspect);
    filmsynth::FilmPlan plan;
    plan.pixel = kBin / 4;
    plan.width = plan.height = static_cast<int>(span * 4 * kBins);
    plan.rotationDeg = 33.0;
    plan.shiftX = 1.0;
    plan.grain = 0.05;
    const filmsynth::Calibration cal;
    const maps::Grid filmGrid = matchfixture::rawgridGrid(
        filmsynth::scanBytes(filmsynth::exposeFilm(disc, maps::kDiscFloor, plan), cal),
        plan.width, plan.height, cal);
    const Field m = compareField(disc, maps::kDiscFloor, 1.0, kInf);
    const Field f = compareField(filmGrid, maps::kFilmZero, plan.pixel, kInf);
    const Raster film = boxAverage(f, 4 / aspect, 4);
    const SearchResult one = alignFilm(m, f, film, Sides::both, 1);
    for (int threads : {2, 3, 7, 8}) {
      const SearchResult many = alignFilm(m, f, film, Sides::both, threads);
      const std::string at =
          std::to_string(static_cast<int>(patch)) + " on " + std::to_string(threads);
      for (const auto& [a, b] : {std::pair{many.best, one.best}, {many.runnerUp, one.runnerUp}}) {
        EXPECT_EQ(a.rotationDeg, b.rotationDeg) << at;
        EXPECT_EQ(a.shiftX, b.shiftX) << at;
        EXPECT_EQ(a.shiftY, b.shiftY) << at;
        EXPECT_EQ(a.mirrored, b.mirrored) << at;
      }
      EXPECT_EQ(many.rms, one.rms) << at;
      EXPECT_EQ(many.hasRunnerUp, one.hasRunnerUp) << at;
      EXPECT_EQ(many.runnerUpRms, one.runnerUpRms) << at;
      EXPECT_EQ(many.refined, one.refined) << at;
    }
  }
}

}  // namespace
