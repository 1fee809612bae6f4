// The stages of pressmap on small hand-made inputs: deck finding and
// reading, grid building, figures, differences and colour maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "colourmap.h"
#include "deckfile.h"
#include "deckparse.h"
#include "load.h"
#include "figures.h"
#include "fixtures.h"
#include "grid.h"
#include "jsonwrite.h"
#include "render.h"

namespace {

using namespace maps;

// A stream holding `text`, closed when the holder goes.
struct TextFile {
  // The stream starts as an empty temporary file, which the C library removes once it is closed.
  // The rewind puts the reader at the first byte and is also the positioning call that C requires
  // between writing to and reading from one stream.
  explicit TextFile(const std::string& text) : f(std::tmpfile()) {
    std::fputs(text.c_str(), f);
    std::rewind(f);
  }
  ~TextFile() { std::fclose(f); }
  FILE* f;
};

// Hands a fixture straight to buildGrid, with no text in between, so the grid tests work on
// coordinates in full double precision instead of the printed ones. Corner k of a shell keeps its
// node and its pressure at the same k, which is what ties a pressure to a place.
PressureDeck deckOf(const fixtures::GridDeck& g) {
  PressureDeck d;
  for (const auto& n : g.nodes) d.nodes.push_back({n.number, n.x, n.y, n.z});
  for (const auto& s : g.shells) {
    PressureShell p{s.number, {}, {}};
    for (int k = 0; k < 4; ++k) {
      p.node[k] = s.node[k];
      p.pressure[k] = s.pressure[k];
    }
    d.shells.push_back(p);
  }
  return d;
}

// The plate with the outside mark at (2, -1).
std::vector<double> discPlateValues() {
  // The plate is stored row by row from the bottom with three columns, so index 2 is column 2 of
  // row 0, the node at (2, -1). The copy leaves the shared fixture as it was.
  std::vector<double> v = fixtures::kPlateValues;
  v[2] = kOutsideMark;
  return v;
}

// The plate's grid with every 500 marked outside, as a disc deck's grid
// holds it: the figures and differences of a disc, which the 3 x 3 plate is
// too small to be (the run tests read real disc decks).
Grid plateGrid(const std::vector<double>& values = discPlateValues()) {
  Grid g;
  testing::internal::CaptureStdout();
  // The output is captured only to keep it out of the test log. The status is checked with EXPECT
  // because ASSERT returns without a value and so can't stand in a function that returns a Grid.
  const Status s = buildGrid(deckOf(fixtures::plateDeck(values)), 1, "plate.k", g);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s, ok);
  for (std::size_t i = 0; i < g.value.size(); ++i) {
    // Both tests are needed: a node in no shell keeps its own mark, and a real pressure stays a
    // pressure. Only the mark changes; the value 500 remains in the grid.
    if (g.mark[i] == Mark::pressure && g.value[i] == kOutsideMark) g.mark[i] = Mark::outside;
  }
  return g;
}

TEST(PressmapDecks, SplitsAppendedDecksAndMarksTheIncompleteOnes) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<DeckSpan> spans;
  } cases[] = {
      {"one deck", "*KEYWORD\n*NODE\n*END\n", {{1, 3, true}}},
      {"text before and between decks is passed over",
       "title\n*KEYWORD\n*END\nstray\n  *KEYWORD\n*END\n", {{2, 3, true}, {5, 6, true}}},
      {"a failed run followed by a good one", "*KEYWORD\n*NODE\n*KEYWORD\n*NODE\n*END\n",
       {{1, 2, false}, {3, 5, true}}},
      {"the last deck runs to the end of the file", "*KEYWORD\n*END\n*KEYWORD\n*NODE\n1 0 0 0\n",
       {{1, 2, true}, {3, 5, false}}},
      {"comments neither open nor close a deck", "$ *KEYWORD\n*KEYWORD\n$ *END\n*NODE\n*END\n",
       {{2, 5, true}}},
      {"no deck at all", "*NODE\n1 0 0 0\n*END\n", {}},
  };
  for (const auto& c : cases) {
    TextFile file(c.text);
    const std::vector<DeckSpan> got = findDecks(file.f);
    // The loop below indexes the expected spans by the found ones, so a wrong count has to end the
    // test here rather than read past the end.
    ASSERT_EQ(got.size(), c.spans.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].firstLine, c.spans[i].firstLine) << c.name << " deck " << i;
      EXPECT_EQ(got[i].lastLine, c.spans[i].lastLine) << c.name << " deck " << i;
      EXPECT_EQ(got[i].complete, c.spans[i].complete) << c.name << " deck " << i;
    }
  }
}

// The shell's nodes run round the cell, 5 6 8 7, so its pressures 0.5 0.25 0.125 0.75 land at
// lower left, lower right, upper right and upper left. That is why 0.125 is expected at (1, 1) and
// 0.75 at (0, 1).
TEST(PressmapDecks, TakesTheNodeBlockBeforeTheShellsAndSkipsCommentsAndBlanks) {
  // A node dump (z not 0, numbers that clash with the grid) comes first, as
  // domeflat writes it; comments and blank lines stand inside the blocks.
  const std::string text =
      "*KEYWORD\n$Sphere Nodes\n*NODE\n       1  1.0  2.0  3.0\n       5  1.0  2.0  3.0\n"
      "$Grid Nodes\n*NODE\n 5 0 0 0\n$ a comment * with a star\n\n 6\t1.5e+00 0 0\n 7 0 1 0\n 8 1.5 1 0\n"
      "*ELEMENT_SHELL_THICKNESS\n 1 2 5 6 8 7\n$ between the two lines\n 0.5 0.25 0.125 0.75\n"
      "*ELEMENT_SHELL_THICKNESS\n 2 2 5 6 8 7\n 9 9 9 9\n*NODE\n 9 0 0 0\n*END\n";
  TextFile file(text);
  const std::vector<DeckSpan> spans = findDecks(file.f);
  ASSERT_EQ(spans.size(), 1u);
  // The counts are those of the blocks that will be read: the four grid nodes, without the two of
  // the dump before them or node 9 after the shells, and the one shell of the first shell block.
  EXPECT_EQ(spans[0].nodes, 4);
  EXPECT_EQ(spans[0].shells, 1);
  Grid grid;
  int number = 0;
  testing::internal::CaptureStdout();
  const Status s = loadGrid(file.f, "d.k", 0, grid, number);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(s, ok) << out;
  EXPECT_EQ(grid.nx, 2);
  EXPECT_EQ(grid.ny, 2);
  // The spacings 1.5 and 1 and the pressures are exact in binary, so they are compared without a
  // tolerance.
  EXPECT_EQ(grid.dx, 1.5);
  EXPECT_EQ(grid.dy, 1.0);
  EXPECT_EQ(grid.value[grid.index(0, 0)], 0.5);
  EXPECT_EQ(grid.value[grid.index(1, 0)], 0.25);
  EXPECT_EQ(grid.value[grid.index(1, 1)], 0.125);
  EXPECT_EQ(grid.value[grid.index(0, 1)], 0.75);
  EXPECT_EQ(grid.conflicts, 0);
  // The whole output is compared, so a further message would fail the test too. The second shell
  // block brings a warning but leaves the status ok. The text has 23 lines, counting its comments
  // and the blank one.
  EXPECT_EQ(out, "\nReading deck of d.k ...\ndeck 1 of 1, lines 1 to 23 of d.k\n"
                 "\nBuilding grid ...\n Warning-deck 1 of d.k holds 1 more shell blocks; only the first is read\n");
}

// Both loads use the one stream, which findDecks has already read, so each must find its own
// start. The decks differ in size, node numbers and pressures: reading across the border would
// show in nx or in the top right value, 4 in the first deck and 10 in the second.
TEST(PressmapDecks, ReadsOnlyItsOwnSpan) {
  const auto a = fixtures::gridDeck(2, 2, 0, 0, 1, 1, 1, {1, 2, 3, 4});
  const auto b = fixtures::gridDeck(3, 2, 0, 0, 1, 1, 51, {5, 6, 7, 8, 9, 10});
  TextFile file(fixtures::deckText(a.nodes, a.shells) + fixtures::deckText(b.nodes, b.shells));
  const std::vector<DeckSpan> spans = findDecks(file.f);
  ASSERT_EQ(spans.size(), 2u);
  Grid first, second;
  int one = 0, two = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(loadGrid(file.f, "ab.k", 1, first, one), ok);
  EXPECT_EQ(loadGrid(file.f, "ab.k", 2, second, two), ok);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(one, 1);
  EXPECT_EQ(two, 2);
  EXPECT_EQ(first.nx, 2);
  EXPECT_EQ(first.value[first.index(1, 1)], 4.0);
  EXPECT_EQ(second.nx, 3);
  EXPECT_EQ(second.value[second.index(2, 1)], 10.0);
}

TEST(PressmapDecks, RefusesWhatItCannotRead) {
  // One node is enough here, because these decks are refused before any grid is built: the
  // expected output ends without a "Building grid" line.
  const std::string nodes = "*NODE\n 1 0 0 0\n";
  struct Case {
    std::string body;
    Status status;
    std::string line;
  } cases[] = {
      {"*NODE\n 1 0 0\n", unreadableLine, "Unreadable node line 3 of d.k:  1 0 0\n"},
      {"*NODE\n x 0 0 0\n", unreadableLine, "Unreadable node line 3 of d.k:  x 0 0 0\n"},
      {"*NODE\n 1 nan 0 0\n", unreadableLine, "Unreadable node line 3 of d.k:  1 nan 0 0\n"},
      {nodes + "*ELEMENT_SHELL_THICKNESS\n 1 2 1 1 1\n", unreadableLine,
       "Unreadable shell line 5 of d.k:  1 2 1 1 1\n"},
      {nodes + "*ELEMENT_SHELL_THICKNESS\n 1 2 1 1 1 1\n 1 1 1\n", unreadableLine,
       "Unreadable thickness line 6 of d.k:  1 1 1\n"},
      {nodes + "*ELEMENT_SHELL_THICKNESS\n 1 2 1 1 1 1\n 1 1 inf 1\n", unreadableLine,
       "Unreadable thickness line 6 of d.k:  1 1 inf 1\n"},
      {nodes + "*ELEMENT_SHELL_THICKNESS\n 1 2 1 1 1 1\n*NODE\n", unreadableLine,
       "Shell line 5 of d.k has no thickness line behind it\n"},
      {nodes + "*ELEMENT_SHELL_THICKNESS\n 1 2 1 1 1 1\n", unreadableLine,
       "Shell line 5 of d.k has no thickness line behind it\n"},
      {"*ELEMENT_SHELL_THICKNESS\n 1 2 1 1 1 1\n 1 1 1 1\n*NODE\n 1 0 0 0\n", noGrid,
       "No grid nodes (a *NODE block before the shells) in deck 1 of d.k\n"},
      {"*NODE\n*ELEMENT_SHELL_THICKNESS\n 1 2 1 1 1 1\n 1 1 1 1\n", noGrid,
       "No grid nodes (a *NODE block before the shells) in deck 1 of d.k\n"},
      {nodes, noShells, "No shells with pressures (*ELEMENT_SHELL_THICKNESS) in deck 1 of d.k\n"},
      {nodes + "*ELEMENT_SHELL_THICKNESS\n$ none\n", noShells,
       "No shells with pressures (*ELEMENT_SHELL_THICKNESS) in deck 1 of d.k\n"},
  };
  for (const auto& c : cases) {
    const std::string text = "*KEYWORD\n" + c.body + "*END\n";
    TextFile file(text);
    const std::vector<DeckSpan> spans = findDecks(file.f);
    ASSERT_EQ(spans.size(), 1u) << c.body;
    Grid grid;
    int number = 0;
    testing::internal::CaptureStdout();
    const Status s = loadGrid(file.f, "d.k", 1, grid, number);
    const std::string head = "\nReading deck of d.k ...\ndeck 1 of 1, lines 1 to " +
                             std::to_string(spans[0].lastLine) + " of d.k\n";
    // Comparing the full text also shows that reading stops at the first bad line, with one
    // message and nothing behind it.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), head + c.line) << c.body;
    EXPECT_EQ(s, c.status) << c.body;
  }
}

// `text` with the first space of some data lines turned into a tab (every
// one when `share` is 1): a spelling the columns reader leaves to the
// general reader, whose values are the same.
std::string tabbed(const std::string& text, double share, unsigned seed) {
  // A fixed seed picks the same lines on every run, so a failure can be repeated.
  std::mt19937 rng(seed);
  std::bernoulli_distribution pick(share);
  std::istringstream in(text);
  std::string out, line;
  while (std::getline(in, line)) {
    // Only a leading space is replaced, so keyword and comment lines that begin in the first
    // column stay as they are, and so does a number wide enough to leave no space before it. The
    // line keeps its length; only its first byte differs.
    if (!line.empty() && line[0] == ' ' && pick(rng)) line[0] = '\t';
    out += line + "\n";
  }
  return out;
}

// Loads a text with a single deck and gives back its grid. A failed load is reported by the
// EXPECT, but the caller still gets a grid, possibly an empty one, so callers that compare two
// grids should also check something about one of them.
Grid loaded(const std::string& text) {
  TextFile file(text);
  Grid grid;
  int number = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(loadGrid(file.f, "r.k", 0, grid, number), ok);
  testing::internal::GetCapturedStdout();
  return grid;
}

// Compares the bytes of the doubles, which is stricter than ==: 0.0 and -0.0 count as different,
// and equal NaN patterns as the same. The two readers must agree to the last bit, so no tolerance
// is wanted here.
bool sameGrid(const Grid& a, const Grid& b) {
  auto bits = [](const std::vector<double>& v) {
    return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(double));
  };
  return a.nx == b.nx && a.ny == b.ny && bits({a.x0, a.y0, a.dx, a.dy}) == bits({b.x0, b.y0, b.dx, b.dy}) &&
         bits(a.value) == bits(b.value) && a.mark == b.mark && a.conflicts == b.conflicts;
}

TEST(PressmapDecks, RecordsReadByColumnsEqualTheGeneralReading) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int round = 0; round < 6; ++round) {
    // The grids grow from 3 x 2 in round 0 to 28 x 17 in round 5.
    const int nx = 3 + round * 5, ny = 2 + round * 3;
    std::vector<double> values(static_cast<size_t>(nx * ny));
    // Pressures of every size the columns hold, some negative, some the
    // outside mark, some too wide for a leading space.
    for (double& v : values) {
      const double u = unit(rng);
      // The power runs from 10^-1 to 10^6, as floor(8u) goes from 0 to 7. With u = 0.95 and a
      // second draw of 0.8 the pressure is 0.5 * 10^6 = 500000. Subtracting 0.3 makes about three
      // in ten of these values negative.
      v = u < 0.1 ? kOutsideMark : (unit(rng) - 0.3) * std::pow(10.0, std::floor(u * 8.0) - 1.0);
    }
    const double step = 0.01 + unit(rng) * 7.0;
    // Different spacings along x and y make a mix-up of the two axes visible, and the first node
    // number rises by 999 a round to vary the width of the numbers.
    const auto g = fixtures::gridDeck(nx, ny, -step * nx / 2.0, -step * ny / 3.0, step, step * 1.3,
                                      1 + round * 999, values);
    const std::string text = fixtures::deckText(g.nodes, g.shells);
    const Grid byColumns = loaded(text);
    // Half of the lines tabbed makes the two readers take turns within one block; the next check,
    // with every line that starts with a space tabbed, leaves those lines to the general reader
    // alone.
    EXPECT_TRUE(sameGrid(byColumns, loaded(tabbed(text, 0.5, static_cast<unsigned>(round)))))
        << "round " << round;
    EXPECT_TRUE(sameGrid(byColumns, loaded(tabbed(text, 1.0, 0)))) << "round " << round;
    // Two empty grids would also be equal, so this makes sure that a grid was really read.
    EXPECT_EQ(byColumns.nx, nx);
  }
}

TEST(PressmapDecks, ARecordWithACommentOrKeywordBehindItIsThatKindOfLine) {
  const auto g = fixtures::plateDeck();
  const std::string text = fixtures::deckText(g.nodes, g.shells);
  const Grid plain = loaded(text);
  // Read as a node, either line would put a tenth node off the grid.
  for (const char* tail : {" $ moved", " *NODE"}) {
    std::string changed = text;
    // The 6 is the length of "*NODE\n", so the new line becomes the first one of the node block.
    // Its number and coordinates are laid out like a proper node record, and only the tail tells
    // it apart.
    changed.insert(changed.find("*NODE\n") + 6,
                   "     999      9.00000000      9.00000000      0.00000000" + std::string(tail) + "\n");
    EXPECT_TRUE(sameGrid(plain, loaded(changed))) << tail;
  }
}

TEST(PressmapGrid, PlacesNodesInAnyOrderDespitePrintedRounding) {
  // A disc grid as domeflat prints it: spacing 60/7 with 8 decimals, and the
  // nodes listed from the top row down.
  const int n = 7;
  // Seven columns of width 60/7 centred on 0 put the first at (60/7 - 60) / 2, about -25.714,
  // which is the same as the -30 + dx / 2 expected below.
  const double dx = 60.0 / n;
  std::vector<double> values(n * n);
  for (int i = 0; i < n * n; ++i) values[static_cast<size_t>(i)] = 0.5 * i;
  fixtures::GridDeck g = fixtures::gridDeck(n, n, (dx - 60.0) / 2.0, (dx - 60.0) / 2.0, dx, dx, 51, values);
  for (auto& node : g.nodes) {
    // Rounding to 8 decimals moves a coordinate by up to 5e-9, as printing it would. The grid must
    // still recognise equal columns, which therefore can't be found by comparing coordinates
    // exactly.
    node.x = std::round(node.x * 1e8) / 1e8;
    node.y = std::round(node.y * 1e8) / 1e8;
  }
  // Only the node list is reversed. The shells refer to nodes by number, so value 0.5 * i must
  // still be found at index i, counted from the bottom row.
  std::reverse(g.nodes.begin(), g.nodes.end());
  Grid grid;
  ASSERT_EQ(buildGrid(deckOf(g), 1, "disc.k", grid), ok);
  EXPECT_EQ(grid.nx, n);
  EXPECT_EQ(grid.ny, n);
  EXPECT_NEAR(grid.dx, dx, 1e-8);
  EXPECT_NEAR(grid.x0, -30.0 + dx / 2.0, 1e-8);
  for (int i = 0; i < n * n; ++i) {
    EXPECT_EQ(grid.mark[static_cast<size_t>(i)], Mark::pressure);
    EXPECT_EQ(grid.value[static_cast<size_t>(i)], 0.5 * i);
  }
  EXPECT_EQ(grid.conflicts, 0);
}

// 500 in a grid too small to be a disc (no node lies outside the disc it
// spans) is a pressure.
TEST(PressmapGrid, MarksNodesWithoutShellsAndConflicts) {
  fixtures::GridDeck g = fixtures::plateDeck();
  g.shells.resize(1);                  // only the lower left cell
  g.shells[0].pressure[3] = 500.0;     // node (0, 1)
  // The copy is taken after the 500 was set, so both shells agree on that corner. They differ only
  // at the two corners changed below, where 7 meets 1e-6 and 1, hence two conflicts; equal repeats
  // are not counted.
  fixtures::Shell again = g.shells[0]; // the same cell once more, with other values
  again.number = 9;
  again.pressure[0] = 7.0;
  again.pressure[1] = 7.0;
  g.shells.push_back(again);
  Grid grid;
  ASSERT_EQ(buildGrid(deckOf(g), 1, "p.k", grid), ok);
  EXPECT_EQ(grid.mark[grid.index(0, 0)], Mark::pressure);
  EXPECT_EQ(grid.value[grid.index(0, 0)], 1e-6);  // the first shell's value stays
  EXPECT_EQ(grid.mark[grid.index(0, 1)], Mark::pressure);
  EXPECT_EQ(grid.value[grid.index(0, 1)], 500.0);
  // The top right node belongs to none of the shells left, so it is in the grid but has no value.
  EXPECT_EQ(grid.mark[grid.index(2, 2)], Mark::none);
  EXPECT_EQ(grid.conflicts, 2);
}

// Nodes within a thousandth of the spacing of their places are a grid,
// whatever its size and wherever the lowest node stands; nodes farther off
// are not. Each node's value is its index, so its place is checked too.
TEST(PressmapGrid, PlacesNodesWithinAThousandthOfTheSpacingOfTheirPlaces) {
  std::mt19937 rng(10);
  struct Case {
    const char* name;
    int nx, ny;
    double spacing;
    // The offset of node (c, r) along x and y, in spacings.
    std::function<std::pair<double, double>(int c, int r)> off;
    int movedNode;  // the node named in the refusal; 0 where any reason may be given
    bool reads;
  };
  std::uniform_real_distribution<double> tiny(-2e-5, 2e-5), far(-2e-3, 2e-3);
  // In the case by turns, the lowest column stands 9e-4 to the left and the next one 9e-4 to the
  // right. Measured from the lowest node, the second would be 1.8e-3 off and be refused, though
  // each is within a thousandth of its place. The origin must therefore be fitted, not taken from
  // the lowest node.
  const Case cases[] = {
      {"40 x 40 at 0.1, up to 2e-6 off at random", 40, 40, 0.1,
       [&](int, int) { return std::pair{tiny(rng), tiny(rng)}; }, 0, true},
      {"1000 x 2, columns 9e-4 spacings to either side by turns", 1000, 2, 1.0,
       [](int c, int) { return std::pair{c % 2 == 0 ? -9e-4 : 9e-4, 0.0}; }, 0, true},
      {"40 x 40 at 0.1, up to 2e-3 spacings off at random", 40, 40, 0.1,
       [&](int, int) { return std::pair{far(rng), far(rng)}; }, 0, false},
      {"40 x 40 at 0.1, one node 1.5e-3 spacings off", 40, 40, 0.1,
       [](int c, int r) { return std::pair{c == 7 && r == 5 ? 1.5e-3 : 0.0, 0.0}; }, 1 + 5 * 40 + 7,
       false},
  };
  for (const auto& c : cases) {
    std::vector<double> values(static_cast<std::size_t>(c.nx * c.ny));
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i);
    fixtures::GridDeck g = fixtures::gridDeck(c.nx, c.ny, 0.0, 0.0, c.spacing, c.spacing, 1, values);
    for (auto& n : g.nodes) {
      // Numbers start at 1 and run along the rows, so node 208 has index 207, which at 40 columns
      // is column 7 of row 5: the one node moved in the last case.
      const int i = n.number - 1;
      const auto [ox, oy] = c.off(i % c.nx, i / c.nx);
      n.x += ox * c.spacing;
      n.y += oy * c.spacing;
    }
    Grid grid;
    testing::internal::CaptureStdout();
    const Status s = buildGrid(deckOf(g), 1, "j.k", grid);
    const std::string out = testing::internal::GetCapturedStdout();
    if (!c.reads) {
      EXPECT_EQ(s, irregularGrid) << c.name;
      const std::string head = "Deck 1 of j.k holds no regular grid: ";
      // With one node moved the message is known in full. With every node moved at random the
      // reason depends on the draw, so only the start of the message is checked.
      if (c.movedNode > 0)
        EXPECT_EQ(out, head + "node " + std::to_string(c.movedNode) + " is off the equally spaced columns and rows\n") << c.name;
      else
        EXPECT_EQ(out.rfind(head, 0), 0u) << c.name << ": " << out;
      continue;
    }
    ASSERT_EQ(s, ok) << c.name << ": " << out;
    EXPECT_EQ(grid.nx, c.nx) << c.name;
    EXPECT_EQ(grid.ny, c.ny) << c.name;
    EXPECT_NEAR(grid.dx, c.spacing, 1e-4 * c.spacing) << c.name;
    EXPECT_NEAR(grid.dy, c.spacing, 1e-4 * c.spacing) << c.name;
    EXPECT_NEAR(grid.x0, 0.0, 1e-3 * c.spacing) << c.name;
    EXPECT_NEAR(grid.y0, 0.0, 1e-3 * c.spacing) << c.name;
    for (std::size_t i = 0; i < values.size(); ++i) {
      // Index 500 gives the value 500 too, so only values are compared here and not marks. ASSERT
      // stops at the first misplaced node instead of reporting up to 2000 of them.
      ASSERT_EQ(grid.value[i], values[i]) << c.name << ", node " << i + 1;
    }
  }
}

TEST(PressmapGrid, RefusesNodesThatAreNoRegularGrid) {
  const std::string head = "Deck 1 of g.k holds no regular grid: ";
  struct Case {
    const char* name;
    // A plain function pointer is enough, as none of these changes captures anything.
    void (*change)(fixtures::GridDeck&);
    std::string reason;
  } cases[] = {
      {"node off the plane", [](fixtures::GridDeck& g) { g.nodes[4].z = 0.001; },
       "node 105 is not in the plane z = 0"},
      {"column off its place", [](fixtures::GridDeck& g) { g.nodes[4].x = 0.1; },
       "node 105 is off the equally spaced columns and rows"},
      {"unequal columns",  // -2, 0, 3: spaced 2 from the first, 5 across
       [](fixtures::GridDeck& g) {
         // Five across at a first gap of 2 makes 2.5 steps, taken as 3, so four columns are
         // expected and nine nodes can't fill 4 x 3 places.
         for (auto& n : g.nodes)
           if (n.x == 2.0) n.x = 3.0;
       },
       "9 nodes do not fill 4 columns by 3 equally spaced rows"},
      {"one column spaced unlike the others",  // -2, 0, 2.5: three columns 2.25 apart
       [](fixtures::GridDeck& g) {
         // Here 4.5 across at a first gap of 2 makes 2.25 steps, taken as 2. Three columns fit the
         // count of nine, but at a spacing of 2.25 the middle one belongs at 0.25 and stands at 0.
         // Node 102 is the first in it.
         for (auto& n : g.nodes)
           if (n.x == 2.0) n.x = 2.5;
       },
       "node 102 is off the equally spaced columns and rows"},
      {"node missing", [](fixtures::GridDeck& g) { g.nodes.pop_back(); },
       "8 nodes do not fill 3 columns by 3 equally spaced rows"},
      {"two nodes at one place",
       [](fixtures::GridDeck& g) {
         // This moves node 109 onto node 101. The count stays nine and the outer columns and rows
         // stay occupied, so only a check of each place for a second node can catch it.
         g.nodes[8].x = -2.0;
         g.nodes[8].y = -1.0;
       },
       "nodes 101 and 109 stand at the same place"},
      {"number given twice", [](fixtures::GridDeck& g) { g.nodes[8].number = 101; },
       "node number 101 is given twice"},
      {"one row only",
       [](fixtures::GridDeck& g) {
         for (auto& n : g.nodes) n.y = 0.0;
       },
       "it needs at least 2 columns and 2 rows, it has 3 x 1"},
      {"shell on a node of no grid", [](fixtures::GridDeck& g) { g.shells[3].node[2] = 77; },
       "shell 4 uses node 77, which is not a grid node"},
  };
  for (const auto& c : cases) {
    // Each case changes a fresh plate, so the changes don't add up.
    fixtures::GridDeck g = fixtures::plateDeck();
    c.change(g);
    Grid grid;
    testing::internal::CaptureStdout();
    const Status s = buildGrid(deckOf(g), 1, "g.k", grid);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), head + c.reason + "\n") << c.name;
    EXPECT_EQ(s, irregularGrid) << c.name;
  }
}

TEST(PressmapFigures, MatchTheHandWorkedPlate) {
  // Pressures (outside mark left out): 1e-6, 1, 2, 3, 1, 4, 1e-6, 2 on cells
  // of 2 x 1. Above 1e-6: 1, 2, 3, 1, 4, 2: 6 cells, sum 13.
  const Grid grid = plateGrid();
  // The unit scales lengths, not pressures. At 0.5 a cell of 2 x 1 counts 2 * 0.25 = 0.5, so six
  // cells give 3 instead of 12, and the peak moves from (-2, 1) to (-1, 0.5), while the mean stays
  // 13/6.
  struct Case {
    double threshold, unit;
    int cells;
    double area, mean, peakX, peakY;
  } cases[] = {
      {1e-6, 1.0, 6, 12.0, 13.0 / 6.0, -2.0, 1.0},
      {1e-6, 0.5, 6, 3.0, 13.0 / 6.0, -1.0, 0.5},
      {1.5, 1.0, 4, 8.0, 11.0 / 4.0, -2.0, 1.0},  // 2, 3, 4, 2
      {4.0, 1.0, 0, 0.0, 0.0, -2.0, 1.0},         // above, not at
  };
  for (const auto& c : cases) {
    Figures f;
    ASSERT_EQ(computeFigures(grid, c.threshold, c.unit, 1, "p.k", f), ok);
    // These figures don't depend on the threshold: even at 4, where no cell is in contact, the
    // range and the peak are still those of all eight pressures.
    EXPECT_EQ(f.withPressure, 8);
    EXPECT_EQ(f.outside, 1);
    EXPECT_EQ(f.withoutValue, 0);
    EXPECT_EQ(f.low, 1e-6);
    EXPECT_EQ(f.high, 4.0);
    EXPECT_EQ(f.peakX, c.peakX);
    EXPECT_EQ(f.peakY, c.peakY);
    EXPECT_EQ(f.contactCells, c.cells) << c.threshold;
    EXPECT_DOUBLE_EQ(f.contactArea, c.area) << c.threshold;
    EXPECT_DOUBLE_EQ(f.meanContact, c.mean) << c.threshold;
  }
  EXPECT_TRUE(isDiscDeck(grid));
}

TEST(PressmapFigures, PeakTiesGoToTheFirstNodeFromTheBottomRowAndNoPressureIsRefused) {
  // The three fives stand at (0, -1), (2, 0) and (-2, 1); the lowest row wins.
  Grid grid = plateGrid({1, 5, 1, 1, 1, 5, 5, 1, 1});
  Figures f;
  ASSERT_EQ(computeFigures(grid, 0.0, 1.0, 1, "p.k", f), ok);
  EXPECT_EQ(f.peakX, 0.0);
  EXPECT_EQ(f.peakY, -1.0);
  // No node of this grid is marked outside, unlike the plate of the test above.
  EXPECT_FALSE(isDiscDeck(grid));

  // plateGrid marks all nine nodes outside, so there is nothing to take a mean or a peak of, and
  // the call must refuse.
  grid = plateGrid(std::vector<double>(9, 500.0));
  testing::internal::CaptureStdout();
  EXPECT_EQ(computeFigures(grid, 0.0, 1.0, 2, "p.k", f), noPressure);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No node of deck 2 of p.k carries a pressure\n");
}

TEST(PressmapDifference, MatchesHandWorkedValues) {
  const Grid a = plateGrid();
  std::vector<double> other = discPlateValues();
  other[4] = 2.0;  // (0, 0): 3 - 2 = 1
  other[6] = 4.5;  // (-2, 1): 4 - 4.5 = -0.5
  other[5] = 500;  // (2, 0): now outside in one deck
  const Grid b = plateGrid(other);
  // This is the program's own sameGrid with names for its message, found through the namespace of
  // its Grid arguments. The bitwise one above takes two arguments.
  ASSERT_TRUE(sameGrid(a, "a.k", b, "b.k"));
  Difference d;
  ASSERT_EQ(subtract(a, b, 2.0, d), ok);
  // Of the nine nodes, one is outside in both decks and one in the second only, which leaves
  // seven. Five of those differ by 0, so the rms is the root of (1 + 0.25) / 7.
  EXPECT_EQ(d.compared, 7);
  EXPECT_EQ(d.oneSided, 1);
  EXPECT_EQ(d.largest, 1.0);
  EXPECT_EQ(d.largestX, 0.0);
  EXPECT_EQ(d.largestY, 0.0);
  EXPECT_DOUBLE_EQ(d.rms, std::sqrt(1.25 / 7.0));
  // index takes a column and a row, not coordinates: (2, 0) is the node at (2, -1), outside in
  // both decks, and (2, 1) is the one at (2, 0), outside in just one. Both end up outside in the
  // difference.
  EXPECT_EQ(d.grid.mark[d.grid.index(2, 0)], Mark::outside);
  EXPECT_EQ(d.grid.mark[d.grid.index(2, 1)], Mark::outside);
  // The difference is the first deck minus the second with its sign kept: 4 - 4.5.
  EXPECT_EQ(d.grid.value[d.grid.index(0, 2)], -0.5);

  const Grid allOutside = plateGrid(std::vector<double>(9, 500.0));
  testing::internal::CaptureStdout();
  EXPECT_EQ(subtract(a, allOutside, 1.0, d), noPressure);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No node carries a pressure in both decks\n");
}

TEST(PressmapDifference, NeedsTheSameGrid) {
  const Grid a = plateGrid();
  struct Case {
    const char* name;
    fixtures::GridDeck deck;
  } cases[] = {
      {"more columns", fixtures::gridDeck(4, 3, -2, -1, 2, 1, 1, std::vector<double>(12, 1.0))},
      {"shifted", fixtures::gridDeck(3, 3, -1.9, -1, 2, 1, 1, std::vector<double>(9, 1.0))},
      {"other spacing", fixtures::gridDeck(3, 3, -2, -1, 2, 1.1, 1, std::vector<double>(9, 1.0))},
  };
  for (const auto& c : cases) {
    Grid b;
    ASSERT_EQ(buildGrid(deckOf(c.deck), 1, "b.k", b), ok) << c.name;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(sameGrid(a, "a.k", b, "b.k")) << c.name;
    const std::string out = testing::internal::GetCapturedStdout();
    // Only the part up to the second deck's name is the same in all cases, so the comparison ends
    // there.
    EXPECT_EQ(out.rfind("The decks are not on the same grid:\n a.k: 3 x 3 nodes, x from -2 to 2, y from -1 to 1\n b.k: ", 0), 0u)
        << c.name << "\n" << out;
  }
  // Printed rounding of the coordinates is the same grid.
  Grid b;
  // The farthest row lies at -1 + 2 * 1.000000004, which is 8e-9 from its place in the other deck.
  ASSERT_EQ(buildGrid(deckOf(fixtures::gridDeck(3, 3, -2.000000004, -1, 2, 1.000000004, 1,
                                                std::vector<double>(9, 1.0))),
                      1, "b.k", b),
            ok);
  EXPECT_TRUE(sameGrid(a, "a.k", b, "b.k"));
}

// Every byte that is no part of well-formed UTF-8 becomes \u00XX; valid
// sequences of every length pass as they are.
TEST(PressmapJson, EscapesEveryByteThatIsNotUtf8) {
  // The literals "\x82" "A" are split because a hex escape takes in every hex digit that follows,
  // and A is one.
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "\"plain\""},
      {"say \"a\\b\"\t", "\"say \\\"a\\\\b\\\"\\u0009\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \x7f", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \x7f\""},
      {"m\xe9sure.k", "\"m\\u00e9sure.k\""},                      // Latin-1
      {"\x80x", "\"\\u0080x\""},                                   // a lone continuation byte
      {"end\xc3", "\"end\\u00c3\""},                               // cut at the string's end
      {"\xe2\x82" "A", "\"\\u00e2\\u0082A\""},                     // cut before an ASCII byte
      {"\xc0\xaf", "\"\\u00c0\\u00af\""},                          // overlong '/'
      {"\xe0\x80\xaf", "\"\\u00e0\\u0080\\u00af\""},               // overlong, three bytes
      {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},               // a surrogate
      {"\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},    // beyond U+10FFFF
      {"\xf5\xff", "\"\\u00f5\\u00ff\""},                          // never in UTF-8
      {"\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},                // U+10FFFF itself
  };
  for (const auto& [text, json] : cases) {
    TextFile file("");
    JsonWriter writer(file.f);
    writer.text("k", text);
    writer.finish();
    // The writer left the stream at its end; rewinding flushes what was written and allows it to
    // be read back.
    std::rewind(file.f);
    char buffer[256] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, file.f);
    EXPECT_EQ(std::string(buffer, n), std::string("{\n  \"k\": ") + json + "\n}\n") << json;
  }
}

TEST(PressmapColours, EndsMiddlesAndClamping) {
  const ColourMap* viridis = findMap("viridis");
  ASSERT_NE(viridis, nullptr);
  EXPECT_EQ(colourAt(*viridis, 0.0), (Rgb{0x44, 0x01, 0x54}));
  EXPECT_EQ(colourAt(*viridis, 1.0), (Rgb{0xfd, 0xe7, 0x25}));
  EXPECT_EQ(colourAt(*viridis, -3.0), colourAt(*viridis, 0.0));
  // Comparisons with NaN are false, so clamping by comparison alone need not catch it; it must
  // come out as the low end.
  EXPECT_EQ(colourAt(*viridis, NAN), colourAt(*viridis, 0.0));
  EXPECT_EQ(colourAt(*viridis, 7.0), colourAt(*viridis, 1.0));
  // The first stop is (68, 1, 84). Position 0.05 being halfway to the second puts the stops 0.1
  // apart, so 0.5 falls on a stop and gives its colour unmixed.
  EXPECT_EQ(colourAt(*viridis, 0.05), (Rgb{70, 19, 101}));  // halfway between the first two stops
  EXPECT_EQ(colourAt(*viridis, 0.5), (Rgb{0x21, 0x90, 0x8c}));
  const ColourMap* coolwarm = findMap("coolwarm");
  ASSERT_NE(coolwarm, nullptr);
  EXPECT_EQ(colourAt(*coolwarm, 0.5), (Rgb{221, 221, 221}));
  EXPECT_EQ(findMap("Viridis"), nullptr);
  EXPECT_EQ(findMap("rainbow"), nullptr);
  // (3 - 2) / (6 - 2) = 0.25. On the next line the range has no width and the quotient would be 0
  // / 0, so the middle is expected instead.
  EXPECT_EQ(positionIn(3.0, 2.0, 6.0), 0.25);
  EXPECT_EQ(positionIn(3.0, 3.0, 3.0), 0.5);
}

// Lightness, by the luma weights, at the stops of each map.
double luma(Rgb c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

TEST(PressmapColours, SequentialMapsGrowLighterAndTheDivergingOneIsLightestInTheMiddle) {
  for (const char* name : {"viridis", "magma", "inferno", "plasma"}) {
    const ColourMap* m = findMap(name);
    ASSERT_NE(m, nullptr) << name;
    for (int i = 1; i < m->count; ++i)
      EXPECT_GT(luma(m->stops[i]), luma(m->stops[i - 1])) << name << " stop " << i;
  }
  const ColourMap* m = findMap("coolwarm");
  ASSERT_NE(m, nullptr);
  // This is the middle stop only for an odd count: 11 stops would give 5, with five on each side.
  // The first loop climbs up to it and the second falls from it.
  const int mid = m->count / 2;
  for (int i = 1; i <= mid; ++i) EXPECT_GT(luma(m->stops[i]), luma(m->stops[i - 1])) << i;
  for (int i = mid + 1; i < m->count; ++i) EXPECT_LT(luma(m->stops[i]), luma(m->stops[i - 1])) << i;
}

// A tick value as "%.6g" writes it, its sign the minus sign U+2212 (three
// bytes), so that it never reads as a hyphen; -0 is 0.
TEST(PressmapLabels, TickValuesWithTheMinusSign) {
  // Only the leading sign becomes U+2212; the one inside an exponent stays a hyphen, as in 1e-06.
  // Six significant digits turn 123456789 into 1.23457e+08. The literals are split after \x92 so
  // that the digit behind it isn't read into the escape.
  const struct {
    double v;
    const char* label;
  } cases[] = {{0.0, "0"}, {-0.0, "0"}, {-1.5, "\xe2\x88\x92" "1.5"}, {4.8665, "4.8665"},
               {1e-6, "1e-06"}, {123456789.0, "1.23457e+08"},
               {-2.5e-300, "\xe2\x88\x92" "2.5e-300"}, {500.0, "500"}};
  for (const auto& c : cases) EXPECT_EQ(labelOf(c.v), c.label) << c.v;
}

}  // namespace
