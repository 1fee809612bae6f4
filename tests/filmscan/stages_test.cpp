// The stages of filmscan on their own, where a whole run cannot reach every
// case: all 65536 depth conversions, the digits of the pasted calibration,
// the spread of a patch and the default raw name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "calibration.h"
#include "channel.h"
#include "image.h"
#include "raster.h"

namespace {

using namespace filmscan;

TEST(To8, RoundsEverySixteenBitValueToTheNearestEightBitOne) {
  // v * 255 / 65535 = v / 257 exactly; the C library rounds it.
  for (std::uint32_t v = 0; v <= 65535; ++v)
    ASSERT_EQ(to8(v), static_cast<std::uint8_t>(std::lround(v / 257.0))) << v;
}

TEST(Luminance, IsTheRec709SumRoundedForEveryGreyAndExtremeMix) {
  const RowLayout rgb16{3, true, 16};
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    const std::uint16_t px[3] = {static_cast<std::uint16_t>(random() & 0xffff),
                                 static_cast<std::uint16_t>(random() & 0xffff),
                                 static_cast<std::uint16_t>(random() & 0xffff)};
    std::uint8_t got = 0;
    convertRow(rgb16, px, 1, Channel::luminance, &got);
    // In double the weighted sum is off by far less than one 16-bit step;
    // away from a rounding tie the C library's rounding then agrees.
    const double y = 0.2126 * px[0] + 0.7152 * px[1] + 0.0722 * px[2];
    const double y8 = std::round(y) / 257.0;
    if (std::fabs(y - std::floor(y) - 0.5) < 1e-6 || std::fabs(y8 - std::floor(y8) - 0.5) < 1e-6) continue;
    ASSERT_EQ(got, static_cast<std::uint8_t>(std::lround(y8))) << px[0] << " " << px[1] << " " << px[2];
  }
}

TEST(OptionNumber, ReadsBackExactlyWithinTheNineteenCharactersRawgridTakes) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-12, 6);
  for (int i = 0; i < 20000; ++i) {
    const double v = mantissa(random) * std::pow(10.0, exponent(random));
    const std::string s = optionNumber(v);
    ASSERT_LE(s.size(), 19u) << s;
    char full[64];
    std::snprintf(full, sizeof full, "%.17g", v);
    // %.17g always reads back; when even it fits, the short form must too.
    if (std::string(full).size() <= 19) {
      ASSERT_EQ(std::strtod(s.c_str(), nullptr), v) << s;
    } else {
      // Small negative values in exponent form keep 12 significant digits.
      ASSERT_NEAR(std::strtod(s.c_str(), nullptr), v, std::fabs(v) * 1e-11) << s;
    }
  }
  EXPECT_EQ(optionNumber(0.0178), "0.0178");
  EXPECT_EQ(optionNumber(-0.12), "-0.12");
}

TEST(MeasurePatch, GivesTheMeanAndSpreadOfItsPixelsOnly) {
  // A 6 x 4 image of 100 and 110 in a checkerboard, 255 in its first
  // column, which the patch leaves out: mean 105, deviations all 5.
  Image image;
  image.width = 6;
  image.height = 4;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 6; ++c) image.value.push_back(c == 0 ? 255 : (r + c) % 2 ? 110 : 100);
  const PatchValue v = measurePatch(image, Rect{1, 0, 4, 4});
  EXPECT_EQ(v.mean, 105.0);
  EXPECT_EQ(v.sd, 5.0);
}

// A fit needs a spread of scanner values and of pressures; without either
// the fit is left as it was. One mean is told first.
TEST(Fit, NeedsTwoDistinctMeansAndTwoDistinctPressures) {
  struct Case {
    std::vector<double> means, pressures;
    NoFit why;
  } cases[] = {
      {{200.0, 100.0, 150.0, 120.0, 90.0, 60.0}, {2.0, 2.0, 2.0, 2.0, 2.0, 2.0}, NoFit::onePressure},
      {{150.0, 150.0, 150.0}, {1.0, 2.0, 3.0}, NoFit::oneMean},
      {{150.0, 150.0}, {2.0, 2.0}, NoFit::oneMean},
      {{150.0}, {2.0}, NoFit::oneMean},
      {{200.0, 100.0}, {1.0, 3.0}, NoFit::none},
  };
  for (const auto& c : cases) {
    Fit fit;
    fit.slope = 7.0;
    EXPECT_EQ(fitCalibration(c.means, c.pressures, fit), c.why) << c.means.size();
    if (c.why != NoFit::none) {
      EXPECT_EQ(fit.slope, 7.0);
      continue;
    }
    // Through (56, 1) and (156, 3): slope 0.02, intercept -0.12, exactly.
    EXPECT_NEAR(fit.slope, 0.02, 1e-15);
    EXPECT_NEAR(fit.intercept, -0.12, 1e-14);
    EXPECT_EQ(fit.r2, 1.0);
  }
}

TEST(RawName, ReplacesTheExtensionOfTheFileNotOfItsFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"scan.tif", "scan.raw"},          {"scan.tiff", "scan.raw"},
      {"a/b.c/scan", "a/b.c/scan.raw"},  {"dir.d/scan.png", "dir.d/scan.raw"},
      {".hidden", ".hidden.raw"},        {"film.raw", "film.raw"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(rawNameFor(in), out) << in;
}

}  // namespace
