// filmscan's calibration curves run end to end: a scan whose stains follow
// a known nonlinear response goes through filmscan and then rawgrid, and
// the deck's pressures are compared with the response itself; the film's
// background and the curve files are checked on what is printed and
// written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "background.h"
#include "grid.h"
#include "load.h"
#include "run.h"
#include "test_images.h"

namespace {

using testimages::Pixels;
using testsupport::RunResult;
using testsupport::TempDir;

RunResult filmscan(const TempDir& dir, const std::vector<std::string>& args) {
  return testsupport::run(FILMSCAN_EXE, args, dir.path());
}

bool has(const RunResult& r, const std::string& text) { return r.out.find(text) != std::string::npos; }

// The number printed behind `label` in the output (NaN when it is not there).
double after(const std::string& out, const std::string& label) {
  const std::size_t at = out.find(label);
  return at == std::string::npos ? std::nan("") : std::strtod(out.c_str() + at + label.size(), nullptr);
}

// The film's response, as a pressure for each scanner value.
using Response = std::function<double(double)>;

// Film that darkens less and less: v = 250 - 200 (1 - exp(-p / 2)).
double saturating(double v) { return -2.0 * std::log(1.0 - (250.0 - v) / 200.0); }
// A power law in optical density over a background of 250.
double powerLaw(double v) {
  const double d = std::log10(250.0 / v) - 0.005;
  return 6.0 * std::pow(d, 1.4);
}
// A cubic and a quadratic in the value.
double cubic(double v) {
  const double t = (250.0 - v) / 100.0;
  return 0.2 + 0.6 * t + 0.9 * t * t * t;
}
double quadratic(double v) {
  const double t = (250.0 - v) / 100.0;
  return 0.3 + 0.4 * t + 1.1 * t * t;
}

constexpr int kWidth = 120, kHeight = 40, kBackground = 250;
constexpr std::size_t kPitch = 13;  // pixels from one stain to the next

// A grey scan: unstained film at 250, one 10 x 10 stain per patch value in
// rows 2 to 11, and a wedge in rows 20 to 35 whose columns run through
// every value from the darkest patch to the brightest, so that the values
// between the stains are on the film too.
Pixels stainedScan(const std::vector<int>& patchValues) {
  const auto [lo, hi] = std::minmax_element(patchValues.begin(), patchValues.end());
  Pixels p;
  p.width = kWidth;
  p.height = kHeight;
  p.v.assign(static_cast<std::size_t>(kWidth * kHeight), kBackground);
  for (std::size_t k = 0; k < patchValues.size(); ++k)
    for (int r = 2; r < 12; ++r)
      for (int c = 0; c < 10; ++c)
        p.v[static_cast<std::size_t>(r * kWidth) + 2 + kPitch * k + static_cast<std::size_t>(c)] =
            static_cast<std::uint32_t>(patchValues[k]);
  for (int r = 20; r < 36; ++r)
    for (int c = 0; c < kWidth; ++c)
      p.v[static_cast<std::size_t>(r * kWidth + c)] =
          static_cast<std::uint32_t>(std::lround(*hi - (*hi - *lo) * c / double(kWidth - 1)));
  return p;
}

// The -patch options for the stains, each pressed at response(value).
std::vector<std::string> patchArgs(const std::vector<int>& values, const Response& response) {
  std::vector<std::string> args;
  for (std::size_t k = 0; k < values.size(); ++k) {
    char p[64];
    std::snprintf(p, sizeof p, "%.17g", response(values[k]));
    for (const std::string& a :
         {std::string("-patch"), std::to_string(4 + kPitch * k), std::string("4"), std::string("6"),
          std::string("6"), std::string(p)})
      args.push_back(a);
  }
  return args;
}

// The "-pmap S I" of the line to paste.
std::vector<std::string> pmapOf(const std::string& out) {
  const std::size_t at = out.rfind("-pmap ");
  if (at == std::string::npos) return {};
  char s[64], i[64];
  if (std::sscanf(out.c_str() + at, "-pmap %63s %63s", s, i) != 2) return {};
  return {"-pmap", s, i};
}

// rawgrid's deck of the raw, read back as a grid of pressures.
bool gridOf(const TempDir& dir, const std::vector<std::string>& pmap, maps::Grid& grid) {
  std::vector<std::string> args = {"film.raw", "-res", std::to_string(kWidth), std::to_string(kHeight),
                                   "-o", "film.k"};
  args.insert(args.end(), pmap.begin(), pmap.end());
  const RunResult r = testsupport::run(RAWGRID_EXE, args, dir.path());
  if (r.status != 0) return false;
  FILE* in = std::fopen(dir.file("film.k").c_str(), "rb");
  if (in == nullptr) return false;
  int number = 0;
  const maps::Status s = maps::loadGrid(in, "film.k", 0, grid, number);
  std::fclose(in);
  return s == maps::Status::ok && grid.nx == kWidth && grid.ny == kHeight;
}

// The largest distance, over the values of the patches' range, between the
// least-squares line p = a + b (256 - v) through the patches and the response.
double lineError(const std::vector<int>& values, const Response& response) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  const double n = static_cast<double>(values.size());
  for (int v : values) {
    sx += 256.0 - v;
    sy += response(v);
  }
  for (int v : values) {
    const double dx = 256.0 - v - sx / n;
    sxx += dx * dx;
    sxy += dx * (response(v) - sy / n);
  }
  const double b = sxy / sxx, a = sy / n - b * sx / n;
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  double worst = 0.0;
  for (double v = *lo; v <= *hi; v += 0.125) worst = std::fmax(worst, std::fabs(a + b * (256.0 - v) - response(v)));
  return worst;
}

struct CurveCase {
  std::string name;
  std::string kind;
  Response response;
  std::vector<int> values;  // of the stains
};

void PrintTo(const CurveCase& c, std::ostream* os) { *os << c.name; }

class CurveThroughRawgrid : public testing::TestWithParam<CurveCase> {};

// Every pixel of the deck whose value lies in the patches' range carries
// the response's pressure within 2% of the response's range, at the stains
// and along the wedge between them; the line's distance is the printout's.
TEST_P(CurveThroughRawgrid, GivesTheResponseWithinTwoPercentEverywhere) {
  const CurveCase& c = GetParam();
  TempDir dir;
  const Pixels scan = stainedScan(c.values);
  ASSERT_TRUE(testimages::write(dir.file("scan.tif"), scan, {}));
  std::vector<std::string> args = {"scan.tif", "-curve", c.kind, "-o", "film.raw"};
  const std::vector<std::string> patches = patchArgs(c.values, c.response);
  args.insert(args.end(), patches.begin(), patches.end());
  const RunResult r = filmscan(dir, args);
  ASSERT_EQ(r.status, 0) << r.out;

  const auto [lo, hi] = std::minmax_element(c.values.begin(), c.values.end());
  const double range = std::fabs(c.response(*lo) - c.response(*hi));
  maps::Grid grid;
  ASSERT_TRUE(gridOf(dir, pmapOf(r.out), grid)) << r.out;
  double worst = 0.0;
  int compared = 0;
  for (int row = 0; row < kHeight; ++row)
    for (int col = 0; col < kWidth; ++col) {
      const double v = scan.v[static_cast<std::size_t>(row * kWidth + col)];
      if (v < *lo || v > *hi) continue;
      // rawgrid's row 0 is the raw's last row.
      const double p = grid.value[grid.index(col, kHeight - 1 - row)];
      worst = std::fmax(worst, std::fabs(p - c.response(v)));
      ++compared;
    }
  EXPECT_GT(compared, 16 * kWidth);
  EXPECT_LE(worst, 0.02 * range) << r.out;

  const double line = lineError(c.values, c.response);
  EXPECT_NEAR(after(r.out, "a straight line would be off by up to "), line, 0.02 * range) << r.out;
  EXPECT_TRUE(has(r, "clamped : ")) << r.out;
}

const std::vector<CurveCase> kCurves = {
    {"MonotoneOnSaturatingFilm", "monotone", saturating, {240, 215, 185, 155, 130, 110, 95, 82, 70}},
    {"PowerOnAPowerLaw", "power", powerLaw, {240, 200, 160, 120, 90, 60}},
    {"Poly3OnACubic", "poly3", cubic, {240, 200, 170, 140, 100, 60}},
    {"Poly2OnAQuadratic", "poly2", quadratic, {240, 190, 140, 100, 60}},
};

INSTANTIATE_TEST_SUITE_P(Table, CurveThroughRawgrid, testing::ValuesIn(kCurves),
                         [](const testing::TestParamInfo<CurveCase>& i) { return i.param.name; });

}  // namespace

namespace {

const std::vector<int> kSaturatingValues = {240, 215, 185, 155, 130, 110, 95, 82, 70};

// A curve saved from the stains applies to another scan of the film without
// patches: the second scan's deck gives the response as the first one's did.
TEST(CurveFile, SavedFromOneScanCalibratesAnother) {
  TempDir dir;
  ASSERT_TRUE(testimages::write(dir.file("cal.tif"), stainedScan(kSaturatingValues), {}));
  std::vector<std::string> args = {"cal.tif", "-curve", "monotone", "-savecurve", "lot.json"};
  const std::vector<std::string> patches = patchArgs(kSaturatingValues, saturating);
  args.insert(args.end(), patches.begin(), patches.end());
  const RunResult fit = filmscan(dir, args);
  ASSERT_EQ(fit.status, 0) << fit.out;
  EXPECT_TRUE(has(fit, "curve written to file : lot.json\n")) << fit.out;

  // The film: a wedge from 75 to 235 on all of its rows.
  Pixels film;
  film.width = kWidth;
  film.height = kHeight;
  for (int r = 0; r < kHeight; ++r)
    for (int c = 0; c < kWidth; ++c)
      film.v.push_back(static_cast<std::uint32_t>(std::lround(235.0 - 160.0 * c / (kWidth - 1))));
  ASSERT_TRUE(testimages::write(dir.file("film.tif"), film, {}));
  const RunResult use = filmscan(dir, {"film.tif", "-usecurve", "lot.json", "-o", "film.raw"});
  ASSERT_EQ(use.status, 0) << use.out;
  EXPECT_TRUE(has(use, "curve file : lot.json (fitted on the grey channel, background level 250)\n"))
      << use.out;
  EXPECT_TRUE(has(use, "clamped : 0 pixels (0%)")) << use.out;
  maps::Grid grid;
  ASSERT_TRUE(gridOf(dir, pmapOf(use.out), grid)) << use.out;
  const double range = saturating(70) - saturating(240);
  for (int c = 0; c < kWidth; ++c)
    EXPECT_NEAR(grid.value[grid.index(c, 0)], saturating(film.v[static_cast<std::size_t>(c)]),
                0.02 * range)
        << "column " << c;
}

// A linear curve file, written by hand, is rawgrid's own calibration: the
// raw is the scan's values as they are, and -pmap repeats the file's line.
TEST(CurveFile, LinearFromAFileKeepsTheValuesAndPastesItsLine) {
  TempDir dir;
  const Pixels p = stainedScan({200, 100});
  ASSERT_TRUE(testimages::write(dir.file("film.tif"), p, {}));
  testsupport::writeFile(dir.file("line.json"),
                         "{\"curve\": \"linear\", \"channel\": \"grey\", \"background\": "
                         "{\"level\": 250, \"spread\": 1}, \"range\": {\"low\": 20, \"high\": 250},"
                         " \"coefficients\": {\"slope\": 0.02, \"intercept\": 0.25}}");
  const RunResult r = filmscan(dir, {"film.tif", "-usecurve", "line.json", "-o", "film.raw"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r, "-pmap 0.02 0.25\n")) << r.out;
  const std::string raw = dir.read("film.raw");
  ASSERT_EQ(raw.size(), p.v.size());
  for (std::size_t i = 0; i < raw.size(); ++i)
    ASSERT_EQ(static_cast<unsigned char>(raw[i]), p.v[i]) << "pixel " << i;
  // background 250 under the file's line: (256 - 250) * 0.02 + 0.25.
  EXPECT_NEAR(after(r.out, "background pressure : "), 0.37, 1e-5) << r.out;
}

// Pressures that rise and fall again: the parabola through them turns at
// value 130 (p = 3 - ((v - 130) / 50)^2), and the printout and the figures
// say so; the figures' -pmap is the one pasted.
TEST(CurveFile, ACurveThatTurnsBackIsWarnedOfInPrintAndFigures) {
  TempDir dir;
  const std::vector<int> values = {60, 100, 130, 170, 220};
  ASSERT_TRUE(testimages::write(dir.file("scan.tif"), stainedScan(values), {}));
  std::vector<std::string> args = {"scan.tif", "-curve", "poly2", "-json", "f.json"};
  const std::vector<std::string> patches =
      patchArgs(values, [](double v) { return 3.0 - std::pow((v - 130.0) / 50.0, 2); });
  args.insert(args.end(), patches.begin(), patches.end());
  const RunResult r = filmscan(dir, args);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r, "warning: the poly2 curve is not monotone over the patches' values: it turns "
                     "back at value 130, so two values there read as one pressure; try -curve "
                     "monotone\n"))
      << r.out;
  const std::string json = dir.read("f.json");
  EXPECT_TRUE(json.find("\"monotone\": false") != std::string::npos) << json;
  const std::vector<std::string> pmap = pmapOf(r.out);
  ASSERT_EQ(pmap.size(), 3u) << r.out;
  // The pasted digits are rawgrid's 19 characters at most; the figures keep all.
  const double slope = std::strtod(pmap[1].c_str(), nullptr), intercept = std::strtod(pmap[2].c_str(), nullptr);
  EXPECT_NEAR(after(json, "\"pmap\": {\n      \"slope\": "), slope, 1e-14 * std::fabs(slope)) << json;
  EXPECT_NEAR(after(json, "\"intercept\": "), intercept, 1e-14 * std::fabs(intercept)) << json;
  // The line pasted is for a raw of the film's own run: no raw here.
  EXPECT_TRUE(has(r, "rawgrid FILM.raw -res W H -pmap ")) << r.out;
}

struct Refusal {
  std::string name;
  std::string curveFile;  // written as curve.json when not empty
  std::vector<std::string> args;
  int status;
  std::string line;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class CurveRefusal : public testing::TestWithParam<Refusal> {};

// Each refusal ends with its line and status and writes none of the raw,
// the figures and the curve.
TEST_P(CurveRefusal, EndsWithItsLineAndWritesNothing) {
  const Refusal& c = GetParam();
  TempDir dir;
  ASSERT_TRUE(testimages::write(dir.file("scan.tif"), stainedScan({240, 200, 160, 120}), {}));
  if (!c.curveFile.empty()) testsupport::writeFile(dir.file("curve.json"), c.curveFile);
  std::vector<std::string> args = {"scan.tif", "-o", "out.raw", "-json", "out.json"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const RunResult r = filmscan(dir, args);
  EXPECT_EQ(r.status, c.status) << r.out;
  EXPECT_TRUE(has(r, c.line)) << r.out;
  EXPECT_FALSE(dir.exists("out.raw"));
  EXPECT_FALSE(dir.exists("out.json"));
  EXPECT_FALSE(dir.exists("saved.json"));
  if (!c.curveFile.empty()) {
    EXPECT_EQ(dir.read("curve.json"), c.curveFile);
  }
}

const std::string kGoodTail =
    ", \"background\": {\"level\": 250, \"spread\": 1}, \"range\": {\"low\": 100, \"high\": 240}, "
    "\"coefficients\": {\"c0\": 1, \"c1\": -0.5, \"c2\": 0.1}}";
const std::vector<std::string> kThreePatches = {"-patch", "4", "4", "6", "6", "0.5", "-patch", "17", "4",
                                               "6", "6", "1",   "-patch", "30", "4", "6", "6", "2"};

std::vector<std::string> withPatches(std::vector<std::string> head) {
  head.insert(head.end(), kThreePatches.begin(), kThreePatches.end());
  return head;
}

const std::vector<Refusal> kRefusals = {
    {"CurveOfAnotherChannel", "{\"curve\": \"poly2\", \"channel\": \"green\"" + kGoodTail,
     {"-usecurve", "curve.json"}, -7,
     "Curve file curve.json was fitted on the green channel, and this run reads grey: give "
     "-channel green, or fit a curve on this channel\n"},
    {"CurveFileCutShort", ("{\"curve\": \"poly2\", \"channel\": \"grey\"" + kGoodTail).substr(0, 90),
     {"-usecurve", "curve.json"}, -7,
     "Curve file curve.json is no curve that filmscan -savecurve writes: not JSON ("},
    {"CurveFileOfAnUnknownKind", "{\"curve\": \"spline\", \"channel\": \"grey\"" + kGoodTail,
     {"-usecurve", "curve.json"}, -7, "writes: an unknown curve \"spline\"\n"},
    {"CurveFileWithoutACoefficient",
     "{\"curve\": \"poly3\", \"channel\": \"grey\"" + kGoodTail, {"-usecurve", "curve.json"}, -7,
     "writes: no \"c3\" in \"coefficients\"\n"},
    {"CurveFileWithAnEmptyRange",
     "{\"curve\": \"poly2\", \"channel\": \"grey\", \"background\": {\"level\": 250, \"spread\": 1}, "
     "\"range\": {\"low\": 100, \"high\": 100}, \"coefficients\": {\"c0\": 1, \"c1\": 0, \"c2\": 0}}",
     {"-usecurve", "curve.json"}, -7, "writes: a range that is not low < high within 0 to 255\n"},
    {"CurveFileWithKnotsOutOfOrder",
     "{\"curve\": \"monotone\", \"channel\": \"grey\", \"background\": {\"level\": 250, \"spread\": 1}, "
     "\"range\": {\"low\": 100, \"high\": 200}, \"knots\": {\"1\": {\"value\": 100, \"pressure\": 2, "
     "\"slope\": 0}, \"2\": {\"value\": 210, \"pressure\": 1, \"slope\": 0}}}",
     {"-usecurve", "curve.json"}, -7, "writes: knot 2 out of order or outside the range\n"},
    {"UseCurveWithPatches", "{\"curve\": \"poly2\", \"channel\": \"grey\"" + kGoodTail,
     withPatches({"-usecurve", "curve.json"}), -1,
     "-usecurve applies a saved curve, -patch and -curve fit one: give one or the other\n"},
    {"CurveWithoutPatches", "", {"-curve", "poly2"}, -1,
     "-curve and -savecurve need -patch rectangles to fit the curve to\n"},
    {"Poly3FromThreePressures", "", withPatches({"-curve", "poly3", "-savecurve", "saved.json"}), -6,
     "-curve poly3 needs patches of at least 4 distinct pressures and mean values; these give 3: "
     "add -patch rectangles on stains of other pressures\n"},
    {"MonotoneFromTwoPressures", "",
     {"-curve", "monotone", "-patch", "4", "4", "6", "6", "0.5", "-patch", "17", "4", "6", "6", "1"},
     -6, "-curve monotone needs patches of at least 3 distinct pressures"},
    {"PowerWithAPatchOnTheBackground", "",
     withPatches({"-curve", "power", "-patch", "4", "14", "4", "4", "0.1"}), -6,
     "-curve power needs every patch darker than the film's background (value 250) and above 0, "
     "at a pressure above 0; patch 1 is not"},
    {"UnknownCurveKind", "", withPatches({"-curve", "cubic"}), -1,
     "entered unknown curve cubic (linear, power, poly2, poly3 or monotone)\n"},
    {"RawAndFiguresInOneFile", "", {"-json", "out.raw"}, -13,
     "Options -o and -json name the same file out.raw"},
    {"FiguresOntoTheCurveFile", "{\"curve\": \"poly2\", \"channel\": \"grey\"" + kGoodTail,
     {"-usecurve", "curve.json", "-json", "./curve.json"}, -13,
     "Output file ./curve.json is the same file as the input curve.json: name another with -json\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, CurveRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& i) { return i.param.name; });

}  // namespace

namespace {

// The level and spread a brute force gives: the most frequent value (the
// lowest on a tie), and 1.4826 times the distance d above it that halves
// the pixels at or above it, each pixel of value v standing for the stretch
// v - level - 0.5 to v - level + 0.5 cut at 0, found by bisection.
void bruteBackground(const std::vector<int>& values, double& level, double& spread) {
  int best = 0;
  std::size_t bestCount = 0;
  for (int v = 0; v < 256; ++v) {
    const std::size_t n = static_cast<std::size_t>(std::count(values.begin(), values.end(), v));
    if (n > bestCount) {
      best = v;
      bestCount = n;
    }
  }
  auto share = [&](double d) {  // the pixels' length from 0 to d
    double sum = 0.0;
    for (int v : values)
      if (v >= best) sum += std::fmax(0.0, std::fmin(d, v - best + 0.5) - std::fmax(0.0, v - best - 0.5));
    return sum;
  };
  const double half = 0.5 * share(1000.0);
  double lo = 0.0, hi = 256.0;
  for (int i = 0; i < 200; ++i) (share(0.5 * (lo + hi)) < half ? lo : hi) = 0.5 * (lo + hi);
  level = best;
  spread = 1.4826 * 0.5 * (lo + hi);
}

// Film at `level` with grain drawn from `grain` (cycled over the pixels),
// stained darker where `stain` says.
std::vector<int> grainyFilm(int width, int height, int level, const std::vector<int>& grain,
                            const std::function<bool(int, int)>& stain) {
  std::vector<int> v;
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      const int g = grain[static_cast<std::size_t>(r * width + c) % grain.size()];
      v.push_back(stain(r, c) ? 60 + (r * 7 + c * 3) % 90 : level + g);
    }
  return v;
}

struct BackgroundCase {
  std::string name;
  int level;
  std::vector<int> grain;
  std::function<bool(int, int)> stain;
};

void PrintTo(const BackgroundCase& c, std::ostream* os) { *os << c.name; }

class FilmBackground : public testing::TestWithParam<BackgroundCase> {};

// The printout and the JSON give the brute force's level and spread, and
// the threshold in pressure under rawgrid's default calibration.
TEST_P(FilmBackground, IsTheModeAndTheSpreadAboveIt) {
  const BackgroundCase& c = GetParam();
  constexpr int w = 40, h = 30;
  const std::vector<int> values = grainyFilm(w, h, c.level, c.grain, c.stain);
  double level = 0.0, spread = 0.0;
  bruteBackground(values, level, spread);
  EXPECT_EQ(level, c.level);  // the stains never outnumber the film's own value

  TempDir dir;
  Pixels p;
  p.width = w;
  p.height = h;
  for (int v : values) p.v.push_back(static_cast<std::uint32_t>(v));
  ASSERT_TRUE(testimages::write(dir.file("film.tif"), p, {}));
  const RunResult r = filmscan(dir, {"film.tif", "-json", "film.json"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(after(r.out, "background : level "), level) << r.out;
  EXPECT_NEAR(after(r.out, ", spread "), spread, 1e-5 * (1.0 + spread)) << r.out;
  const double threshold = (256.0 - (level - 3.0 * spread)) * 0.0178 + 0.3097;
  EXPECT_NEAR(after(r.out, "suggested threshold : "), threshold, 1e-5 * threshold) << r.out;
  EXPECT_NEAR(after(r.out, "background pressure : "), (256.0 - level) * 0.0178 + 0.3097, 1e-5) << r.out;

  const std::string json = dir.read("film.json");
  EXPECT_EQ(after(json, "\"background\": {\n    \"level\": "), level) << json;
  EXPECT_NEAR(after(json, "\"spread\": "), spread, 1e-9) << json;
  EXPECT_NEAR(after(json, "\"threshold\": "), threshold, 1e-9) << json;
}

const std::vector<BackgroundCase> kBackgrounds = {
    {"PlainFilm", 232, {0}, [](int, int) { return false; }},
    {"GrainOfTwo", 233, {0, 1, -1, 2, -2, 0, 1, 0, -1, 0, 2, 0}, [](int, int) { return false; }},
    // The level holding more pixels than all values above it.
    {"LevelOutnumbersTheGrainAbove", 230, {0, 0, 0, 0, 0, 1, 2, -1, -2}, [](int, int) { return false; }},
    // Stains over more than half the film, spread over many values, leave
    // both the level and the spread above it as they are.
    {"MostlyStained", 236, {0, 1, -1, 0, 2, 0, -3, 0},
     [](int r, int c) { return r < 20 && c > 5; }},
};

INSTANTIATE_TEST_SUITE_P(Table, FilmBackground, testing::ValuesIn(kBackgrounds),
                         [](const testing::TestParamInfo<BackgroundCase>& i) { return i.param.name; });

// A film mask leaves out what lies off the film: a black scanner lid that
// covers most of the crop does not become the background.
TEST(FilmBackground, TakesOnlyThePixelsTheMaskCallsFilm) {
  filmscan::Image image;
  image.width = 10;
  image.height = 6;
  std::vector<std::uint8_t> mask;
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 10; ++c) {
      const bool film = c >= 7;
      image.value.push_back(static_cast<std::uint8_t>(film ? 230 + (r % 3) : 5));
      mask.push_back(film ? 255 : 0);
    }
  filmscan::Background all, masked;
  const filmscan::Rect kept{0, 0, 10, 6};
  ASSERT_TRUE(filmscan::findBackground(image, kept, nullptr, all));
  EXPECT_EQ(all.level, 5.0);
  ASSERT_TRUE(filmscan::findBackground(image, kept, &mask, masked));
  // Film 230, 231, 232 six times each: level 230; of the 3 + 6 + 6 pixels'
  // worth above it, the half (7.5) is reached 4.5 / 6 into the value 231,
  // whose stretch starts at 0.5: median 1.25.
  EXPECT_EQ(masked.level, 230.0);
  EXPECT_NEAR(masked.spread, 1.4826 * 1.25, 1e-12);
  EXPECT_EQ(masked.pixels, 18u);
  const std::vector<std::uint8_t> none(60, 0);
  EXPECT_FALSE(filmscan::findBackground(image, kept, &none, masked));
}

}  // namespace
