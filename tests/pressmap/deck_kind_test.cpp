// Runs of pressmap as a user makes them on decks whose figures could look
// right and be wrong: films in kPa holding 500s, real and hand-made disc
// decks, jittered grids and sphere radii that cannot have made the disc.
// The expected figures are worked out here from the values each deck was
// made of.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "render.h"
#include "run.h"

namespace {

using testsupport::run;
using testsupport::TempDir;

std::string g6(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// An nx x ny grid of spacing d whose cells span the rectangle about the
// origin, with the value of node (c, r) from `value`.
struct Made {
  int nx, ny;
  double d;
  std::vector<double> values;  // row-major from the smallest y
  fixtures::GridDeck deck;
};
Made made(int nx, int ny, double d, const std::function<double(int, int)>& value) {
  Made m{nx, ny, d, {}, {}};
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) m.values.push_back(value(c, r));
  m.deck = fixtures::gridDeck(nx, ny, (d - nx * d) / 2.0, (d - ny * d) / 2.0, d, d, 1, m.values);
  return m;
}

// Whether node (c, r) of `m` lies beyond the disc of its grid by more than
// a hundredth of the spacing (no node of these grids lies nearer its rim).
bool beyondDisc(const Made& m, int c, int r) {
  const double x = (c + 0.5) * m.d - m.nx * m.d / 2.0, y = (r + 0.5) * m.d - m.ny * m.d / 2.0;
  return std::hypot(x, y) > std::max(m.nx, m.ny) * m.d / 2.0 + 0.01 * m.d;
}

// The lines pressmap must print for `m` read as a disc deck (every 500 an
// outside mark) or a film deck (every value a pressure), at `threshold`
// (given, or the default of the kind).
std::vector<std::string> figureLines(const Made& m, bool disc, const double* threshold) {
  int pressures = 0, outside = 0, contact = 0;
  double low = 0.0, high = 0.0, sum = 0.0;
  const double t = threshold != nullptr ? *threshold : disc ? 1e-6 : 0.3275;
  for (double v : m.values) {
    if (disc && v == 500.0) {
      ++outside;
      continue;
    }
    if (pressures == 0 || v < low) low = v;
    if (pressures == 0 || v > high) high = v;
    ++pressures;
    if (v > t) {
      ++contact;
      sum += v;
    }
  }
  std::vector<std::string> lines = {
      "nodes : " + std::to_string(pressures) + " with a pressure, " + std::to_string(outside) +
          " outside the disc, 0 in no shell\n",
      disc ? "kind : disc deck (holds the outside mark 500)\n" : "kind : film deck (holds no outside mark 500)\n",
      "pressure range : " + g6(low) + " to " + g6(high) + "\n",
      "contact area : " + g6(contact * m.d * m.d) + " units^2 (" + std::to_string(contact) + " nodes of " +
          g6(m.d) + " x " + g6(m.d) + " units)\n"};
  if (contact > 0) lines.push_back("mean contact pressure : " + g6(sum / contact) + "\n");
  return lines;
}

TEST(PressmapDeckKind, DiscOnlyWhenEveryNodeOutsideItsDiscHoldsTheMark) {
  const double kpaThreshold = 450.0;
  // A film calibrated in kPa: 100 + 40 c + 25 r is 500 at (10, 0) and (5, 8).
  const auto kpa = [](int c, int r) { return 100.0 + 40.0 * c + 25.0 * r; };
  // 8 x 8 nodes one apart: the disc has radius 4; three nodes of each corner
  // lie outside it.
  const auto discWith = [](std::function<double(int, int)> inside) {
    return [inside](int c, int r) {
      const double x = c - 3.5, y = r - 3.5;
      return std::hypot(x, y) > 4.0 ? 500.0 : inside(c, r);
    };
  };
  const auto rising = [](int c, int r) { return 1.0 + c + 2.0 * r; };
  struct Case {
    const char* name;
    Made deck;
    bool disc;
    const double* threshold;
  } cases[] = {
      {"film in kPa, 500 among its pressures", made(12, 10, 0.5, kpa), false, &kpaThreshold},
      {"film in kPa, 500 filling a corner",
       made(12, 10, 0.5, [&](int c, int r) { return c >= 8 && r >= 6 ? 500.0 : kpa(c, r); }), false,
       &kpaThreshold},
      {"500 at every node outside the disc but one",
       made(8, 8, 1.0, [&](int c, int r) { return c == 0 && r == 0 ? 1e-6 : discWith(rising)(c, r); }), false,
       nullptr},
      {"disc: a mark inside the disc stays a mark",
       made(8, 8, 1.0, discWith([&](int c, int r) { return c == 3 && r == 4 ? 500.0 : rising(c, r); })), true,
       nullptr},
      {"disc: pressures above 500 are pressures",
       made(8, 8, 1.0, discWith([&](int c, int r) { return c == 2 && r == 2 ? 600.0 : c == 5 ? 500.5 : rising(c, r); })),
       true, nullptr},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("m.k", fixtures::deckText(c.deck.deck.nodes, c.deck.deck.shells));
    std::vector<std::string> args{"m.k", "-csv", "n.csv"};
    if (c.threshold != nullptr) {
      args.push_back("-threshold");
      args.push_back(g6(*c.threshold));
    }
    const auto r = run(PRESSMAP_EXE, args, dir.path());
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r.out;
    for (const auto& line : figureLines(c.deck, c.disc, c.threshold))
      EXPECT_NE(r.out.find(line), std::string::npos) << c.name << ": " << line << r.out;
    // Every 500 of a disc is marked outside in the node file, of a film none.
    const std::string csv = dir.read("n.csv");
    int marked = 0;
    for (std::size_t at = csv.find(",outside\n"); at != std::string::npos; at = csv.find(",outside\n", at + 1))
      ++marked;
    int fives = 0;
    for (int row = 0; row < c.deck.ny; ++row)
      for (int col = 0; col < c.deck.nx; ++col) {
        const double v = c.deck.values[static_cast<std::size_t>(row * c.deck.nx + col)];
        fives += v == 500.0;
        if (c.disc && beyondDisc(c.deck, col, row)) {
          EXPECT_EQ(v, 500.0) << c.name;  // the case is a disc
        }
      }
    EXPECT_EQ(marked, c.disc ? fives : 0) << c.name;
    // Outside marks are drawn grey: a film's picture has none, but for
    // the few pixels of the type's smoothed edges that happen to be that grey.
    fixtures::Png png;
    ASSERT_TRUE(fixtures::readPng(dir.file("out.png"), png)) << c.name;
    int grey = 0;
    for (int y = 0; y < png.height; ++y)
      for (int x = 0; x < png.width; ++x) grey += png.at(x, y) == maps::kOutsideGrey;
    EXPECT_EQ(grey > 40, c.disc) << c.name << ": " << grey << " grey pixels";
  }
}

// The pressure of each node of a written deck, by the first shell that
// uses it (as the grid reader takes them), keyed by place.
std::map<std::pair<double, double>, double> nodePressures(const std::string& deck, int& nx) {
  std::map<int, std::pair<double, double>> place;
  std::map<std::pair<double, double>, double> pressure;
  std::istringstream in(deck);
  std::string line;
  int block = 0;
  std::vector<int> corners;
  std::map<double, int> columns;
  while (std::getline(in, line)) {
    if (line.rfind("*NODE", 0) == 0) block = 1;
    else if (line.rfind("*ELEMENT_SHELL_THICKNESS", 0) == 0) block = 2;
    else if (line.empty() || line[0] == '*' || line[0] == '$') block = line[0] == '$' ? block : 0;
    else if (block == 1) {
      std::istringstream fields(line);
      int n = 0;
      double x = 0, y = 0;
      fields >> n >> x >> y;
      place[n] = {x, y};
      columns[x] = 1;
    } else if (block == 2 && corners.empty()) {
      std::istringstream fields(line);
      int number = 0, part = 0;
      corners.assign(4, 0);
      fields >> number >> part >> corners[0] >> corners[1] >> corners[2] >> corners[3];
    } else if (block == 2) {
      std::istringstream fields(line);
      for (int k = 0; k < 4; ++k) {
        double p = 0;
        fields >> p;
        pressure.emplace(place[corners[static_cast<std::size_t>(k)]], p);
      }
      corners.clear();
    }
  }
  nx = static_cast<int>(columns.size());
  return pressure;
}

// domeflat's own decks of the sample joint, with square and with 2:1 bins:
// disc decks whose outside marks are every 500 domeflat wrote; and the
// sphere radius domeflat fitted passes where a radius that cannot have
// made the disc is refused with the largest disc it gives.
TEST(PressmapDeckKind, DomeflatDecksAreDiscDecksAndTheirSphereMustFitTheDisc) {
  const std::string samples = std::string(SAMPLES_DIR) + "/hemisphere/";
  for (const auto& [xres, yres] : {std::pair{60, 60}, std::pair{80, 40}}) {
    TempDir dir;
    const auto flat = run(DOMEFLAT_EXE,
                          {samples + "mesh.k", samples + "pressure.k", "-anterior", "10", "15", "30", "-lateral",
                           "30", "-5", "30", "-posterior", "10", "-25", "30", "-nnum", "577", "-i", "1000",
                           "-res", std::to_string(xres), std::to_string(yres), "-o", "h.k"},
                          dir.path());
    ASSERT_EQ(flat.status, 0) << flat.out;
    ASSERT_NE(flat.out.find("radius:19.9998"), std::string::npos) << flat.out;
    int nx = 0;
    const auto pressures = nodePressures(dir.read("h.k"), nx);
    ASSERT_EQ(nx, xres);
    int fives = 0;
    double xHigh = -1e300;
    for (const auto& [at, p] : pressures) {
      fives += p == 500.0;
      xHigh = std::max(xHigh, at.first);
    }
    ASSERT_GT(fives, 0);
    const std::string size = std::to_string(xres) + " x " + std::to_string(yres);
    const auto fitted = run(PRESSMAP_EXE, {"h.k", "-radius", "19.9998", "-pixel", "1", "mm"}, dir.path());
    EXPECT_EQ(fitted.status, 0) << size << fitted.out;
    for (const std::string& line :
         {"nodes : " + std::to_string(xres * yres - fives) + " with a pressure, " + std::to_string(fives) +
              " outside the disc, 0 in no shell\n",
          std::string("kind : disc deck (holds the outside mark 500)\n"),
          std::string("contact area on the sphere : ")}) {
      EXPECT_NE(fitted.out.find(line), std::string::npos) << size << ": " << line << fitted.out;
    }
    // The disc's radius: half the grid's width, nodes times spacing.
    const double disc = xHigh * xres / (xres - 1);
    const auto small = run(PRESSMAP_EXE, {"h.k", "-radius", "5", "-pixel", "1", "mm"}, dir.path());
    EXPECT_EQ(small.status, -1) << size;
    EXPECT_NE(small.out.find("\n-radius 5 cannot have made the disc of deck 1 of h.k (radius " + g6(disc) +
                             " mm): a hemisphere of radius 5 mm flattens to a disc of radius at most " +
                             g6(10.0 * std::atan(std::sqrt(0.5))) + " mm\n"),
              std::string::npos)
        << size << small.out;
    EXPECT_EQ(small.out.find("on the sphere"), std::string::npos) << size;
    EXPECT_EQ(small.out.find("picture written"), std::string::npos) << size;
  }
}

// domeflat -gap leaves bins far from every node with the outside mark inside
// the disc: pressmap reads the deck as a disc deck and leaves those bins out
// with the rest of the marks, so no figure counts them.
TEST(PressmapDeckKind, GapMarksInsideTheDiscAreNotMeasured) {
  const std::string samples = std::string(SAMPLES_DIR) + "/hemisphere/";
  TempDir dir;
  const auto flat = run(DOMEFLAT_EXE,
                        {samples + "mesh.k", samples + "pressure.k", "-anterior", "10", "15", "30", "-lateral",
                         "30", "-5", "30", "-posterior", "10", "-25", "30", "-nnum", "577", "-i", "1000",
                         "-res", "60", "60", "-gap", "0.5", "-o", "h.k"},
                        dir.path());
  ASSERT_EQ(flat.status, 0) << flat.out;
  const std::string said = " Bins inside the disc farther than 0.5 from every node: ";
  const std::size_t at = flat.out.find(said);
  ASSERT_NE(at, std::string::npos) << flat.out;
  const int gaps = std::atoi(flat.out.c_str() + at + said.size());
  ASSERT_GT(gaps, 0) << flat.out;
  int nx = 0;
  const auto pressures = nodePressures(dir.read("h.k"), nx);
  int fives = 0;
  for (const auto& [where, p] : pressures) fives += p == 500.0;
  const auto mapped = run(PRESSMAP_EXE, {"h.k", "-pixel", "1", "mm", "-csv", "n.csv"}, dir.path());
  ASSERT_EQ(mapped.status, 0) << mapped.out;
  EXPECT_NE(mapped.out.find("kind : disc deck (holds the outside mark 500)\n"), std::string::npos)
      << mapped.out;
  EXPECT_NE(mapped.out.find("nodes : " + std::to_string(60 * 60 - fives) + " with a pressure, " +
                            std::to_string(fives) + " outside the disc, 0 in no shell\n"),
            std::string::npos)
      << mapped.out;
  // Every 500 of the deck is a mark in the CSV, none a pressure.
  const std::string csv = dir.read("n.csv");
  int marked = 0;
  for (std::size_t i = csv.find(",outside\n"); i != std::string::npos; i = csv.find(",outside\n", i + 1))
    ++marked;
  EXPECT_EQ(marked, fives);
}

// The sample joint at domeflat's default 200 x 200 bins, as the README's
// step 4 runs it: the contact force and the force on the sphere it quotes,
// and the flat force against the deck's own node pressures above 1e-6
// times the cells' area.
TEST(PressmapDeckKind, SampleJointForcesAsTheReadmeQuotesThem) {
  const std::string samples = std::string(SAMPLES_DIR) + "/hemisphere/";
  TempDir dir;
  const auto flat = run(DOMEFLAT_EXE,
                        {samples + "mesh.k", samples + "pressure.k", "-anterior", "10", "15", "30", "-lateral", "30",
                         "-5", "30", "-posterior", "10", "-25", "30", "-nnum", "577", "-i", "1000", "-o", "h.k"},
                        dir.path());
  ASSERT_EQ(flat.status, 0) << flat.out;
  const auto r = run(PRESSMAP_EXE, {"h.k", "-pixel", "1", "mm", "-unit", "MPa", "-radius", "19.9998"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("contact force : 827.174 MPa mm^2 = 827.174 N\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("force on the sphere : 877.716 MPa mm^2 = 877.716 N, 35.2903 degrees from the pole\n"),
            std::string::npos)
      << r.out;
  int nx = 0;
  double sum = 0.0, xLow = 1e300, xHigh = -1e300;
  for (const auto& [at, p] : nodePressures(dir.read("h.k"), nx)) {
    if (p > 1e-6 && p != 500.0) sum += p;
    xLow = std::min(xLow, at.first);
    xHigh = std::max(xHigh, at.first);
  }
  const double d = (xHigh - xLow) / (nx - 1);
  EXPECT_EQ(g6(sum * d * d), "827.174");
}

// The sample film as the README's step 4 runs it: the force and centre of
// pressure it quotes, the force against the contact area times the mean
// contact pressure that the same run prints.
TEST(PressmapDeckKind, SampleFilmForceAsTheReadmeQuotesIt) {
  TempDir dir;
  const auto raw = run(RAWGRID_EXE, {std::string(SAMPLES_DIR) + "/raw/film.raw", "-res", "64", "48", "-o", "film.k"},
                       dir.path());
  ASSERT_EQ(raw.status, 0) << raw.out;
  const auto r = run(PRESSMAP_EXE, {"film.k", "-o", "film.png", "-scale", "8", "-pixel", "0.5", "mm", "-unit", "MPa",
                                    "-threshold", "1", "-contour"},
                     dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("contact area : 128.75 mm^2 (515 nodes of 0.5 x 0.5 mm)\n"
                       "mean contact pressure : 2.42334\n"
                       "contact force : 312.005 MPa mm^2 = 312.005 N\n"
                       "centre of pressure : x 1.58806, y 1.19557 mm\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(g6(128.75 * 2.42334), "312.005");
}

// A grid at the edge of what a sphere gives: the 4 x 4 disc (radius 2) is
// the rim of a hemisphere of radius 2 / (2 atan(sqrt(1/2))) = 1.62475.
TEST(PressmapDeckKind, SphereRadiusAtTheEdgeOfTheDisc) {
  const auto disc = fixtures::discDeck();
  struct Case {
    const char* radius;
    int status;
  } cases[] = {{"1.62475", 0}, {"1.6240", 0}, {"1.62", -1}, {"1", -1}, {"100", 0}};
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("d.k", fixtures::deckText(disc.nodes, disc.shells));
    const auto r = run(PRESSMAP_EXE, {"d.k", "-radius", c.radius}, dir.path());
    EXPECT_EQ(r.status, c.status) << c.radius << r.out;
    const double largest = 2.0 * std::stod(c.radius) * std::atan(std::sqrt(0.5));
    const std::string refusal = "-radius " + g6(std::stod(c.radius)) +
                                " cannot have made the disc of deck 1 of d.k (radius 2 units): a hemisphere of radius " +
                                g6(std::stod(c.radius)) + " units flattens to a disc of radius at most " + g6(largest) +
                                " units\n";
    EXPECT_EQ(r.out.find(refusal) != std::string::npos, c.status != 0) << c.radius << r.out;
  }
}

// Nodes within a thousandth of the spacing of their places read as the
// grid they stand on; a node farther off is refused.
TEST(PressmapDeckKind, JitteredGridsReadAsTheirGrid) {
  std::mt19937 rng(40);
  std::uniform_real_distribution<double> jitter(-2e-6, 2e-6);
  std::vector<double> values(1600);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = 1.0 + static_cast<double>(i % 7);
  fixtures::GridDeck jittered = fixtures::gridDeck(40, 40, 0.0, 0.0, 0.1, 0.1, 1, values);
  for (auto& n : jittered.nodes) {
    n.x += jitter(rng);
    n.y += jitter(rng);
  }
  fixtures::GridDeck off = fixtures::gridDeck(40, 40, 0.0, 0.0, 0.1, 0.1, 1, values);
  off.nodes[85].x += 2e-4;
  struct Case {
    const char* name;
    fixtures::GridDeck deck;
    int status;
    std::string line;
  } cases[] = {
      {"40 x 40 at 0.1, up to 2e-6 off", jittered, 0, "grid : 40 x 40 nodes, spacing 0.1 x 0.1 units\n"},
      {"one node 2e-3 spacings off", off, -7,
       "Deck 1 of j.k holds no regular grid: node 86 is off the equally spaced columns and rows\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("j.k", fixtures::deckText(c.deck.nodes, c.deck.shells));
    const auto r = run(PRESSMAP_EXE, {"j.k"}, dir.path());
    EXPECT_EQ(r.status, c.status) << c.name << r.out;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << c.name << r.out;
  }
}

}  // namespace
