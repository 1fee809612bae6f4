// The demo's film scan: gen_film's TIFF and JPEG, read by filmscan through
// the green channel, are the raw that gen_film writes for the same film
// (the JPEG within its loss, upright whatever orientation it is stored
// for), and the pixel size filmscan prints is the film's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures.h"
#include "run.h"
#include "test_jpeg.h"

namespace {

using testsupport::RunResult;
using testsupport::TempDir;

// A disc of 21 x 21 bins of 1 mm: a ramp of pressures inside radius 9,
// the outside mark beyond.
void writeRampDisc(const TempDir& dir) {
  std::vector<double> values;
  for (int r = 0; r < 21; ++r) {
    for (int c = 0; c < 21; ++c) {
      const double x = c - 10.0, y = r - 10.0;
      values.push_back(std::hypot(x, y) > 9.0 ? 500.0 : std::fmax(1e-6, 0.3 * (x + 10.0) - 0.5));
    }
  }
  const fixtures::GridDeck d = fixtures::gridDeck(21, 21, -10.0, -10.0, 1.0, 1.0, 1, values);
  dir.write("disc.k", fixtures::deckText(d.nodes, d.shells));
}

TEST(GenFilm, TiffThroughFilmscanIsTheRawAndItsPixelSize) {
  TempDir dir;
  writeRampDisc(dir);
  const std::vector<std::string> film{"-res", "90", "70", "-pixel", "0.25", "-rotate", "30",
                                      "-shift", "1", "-2", "-mirror", "-grain", "0.1"};
  for (const char* out : {"film.raw", "film.tif"}) {
    std::vector<std::string> args{"disc.k", out};
    args.insert(args.end(), film.begin(), film.end());
    const RunResult r = testsupport::run(GEN_FILM_EXE, args, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
  }
  const RunResult r = testsupport::run(FILMSCAN_EXE, {"film.tif", "-channel", "green", "-o", "scanned.raw"},
                                       dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("image : 90 x 70 pixels, RGB, 16 bits per sample (TIFF)\n"), std::string::npos)
      << r.out;
  // 25.4 / 0.25 dpi.
  EXPECT_NE(r.out.find("pixel size : 0.25 mm (101.6 dpi)\n"), std::string::npos) << r.out;
  const std::string raw = dir.read("film.raw");
  ASSERT_EQ(raw.size(), 90u * 70u);
  EXPECT_EQ(dir.read("scanned.raw"), raw);
  // Not a blank film: the ramp reaches it.
  EXPECT_NE(raw.find_first_not_of('\xff'), std::string::npos);
}

// The film as a viewer shows the JPEG: for each orientation the file
// stores the picture turned (its stored rows and columns swap for 5 to 8),
// and filmscan, which turns it by the EXIF block, reads back the raw of the
// unturned film, within what JPEG at its best quality loses. The film is
// cut to a notched disc on the black lid and its ramp runs one way, so a
// picture turned or mirrored the wrong way is far off.
TEST(GenFilm, JpegStoredForAnOrientationReadsBackUpright) {
  TempDir dir;
  writeRampDisc(dir);
  const std::vector<std::string> film{"-res", "48", "32", "-pixel", "0.5", "-rotate", "20",
                                      "-grain", "0.05", "-cut", "20", "14", "13", "50"};
  std::vector<std::string> args{"disc.k", "film.raw"};
  args.insert(args.end(), film.begin(), film.end());
  ASSERT_EQ(testsupport::run(GEN_FILM_EXE, args, dir.path()).status, 0);
  const std::string upright = dir.read("film.raw");
  ASSERT_EQ(upright.size(), 48u * 32u);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    args = {"disc.k", "film.jpg", "-orientation", std::to_string(orientation)};
    args.insert(args.end(), film.begin(), film.end());
    const RunResult g = testsupport::run(GEN_FILM_EXE, args, dir.path());
    ASSERT_EQ(g.status, 0) << g.out;
    const testimages::Pixels stored = testjpeg::decode(dir.read("film.jpg"));
    EXPECT_EQ(stored.width, orientation >= 5 ? 32 : 48);
    EXPECT_EQ(stored.height, orientation >= 5 ? 48 : 32);
    const RunResult r = testsupport::run(FILMSCAN_EXE, {"film.jpg", "-channel", "green", "-o", "read.raw"},
                                         dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("image : 48 x 32 pixels, RGB (YCbCr), 8 bits per sample (JPEG)\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("(orientation " + std::to_string(orientation) + ")") != std::string::npos,
              orientation != 1)
        << r.out;
    // 25.4 / 0.5 = 50.8 dpi is 20 per cm, which the JFIF density holds.
    EXPECT_NE(r.out.find("pixel size : 0.5 mm (20 pixels per cm)\n"), std::string::npos) << r.out;
    const std::string read = dir.read("read.raw");
    ASSERT_EQ(read.size(), upright.size());
    int worst = 0;
    long sum = 0;
    for (std::size_t i = 0; i < read.size(); ++i) {
      const int d = std::abs(static_cast<unsigned char>(read[i]) - static_cast<unsigned char>(upright[i]));
      worst = std::max(worst, d);
      sum += d;
    }
    EXPECT_LE(worst, 3);
    EXPECT_LE(static_cast<double>(sum) / static_cast<double>(read.size()), 0.5);
  }
}

// The pixel size in the JPEG: in the JFIF density per inch or per cm where
// one of them is whole, else in the EXIF resolution (in hundredths of a
// dot per inch); -orientation is for JPEG only.
TEST(GenFilm, JpegRecordsThePixelSizeWhereItFits) {
  TempDir dir;
  writeRampDisc(dir);
  struct Case {
    const char* pixel;
    const char* line;
  };
  for (const Case& c : {Case{"0.254", "pixel size : 0.254 mm (100 dpi)\n"},
                        Case{"0.08", "pixel size : 0.08 mm (125 pixels per cm)\n"},
                        // 84.6667 dpi stored as 8467 / 100: 25.4 / 84.67 mm.
                        Case{"0.3", "pixel size : 0.299988 mm (84.67 dpi)\n"}}) {
    SCOPED_TRACE(c.pixel);
    ASSERT_EQ(testsupport::run(GEN_FILM_EXE, {"disc.k", "film.jpg", "-res", "20", "10", "-pixel", c.pixel},
                               dir.path())
                  .status,
              0);
    const RunResult r = testsupport::run(FILMSCAN_EXE, {"film.jpg", "-o", "film.raw"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
  }
  const RunResult tif = testsupport::run(GEN_FILM_EXE, {"disc.k", "film.tif", "-orientation", "6"}, dir.path());
  EXPECT_EQ(tif.status, -1) << tif.out;
  EXPECT_FALSE(dir.exists("film.tif"));
}

}  // namespace
