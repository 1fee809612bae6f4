// Runs of the pressmap program on hand-made decks: the picture read back,
// the printed figures, the choice of deck, differences and every failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "colourmap.h"
#include "fixtures.h"
#include "render.h"
#include "run.h"

namespace {

using fixtures::deckText;
using maps::Rgb;
using testsupport::run;
using testsupport::TempDir;

std::string textOf(const fixtures::GridDeck& g, bool complete = true) {
  return deckText(g.nodes, g.shells, complete);
}

const maps::ColourMap& map(const char* name) { return *maps::findMap(name); }

// Where the map stands in the picture. With -scale the map keeps the old
// pictures' size: its shorter spacing takes `scale` pixels before it is
// magnified by the least whole factor that gives it 180 rows or more. The
// plate (3 x 3 nodes of 2 x 1 units) is 6 s x 3 s pixels at scale s: at 1,
// 2 and 3 the factor (60, 30, 20) makes it 360 x 180, each node a square of
// 120 x 60 pixels. Without a title nothing stands above the map and nothing
// left of it, and its edges are on whole pixels: its top left corner is the
// picture's first pixel, column by column, that is not white.
struct MapBox {
  int x, y, w, h;
};
MapBox plateMap(const fixtures::Png& png) {
  for (int x = 0; x < png.width; ++x)
    for (int y = 0; y < png.height; ++y)
      if (png.at(x, y) != maps::kBackground) return {x, y, 360, 180};
  return {0, 0, 0, 0};
}

// Where the middle of node (c, r) of an nx x ny grid lands (y up).
int pixelX(const MapBox& m, int c, int nx) { return m.x + (2 * c + 1) * m.w / (2 * nx); }
int pixelY(const MapBox& m, int r, int ny) { return m.y + (2 * (ny - 1 - r) + 1) * m.h / (2 * ny); }

bool near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}
bool dark(Rgb c) { return c.r < 60 && c.g < 60 && c.b < 60; }

// The bar right of the map: along the map's middle row the first colour
// that is not white is its frame; a few pixels inside, up and down to the
// frame's dark rows, the bar runs from the high colour (top) to the low one,
// and its top and bottom stay within the map's rows... or below, where its
// ticks need the room.
void expectBar(const fixtures::Png& png, const MapBox& m, const maps::ColourMap& map) {
  const int mid = m.y + m.h / 2 + 15;  // clear of a tick mark at the bar's middle
  int x = m.x + m.w;
  while (x < png.width && png.at(x, mid) == maps::kBackground) ++x;
  ASSERT_LT(x, png.width);
  x += 6;
  int top = mid, bottom = mid;
  while (top > 0 && !dark(png.at(x, top))) --top;
  while (bottom + 1 < png.height && !dark(png.at(x, bottom))) ++bottom;
  const Rgb high = png.at(x, top + 4), low = png.at(x, bottom - 4);
  EXPECT_TRUE(near(high, maps::colourAt(map, 1.0), 20)) << top << " " << int{high.r} << "," << int{high.g} << "," << int{high.b};
  EXPECT_TRUE(near(low, maps::colourAt(map, 0.0), 20)) << bottom << " " << int{low.r} << "," << int{low.g} << "," << int{low.b};
  EXPECT_GT(top, m.y);
}

TEST(PressmapRun, DrawsThePlateWithYUpAndPrintsItsFigures) {
  TempDir dir;
  const std::string deck = textOf(fixtures::plateDeck());
  dir.write("plate.k", deck);
  const auto r = run(PRESSMAP_EXE, {"plate.k", "-scale", "3", "-o", "map.png"}, dir.path());
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.status, 0) << r.out;
  fixtures::Png png;
  ASSERT_TRUE(fixtures::readPng(dir.file("map.png"), png));
  EXPECT_EQ(r.out,
            "\n"
            "input file : plate.k\n"
            "deck : the last complete one\n"
            "output picture : map.png\n"
            "colour map : viridis\n"
            "scale : 3 pixels per node\n"
            "resolution : 300 dpi\n"
            "type : labels 8 pt, titles 9 pt\n"
            "colour range : the range of the map\n"
            "contact threshold : the default of the kind of deck\n"
            "grid unit : 1 units\n"
            "\nReading deck of plate.k ...\n"
            "deck 1 of 1, lines 1 to 23 of plate.k\n"
            "\nBuilding grid ...\n"
            "grid : 3 x 3 nodes, spacing 2 x 1 units\n"
            "x from -2 to 2 units, y from -1 to 1 units\n"
            "nodes : 9 with a pressure, 0 outside the disc, 0 in no shell\n"
            "kind : film deck (holds no outside mark 500)\n"
            "\nComputing figures ...\n"
            "pressure range : 1e-06 to 4\n"
            "peak pressure : 4 at x -2, y 1 units\n"
            "contact threshold : above 0.3275 (default for a film deck: a white pixel under the default calibration)\n"
            "contact area : 12 units^2 (6 nodes of 2 x 1 units)\n"
            "mean contact pressure : 2.16667\n"
            // By hand: pressures 1, 2, 3, 1, 4, 2 on cells of 2, at x 0, -2, 0, 2, -2, 2 and
            // y -1, 0, 0, 0, 1, 1: 26, moments -12 and 10.
            "contact force : 26 (pressure unit) units^2\n"
            "centre of pressure : x -0.461538, y 0.384615 units\n"
            "\nDrawing picture ...\n"
            "colour map viridis from 1e-06 to 4\n"
            "picture written to file : map.png (" +
                std::to_string(png.width) + " x " + std::to_string(png.height) + " pixels)\n");
  EXPECT_EQ(dir.read("plate.k"), deck);

  const MapBox m = plateMap(png);
  const auto& v = map("viridis");
  struct Spot {
    int c, r;
    Rgb colour;
  } spots[] = {
      {0, 2, maps::colourAt(v, 1.0)},  // the peak, at the largest y: top left
      {0, 0, maps::colourAt(v, 0.0)},  // the floor, bottom left
      {2, 0, maps::colourAt(v, (0.3275 - 1e-6) / (4.0 - 1e-6))},  // bottom right
      {1, 1, maps::colourAt(v, (3.0 - 1e-6) / (4.0 - 1e-6))},
      {1, 2, maps::colourAt(v, 0.0)},
  };
  for (const auto& s : spots) {
    // Every pixel of the node's square has its colour.
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        EXPECT_EQ(png.at(pixelX(m, s.c, 3) + dx, pixelY(m, s.r, 3) + dy), s.colour) << s.c << "," << s.r;
  }
  // The peak's square is exactly the map's top left 120 x 60 pixels, inside the white border.
  EXPECT_EQ(png.at(m.x, m.y), maps::colourAt(v, 1.0));
  EXPECT_EQ(png.at(m.x + 119, m.y + 59), maps::colourAt(v, 1.0));
  EXPECT_EQ(png.at(m.x + 120, m.y), maps::colourAt(v, 0.0));
  EXPECT_EQ(png.at(m.x, m.y + 60), maps::colourAt(v, (2.0 - 1e-6) / (4.0 - 1e-6)));
  EXPECT_EQ(png.at(m.x - 1, m.y), maps::kBackground);
  EXPECT_EQ(png.at(m.x, m.y - 1), maps::kBackground);
  EXPECT_EQ(png.at(m.x + m.w - 1, m.y + m.h - 1), maps::colourAt(v, (0.3275 - 1e-6) / (4.0 - 1e-6)));
  EXPECT_EQ(png.at(m.x + m.w, m.y + m.h - 1), maps::kBackground);
  EXPECT_EQ(png.at(m.x + m.w - 1, m.y + m.h), maps::kBackground);
  EXPECT_EQ(png.at(5, 5), maps::kBackground);
  expectBar(png, m, v);
  // The scale bar, the first ink under the map's left end: the map spans 6
  // units (3 nodes of 2), 30 % of that is 1.8, so the bar stands for 1 unit,
  // a sixth of the map's width (its label is read in the PDF's text).
  int barY = m.y + m.h;
  while (barY < png.height && !dark(png.at(m.x + 2, barY))) ++barY;
  barY += 1;
  int run = 0;
  while (dark(png.at(m.x + run, barY))) ++run;
  EXPECT_NEAR(run, m.w / 6.0, 2.0);
}

TEST(PressmapRun, OptionsChangeUnitsThresholdRangeAndMap) {
  std::vector<double> film = fixtures::kPlateValues;
  film[0] = film[2] = film[7] = 0.3275;  // white pixels of the default calibration
  struct Case {
    const char* name;
    std::vector<double> values;
    std::vector<std::string> args;
    std::vector<std::string> lines;
    int c, r;
    Rgb colour;  // of node (c, r) at scale 2
  } cases[] = {
      {"pixel size",
       fixtures::kPlateValues,
       {"-pixel", "0.5", "mm"},
       {"grid unit : 0.5 mm\n", "grid : 3 x 3 nodes, spacing 1 x 0.5 mm\n",
        "x from -1 to 1 mm, y from -0.5 to 0.5 mm\n", "peak pressure : 4 at x -1, y 0.5 mm\n",
        "contact area : 3 mm^2 (6 nodes of 1 x 0.5 mm)\n"},
       0, 2, maps::colourAt(map("viridis"), 1.0)},
      {"film deck default threshold",
       film,
       {},
       {"nodes : 9 with a pressure, 0 outside the disc, 0 in no shell\n",
        "kind : film deck (holds no outside mark 500)\n", "pressure range : 0.3275 to 4\n",
        "contact threshold : above 0.3275 (default for a film deck: a white pixel under the default calibration)\n",
        "contact area : 12 units^2 (6 nodes of 2 x 1 units)\n", "mean contact pressure : 2.16667\n"},
       2, 0, maps::colourAt(map("viridis"), 0.0)},
      {"threshold, range and map",
       fixtures::kPlateValues,
       {"-threshold", "1.5", "-range", "0", "2", "-map", "magma"},
       {"colour map : magma\n", "colour range : 0 to 2\n", "contact threshold : 1.5\n",
        "contact threshold : above 1.5 (-threshold)\n", "contact area : 8 units^2 (4 nodes of 2 x 1 units)\n",
        "mean contact pressure : 2.75\n", "colour map magma from 0 to 2\n"},
       1, 0, maps::colourAt(map("magma"), 0.5)},
      {"no contact",
       fixtures::kPlateValues,
       {"-threshold", "4"},
       {"contact area : 0 units^2 (0 nodes of 2 x 1 units)\n",
        "mean contact pressure : none (no node above the threshold)\n"},
       0, 2, maps::colourAt(map("viridis"), 1.0)},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("p.k", textOf(fixtures::plateDeck(c.values)));
    std::vector<std::string> args{"p.k", "-scale", "2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = run(PRESSMAP_EXE, args, dir.path());
    EXPECT_EQ(r.err, "") << c.name;
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r.out;
    for (const auto& line : c.lines) EXPECT_NE(r.out.find(line), std::string::npos) << c.name << ": " << line << r.out;
    fixtures::Png png;
    ASSERT_TRUE(fixtures::readPng(dir.file("out.png"), png)) << c.name;
    const MapBox m = plateMap(png);
    EXPECT_EQ(png.at(pixelX(m, c.c, 3), pixelY(m, c.r, 3)), c.colour) << c.name;
  }
}

TEST(PressmapRun, NodesInNoShellStayBlank) {
  TempDir dir;
  fixtures::GridDeck g = fixtures::plateDeck();
  g.shells.resize(1);  // the lower left cell: 1e-6, 1, 3, 2
  dir.write("p.k", textOf(g));
  const auto r = run(PRESSMAP_EXE, {"p.k", "-scale", "1"}, dir.path());
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("nodes : 4 with a pressure, 0 outside the disc, 5 in no shell\n"), std::string::npos);
  fixtures::Png png;
  ASSERT_TRUE(fixtures::readPng(dir.file("out.png"), png));
  // The top row's nodes are in no shell, white: the first colour is the
  // middle row's, 60 pixels under the map's top.
  MapBox m = plateMap(png);
  m.y -= 60;
  EXPECT_EQ(png.at(pixelX(m, 2, 3), pixelY(m, 2, 3)), maps::kBackground);
  EXPECT_EQ(png.at(pixelX(m, 0, 3), pixelY(m, 0, 3)), maps::colourAt(map("viridis"), 0.0));
  EXPECT_EQ(png.at(pixelX(m, 1, 3), pixelY(m, 1, 3)), maps::colourAt(map("viridis"), 1.0));
}

// Deck 1: the plate; deck 2: the plate with (2, 1) at 6 and (0, 0) at 2.5;
// deck 3: the plate again, without "*END" (a failed run).
std::string threeDecks() {
  std::vector<double> second = fixtures::kPlateValues;
  second[8] = 6.0;
  second[4] = 2.5;
  return textOf(fixtures::plateDeck()) + textOf(fixtures::plateDeck(second)) +
         textOf(fixtures::plateDeck(), false);
}

TEST(PressmapRun, PicksTheLastCompleteDeckOrTheOneAskedFor) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> lines;
  } cases[] = {
      {{},
       {" Warning-deck 3 of decks.k (lines 47 to 68) is incomplete (no *END line) and is passed over\n"
        "deck 2 of 3, lines 24 to 46 of decks.k\n",
        "peak pressure : 6 at x 2, y 1 units\n"}},
      {{"-deck", "1"}, {"deck : 1\n", "deck 1 of 3, lines 1 to 23 of decks.k\n", "peak pressure : 4 at x -2, y 1 units\n"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("decks.k", threeDecks());
    std::vector<std::string> args{"decks.k"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = run(PRESSMAP_EXE, args, dir.path());
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0) << r.out;
    for (const auto& line : c.lines) EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    if (c.args.empty()) EXPECT_EQ(r.out.find("Warning-deck 1"), std::string::npos);
    else EXPECT_EQ(r.out.find("Warning"), std::string::npos);
  }
}

TEST(PressmapRun, DrawsTheDifferenceOfTwoDecks) {
  TempDir dir;
  const std::string decks = threeDecks();
  dir.write("decks.k", decks);
  const auto r = run(PRESSMAP_EXE,
                     {"decks.k", "-deck", "1", "-diff", "decks.k", "-diffdeck", "2", "-scale", "1", "-o", "d.png",
                      "-unit", "kPa"},
                     dir.path());
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.status, 0) << r.out;
  // Deck 1 - deck 2: -4 at (2, 1), 0.5 at (0, 0), 0 elsewhere over 9 nodes.
  for (const char* line : {"difference with file : decks.k\n", "deck of that file : 2\n",
                           "colour map : coolwarm\n", "\nComparing decks.k with decks.k ...\n",
                           "compared : 9 nodes with a pressure in both decks\n",
                           "largest difference : -4 at x 2, y 1 units\n",
                           "root-mean-square difference : 1.34371\n",
                           "colour map coolwarm from -4 to 4\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  }
  EXPECT_EQ(dir.read("decks.k"), decks);
  fixtures::Png png;
  ASSERT_TRUE(fixtures::readPng(dir.file("d.png"), png));
  const auto& cw = map("coolwarm");
  const MapBox m = plateMap(png);
  EXPECT_EQ(png.at(pixelX(m, 2, 3), pixelY(m, 2, 3)), maps::colourAt(cw, 0.0));
  EXPECT_EQ(png.at(pixelX(m, 1, 3), pixelY(m, 1, 3)), maps::colourAt(cw, 4.5 / 8.0));
  EXPECT_EQ(png.at(pixelX(m, 0, 3), pixelY(m, 0, 3)), (Rgb{221, 221, 221}));
  EXPECT_EQ(png.at(pixelX(m, 2, 3), pixelY(m, 0, 3)), (Rgb{221, 221, 221}));
  expectBar(png, m, cw);
}

TEST(PressmapRun, FailsWithItsLineAndStatusAndKeepsAnEarlierPicture) {
  const std::string plate = textOf(fixtures::plateDeck());
  fixtures::GridDeck irregular = fixtures::plateDeck();
  irregular.nodes[4].x = 0.5;
  const std::string usage = "Draws a pressure map deck (.k) as a figure (PNG, PDF or SVG) and prints its contact figures\n";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> args;
    int status;
    std::string expected;  // a part of the output
  } cases[] = {
      {"no arguments", {}, {}, -1, "\n" + usage + "Usage: pressmap [input file (.k)] [OPTIONS]\n\nOPTIONS:\n  -contour\t"},
      {"missing input", {}, {"nothere.k"}, -13, "\nFailure opening file nothere.k\n"},
      {"missing other deck", {{"p.k", plate}}, {"p.k", "-diff", "nothere.k"}, -13, "Failure opening file nothere.k\n"},
      {"no grid",
       {{"p.k", "*KEYWORD\n*ELEMENT_SHELL_THICKNESS\n 1 2 1 2 3 4\n 1 1 1 1\n*END\n"}},
       {"p.k"}, -4, "No grid nodes (a *NODE block before the shells) in deck 1 of p.k\n"},
      {"no shells", {{"p.k", "*KEYWORD\n*NODE\n 1 0 0 0\n*END\n"}}, {"p.k"}, -5,
       "No shells with pressures (*ELEMENT_SHELL_THICKNESS) in deck 1 of p.k\n"},
      {"unreadable line", {{"p.k", "*KEYWORD\n*NODE\n 1 0 0 0\n 2 zero 0 0\n*END\n"}}, {"p.k"}, -6,
       "Unreadable node line 4 of p.k:  2 zero 0 0\n"},
      {"grid not regular", {{"p.k", textOf(irregular)}}, {"p.k"}, -7,
       "Deck 1 of p.k holds no regular grid: node 105 is off the equally spaced columns and rows\n"},
      {"different grids",
       {{"p.k", plate},
        {"q.k", textOf(fixtures::gridDeck(4, 3, -2, -1, 2, 1, 1, std::vector<double>(12, 1.0)))}},
       {"p.k", "-diff", "q.k"}, -8,
       "The decks are not on the same grid:\n p.k: 3 x 3 nodes, x from -2 to 2, y from -1 to 1\n"
       " q.k: 4 x 3 nodes, x from -2 to 4, y from -1 to 1\n"},
      {"only an incomplete deck", {{"p.k", textOf(fixtures::plateDeck(), false)}}, {"p.k"}, -2,
       " Warning-deck 1 of p.k (lines 1 to 22) is incomplete (no *END line) and is passed over\n"
       "No complete deck (*KEYWORD ... *END) in p.k\n"},
      {"incomplete deck asked for", {{"d.k", threeDecks()}}, {"d.k", "-deck", "3"}, -3,
       "Deck 3 of d.k (lines 47 to 68) is incomplete: it has no *END line\n"},
      {"no such deck", {{"d.k", threeDecks()}}, {"d.k", "-deck", "4"}, -2, "There is no deck 4 in d.k: it holds 3\n"},
      {"no such deck in the other file", {{"d.k", threeDecks()}}, {"d.k", "-diff", "d.k", "-diffdeck", "9"}, -2,
       "There is no deck 9 in d.k: it holds 3\n"},
      // A disc (4 x 4: its corners lie outside) of outside marks only.
      {"no pressure", {{"p.k", textOf(fixtures::gridDeck(4, 4, 0, 0, 1, 1, 1, std::vector<double>(16, 500.0)))}}, {"p.k"}, -9,
       "No node of deck 1 of p.k carries a pressure\n"},
      {"picture too large",
       {{"w.k", textOf(fixtures::gridDeck(257, 2, 0, 0, 1, 1, 1, std::vector<double>(514, 1.0)))}},
       {"w.k", "-scale", "32"}, -10,
       "A map of 8224 x 64 pixels is too large (at most 8192 a side); use a smaller -scale\n"},
      {"output onto the input", {{"p.k", plate}}, {"p.k", "-json", "p.k"}, -13,
       "Output file p.k is the same file as the input p.k\nFailure opening file p.k\n"},
      {"figure onto the input", {{"p.k", plate}}, {"p.k", "-o", "p.k"}, -1,
       "entered unknown figure format of p.k (.png, .pdf or .svg)\n"},
      {"figure of no known format", {{"p.k", plate}}, {"p.k", "-o", "map.PNG"}, -1,
       "entered unknown figure format of map.PNG (.png, .pdf or .svg)\n"},
      {"scale and width together", {{"p.k", plate}}, {"p.k", "-scale", "2", "-width", "85"}, -1,
       "options -scale and -width exclude each other\n"},
      {"figure too narrow", {{"p.k", plate}}, {"p.k", "-width", "20", "-fontsize", "16"}, -10,
       "\nDrawing picture ...\nA figure 20 mm wide leaves its maps too little room beside their labels "
       "at 16 pt: give -width "},
      {"output directory missing", {{"p.k", plate}}, {"p.k", "-o", "no/dir.png"}, -13,
       "Failure opening file no/dir.png\n"},
      {"output device full", {{"p.k", plate}}, {"p.k", "-csv", "/dev/full"}, -15,
       "Failure writing file /dev/full\n"},
  };
  const char* badOptions[][4] = {
      {"-scale", "0", "entered invalid scale (1 to 64 pixels per node)", nullptr},
      {"-scale", "65", "entered invalid scale (1 to 64 pixels per node)", nullptr},
      {"-scale", "x", "entered invalid scale (1 to 64 pixels per node)", nullptr},
      {"-width", "19.9", "entered invalid width (20 to 1000 mm)", nullptr},
      {"-width", "1001", "entered invalid width (20 to 1000 mm)", nullptr},
      {"-dpi", "49", "entered invalid resolution (50 to 2400 dpi)", nullptr},
      {"-dpi", "2401", "entered invalid resolution (50 to 2400 dpi)", nullptr},
      {"-fontsize", "3.9", "entered invalid font size (4 to 36 pt)", nullptr},
      {"-fontsize", "nan", "entered invalid font size (4 to 36 pt)", nullptr},
      {"-deck", "0", "entered invalid deck number (1 or more)", nullptr},
      {"-diffdeck", "-1", "entered invalid deck number of the other file (1 or more)", nullptr},
      {"-map", "rainbow", "entered unknown colour map (viridis, magma, inferno, plasma or coolwarm)", nullptr},
      {"-range", "2", "1", "entered invalid colour range (finite, min below max)"},
      {"-range", "1", "x", "entered invalid max of the colour range"},
      {"-range", "nan", "1", "entered invalid min of the colour range"},
      {"-pixel", "0", "mm", "entered invalid pixel size (a length above 0)"},
      {"-pixel", "inf", "mm", "entered invalid pixel size (a length above 0)"},
      {"-threshold", "abc", "entered invalid contact threshold", nullptr},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  for (const auto& b : badOptions) {
    std::vector<std::string> args{"p.k", b[0], b[1]};
    const char* message = b[2];
    if (b[3] != nullptr) {
      args.push_back(b[2]);
      message = b[3];
    }
    all.push_back({b[0], {{"p.k", plate}}, args, -1, std::string("\n").append(message).append("\n").append(usage)});
  }
  // A value that is missing or is itself an option name: one line naming it.
  const struct {
    std::vector<std::string> args;
    std::string line;
  } missing[] = {
      {{"-o"}, "option -o needs a file name\n"},
      {{"-pixel"}, "option -pixel needs a size and a unit name\n"},
      {{"-pixel", "0.1"}, "option -pixel needs a unit name behind its size\n"},
      {{"-pixel", "0.5", "-o", "a.png"}, "option -pixel needs a unit name behind its size, not the option name -o\n"},
      {{"-diff", "-deck", "1"}, "option -diff needs a file name, not the option name -deck\n"},
      {{"-map"}, "option -map needs a colour map name\n"},
      {{"-unit", "-contour"}, "option -unit needs a unit name, not the option name -contour\n"},
      {{"-json", "-csv", "n.csv"}, "option -json needs a file name, not the option name -csv\n"},
      {{"-range", "1"}, "option -range needs a max behind its min\n"},
      {{"-scale", "-o", "x.png"}, "option -scale needs a whole number, not the option name -o\n"},
      {{"-theshold", "1"}, "unknown option -theshold\n"},
      {{"-o", "b.png", "extra"}, "unknown option extra\n"},
      {{"-deck", "99999999999"}, "entered invalid deck number (1 or more)\n"},
      {{"-scale", "-4294967295"}, "entered invalid scale (1 to 64 pixels per node)\n"},
      {{"-radius", "0"}, "entered invalid sphere radius (a length above 0)\n"},
  };
  for (const auto& m : missing) {
    std::vector<std::string> args{"p.k"};
    args.insert(args.end(), m.args.begin(), m.args.end());
    all.push_back({m.args[0].c_str(), {{"p.k", plate}}, args, -1, std::string("\n").append(m.line).append(usage)});
  }

  for (const auto& c : all) {
    TempDir dir;
    dir.write("out.png", "an earlier picture");
    for (const auto& f : c.files) dir.write(f.first, f.second);
    const auto r = run(PRESSMAP_EXE, c.args, dir.path());
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.name << "\n" << r.out;
    EXPECT_EQ(r.out.find("picture written"), std::string::npos) << c.name;
    EXPECT_EQ(dir.read("out.png"), "an earlier picture") << c.name;
    for (const auto& f : c.files) EXPECT_EQ(dir.read(f.first), f.second) << c.name << " " << f.first;
  }
}

}  // namespace
