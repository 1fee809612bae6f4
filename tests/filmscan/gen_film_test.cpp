// The demo's film scan: gen_film's TIFF, read by filmscan through the
// green channel, is the raw that gen_film writes for the same film, and the
// pixel size filmscan prints is the film's.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures.h"
#include "run.h"

namespace {

using testsupport::RunResult;
using testsupport::TempDir;

TEST(GenFilm, TiffThroughFilmscanIsTheRawAndItsPixelSize) {
  TempDir dir;
  // A disc of 21 x 21 bins of 1 mm: a ramp of pressures inside radius 9,
  // the outside mark beyond.
  std::vector<double> values;
  for (int r = 0; r < 21; ++r) {
    for (int c = 0; c < 21; ++c) {
      const double x = c - 10.0, y = r - 10.0;
      values.push_back(std::hypot(x, y) > 9.0 ? 500.0 : std::fmax(1e-6, 0.3 * (x + 10.0) - 0.5));
    }
  }
  const fixtures::GridDeck d = fixtures::gridDeck(21, 21, -10.0, -10.0, 1.0, 1.0, 1, values);
  dir.write("disc.k", fixtures::deckText(d.nodes, d.shells));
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

}  // namespace
