// pressmatch -filmmask on a film cut to a disc with a notch and laid on the
// scanner's black lid, through filmscan -background black -mask and rawgrid:
// the film shows about half of the model's contact, the search still finds
// the transform the film was made with, and the figures count the film only.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "maps_fixture.h"
#include "run.h"

namespace {

using matchfixture::numberOf;
using testsupport::RunResult;
using testsupport::TempDir;

constexpr int kBins = 48;      // model bins a side
constexpr double kBin = 0.5;   // mm: the disc is 24 mm across
constexpr int kScan = 300;     // film pixels a side
constexpr double kPixel = 0.1; // mm
// Both maps' contact: the film records nothing below rawgrid's white
// (0.3275), so the model is cut a little above it too.
constexpr double kThreshold = 0.35;

// The true transform, film to model: model = R(rotation) * film + shift.
constexpr double kRotation = 25.0, kShiftX = 1.5, kShiftY = -1.0;

// An elliptic bump turned by angleDeg, bent along its long axis and its
// peak leaning towards one end, so that it has no symmetry.
double bump(double x, double y, double cx, double cy, double rx, double ry, double angleDeg,
            double peak, double lean) {
  constexpr double bend = 0.4;
  const double a = angleDeg * std::numbers::pi / 180.0;
  const double u = ((x - cx) * std::cos(a) + (y - cy) * std::sin(a)) / rx;
  const double v = (-(x - cx) * std::sin(a) + (y - cy) * std::cos(a)) / ry - bend * u * u;
  const double r2 = u * u + v * v;
  return r2 < 1.0 ? peak * (1.0 + lean * u) * (1.0 - r2) * (1.0 - r2) : 0.0;
}

// Two patches of no symmetry, one on each side of the disc.
double pressure(double x, double y) {
  return bump(x, y, -4.0, 2.5, 3.5, 2.0, 40.0, 3.0, 0.3) +
         bump(x, y, 3.5, -3.0, 3.0, 1.8, -20.0, 2.5, -0.3);
}

double binX(int c) { return (c - (kBins - 1) / 2.0) * kBin; }

// The cut, in scan pixels from the top-left corner (y down), as gen_film
// takes it, and the test's own reading of it: a disc less a wedge of
// `notch` degrees centred straight up.
struct Cut {
  double cx, cy, r, notch;
  bool film(double x, double y) const {
    const double dx = x - cx, dy = cy - y;
    if (std::hypot(dx, dy) >= r) return false;
    return std::fabs(std::atan2(dx, dy)) * 180.0 / std::numbers::pi >= notch / 2.0;
  }
};

// A model point's place on the scan, in pixels from the top-left corner (y
// down): the true transform inverted, with rawgrid's film coordinates
// (centred, y up).
void scanPoint(double x, double y, double& px, double& py) {
  const double a = kRotation * std::numbers::pi / 180.0;
  const double qx = x - kShiftX, qy = y - kShiftY;
  const double fx = std::cos(a) * qx + std::sin(a) * qy, fy = -std::sin(a) * qx + std::cos(a) * qy;
  px = fx / kPixel + kScan / 2.0;
  py = kScan / 2.0 - fy / kPixel;
}

// The footprint a model point lies in: the mask's byte of its pixel.
bool inMask(const std::string& mask, double x, double y) {
  double px = 0.0, py = 0.0;
  scanPoint(x, y, px, py);
  if (!(px >= 0.0 && py >= 0.0 && px < kScan && py < kScan)) return false;
  return static_cast<unsigned char>(
             mask[static_cast<std::size_t>(py) * kScan + static_cast<std::size_t>(px)]) >= 128;
}

// The disc deck of the model; with a `mask`, the bins off the film's
// footprint given the outside mark, so that by construction only the
// film's part is compared.
void writeModel(const TempDir& dir, const std::string& name, const std::string* mask) {
  std::vector<double> values;
  for (int r = 0; r < kBins; ++r)
    for (int c = 0; c < kBins; ++c) {
      const double x = binX(c), y = binX(r);
      const bool off = mask != nullptr && !inMask(*mask, x, y);
      values.push_back(std::hypot(x, y) > kBins * kBin / 2.0 || off
                           ? 500.0
                           : std::fmax(std::round(pressure(x, y) * 1e4) / 1e4, 1e-6));
    }
  const double origin = binX(0);
  const fixtures::GridDeck d = fixtures::gridDeck(kBins, kBins, origin, origin, kBin, kBin, 1, values);
  dir.write(name, fixtures::deckText(d.nodes, d.shells));
}

// The cut about the first patch, its notch through it, the second patch off the film.
const Cut kCut{110.0, 105.0, 60.0, 40.0};

class PressmatchFootprint : public ::testing::Test {
 protected:
  // The film scanned whole (film.k) and cut on the black lid (cut.k, with
  // cut.mask.raw), each through filmscan and rawgrid.
  static void SetUpTestSuite() {
    dir = new TempDir;
    writeModel(*dir, "model.k", nullptr);
    const std::string n = std::to_string(kScan);
    const std::vector<std::string> plan{"-res", n, n, "-pixel", "0.1", "-rotate", "25",
                                        "-shift", "1.5", "-1", "-grain", "0.02"};
    auto gen = [&](const std::string& out, std::vector<std::string> extra) {
      std::vector<std::string> args{"model.k", out};
      args.insert(args.end(), plan.begin(), plan.end());
      args.insert(args.end(), extra.begin(), extra.end());
      const RunResult r = testsupport::run(GEN_FILM_EXE, args, dir->path());
      ASSERT_EQ(r.status, 0) << r.out;
    };
    gen("whole.tif", {});
    gen("cut.tif", {"-cut", std::to_string(kCut.cx), std::to_string(kCut.cy),
                    std::to_string(kCut.r), std::to_string(kCut.notch), "-background", "black"});
    auto scan = [&](const std::vector<std::string>& args, const std::string& raw,
                    const std::string& deck) {
      RunResult r = testsupport::run(FILMSCAN_EXE, args, dir->path());
      ASSERT_EQ(r.status, 0) << r.out;
      r = testsupport::run(RAWGRID_EXE, {raw, "-res", n, n, "-o", deck}, dir->path());
      ASSERT_EQ(r.status, 0) << r.out;
    };
    scan({"whole.tif", "-channel", "green", "-o", "whole.raw"}, "whole.raw", "whole.k");
    scan({"cut.tif", "-channel", "green", "-background", "black", "-mask", "cut.mask.raw", "-o",
          "cut.raw"},
         "cut.raw", "cut.k");
    const std::string mask = dir->read("cut.mask.raw");
    writeModel(*dir, "model_on_film.k", &mask);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  static RunResult match(const std::string& model, const std::string& film,
                         std::vector<std::string> args) {
    std::vector<std::string> all{model, film, "-filmpixel", "0.1", "mm", "-threshold", "0.35",
                                 "-filmthreshold", "0.35"};
    all.insert(all.end(), args.begin(), args.end());
    return testsupport::run(PRESSMATCH_EXE, all, dir->path());
  }
  static TempDir* dir;
};

TempDir* PressmatchFootprint::dir = nullptr;

TEST_F(PressmatchFootprint, RecoversTheTransformAndCountsOnlyTheFilm) {
  // The part of the model's contact bins that lie on the film, from the
  // cut's geometry (about half) and from the mask's bytes, each under the
  // true transform.
  const std::string mask = dir->read("cut.mask.raw");
  int contact = 0, cut = 0, footprint = 0;
  for (int r = 0; r < kBins; ++r)
    for (int c = 0; c < kBins; ++c) {
      const double x = binX(c), y = binX(r);
      if (std::hypot(x, y) > kBins * kBin / 2.0 || !(pressure(x, y) > kThreshold)) continue;
      ++contact;
      double px = 0.0, py = 0.0;
      scanPoint(x, y, px, py);
      cut += kCut.film(px, py);
      footprint += inMask(mask, x, y);
    }
  ASSERT_GT(cut, 0.35 * contact);
  ASSERT_LT(cut, 0.65 * contact);
  const double covers = static_cast<double>(footprint) / contact;

  const RunResult masked = match("model.k", "cut.k", {"-filmmask", "cut.mask.raw", "-json",
                                                      "masked.json", "-o", "masked.png", "-csv",
                                                      "masked.csv"});
  ASSERT_EQ(masked.status, 0) << masked.out;
  const std::string json = dir->read("masked.json");
  EXPECT_NEAR(numberOf(json, "rotation_deg"), kRotation, 0.5) << masked.out;
  EXPECT_NEAR(numberOf(json, "shift_x"), kShiftX, kBin / 2.0) << masked.out;
  EXPECT_NEAR(numberOf(json, "shift_y"), kShiftY, kBin / 2.0) << masked.out;
  EXPECT_NE(json.find("\"mirrored\": false"), std::string::npos) << json;
  EXPECT_NEAR(numberOf(json, "film_covers"), covers, 0.03) << json;
  char line[160];
  std::snprintf(line, sizeof line,
                "film footprint : %.4g %% of the model's contact area lies on the film; the "
                "figures count the ",
                100.0 * numberOf(json, "film_covers"));
  EXPECT_NE(masked.out.find(line), std::string::npos) << masked.out;
  // The bins rows: off the film a model value with film and difference
  // empty, as many with a film value as the line counts on it.
  int withFilm = 0, offFilm = 0;
  std::istringstream rows(dir->read("masked.csv"));
  std::string text;
  std::getline(rows, text);
  while (std::getline(rows, text)) {
    if (text.size() >= 3 && text.compare(text.size() - 3, 3, ",,,") == 0) continue;
    const bool empty = text.size() >= 2 && text.compare(text.size() - 2, 2, ",,") == 0;
    offFilm += empty;
    withFilm += !empty;
  }
  EXPECT_GT(offFilm, 0);
  EXPECT_NE(masked.out.find("the figures count the " + std::to_string(withFilm) + " bins on it"),
            std::string::npos)
      << withFilm;

  // By construction: the model's bins off the film marked outside, against
  // the whole film with no mask. Its figures are those of the film's part.
  const RunResult built = match("model_on_film.k", "whole.k", {"-json", "built.json", "-o",
                                                               "built.png"});
  ASSERT_EQ(built.status, 0) << built.out;
  const std::string reference = dir->read("built.json");
  EXPECT_NEAR(numberOf(json, "dice"), numberOf(reference, "dice"), 0.03) << masked.out << built.out;
  EXPECT_NEAR(numberOf(json, "rms_aligned"), numberOf(reference, "rms_aligned"),
              0.3 * numberOf(reference, "rms_aligned"))
      << masked.out << built.out;
  EXPECT_NEAR(numberOf(json, "correlation"), numberOf(reference, "correlation"), 0.03);
  EXPECT_GT(numberOf(json, "dice"), 0.9);

  // Without the mask the same film reads 0 off the film: the figures count
  // the model's contact there as missed.
  const RunResult plain = match("model.k", "cut.k", {"-json", "plain.json", "-o", "plain.png"});
  ASSERT_EQ(plain.status, 0) << plain.out;
  const std::string unmasked = dir->read("plain.json");
  EXPECT_LT(numberOf(unmasked, "dice"), numberOf(json, "dice") - 0.1) << plain.out;
  EXPECT_GT(numberOf(unmasked, "rms_aligned"), 3.0 * numberOf(json, "rms_aligned")) << plain.out;
  EXPECT_EQ(unmasked.find("film_covers"), std::string::npos);
}

TEST_F(PressmatchFootprint, MaskOfAnotherSizeIsRefusedAndNothingIsWritten) {
  dir->write("short.mask.raw", std::string(static_cast<std::size_t>(kScan) * kScan - 1, '\xff'));
  const RunResult r =
      match("model.k", "cut.k", {"-filmmask", "short.mask.raw", "-json", "bad.json", "-o", "bad.png"});
  EXPECT_EQ(r.status, -8) << r.out;
  EXPECT_NE(r.out.find("Mask short.mask.raw does not fit the grid of deck 1 of cut.k: it holds " +
                       std::to_string(kScan * kScan - 1) + " bytes"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(dir->exists("bad.json"));
  EXPECT_FALSE(dir->exists("bad.png"));
}

}  // namespace
