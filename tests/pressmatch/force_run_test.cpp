// pressmatch's contact forces on uniform L-shaped patches, whose forces are
// their pressure times their area and whose centres of pressure are the
// centroids of two rectangles: each map's force and centre, their ratio and
// the distance between the centres once the film is carried into the
// model's frame, as placed and as aligned, in every unit pair, with the
// film's footprint, and the refusal of a force beyond the range of doubles.
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "maps_fixture.h"
#include "run.h"

namespace {

using matchfixture::numberOf;
using testsupport::RunResult;
using testsupport::TempDir;

// The model: 24 x 24 bins of 0.5 mm (-pixel 0.5 mm), the outside mark
// beyond 5.9 mm; the film: 64 x 64 pixels of 0.25 mm (-filmpixel 0.25 mm),
// white (0.3275, no contact) off its patch. Both decks are in grid units.
constexpr int kModel = 24, kFilm = 64;
constexpr double kBin = 0.5, kPixel = 0.25;
constexpr double kModelPressure = 2.0, kFilmPressure = 1.6;
constexpr double kWhite = 0.3275;

// The L: a 5 x 2 mm bar and a 1.5 x 2.5 mm arm on its left end, edges on
// whole half-millimetres so that bins and pixels fill it exactly.
struct Rect {
  double x0, x1, y0, y1;
  bool holds(double x, double y) const { return x > x0 && x < x1 && y > y0 && y < y1; }
  double area() const { return (x1 - x0) * (y1 - y0); }
  double cx() const { return (x0 + x1) / 2.0; }
  double cy() const { return (y0 + y1) / 2.0; }
};
constexpr Rect kBar{-3.0, 2.0, -1.5, 0.5}, kArm{-3.0, -1.5, 0.5, 3.0};
bool inL(double x, double y) { return kBar.holds(x, y) || kArm.holds(x, y); }

// Closed forms: the area and the centroid of the two rectangles.
constexpr double kArea = 5.0 * 2.0 + 1.5 * 2.5;  // 13.75 mm^2
const double kCentreX = (kBar.area() * kBar.cx() + kArm.area() * kArm.cx()) / kArea;
const double kCentreY = (kBar.area() * kBar.cy() + kArm.area() * kArm.cy()) / kArea;

std::string deck(int n, const std::function<double(double, double)>& value, double spacing) {
  std::vector<double> values;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) values.push_back(value((c - (n - 1) / 2.0) * spacing,
                                                       (r - (n - 1) / 2.0) * spacing));
  const double origin = -(n - 1) / 2.0;
  const fixtures::GridDeck d = fixtures::gridDeck(n, n, origin, origin, 1.0, 1.0, 1, values);
  return fixtures::deckText(d.nodes, d.shells);
}

std::string modelDeck() {
  return deck(kModel, [](double x, double y) {
    if (std::hypot(x, y) > 5.9) return 500.0;
    return inL(x, y) ? kModelPressure : 1e-6;
  }, kBin);
}

// The film whose contact is where `onPatch` holds, in film millimetres.
std::string filmDeck(const std::function<bool(double, double)>& onPatch) {
  return deck(kFilm, [&](double x, double y) { return onPatch(x, y) ? kFilmPressure : kWhite; },
              kPixel);
}

std::string formatted(const char* format, double a, double b = 0.0) {
  char text[200];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

bool has(const RunResult& r, const std::string& text) { return r.out.find(text) != std::string::npos; }

class PressmatchForce : public ::testing::Test {
 protected:
  void SetUp() override { dir.write("model.k", modelDeck()); }
  RunResult match(std::vector<std::string> options) const {
    std::vector<std::string> args{"model.k", "film.k"};
    args.insert(args.end(), options.begin(), options.end());
    return testsupport::run(PRESSMATCH_EXE, args, dir.path());
  }
  RunResult inMillimetres(std::vector<std::string> options) const {
    std::vector<std::string> args{"-pixel", "0.5", "mm", "-filmpixel", "0.25", "mm"};
    args.insert(args.end(), options.begin(), options.end());
    return match(args);
  }
  std::string json() const { return dir.read("f.json"); }
  double modelNumber(const std::string& key) const {
    const std::string j = json();
    return numberOf(j, key, j.find("\"model\""));
  }
  double filmNumber(const std::string& key) const {
    const std::string j = json();
    return numberOf(j, key, j.find("\"film\""));
  }
  TempDir dir;
};

// The film's L shifted by (1, -0.5) mm and compared as placed: the centres
// of pressure lie that far apart.
constexpr double kOffsetX = 1.0, kOffsetY = -0.5;
bool shiftedL(double x, double y) { return inL(x - kOffsetX, y - kOffsetY); }

TEST_F(PressmatchForce, AsPlacedForcesArePressureTimesAreaAndTheCentresLieTheOffsetApart) {
  dir.write("film.k", filmDeck(shiftedL));
  const RunResult r =
      inMillimetres({"-align", "none", "-unit", "MPa", "-json", "f.json", "-o", "f.png"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r, "pressure unit : MPa\n")) << r.out;
  const double modelForce = kModelPressure * kArea, filmForce = kFilmPressure * kArea;
  // Each map's lines follow its mean contact pressure, as pressmap prints them.
  EXPECT_TRUE(has(r, "\nmean contact pressure : 2\n" +
                         formatted("contact force : %.6g MPa mm^2 = %.6g N\n", modelForce,
                                   modelForce) +
                         formatted("centre of pressure : x %.6g, y %.6g mm\n", kCentreX, kCentreY)))
      << r.out;
  EXPECT_TRUE(has(r, "\nmean contact pressure : 1.6\n" +
                         formatted("contact force : %.6g MPa mm^2 = %.6g N\n", filmForce,
                                   filmForce) +
                         formatted("centre of pressure : x %.6g, y %.6g mm\n", kCentreX + kOffsetX,
                                   kCentreY + kOffsetY)))
      << r.out;
  EXPECT_TRUE(has(r, "\ndistance between the peaks : ")) << r.out;
  EXPECT_TRUE(has(r, formatted("contact force ratio (model / film) : %.6g\n",
                               kModelPressure / kFilmPressure) +
                         formatted("distance between the centres of pressure : %.6g mm\n",
                                   std::hypot(kOffsetX, kOffsetY))))
      << r.out;

  EXPECT_NEAR(modelNumber("force"), modelForce, 1e-12);
  EXPECT_NEAR(modelNumber("cop_x"), kCentreX, 1e-12);
  EXPECT_NEAR(modelNumber("cop_y"), kCentreY, 1e-12);
  EXPECT_NEAR(filmNumber("force"), filmForce, 1e-12);
  EXPECT_NEAR(filmNumber("cop_x"), kCentreX + kOffsetX, 1e-12);
  EXPECT_NEAR(filmNumber("cop_y"), kCentreY + kOffsetY, 1e-12);
  EXPECT_NEAR(numberOf(json(), "force_ratio"), kModelPressure / kFilmPressure, 1e-12);
  EXPECT_NEAR(numberOf(json(), "cop_distance"), std::hypot(kOffsetX, kOffsetY), 1e-12);

  // The unit names the bars too: the picture differs without it.
  ASSERT_EQ(inMillimetres({"-align", "none", "-o", "g.png"}).status, 0);
  EXPECT_NE(dir.read("f.png"), dir.read("g.png"));
}

// The same run in other units: the force is the pressure unit times the
// length unit squared and, where the pair names a force unit, in it too;
// the lengths scale with the unit.
TEST_F(PressmatchForce, ForcesAreInThePressureUnitTimesTheLengthUnitSquared) {
  dir.write("film.k", filmDeck(shiftedL));
  struct Case {
    std::vector<std::string> options;
    double length;  // the unit's length in millimetres
    const char* unit;
    const char* forceText;  // printf format of the force, given twice
  };
  const Case cases[] = {
      {{"-pixel", "0.5", "mm", "-filmpixel", "0.25", "mm", "-unit", "kPa"}, 1.0, "mm",
       "contact force : %.6g kPa mm^2 = %.6g mN\n"},
      {{"-pixel", "0.5", "mm", "-filmpixel", "0.25", "mm"}, 1.0, "mm",
       "contact force : %.6g (pressure unit) mm^2\n"},
      // The detection limit clips the model's compared pressures, not its force.
      {{"-pixel", "0.5", "mm", "-filmpixel", "0.25", "mm", "-limit", "1"}, 1.0, "mm",
       "contact force : %.6g (pressure unit) mm^2\n"},
      {{"-pixel", "0.5", "mm", "-filmpixel", "0.25", "mm", "-unit", "psi"}, 1.0, "mm",
       "contact force : %.6g psi mm^2\n"},
      {{"-pixel", "0.0005", "m", "-filmpixel", "0.00025", "m", "-unit", "Pa"}, 1000.0, "m",
       "contact force : %.6g Pa m^2 = %.6g N\n"},
      {{"-pixel", "0.5", "in", "-filmpixel", "0.25", "in", "-unit", "psi"}, 1.0, "in",
       "contact force : %.6g psi in^2 = %.6g lbf\n"},
  };
  for (const Case& k : cases) {
    std::vector<std::string> options = k.options;
    for (const char* o : {"-align", "none", "-json", "f.json"}) options.push_back(o);
    const RunResult r = match(options);
    ASSERT_EQ(r.status, 0) << k.forceText << r.out;
    const double squared = 1.0 / (k.length * k.length);
    const double modelForce = kModelPressure * kArea * squared,
                 filmForce = kFilmPressure * kArea * squared;
    EXPECT_TRUE(has(r, formatted(k.forceText, modelForce, modelForce))) << k.forceText << r.out;
    EXPECT_TRUE(has(r, formatted(k.forceText, filmForce, filmForce))) << k.forceText << r.out;
    EXPECT_TRUE(has(r, formatted("centre of pressure : x %.6g, y %.6g ", kCentreX / k.length,
                                 kCentreY / k.length) +
                           k.unit + "\n"))
        << k.forceText << r.out;
    EXPECT_TRUE(has(r, formatted("distance between the centres of pressure : %.6g ",
                                 std::hypot(kOffsetX, kOffsetY) / k.length) +
                           k.unit + "\n"))
        << k.forceText << r.out;
    EXPECT_NEAR(modelNumber("force"), modelForce, 1e-12 * modelForce) << k.forceText;
    EXPECT_NEAR(filmNumber("force"), filmForce, 1e-12 * filmForce) << k.forceText;
    EXPECT_NEAR(filmNumber("cop_y"), (kCentreY + kOffsetY) / k.length, 1e-12) << k.forceText;
    EXPECT_NEAR(numberOf(json(), "force_ratio"), kModelPressure / kFilmPressure, 1e-12)
        << k.forceText;
    EXPECT_NEAR(numberOf(json(), "cop_distance"), std::hypot(kOffsetX, kOffsetY) / k.length,
                1e-12)
        << k.forceText;
  }
}

// The film made of the model's L by a known transform, film to model:
// mirrored (x -> -x), turned by 30 degrees, shifted by (0.5, -0.4) mm.
constexpr double kRotation = 30.0, kShiftX = 0.5, kShiftY = -0.4;

struct Carry {
  double rotationDeg, shiftX, shiftY;
  bool mirrored;
  void toModel(double fx, double fy, double& x, double& y) const {
    const double a = rotationDeg * std::numbers::pi / 180.0;
    const double mx = mirrored ? -fx : fx;
    x = std::cos(a) * mx - std::sin(a) * fy + shiftX;
    y = std::sin(a) * mx + std::cos(a) * fy + shiftY;
  }
};
constexpr Carry kTrue{kRotation, kShiftX, kShiftY, true};

bool carriedL(double fx, double fy) {
  double x = 0.0, y = 0.0;
  kTrue.toModel(fx, fy, x, y);
  return inL(x, y);
}

TEST_F(PressmatchForce, AlignedCentresOfPressureMeetInTheModelsFrame) {
  dir.write("film.k", filmDeck(carriedL));
  const RunResult r = inMillimetres({"-json", "f.json"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string j = json();
  const Carry found{numberOf(j, "rotation_deg"), numberOf(j, "shift_x"), numberOf(j, "shift_y"),
                    j.find("\"mirrored\": true") < j.find("\"runner_up\"")};
  ASSERT_TRUE(found.mirrored) << j;
  EXPECT_NEAR(found.rotationDeg, kRotation, 0.5) << j;
  EXPECT_NEAR(found.shiftX, kShiftX, 0.05) << j;
  EXPECT_NEAR(found.shiftY, kShiftY, 0.05) << j;

  // The film's pixels in contact, counted; their centre in the film's frame.
  int pixels = 0;
  double sumX = 0.0, sumY = 0.0;
  for (int r2 = 0; r2 < kFilm; ++r2) {
    for (int c = 0; c < kFilm; ++c) {
      const double fx = (c - (kFilm - 1) / 2.0) * kPixel, fy = (r2 - (kFilm - 1) / 2.0) * kPixel;
      if (!carriedL(fx, fy)) continue;
      ++pixels;
      sumX += fx;
      sumY += fy;
    }
  }
  const double filmForce = kFilmPressure * pixels * kPixel * kPixel;
  const double filmX = sumX / pixels, filmY = sumY / pixels;
  // The film's pixels fill the turned L to within its rim.
  EXPECT_NEAR(filmForce, kFilmPressure * kArea, 0.02 * kFilmPressure * kArea);
  EXPECT_NEAR(filmNumber("force"), filmForce, 1e-12);
  EXPECT_NEAR(filmNumber("cop_x"), filmX, 1e-12);
  EXPECT_NEAR(filmNumber("cop_y"), filmY, 1e-12);
  EXPECT_NEAR(modelNumber("force"), kModelPressure * kArea, 1e-12);
  EXPECT_NEAR(numberOf(j, "force_ratio"), kModelPressure * kArea / filmForce, 1e-12);

  // Carried by the transform found, the film's centre lands on the model's
  // (to within the pixels' rim); carried by the true one, about as near.
  double x = 0.0, y = 0.0;
  found.toModel(filmX, filmY, x, y);
  const double distance = std::hypot(x - kCentreX, y - kCentreY);
  EXPECT_NEAR(numberOf(j, "cop_distance"), distance, 1e-9);
  EXPECT_LT(distance, 0.05);
  kTrue.toModel(filmX, filmY, x, y);
  EXPECT_LT(std::hypot(x - kCentreX, y - kCentreY), 0.05);
  EXPECT_TRUE(has(r, formatted("distance between the centres of pressure : %.6g mm\n",
                               numberOf(j, "cop_distance"))))
      << r.out;
}

// The film's footprint leaves out the film beyond x = 0.5 mm: the film's
// force is its L's part on the film.
TEST_F(PressmatchForce, WithTheFootprintTheFilmsForceCountsTheFilmOnly) {
  dir.write("film.k", filmDeck(shiftedL));
  std::string mask;
  for (int j = 0; j < kFilm; ++j)
    for (int i = 0; i < kFilm; ++i)
      mask.push_back(static_cast<char>((i - (kFilm - 1) / 2.0) * kPixel < 0.5 ? 255 : 0));
  dir.write("film.mask.raw", mask);
  const RunResult r = inMillimetres({"-align", "none", "-filmmask", "film.mask.raw", "-json",
                                     "f.json"});
  ASSERT_EQ(r.status, 0) << r.out;
  // The shifted bar is x -2 to 3 mm: 2.5 mm of it lie on the film; the arm
  // (x -2 to -0.5 mm) lies on it whole.
  const Rect bar{-2.0, 0.5, -2.0, 0.0}, arm{-2.0, -0.5, 0.0, 2.5};
  const double area = bar.area() + arm.area();
  const double x = (bar.area() * bar.cx() + arm.area() * arm.cx()) / area,
               y = (bar.area() * bar.cy() + arm.area() * arm.cy()) / area;
  EXPECT_NEAR(filmNumber("force"), kFilmPressure * area, 1e-12);
  EXPECT_NEAR(filmNumber("cop_x"), x, 1e-12);
  EXPECT_NEAR(filmNumber("cop_y"), y, 1e-12);
  EXPECT_NEAR(modelNumber("force"), kModelPressure * kArea, 1e-12);
  EXPECT_NEAR(numberOf(json(), "force_ratio"), kModelPressure * kArea / (kFilmPressure * area),
              1e-12);
  EXPECT_NEAR(numberOf(json(), "cop_distance"), std::hypot(x - kCentreX, y - kCentreY), 1e-12);
}

// A film whose pressures in contact are all 0 has no force above 0: no
// ratio and no centre, printed and in the JSON.
TEST_F(PressmatchForce, AFilmWithoutForceHasNoRatioAndNoCentre) {
  dir.write("film.k", deck(kFilm, [](double, double) { return 0.0; }, kPixel));
  const RunResult r =
      inMillimetres({"-align", "none", "-filmthreshold", "-1", "-json", "f.json"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r, "contact force : 0 (pressure unit) mm^2\n"
                     "centre of pressure : none (no contact force above 0)\n"))
      << r.out;
  EXPECT_TRUE(has(r, "contact force ratio (model / film) : none\n"
                     "distance between the centres of pressure : none (a map has no contact "
                     "force above 0)\n"))
      << r.out;
  const std::string j = json();
  EXPECT_NE(j.find("\"force_ratio\": null,\n  \"cop_distance\": null,"), std::string::npos) << j;
  EXPECT_NE(j.find("\"force\": 0,\n    \"cop_x\": null,\n    \"cop_y\": null\n",
                   j.find("\"film\"")),
            std::string::npos)
      << j;
}

// A cell's area, a force, or its moments, beyond the range of doubles:
// refused with -18 and the line that names it, nothing written, no "inf".
TEST_F(PressmatchForce, AForceBeyondTheRangeOfDoublesEndsMinus18) {
  dir.write("film.k", filmDeck(shiftedL));
  struct Case {
    std::vector<std::string> options;
    const char* line;
  };
  const Case cases[] = {
      // Cells of 1e400 mm^2.
      {{"-pixel", "1e200", "mm", "-filmpixel", "0.25", "mm"},
       "The area of a cell of deck 1 of model.k is beyond the range of numbers: cells of 1e+200 x "
       "1e+200 mm\n"},
      // Cells of 1e300 mm^2 hold the force; the moments, 1e150 mm further, do not.
      {{"-pixel", "0.5", "mm", "-filmpixel", "1e150", "mm"},
       "The centre of pressure of deck 1 of film.k is beyond the range of numbers: pressures up "
       "to 1.6 on cells of 1e+150 x 1e+150 mm\n"},
  };
  for (const Case& k : cases) {
    std::vector<std::string> options = k.options;
    for (const char* o : {"-align", "none", "-json", "f.json", "-o", "f.png"}) options.push_back(o);
    const RunResult r = match(options);
    EXPECT_EQ(r.status, -18) << r.out;
    EXPECT_TRUE(has(r, k.line)) << r.out;
    EXPECT_FALSE(has(r, "inf")) << r.out;
    EXPECT_FALSE(has(r, "Averaging the film")) << r.out;
    EXPECT_FALSE(dir.exists("f.json"));
    EXPECT_FALSE(dir.exists("f.png"));
  }
}

}  // namespace
