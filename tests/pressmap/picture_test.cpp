// The picture's parts that do not depend on a deck: tick values, round
// lengths, the font, the map's size to scale and the bar beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <random>
#include <string>

#include "export.h"
#include "font.h"
#include "render.h"

namespace {

using namespace maps;

TEST(PictureTicks, HandPickedRanges) {
  struct Case {
    double low, high;
    std::vector<double> ticks;
  } cases[] = {
      {0.0, 4.0, {0, 1, 2, 3, 4}},
      {1e-6, 4.0, {0.6, 1.2, 1.8, 2.4, 3.0, 3.6}},
      {-0.5148, 0.5148, {-0.4, -0.2, 0, 0.2, 0.4}},
      {0.6123, 4.4927, {1, 1.5, 2, 2.5, 3, 3.5, 4}},
      {1200.0, 1700.0, {1200, 1300, 1400, 1500, 1600, 1700}},
      {3.0, 3.0, {3.0}},
  };
  for (const auto& c : cases) {
    const std::vector<double> got = ticksOf(c.low, c.high);
    ASSERT_EQ(got.size(), c.ticks.size()) << c.low << " " << c.high;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.ticks[i], 1e-12) << c.low << " " << c.high;
  }
}

// Any range: 5 to 7 ticks inside it, equally spaced by a round step, each
// a whole multiple of that step.
TEST(PictureTicks, AlwaysFiveToSevenRoundValuesInsideTheRange) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0), exponent(-8.0, 8.0);
  for (int i = 0; i < 5000; ++i) {
    // Widths from a millionth of the values up.
    const double width = std::pow(10.0, exponent(random)) * (1.0 + std::fabs(mantissa(random)));
    const double a = mantissa(random) * width * std::pow(10.0, exponent(random) * 6.0 / 8.0);
    const std::vector<double> t = ticksOf(a, a + width);
    ASSERT_GE(t.size(), 5u) << a << " " << width;
    ASSERT_LE(t.size(), 7u) << a << " " << width;
    const double measured = t[1] - t[0];
    const double decade = std::pow(10.0, std::floor(std::log10(measured) + 1e-9));
    double step = 0.0;
    for (double allowed : {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0})
      if (std::fabs(measured / decade - allowed) < 1e-6) step = allowed * decade;
    ASSERT_GT(step, 0.0) << measured;
    for (double v : t) {
      const double k = v / step;
      EXPECT_NEAR(k, std::round(k), 1e-9 * std::fmax(1.0, std::fabs(k)));
      EXPECT_GE(v, a - 1e-9 * width);
      EXPECT_LE(v, a + width + 1e-9 * width);
    }
  }
}

TEST(PictureScaleBar, RoundLengthsAtMostTheLimit) {
  const double cases[][2] = {{7.3, 5.0}, {10.0, 10.0}, {0.0042, 0.002}, {19.9, 10.0}, {2.0, 2.0}, {1.99, 1.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(roundLength(c[0]), c[1]) << c[0];
}

TEST(PictureFont, HasEveryPrintableCharacterAndTheMinusSign) {
  for (char c = ' '; c <= '~'; ++c) EXPECT_NE(glyphOf(c), nullptr) << c;
  EXPECT_EQ(glyphOf('\t'), nullptr);
  const char* text = "a \u2212 b";
  EXPECT_EQ(glyphCount(text), 5);
  EXPECT_EQ(textWidth(text, 2), 2 * (5 * kGlyphAdvance - 1));
  EXPECT_EQ(textWidth("", 2), 0);
  const char* p = text + 2;
  EXPECT_NE(nextGlyph(p), nullptr);
  EXPECT_EQ(p, text + 5);  // the three bytes of the minus sign
}

Grid gridOf(int nx, int ny, double dx, double dy) {
  Grid g;
  g.nx = nx;
  g.ny = ny;
  g.dx = dx;
  g.dy = dy;
  return g;
}

// The map keeps the grid's extent ratio within a pixel, the bar stays
// within its height, and small maps grow to a legible height.
TEST(PictureLayout, MapToScaleAndBarWithinIt) {
  struct Case {
    int nx, ny;
    double dx, dy;
    int scale;
  } cases[] = {{3, 3, 2.0, 1.0, 3}, {200, 200, 0.3, 0.3, 2}, {4, 3, 3.0, 1.0, 2}, {64, 48, 0.5, 0.5, 1},
               {10, 40, 1.0, 2.5, 1}, {2000, 20, 1.0, 1.0, 4}};
  for (const auto& c : cases) {
    Style s;
    s.scale = c.scale;
    s.high = 1.0;
    const Layout l = layoutOf(gridOf(c.nx, c.ny, c.dx, c.dy), s);
    const double ratio = (c.nx * c.dx) / (c.ny * c.dy);
    EXPECT_LE(std::fabs(l.mapW - ratio * l.mapH), std::fmax(1.0, ratio) * l.magnify) << c.nx << "x" << c.ny;
    EXPECT_LE(l.barY + l.barH, l.mapY + l.mapH) << c.nx;
    EXPECT_GE(l.barY, l.mapY) << c.nx;
    if (c.nx * c.scale * 3 <= kMaxMapSide) {
      EXPECT_GE(l.mapH, kMinMapHeight) << c.nx;
    }
    EXPECT_LE(l.mapW, kMaxMapSide) << c.nx;
    if (c.dx == c.dy) {  // square cells of whole pixels
      EXPECT_EQ(l.mapW % c.nx, 0) << c.nx;
      EXPECT_EQ(l.mapW / c.nx * c.ny, l.mapH) << c.nx;
    }
  }
}

// With labelEnds the bar names its two ends; a round tick whose label would
// run into an end's gives way.
TEST(PictureBar, EndsLabelledAndCrowdedTicksDropped) {
  struct Case {
    double low, high;
    std::vector<std::string> labels;
  } cases[] = {
      {0.0, 2.87, {"0", "0.5", "1", "1.5", "2", "2.5", "2.87"}},
      {0.0, 3.02, {"0", "0.5", "1", "1.5", "2", "2.5", "3.02"}},           // 3 is 1 % under the top
      {-0.311673, 0.311673, {"-0.311673", "-0.2", "-0.1", "0", "0.1", "0.2", "0.311673"}},
      {0.0, 4.0, {"0", "1", "2", "3", "4"}},                                // round ends stay once
      {0.0, 0.0, {"0"}},
  };
  for (const auto& c : cases) {
    Style s;
    s.low = c.low;
    s.high = c.high;
    s.labelEnds = true;
    const Layout l = layoutOf(gridOf(100, 100, 1.0, 1.0), s);
    EXPECT_EQ(l.tickLabels, c.labels) << c.high;
    ASSERT_EQ(l.tickY.size(), l.tickLabels.size());
    for (std::size_t i = 1; i < l.tickY.size(); ++i)
      EXPECT_GE(l.tickY[i - 1] - l.tickY[i], kGlyphHeight * kLabelSize) << c.high << " tick " << i;
  }
}

TEST(PictureTitle, DeckNamesShortenedWithTheirNumbers) {
  const char* cases[][3] = {{"film.k", "2", "film:2"},
                            {"/data/run 7/specimen-0042-left.k", "1", "specimen-00~:1"},
                            {"twelve-chars", "3", "twelve-chars:3"},
                            {"a.k.k", "1", "a.k:1"}};
  for (const auto& c : cases) EXPECT_EQ(shortName(c[0], std::atoi(c[1])), c[2]) << c[0];
}

}  // namespace
