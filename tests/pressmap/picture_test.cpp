// The figure's parts that do not depend on a deck: tick values, round
// lengths and ends, the map's size to scale, the bar beside it and the
// places of the texts, measured here with cairo on a context of the test's own.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <random>
#include <string>

#include "export.h"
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

// The least round end whose ticks over -end..end begin and end there, by
// hand: 0.311673 goes to 0.4 (ticks 0.2 apart), 2.5 to 3 (2.5 would have
// ticks 1 apart that miss it), 8 to 10 (its ticks 2.5 apart miss it).
TEST(PictureTicks, SymmetricEndsAreRoundAndTicked) {
  const double cases[][2] = {{0.311673, 0.4}, {2.0, 2.0}, {1.5, 1.5}, {0.75, 1.0}, {2.5, 3.0},
                             {8.0, 10.0}, {4.0, 4.0}, {1e-7, 1e-7}, {0.0, 0.0}, {-1.0, 0.0}};
  for (const auto& c : cases) EXPECT_NEAR(roundSymmetricEnd(c[0]), c[1], 1e-12 * c[1]) << c[0];
}

Grid gridOf(int nx, int ny, double dx, double dy) {
  Grid g;
  g.nx = nx;
  g.ny = ny;
  g.dx = dx;
  g.dy = dy;
  return g;
}

Grid filled(Grid g) {
  g.value.assign(static_cast<std::size_t>(g.nx) * static_cast<std::size_t>(g.ny), 1.0);
  g.mark.assign(g.value.size(), Mark::pressure);
  return g;
}

Panel panelOf(const Grid& g, double low, double high) {
  Panel p;
  p.grid = &g;
  p.map = findMap("viridis");
  p.low = low;
  p.high = high;
  return p;
}

// By print width: the figure is that wide, the map keeps the grid's extent
// ratio (within a pixel of the PNG). By scale: the map's cells are whole
// pixels, the map magnified to a legible height unless its width forbids.
TEST(PictureLayout, MapToScaleAtTheWidthOrTheOldScale) {
  struct Case {
    int nx, ny;
    double dx, dy;
    int scale;
    double widthMm;
  } cases[] = {{3, 3, 2.0, 1.0, 3, 0}, {200, 200, 0.3, 0.3, 2, 0}, {4, 3, 3.0, 1.0, 0, 85},
               {64, 48, 0.5, 0.5, 1, 0}, {10, 40, 1.0, 2.5, 0, 174}, {2000, 20, 1.0, 1.0, 4, 0},
               {2000, 2000, 1.0, 1.0, 0, 174}};
  for (const auto& c : cases) {
    const Grid g = filled(gridOf(c.nx, c.ny, c.dx, c.dy));
    Print print;
    print.scale = c.scale;
    if (c.widthMm > 0) print.widthMm = c.widthMm;
    Layout l;
    ASSERT_EQ(layoutFigure({panelOf(g, 0.0, 1.0)}, print, l), ok) << c.nx;
    const double k = 300.0 / 72.0;
    const PanelPlace& p = l.panels[0];
    const double w = p.mapW * k, h = p.mapH * k;
    const double ratio = (c.nx * c.dx) / (c.ny * c.dy);
    EXPECT_LE(std::fabs(w - ratio * h), std::fmax(1.0, ratio) * 1.01) << c.nx << "x" << c.ny;
    if (c.scale == 0) {
      EXPECT_EQ(l.pixelWidth, std::lround(c.widthMm / 25.4 * 300.0)) << c.nx;
    } else if (c.dx == c.dy) {  // square cells of whole pixels
      EXPECT_NEAR(w / c.nx, std::round(w / c.nx), 1e-6) << c.nx;
      EXPECT_NEAR(w / c.nx * c.ny, h, 1e-6) << c.nx;
      if (c.nx * c.scale * 3 <= kMaxMapSide) {
        EXPECT_GE(h, kMinMapHeight - 1e-6) << c.nx;
      }
    }
    EXPECT_GE(p.barY, p.mapY) << c.nx;
  }
}

// The bar names its two ends; a round tick whose label would run into an
// end's gives way; labels stand at least a font size apart.
TEST(PictureBar, EndsLabelledAndCrowdedTicksDropped) {
  const std::string minus = "\u2212";
  struct Case {
    double low, high;
    std::vector<std::string> labels;
  } cases[] = {
      {0.0, 2.87, {"0", "0.5", "1", "1.5", "2", "2.5", "2.87"}},
      {0.0, 3.02, {"0", "0.5", "1", "1.5", "2", "2.5", "3.02"}},  // 3 is 1 % under the top
      {-0.311673, 0.311673,
       {minus + "0.311673", minus + "0.2", minus + "0.1", "0", "0.1", "0.2", "0.311673"}},
      {0.0, 4.0, {"0", "1", "2", "3", "4"}},  // round ends stay once
      {-0.4, 0.4, {minus + "0.4", minus + "0.2", "0", "0.2", "0.4"}},
      {0.0, 0.0, {"0"}},
  };
  const Grid g = filled(gridOf(100, 100, 1.0, 1.0));
  for (const auto& c : cases) {
    Layout l;
    ASSERT_EQ(layoutFigure({panelOf(g, c.low, c.high)}, Print{}, l), ok);
    const PanelPlace& p = l.panels[0];
    EXPECT_EQ(p.tickLabels, c.labels) << c.high;
    ASSERT_EQ(p.tickY.size(), p.tickLabels.size());
    for (std::size_t i = 1; i < p.tickY.size(); ++i)
      EXPECT_GE(p.tickY[i - 1] - p.tickY[i], kDefaultFontSize) << c.high << " tick " << i;
  }
}

struct Box {
  double x0, y0, x1, y1;
  bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// The ink box of a placed text, from cairo's own extents of it in the font
// the figures use, hinting off.
Box inkOf(cairo_t* cr, const Text& t) {
  cairo_font_options_t* o = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, o);
  cairo_font_options_destroy(o);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         t.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, t.size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, t.text.c_str(), &e);
  return {t.x + e.x_bearing, t.y + e.y_bearing, t.x + e.x_bearing + e.width,
          t.y + e.y_bearing + e.height};
}

// No text leaves the figure, runs into another, into a map, a bar or a
// tick mark, at any width, size and number of panels that fit.
TEST(PictureLayout, NoTextLeavesTheFigureOrMeetsAnother) {
  const Grid disc = filled(gridOf(200, 200, 1.0, 1.0));
  const Grid strip = filled(gridOf(300, 20, 1.0, 1.0));
  const Grid tall = filled(gridOf(20, 300, 1.0, 1.0));
  struct Case {
    const char* name;
    const Grid* grid;
    int panels;
    double widthMm, fontSize;
    int scale;
    double low, high;
    bool directions;
  } cases[] = {
      {"one column", &disc, 1, 85, 8, 0, 1e-6, 3.70665, true},
      {"large type", &disc, 1, 120, 14, 0, -0.311673, 0.311673, true},
      {"three panels in one column", &disc, 3, 85, 6, 0, 0.0, 2.87, false},
      {"three panels in two columns", &disc, 3, 174, 9, 0, -1234.5, 0.25, false},
      {"a strip", &strip, 1, 85, 8, 0, 0.0, 1e-9, false},
      {"a tall map", &tall, 1, 120, 8, 0, 0.0, 12345.0, true},
      {"the old scale", &disc, 1, 0, 8, 1, 0.0, 1.0, true},
      {"the old scale, a short map", &strip, 3, 0, 10, 1, 0.0, 1.0, false},
  };
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  for (const auto& c : cases) {
    std::vector<Panel> panels;
    for (int i = 0; i < c.panels; ++i) {
      Panel p = panelOf(*c.grid, c.low, c.high);
      p.letter = std::string("(") + static_cast<char>('a' + i) + ")";
      p.title = i == 1 ? "film, aligned" : "model \u2212 film";
      p.unit = "MPa";
      p.barTitle = "difference\nof the two";
      p.bar = i != 0 || c.panels == 1;
      p.directions = c.directions;
      p.length = LengthUnit{0.08, "mm"};
      panels.push_back(p);
    }
    Print print;
    print.widthMm = c.widthMm;
    print.fontSize = c.fontSize;
    print.scale = c.scale;
    Layout l;
    ASSERT_EQ(layoutFigure(panels, print, l), ok) << c.name;
    if (c.scale == 0) {
      EXPECT_NEAR(l.width, c.widthMm * 72.0 / 25.4, 1e-9) << c.name;
    }
    std::vector<Box> ink;
    for (const Text& t : l.texts) {
      const Box b = inkOf(cr, t);
      EXPECT_GE(b.x0, 0.0) << c.name << ": " << t.text;
      EXPECT_GE(b.y0, 0.0) << c.name << ": " << t.text;
      EXPECT_LE(b.x1, l.width) << c.name << ": " << t.text;
      EXPECT_LE(b.y1, l.height) << c.name << ": " << t.text;
      for (std::size_t j = 0; j < ink.size(); ++j)
        EXPECT_FALSE(b.overlaps(ink[j])) << c.name << ": " << t.text << " meets " << l.texts[j].text;
      ink.push_back(b);
    }
    for (const PanelPlace& p : l.panels) {
      std::vector<Box> parts = {{p.mapX, p.mapY, p.mapX + p.mapW, p.mapY + p.mapH},
                                {p.scaleX, p.scaleY, p.scaleX + p.scaleW, p.scaleY + p.scaleThick}};
      if (p.barW > 0.0) parts.push_back({p.barX, p.barY, p.tickRight, p.barY + p.barH});
      for (const Box& part : parts) {
        EXPECT_LE(part.x1, l.width) << c.name;
        EXPECT_LE(part.y1, l.height) << c.name;
        for (std::size_t j = 0; j < ink.size(); ++j)
          EXPECT_FALSE(part.overlaps(ink[j])) << c.name << ": " << l.texts[j].text;
      }
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// A width too narrow for the labels is refused.
TEST(PictureLayout, TooNarrowIsRefused) {
  const Grid g = filled(gridOf(50, 50, 1.0, 1.0));
  std::vector<Panel> three(3, panelOf(g, -1234.5, 0.5));
  for (Panel& p : three) p.title = "a title of some length for its panel";
  Print print;
  print.widthMm = 40;
  print.fontSize = 12;
  Layout l;
  EXPECT_EQ(layoutFigure(three, print, l), pictureTooLarge);
}

TEST(PictureTitle, DeckNamesShortenedWithTheirNumbers) {
  const char* cases[][3] = {{"film.k", "2", "film:2"},
                            {"/data/run 7/specimen-0042-left.k", "1", "specimen-00~:1"},
                            {"twelve-chars", "3", "twelve-chars:3"},
                            {"a.k.k", "1", "a.k:1"}};
  for (const auto& c : cases) EXPECT_EQ(shortName(c[0], std::atoi(c[1])), c[2]) << c[0];
}

}  // namespace
