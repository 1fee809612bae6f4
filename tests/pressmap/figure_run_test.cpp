// The figure's three formats from whole runs: a PDF's text is real text, an
// SVG has the figure's printed size and renders to the PNG's picture, a PNG
// is as many pixels wide as its print width at its resolution.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "colourmap.h"
#include "fixtures.h"
#include "run.h"

namespace {

using testsupport::run;
using testsupport::TempDir;

std::string plate() { return fixtures::deckText(fixtures::plateDeck().nodes, fixtures::plateDeck().shells); }

// The text that pdftotext reads out of a PDF, its lines as they stand.
std::string pdfText(TempDir& dir, const std::string& pdf) {
  const auto r = run("/usr/bin/pdftotext", {pdf, "text.txt"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  return dir.read("text.txt");
}

TEST(PressmapFigure, PdfHoldsEveryLabelAsText) {
  const std::string minus = "\u2212";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> texts;
  } cases[] = {
      // The plate: 3 x 3 nodes 2 x 1 mm apart, 6 mm wide: 30 % is 1.8, the
      // scale bar 1 mm. Pressures 1e-6 to 4: the ends and the round ticks
      // 1, 2 and 3 between (0 and 4 give way to the ends).
      {"a map",
       {"-pixel", "1", "mm", "-unit", "MPa", "-title", "Plate under load"},
       {"Plate under load", "pressure", "MPa", "1e-06", "1", "2", "3", "4", "1 mm"}},
      // Deck minus itself with one node raised by 2.5: differences 0 and
      // -2.5, symmetric out to 3 with ticks 1 apart, each with its minus sign.
      {"a difference",
       {"-diff", "raised.k", "-unit", "kPa"},
       {"difference", "kPa", minus + "3", minus + "2", minus + "1", "0", "1", "2", "3", "1 units"}},
      {"the old scale", {"-scale", "4", "-fontsize", "6"}, {"pressure", "1e-06", "4", "1 units"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("p.k", plate());
    std::vector<double> raised = fixtures::kPlateValues;
    raised[4] += 2.5;
    const fixtures::GridDeck up = fixtures::plateDeck(raised);
    dir.write("raised.k", fixtures::deckText(up.nodes, up.shells));
    std::vector<std::string> args{"p.k", "-o", "f.pdf"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = run(PRESSMAP_EXE, args, dir.path());
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r.out;
    // Its size in millimetres: 85 wide by default.
    const std::string written = "picture written to file : f.pdf (";
    const std::size_t at = r.out.find(written);
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string size = r.out.substr(at + written.size(), r.out.find('\n', at) - at - written.size());
    EXPECT_EQ(size.substr(size.size() - 4), " mm)") << size;
    if (c.args[0] != "-scale") {
      EXPECT_EQ(size.substr(0, 7), "85.0 x ") << size;
    }
    EXPECT_EQ(dir.read("f.pdf").substr(0, 5), "%PDF-") << c.name;
    const std::string text = pdfText(dir, "f.pdf");
    // Each label a line of its own (or a word of one) in the text.
    for (const std::string& t : c.texts) {
      const bool alone = ("\n" + text).find("\n" + t + "\n") != std::string::npos ||
                         text.find(t) != std::string::npos;
      EXPECT_TRUE(alone) << c.name << ": " << t << " in\n" << text;
    }
  }
}

// The printed width in points from the svg element's width attribute.
double svgWidth(const std::string& svg) {
  const std::size_t at = svg.find("<svg");
  const std::size_t w = svg.find("width=\"", at);
  if (at == std::string::npos || w == std::string::npos) return -1.0;
  char* end = nullptr;
  const double v = std::strtod(svg.c_str() + w + 7, &end);
  return std::string(end, 2) == "pt" ? v : -1.0;
}

TEST(PressmapFigure, SvgHasThePrintedSizeAndRendersAsThePng) {
  TempDir dir;
  dir.write("p.k", plate());
  for (const char* out : {"f.svg", "f.png"}) {
    const auto r = run(PRESSMAP_EXE, {"p.k", "-o", out, "-width", "85", "-dpi", "300", "-unit", "MPa"},
                       dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
  }
  const std::string svg = dir.read("f.svg");
  EXPECT_EQ(svg.substr(0, 5), "<?xml");
  EXPECT_NEAR(svgWidth(svg), 85.0 / 25.4 * 72.0, 0.01);
  // rsvg-convert parses the XML (and refuses a broken file) and draws it
  // at the PNG's size.
  const auto r = run("/usr/bin/rsvg-convert", {"-w", "1004", "-b", "white", "-o", "r.png", "f.svg"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  fixtures::Png png, rendered;
  ASSERT_TRUE(fixtures::readPng(dir.file("f.png"), png));
  ASSERT_TRUE(fixtures::readPng(dir.file("r.png"), rendered));
  EXPECT_EQ(png.width, 1004);
  ASSERT_EQ(rendered.width, png.width);
  ASSERT_NEAR(rendered.height, png.height, 1);
  // Pixel by pixel nearly the same picture: the type's smoothing may differ
  // at its edges and on thin lines, nowhere else.
  long long differ = 0, total = 0;
  for (int y = 0; y < std::min(png.height, rendered.height); ++y)
    for (int x = 0; x < png.width; ++x, ++total) {
      const maps::Rgb a = png.at(x, y), b = rendered.at(x, y);
      differ += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 48;
    }
  EXPECT_LT(static_cast<double>(differ) / static_cast<double>(total), 0.03) << differ;
}

// At a print width the PNG is the width in inches times the resolution;
// the map's cells, found in the picture, have the colour map's colours.
TEST(PressmapFigure, PngIsAsWideAsItsPrintWidthAtItsResolution) {
  const struct {
    const char* width;
    const char* dpi;
    int pixels;  // by hand: mm / 25.4 * dpi, rounded
  } cases[] = {{"85", "300", 1004}, {"174", "300", 2055}, {"85", "600", 2008}, {"40", "100", 157}};
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("p.k", plate());
    const auto r = run(PRESSMAP_EXE, {"p.k", "-width", c.width, "-dpi", c.dpi}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    fixtures::Png png;
    ASSERT_TRUE(fixtures::readPng(dir.file("out.png"), png));
    EXPECT_EQ(png.width, c.pixels) << c.width << " mm at " << c.dpi;
    // The map is the leftmost thing, its top left node the peak (4): the
    // first pixel that is not white, column by column, has the map's top colour.
    int x = 0, y = 0;
    while (x < png.width) {
      for (y = 0; y < png.height && png.at(x, y) == maps::kBackground; ++y) {
      }
      if (y < png.height) break;
      ++x;
    }
    ASSERT_LT(x, png.width);
    EXPECT_EQ(png.at(x + 2, y + 2), maps::colourAt(*maps::findMap("viridis"), 1.0)) << c.width;
  }
}

}  // namespace

namespace {

// -directions on a disc deck: the four words at the map's rim, anterior
// left of posterior and lateral above medial in the PDF's text as laid out;
// a film deck passes it over with a warning.
TEST(PressmapFigure, DirectionsStandAtTheDiscsRim) {
  TempDir dir;
  // A 4 x 4 disc: its corners hold the outside mark.
  std::vector<double> v(16, 1.0);
  for (int i : {0, 3, 12, 15}) v[static_cast<std::size_t>(i)] = 500.0;
  const fixtures::GridDeck disc = fixtures::gridDeck(4, 4, 0, 0, 1, 1, 1, v);
  dir.write("d.k", fixtures::deckText(disc.nodes, disc.shells));
  dir.write("p.k", plate());
  const auto r = run(PRESSMAP_EXE, {"d.k", "-o", "d.pdf", "-directions"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("directions : the femur frame's at the disc's rim\n"), std::string::npos);
  const auto t = run("/usr/bin/pdftotext", {"-layout", "d.pdf", "d.txt"}, dir.path());
  ASSERT_EQ(t.status, 0);
  const std::string text = dir.read("d.txt");
  const std::size_t lateral = text.find("lateral"), anterior = text.find("anterior"),
                    posterior = text.find("posterior"), medial = text.find("medial");
  ASSERT_NE(lateral, std::string::npos) << text;
  ASSERT_NE(anterior, std::string::npos) << text;
  ASSERT_NE(posterior, std::string::npos) << text;
  ASSERT_NE(medial, std::string::npos) << text;
  EXPECT_LT(lateral, anterior) << text;
  EXPECT_LT(anterior, posterior) << text;
  EXPECT_LT(posterior, medial) << text;
  const auto film = run(PRESSMAP_EXE, {"p.k", "-directions"}, dir.path());
  ASSERT_EQ(film.status, 0) << film.out;
  EXPECT_NE(film.out.find(" Warning-deck 1 of p.k is a film deck, no disc: -directions is passed over\n"),
            std::string::npos)
      << film.out;
}

}  // namespace

namespace {

// The colour of `t` in 0..1 on `map`, worked here from its stops: the two
// neighbouring stops, each channel linear between them, rounded to nearest.
maps::Rgb ownColour(const maps::ColourMap& map, double t) {
  const double at = t * (map.count - 1);
  const int i = std::min(map.count - 2, static_cast<int>(std::floor(at)));
  const double f = at - i;
  const maps::Rgb a = map.stops[i], b = map.stops[i + 1];
  auto mix = [&](int x, int y) { return static_cast<std::uint8_t>(std::floor(x + f * (y - x) + 0.5)); };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

// At a print width each node is a cell of the PNG: the plate's 3 x 3 nodes,
// 2 x 1 units each, found from the map's top left corner and its width (the
// first run of non-white pixels along its top row), have at their middles
// the colours of their pressures, the largest y on top.
TEST(PressmapFigure, CellsHaveTheColoursOfTheirPressures) {
  for (const char* map : {"viridis", "magma"}) {
    TempDir dir;
    dir.write("p.k", plate());
    const auto r = run(PRESSMAP_EXE, {"p.k", "-map", map, "-width", "120", "-dpi", "200"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    fixtures::Png png;
    ASSERT_TRUE(fixtures::readPng(dir.file("out.png"), png));
    // The map is the leftmost thing: its top left corner is the first pixel
    // that is not white, column by column.
    int x0 = 0, y0 = 0;
    for (;; ++x0) {
      ASSERT_LT(x0, png.width);
      y0 = 0;
      while (y0 < png.height && png.at(x0, y0) == maps::kBackground) ++y0;
      if (y0 < png.height) break;
    }
    int w = 0;
    while (x0 + w < png.width && png.at(x0 + w, y0) != maps::kBackground) ++w;
    const double h = w / 2.0;  // 6 units by 3
    const maps::ColourMap& m = *maps::findMap(map);
    for (int r2 = 0; r2 < 3; ++r2)
      for (int c = 0; c < 3; ++c) {
        const double p = fixtures::kPlateValues[static_cast<std::size_t>(r2 * 3 + c)];
        const int x = x0 + static_cast<int>((c + 0.5) * w / 3.0);
        const int y = y0 + static_cast<int>((2 - r2 + 0.5) * h / 3.0);
        EXPECT_EQ(png.at(x, y), ownColour(m, (p - 1e-6) / (4.0 - 1e-6))) << map << " node " << c << "," << r2;
      }
  }
}

}  // namespace
