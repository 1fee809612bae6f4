// The generators' saturating film: gen_film's bytes and the stains of
// gen_scan's calibration sheet follow the curve, computed here from its
// stated form, so that a calibration fitted to the sheet is fitted to the
// same film as the scan it is used on.
#include <tiffio.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fixtures.h"
#include "run.h"

namespace {

using testsupport::RunResult;
using testsupport::TempDir;

// Optical density 0.85 (1 - exp(-(p - 0.3275) / 1.5)) above 0.3275, none
// below; the value is the unstained one times 10^-density.
double curve(double pressure, int unstained) {
  const double density = pressure > 0.3275 ? 0.85 * (1.0 - std::exp(-(pressure - 0.3275) / 1.5)) : 0.0;
  return unstained * std::pow(10.0, -density);
}

TEST(FilmResponse, GenFilmBytesFollowTheSaturatingCurve) {
  struct Case {
    double pressure;
    int unstained;
  };
  // Below the lowest pressure the film shows, at it, along the curve and
  // far up it, where it has almost flattened.
  for (const Case& c : {Case{0.2, 255}, Case{0.3275, 233}, Case{1.0, 233}, Case{2.5, 233}, Case{2.5, 255},
                        Case{6.0, 255}}) {
    SCOPED_TRACE("pressure " + std::to_string(c.pressure) + ", unstained " + std::to_string(c.unstained));
    TempDir dir;
    // A disc of one pressure; the film's 4 x 4 mm lie well inside it.
    std::vector<double> values;
    for (int r = 0; r < 21; ++r)
      for (int col = 0; col < 21; ++col)
        values.push_back(std::hypot(col - 10.0, r - 10.0) > 9.0 ? 500.0 : c.pressure);
    const fixtures::GridDeck d = fixtures::gridDeck(21, 21, -10.0, -10.0, 1.0, 1.0, 1, values);
    dir.write("disc.k", fixtures::deckText(d.nodes, d.shells));
    const RunResult r = testsupport::run(GEN_FILM_EXE,
                                         {"disc.k", "film.raw", "-res", "8", "8", "-pixel", "0.5", "-response",
                                          "saturating", "-unstained", std::to_string(c.unstained)},
                                         dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string raw = dir.read("film.raw");
    ASSERT_EQ(raw.size(), 64u);
    const long want = std::lround(curve(c.pressure, c.unstained));
    for (const char b : raw) ASSERT_EQ(static_cast<unsigned char>(b), want);
  }
}

// The green channel of an 8-bit RGB TIFF, rows from the top.
std::vector<int> greenOf(const std::string& path, std::uint32_t& width, std::uint32_t& height) {
  std::vector<int> green;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) return green;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  std::vector<unsigned char> row(static_cast<std::size_t>(TIFFScanlineSize(tif)));
  for (std::uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tif, row.data(), y, 0) != 1) break;
    for (std::uint32_t x = 0; x < width; ++x) green.push_back(row[x * 3 + 1]);
  }
  TIFFClose(tif);
  return green;
}

TEST(FilmResponse, CalibrationStainsFollowTheSaturatingCurve) {
  TempDir dir;
  const std::vector<double> pressures{0.5, 1.5, 3.0, 7.0};
  std::vector<std::string> args{"sheet.tif", "-calibration", "-bits", "8", "-response", "saturating",
                                "-unstained", "233"};
  for (const double p : pressures) {
    args.push_back("-stain");
    args.push_back(std::to_string(p));
  }
  const RunResult r = testsupport::run(GEN_SCAN_EXE, args, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("stain 4 : centre x 75, y 20, radius 7 pixels, pressure 7\n"), std::string::npos) << r.out;
  std::uint32_t width = 0, height = 0;
  const std::vector<int> green = greenOf(dir.file("sheet.tif"), width, height);
  // Four stains 21 pixels apart and the margins.
  ASSERT_EQ(width, 88u);
  ASSERT_EQ(height, 40u);
  ASSERT_EQ(green.size(), 88u * 40u);
  // Every pixel off the stains is the sheet's white, with the grain of
  // -2 to 2; inside each stain the curve's value with that grain, and the
  // mean of a stain on it.
  for (std::size_t s = 0; s <= pressures.size(); ++s) {
    const bool white = s == pressures.size();
    const double want = white ? 233.0 : curve(pressures[s], 233);
    SCOPED_TRACE(white ? std::string("unstained") : "stain at " + std::to_string(pressures[s]));
    double sum = 0.0;
    int n = 0;
    for (std::uint32_t y = 0; y < height; ++y)
      for (std::uint32_t x = 0; x < width; ++x) {
        bool inside = false;
        std::size_t at = 0;
        for (std::size_t k = 0; k < pressures.size(); ++k) {
          const double dx = x + 0.5 - (12.0 + 21.0 * static_cast<double>(k)), dy = y + 0.5 - 20.0;
          if (dx * dx + dy * dy < 49.0) {
            inside = true;
            at = k;
          }
        }
        if (white ? inside : !(inside && at == s)) continue;
        const int v = green[y * width + x];
        ASSERT_LE(std::fabs(v - want), 2.5) << "x " << x << ", y " << y;
        sum += v;
        ++n;
      }
    ASSERT_GT(n, 100);
    EXPECT_NEAR(sum / n, want, 0.5);
  }
}

}  // namespace
