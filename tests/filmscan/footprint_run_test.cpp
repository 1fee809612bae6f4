// The film's footprint: a film cut to a disc with a notch, laid on the
// scanner's black lid or on a white sheet, found by filmscan -background
// or given by -footprint, and written as the mask beside the raw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "run.h"
#include "test_images.h"
#include "test_jpeg.h"

namespace {

using testsupport::RunResult;
using testsupport::TempDir;

bool has(const RunResult& r, const std::string& text) {
  return r.out.find(text) != std::string::npos;
}

constexpr int kW = 160, kH = 120;
constexpr double kPixel = 0.25;  // mm

// The disc deck the film is exposed to: 21 x 21 bins of 1 mm, a patch of
// 1.5 inside radius 6 (stains paler than any backdrop's cut), the outside
// mark beyond radius 9.
void writeDisc(const TempDir& dir) {
  std::vector<double> values;
  for (int r = 0; r < 21; ++r)
    for (int c = 0; c < 21; ++c) {
      const double d = std::hypot(c - 10.0, r - 10.0);
      values.push_back(d > 9.0 ? 500.0 : d < 6.0 ? 1.5 : 1e-6);
    }
  const fixtures::GridDeck d = fixtures::gridDeck(21, 21, -10.0, -10.0, 1.0, 1.0, 1, values);
  dir.write("disc.k", fixtures::deckText(d.nodes, d.shells));
}

// The cut the test asks gen_film for, and the test's own reading of it: a
// disc of radius r about (cx, cy) (y down) less the wedge of `notch`
// degrees centred straight up.
struct Cut {
  double cx, cy, r, notch;
  bool film(double x, double y) const {
    const double dx = x - cx, dy = cy - y;
    if (std::hypot(dx, dy) >= r) return false;
    const double fromUp = std::fabs(std::atan2(dx, dy)) * 180.0 / std::numbers::pi;
    return fromUp >= notch / 2.0;
  }
};

// The film's area inside the columns x0 .. x0 + w and rows y0 .. y0 + h
// in pixels, by 16 x 16 points a pixel.
double areaOf(const Cut& cut, int x0, int y0, int w, int h) {
  long long in = 0;
  for (int y = y0 * 16; y < (y0 + h) * 16; ++y)
    for (int x = x0 * 16; x < (x0 + w) * 16; ++x)
      if (cut.film((x + 0.5) / 16.0, (y + 0.5) / 16.0)) ++in;
  return static_cast<double>(in) / 256.0;
}

RunResult genFilm(const TempDir& dir, const Cut& c, const std::string& backdrop,
                  const std::string& out = "film.tif") {
  return testsupport::run(
      GEN_FILM_EXE,
      {"disc.k", out, "-res", std::to_string(kW), std::to_string(kH), "-pixel", "0.25", "-grain",
       "0.1", "-unstained", "233", "-background", backdrop, "-cut", std::to_string(c.cx),
       std::to_string(c.cy), std::to_string(c.r), std::to_string(c.notch)},
      dir.path());
}

RunResult filmscan(const std::vector<std::string>& args, const std::string& folder) {
  return testsupport::run(FILMSCAN_EXE, args, folder);
}

std::size_t filmPixels(const std::string& mask) {
  std::size_t on = 0;
  for (char b : mask) on += b == '\xff';
  return on;
}

struct BackdropCase {
  std::string name;
  std::string backdrop;
  Cut cut;
  std::vector<std::string> options;  // -channel, -crop
  int x0, y0, w, h;                  // the part kept
};

void PrintTo(const BackdropCase& c, std::ostream* os) { *os << c.name; }

class FilmscanBackdrop : public ::testing::TestWithParam<BackdropCase> {};

TEST_P(FilmscanBackdrop, MaskCoversTheFilmWithinOnePercent) {
  const BackdropCase& c = GetParam();
  TempDir dir;
  writeDisc(dir);
  const RunResult g = genFilm(dir, c.cut, c.backdrop);
  ASSERT_EQ(g.status, 0) << g.out;
  std::vector<std::string> args{"film.tif", "-background", c.backdrop, "-mask", "film.mask.raw",
                                "-o", "film.raw"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const RunResult r = filmscan(args, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;

  const std::string mask = dir.read("film.mask.raw"), raw = dir.read("film.raw");
  ASSERT_EQ(mask.size(), static_cast<std::size_t>(c.w) * static_cast<std::size_t>(c.h));
  ASSERT_EQ(raw.size(), mask.size());
  for (char b : mask) ASSERT_TRUE(b == '\0' || b == '\xff');
  const double truth = areaOf(c.cut, c.x0, c.y0, c.w, c.h);
  const std::size_t on = filmPixels(mask);
  EXPECT_NEAR(static_cast<double>(on), truth, 0.01 * truth) << r.out;
  // Pixel by pixel the mask errs only along the cut's edge: a pixel whose
  // whole square lies on one side of it is on that side.
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      const double area = areaOf(c.cut, c.x0 + x, c.y0 + y, 1, 1);
      const char b = mask[static_cast<std::size_t>(y * c.w + x)];
      if (area == 1.0) {
        EXPECT_EQ(b, '\xff') << x << " " << y;
      } else if (area == 0.0) {
        EXPECT_EQ(b, '\0') << x << " " << y;
      }
      // Off the film the raw reads as unstained white.
      if (b == '\0') {
        EXPECT_EQ(raw[static_cast<std::size_t>(y * c.w + x)], '\xff') << x << " " << y;
      }
    }
  char line[160];
  std::snprintf(line, sizeof line,
                "film : %zu of %zu pixels of the part kept (%.3g %%), %.6g mm^2\n", on, mask.size(),
                100.0 * static_cast<double>(on) / static_cast<double>(mask.size()),
                static_cast<double>(on) * kPixel * kPixel);
  EXPECT_TRUE(has(r, line)) << r.out;
  EXPECT_TRUE(has(r, "mask written to file : film.mask.raw (" + std::to_string(mask.size()) +
                         " bytes, 255 on the film, 0 off it)\n"))
      << r.out;
}

// A notched disc inside the scan, and one that the scan's right edge cuts
// (a partial film: part of the border is film).
const Cut kWhole{80.0, 60.0, 50.0, 40.0};
const Cut kPartial{125.0, 55.0, 52.0, 30.0};

INSTANTIATE_TEST_SUITE_P(
    Table, FilmscanBackdrop,
    ::testing::Values(
        BackdropCase{"NotchedDiscOnBlack", "black", kWhole, {}, 0, 0, kW, kH},
        BackdropCase{"NotchedDiscOnWhite", "white", kWhole, {}, 0, 0, kW, kH},
        BackdropCase{"PartialFilmOnBlack", "black", kPartial, {}, 0, 0, kW, kH},
        BackdropCase{
            "PartialFilmOnWhiteInGreen", "white", kPartial, {"-channel", "green"}, 0, 0, kW, kH},
        BackdropCase{"CropOfAPartialFilmOnBlack",
                     "black",
                     kPartial,
                     {"-crop", "60", "10", "90", "100"},
                     60,
                     10,
                     90,
                     100}),
    [](const ::testing::TestParamInfo<BackdropCase>& p) { return p.param.name; });

// The tests below scan a film exposed to the disc deck.
class FilmscanFootprint : public ::testing::Test {
 protected:
  void SetUp() override { writeDisc(dir); }
  void lay(const Cut& c, const std::string& backdrop, const std::string& out = "film.tif") const {
    const RunResult g = genFilm(dir, c, backdrop, out);
    ASSERT_EQ(g.status, 0) << g.out;
  }
  TempDir dir;
};

// A phone's or scanner's JPEG, stored turned (EXIF orientation 6: shown
// turned 90 degrees clockwise): the mask is in the picture as a viewer
// shows it, its notch at the top, and JPEG's ringing at the cut's edge
// does not move it.
TEST_F(FilmscanFootprint, TurnedJpegOnBlack) {
  constexpr int w = 150, h = 100;  // as shown
  const Cut cut{60.0, 45.0, 40.0, 50.0};
  testimages::Pixels stored;
  stored.width = h;
  stored.height = w;
  stored.samples = 3;
  stored.v.resize(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool film = cut.film(x + 0.5, y + 0.5);
      const bool stain = std::hypot(x - 70.0, y - 50.0) < 12.0;
      const std::uint32_t rgb[3] = {film ? 240u : 18u, film ? (stain ? 150u : 233u) : 18u,
                                    film ? (stain ? 200u : 238u) : 18u};
      // Shown (x, y) is stored (y, w - 1 - x).
      const std::size_t at =
          (static_cast<std::size_t>(w - 1 - x) * h + static_cast<std::size_t>(y)) * 3;
      for (int k = 0; k < 3; ++k) stored.v[at + static_cast<std::size_t>(k)] = rgb[k];
    }
  testjpeg::Layout layout;
  layout.orientation = 6;
  dir.write("scan.jpg", testjpeg::write(stored, layout));
  const RunResult r =
      filmscan({"scan.jpg", "-background", "black", "-mask", "m.raw", "-o", "f.raw"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string mask = dir.read("m.raw");
  ASSERT_EQ(mask.size(), static_cast<std::size_t>(w * h));
  const double truth = areaOf(cut, 0, 0, w, h);
  EXPECT_NEAR(static_cast<double>(filmPixels(mask)), truth, 0.01 * truth) << r.out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double area = areaOf(cut, x, y, 1, 1);
      if (area == 1.0 || area == 0.0) {
        EXPECT_EQ(mask[static_cast<std::size_t>(y * w + x)], area == 1.0 ? '\xff' : '\0')
            << x << " " << y;
      }
    }
}

// A grey film drawn by hand on a black lid: a rectangle with a hole cut in
// it (film: not joined to the border) and a stain as dark as the lid that
// reaches the film's left edge (joined to the border: background). With
// -invert the mask is the same, found from the values as read, and the
// raw is 255 off the film.
TEST_F(FilmscanFootprint, HoleIsFilmAndADarkStainAtTheEdgeIsNot) {
  constexpr int w = 60, h = 40;
  const auto hole = [](int x, int y) { return std::hypot(x - 34.5, y - 20.5) < 5.0; };
  const auto stain = [](int x, int y) { return x >= 10 && x < 16 && y >= 14 && y < 20; };
  const auto rectangle = [](int x, int y) { return x >= 10 && x < 50 && y >= 8 && y < 32; };
  testimages::Pixels p;
  p.width = w;
  p.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p.v.push_back(!rectangle(x, y) || hole(x, y) ? 20u : stain(x, y) ? 15u : 232u);
  ASSERT_TRUE(testimages::write(dir.file("grey.tif"), p, testimages::Layout{}));
  for (bool invert : {false, true}) {
    std::vector<std::string> args{"grey.tif", "-background", "black", "-mask", "m.raw", "-o", "f.raw"};
    if (invert) args.push_back("-invert");
    const RunResult r = filmscan(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string mask = dir.read("m.raw"), raw = dir.read("f.raw");
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::size_t at = static_cast<std::size_t>(y * w + x);
        const bool film = rectangle(x, y) && !stain(x, y);
        EXPECT_EQ(mask[at], film ? '\xff' : '\0') << x << " " << y << (invert ? " inverted" : "");
        if (!film) {
          EXPECT_EQ(raw[at], '\xff') << x << " " << y;
        } else {
          const int v = p.v[at] == 232u ? 232 : 20;
          EXPECT_EQ(static_cast<unsigned char>(raw[at]), invert ? 255 - v : v) << x << " " << y;
        }
      }
  }
}

// The partial film through rawgrid and pressmap -mask: the figures count
// only the film's pixels, as the test reads them from the raw and the mask.
TEST_F(FilmscanFootprint, PartialFilmThroughRawgridAndPressmap) {
  lay(kPartial, "black");
  ASSERT_EQ(filmscan({"film.tif", "-background", "black", "-channel", "green", "-mask",
                      "film.mask.raw", "-o", "film.raw"},
                     dir.path())
                .status,
            0);
  const RunResult g =
      testsupport::run(RAWGRID_EXE, {"film.raw", "-res", "160", "120", "-o", "film.k"}, dir.path());
  ASSERT_EQ(g.status, 0) << g.out;
  const RunResult r = testsupport::run(
      PRESSMAP_EXE,
      {"film.k", "-mask", "film.mask.raw", "-pixel", "0.25", "mm", "-threshold", "0.5"},
      dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string raw = dir.read("film.raw"), mask = dir.read("film.mask.raw");
  std::size_t on = 0, contact = 0;
  double low = 1e300;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (mask[i] != '\xff') continue;
    ++on;
    const double p = (256 - static_cast<unsigned char>(raw[i])) * 0.0178 + 0.3097;
    low = std::fmin(low, p);
    if (p > 0.5) ++contact;
  }
  ASSERT_GT(contact, 0u);
  char line[200];
  std::snprintf(
      line, sizeof line,
      "film footprint : film.mask.raw, %zu of 19200 nodes on the film (%.6g mm^2), %zu off "
      "it: not measured\n",
      on, static_cast<double>(on) * 0.0625, 19200 - on);
  EXPECT_TRUE(has(r, line)) << r.out;
  std::snprintf(line, sizeof line, "contact area : %.6g mm^2 (%zu nodes of 0.25 x 0.25 mm)\n",
                static_cast<double>(contact) * 0.0625, contact);
  EXPECT_TRUE(has(r, line)) << r.out;
  std::snprintf(line, sizeof line, "pressure range : %.6g to ", low);
  EXPECT_TRUE(has(r, line)) << r.out;
}

// -footprint rectangles: their union is the film, the raw white around it.
TEST_F(FilmscanFootprint, RectanglesGivenByHand) {
  lay(kWhole, "black");
  const RunResult r = filmscan(
      {"film.tif", "-footprint", "10", "20", "30", "40", "-footprint", "30", "50", "50", "5",
       "-crop", "5", "5", "100", "100", "-mask", "m.raw", "-o", "f.raw", "-json", "f.json"},
      dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  // The JSON carries the printed footprint: 1400 pixels of 0.25 mm (the
  // TIFF's 101.6 dpi as stored).
  const std::string json = dir.read("f.json");
  const std::string head = "\"footprint\": {\n    \"film_pixels\": 1400,\n    \"pixels\": 10000,\n"
                           "    \"area_mm2\": ";
  const std::size_t at = json.find(head);
  ASSERT_NE(at, std::string::npos) << json;
  EXPECT_NEAR(std::strtod(json.c_str() + at + head.size(), nullptr), 1400 * 0.25 * 0.25, 1e-5) << json;
  EXPECT_NE(json.find("\"mask\": \"m.raw\"\n  }", at), std::string::npos) << json;
  const std::string mask = dir.read("m.raw"), raw = dir.read("f.raw");
  ASSERT_EQ(mask.size(), 10000u);
  std::size_t on = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      const int ix = x + 5, iy = y + 5;  // in the whole image
      const bool film = (ix >= 10 && ix < 40 && iy >= 20 && iy < 60) ||
                        (ix >= 30 && ix < 80 && iy >= 50 && iy < 55);
      on += film;
      EXPECT_EQ(mask[static_cast<std::size_t>(y * 100 + x)], film ? '\xff' : '\0') << x << " " << y;
      if (!film) {
        EXPECT_EQ(raw[static_cast<std::size_t>(y * 100 + x)], '\xff');
      }
    }
  // 30 x 40 and 50 x 5 overlapping in 10 x 5.
  EXPECT_EQ(on, 1200u + 250u - 50u);
  EXPECT_TRUE(
      has(r, "footprint : x 10, y 20, 30 x 40 pixels\nfootprint : x 30, y 50, 50 x 5 pixels\n"))
      << r.out;
  EXPECT_TRUE(has(r, "film : 1400 of 10000 pixels of the part kept (14 %), 87.5 mm^2\n")) << r.out;
}

// A calibration run without -o: the mask is written alone.
TEST_F(FilmscanFootprint, MaskOfACalibrationRun) {
  lay(kWhole, "black");
  const RunResult r = filmscan(
      {"film.tif", "-patch", "70", "50", "8", "8", "1.5", "-patch", "40", "40", "4", "4", "0.3",
       "-footprint", "0", "0", "16", "10", "-mask", "m.raw"},
      dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(dir.read("m.raw").size(), 19200u);
  EXPECT_TRUE(has(r, "mask written to file : m.raw (19200 bytes, 255 on the film, 0 off it)\n"))
      << r.out;
  EXPECT_FALSE(dir.exists("film.raw"));
}

// What cannot be told, or is asked wrongly: a clear line, the status, and
// neither the raw nor the mask written.
TEST_F(FilmscanFootprint, BadInputWritesNeitherFile) {
  lay(kWhole, "black", "lid.tif");
  // A film over the whole scan: its border is unstained film.
  ASSERT_EQ(
      testsupport::run(GEN_FILM_EXE, {"disc.k", "full.tif", "-res", "160", "120", "-pixel", "0.25"},
                       dir.path())
          .status,
      0);
  // A disc reaching past the scan on every side: the lid shows towards the
  // corners, on fewer than half of the border's pixels (more than a
  // quarter, so that a laxer rule would take the film for the lid).
  const Cut most{80.0, 60.0, 85.0, 0.0};
  lay(most, "black", "most.tif");
  int lidOnBorder = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if ((x == 0 || y == 0 || x == kW - 1 || y == kH - 1) && !most.film(x + 0.5, y + 0.5))
        ++lidOnBorder;
  ASSERT_GT(lidOnBorder, 0);
  ASSERT_LT(lidOnBorder * 2, 556);
  ASSERT_GT(lidOnBorder * 4, 556);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"BlackAskedOfAWholeFilm",
       {"full.tif", "-background", "black"},
       -8,
       "-background black: only 0 of the 556 pixels on the image's border are dark (below 128): "
       "the film covers most of the border or the background is not black; give -footprint "
       "rectangles "
       "instead\n"},
      {"FilmOverMostOfTheBorder",
       {"most.tif", "-background", "black"},
       -8,
       "-background black: only " + std::to_string(lidOnBorder) +
           " of the 556 pixels on the image's border are dark (below 128)"},
      {"WhiteAskedOfABlackLid",
       {"lid.tif", "-background", "white"},
       -8,
       "-background white: only 0 of the 556 pixels on the image's border are bright (128 or "
       "above)"},
      {"FootprintOutside",
       {"lid.tif", "-footprint", "150", "0", "11", "5"},
       -5,
       "Footprint 1 at x 150, y 0, 11 x 5 pixels reaches outside the 160 x 120 image: give a "
       "rectangle inside it\n"},
      {"FootprintNegative",
       {"lid.tif", "-footprint", "0", "0", "4", "4", "-footprint", "-1", "0", "4", "4"},
       -5,
       "Footprint 2 at x -1, y 0, 4 x 4 pixels reaches outside"},
      {"MaskWithoutFootprint",
       {"lid.tif"},
       -1,
       "-mask needs -background or -footprint to tell where the film lies\n"},
      {"BothWays",
       {"lid.tif", "-background", "black", "-footprint", "0", "0", "4", "4"},
       -1,
       "give the film's footprint by -background or by -footprint rectangles, not both\n"},
      {"UnknownColour",
       {"lid.tif", "-background", "grey"},
       -1,
       "entered unknown background grey (black or white)\n"},
      {"MaskOntoTheRaw",
       {"lid.tif", "-background", "black", "-o", "m.raw"},
       -13,
       "Options -o and -mask name the same file m.raw"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-mask", "m.raw"});
    if (c.name != std::string("MaskOntoTheRaw")) args.insert(args.end(), {"-o", "f.raw"});
    const RunResult r = filmscan(args, dir.path());
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out;
    EXPECT_TRUE(has(r, c.line)) << c.name << "\n" << r.out;
    EXPECT_FALSE(dir.exists("m.raw")) << c.name;
    EXPECT_FALSE(dir.exists("f.raw")) << c.name;
  }
}

// The raw and the mask change together: a mask that cannot be written
// leaves the earlier raw as it was.
TEST_F(FilmscanFootprint, RawAndMaskChangeTogether) {
  lay(kWhole, "black");
  dir.write("f.raw", "earlier");
  std::filesystem::create_directory(dir.file("m.raw"));
  const RunResult r =
      filmscan({"film.tif", "-background", "black", "-mask", "m.raw", "-o", "f.raw"}, dir.path());
  EXPECT_EQ(r.status, -13) << r.out;
  EXPECT_TRUE(has(r, "Output m.raw is a folder: name a file with -mask\n")) << r.out;
  EXPECT_EQ(dir.read("f.raw"), "earlier");
}

// A uniform scan: a border of the colour, but nothing to tell from it.
TEST_F(FilmscanFootprint, NothingButBackground) {
  lay(Cut{0.0, 0.0, 0.0, 0.0}, "black");
  const RunResult r =
      filmscan({"film.tif", "-background", "black", "-mask", "m.raw", "-o", "f.raw"}, dir.path());
  EXPECT_EQ(r.status, -8) << r.out;
  EXPECT_TRUE(has(r,
                  "-background black: no pixel differs from the background's level 18 by more "
                  "than 8, so there is no film to tell from it\n"))
      << r.out;
  EXPECT_FALSE(dir.exists("m.raw"));
  EXPECT_FALSE(dir.exists("f.raw"));
}

}  // namespace
