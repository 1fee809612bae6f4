// pressmap -mask on a film deck that rawgrid made of a raw, with the mask
// filmscan writes beside it: the nodes off the film are in no figure and
// marked outside, each mask pixel on the node of its own pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "footprint.h"
#include "run.h"

namespace {

using testsupport::RunResult;
using testsupport::TempDir;

bool has(const RunResult& r, const std::string& text) { return r.out.find(text) != std::string::npos; }

std::string g6(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// A 7 x 5 raw whose bytes fall to the right and down, with the darkest
// pixel (0, the highest pressure) off the film in the bottom-left corner,
// and a film that leaves out the left column, the bottom row and the
// top-right corner: no mirror or turn of the mask fits the film.
constexpr int kW = 7, kH = 5;
int byteAt(int i, int j) { return i == 0 && j == kH - 1 ? 0 : 255 - 20 * i - 7 * j; }
bool filmAt(int i, int j) { return i >= 1 && j <= kH - 2 && !(i == kW - 1 && j == 0); }
// rawgrid's default calibration.
double pressureOf(int byte) { return (256 - byte) * 0.0178 + 0.3097; }

struct Film {
  std::string raw, mask;
};
Film film() {
  Film f;
  for (int j = 0; j < kH; ++j)
    for (int i = 0; i < kW; ++i) {
      f.raw.push_back(static_cast<char>(byteAt(i, j)));
      f.mask.push_back(static_cast<char>(filmAt(i, j) ? 255 : 0));
    }
  return f;
}

class PressmapMask : public ::testing::Test {
 protected:
  void SetUp() override {
    const Film f = film();
    dir.write("film.raw", f.raw);
    dir.write("film.mask.raw", f.mask);
    const RunResult r = testsupport::run(RAWGRID_EXE, {"film.raw", "-res", std::to_string(kW),
                                                       std::to_string(kH), "-o", "film.k"},
                                         dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
  }
  RunResult pressmap(std::vector<std::string> args) const {
    args.insert(args.begin(), "film.k");
    return testsupport::run(PRESSMAP_EXE, args, dir.path());
  }
  TempDir dir;
};

TEST_F(PressmapMask, FiguresCountOnlyTheFilm) {
  // The figures of the film's pixels alone, from the bytes.
  int onFilm = 0, contact = 0;
  double sum = 0.0, low = 1e300, high = -1e300, peakX = 0.0, peakY = 0.0;
  for (int j = 0; j < kH; ++j)
    for (int i = 0; i < kW; ++i) {
      if (!filmAt(i, j)) continue;
      ++onFilm;
      const double p = pressureOf(byteAt(i, j));
      low = std::fmin(low, p);
      if (p > high) {
        high = p;
        peakX = i - (kW - 1) / 2.0;         // rawgrid centres the grid on the origin,
        peakY = (kH - 1) / 2.0 - j;         // the raw's first row at the top
      }
      if (p > 0.3275) {
        ++contact;
        sum += p;
      }
    }
  const RunResult r = pressmap({"-mask", "film.mask.raw", "-csv", "nodes.csv", "-json", "f.json"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r, "film footprint (mask) : film.mask.raw\n")) << r.out;
  EXPECT_TRUE(has(r, "film footprint : film.mask.raw, " + std::to_string(onFilm) + " of 35 nodes "
                     "on the film (" + std::to_string(onFilm) + " units^2), " +
                     std::to_string(35 - onFilm) + " off it: not measured\n"))
      << r.out;
  EXPECT_TRUE(has(r, "pressure range : " + g6(low) + " to " + g6(high) + "\n")) << r.out;
  EXPECT_TRUE(has(r, "peak pressure : " + g6(high) + " at x " + g6(peakX) + ", y " + g6(peakY) +
                     " units\n"))
      << r.out;
  EXPECT_TRUE(has(r, "contact area : " + std::to_string(contact) + " units^2 (" +
                     std::to_string(contact) + " nodes of 1 x 1 units)\n"))
      << r.out;
  EXPECT_TRUE(has(r, "mean contact pressure : " + g6(sum / contact) + "\n")) << r.out;

  EXPECT_NE(dir.read("f.json").find("\"film footprint\": {\n    \"mask\": \"film.mask.raw\",\n"
                                    "    \"nodes on the film\": " + std::to_string(onFilm) +
                                    ",\n    \"nodes off the film\": " + std::to_string(35 - onFilm) +
                                    ",\n    \"area\": " + std::to_string(onFilm) + "\n  },\n"),
            std::string::npos)
      << dir.read("f.json");

  // Each node's mark: outside exactly where the mask has no film.
  std::istringstream csv(dir.read("nodes.csv"));
  std::string line;
  std::getline(csv, line);  // the header
  int rows = 0;
  while (std::getline(csv, line)) {
    double x = 0.0, y = 0.0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf", &x, &y), 2) << line;
    const int i = static_cast<int>(std::lround(x + (kW - 1) / 2.0));
    const int j = static_cast<int>(std::lround((kH - 1) / 2.0 - y));
    const bool outside = line.size() > 8 && line.compare(line.size() - 8, 8, ",outside") == 0;
    EXPECT_EQ(outside, !filmAt(i, j)) << line;
    ++rows;
  }
  EXPECT_EQ(rows, kW * kH);
}

// A mask an image editor softened: 128 and above is film, below it none.
TEST_F(PressmapMask, SoftEdgeSplitsHalfway) {
  ASSERT_EQ(pressmap({"-mask", "film.mask.raw", "-csv", "hard.csv"}).status, 0);
  std::string soft = film().mask;
  for (char& b : soft) b = static_cast<char>(b == '\0' ? 127 : 128);
  dir.write("soft.raw", soft);
  const RunResult r = pressmap({"-mask", "soft.raw", "-csv", "soft.csv"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(dir.read("soft.csv"), dir.read("hard.csv"));
}

// With -diff the mask applies to both decks: only the film is compared.
TEST_F(PressmapMask, DifferenceComparesOnlyTheFilm) {
  int onFilm = 0;
  for (int j = 0; j < kH; ++j)
    for (int i = 0; i < kW; ++i) onFilm += filmAt(i, j);
  const RunResult r = pressmap({"-mask", "film.mask.raw", "-diff", "film.k"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r, "compared : " + std::to_string(onFilm) + " nodes with a pressure in both decks\n"))
      << r.out;
}

TEST_F(PressmapMask, WithoutTheMaskThePeakOffTheFilmCounts) {
  const RunResult r = pressmap({});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r, "peak pressure : " + g6(pressureOf(0)) + " at x -3, y -2 units\n")) << r.out;
}

// A mask that is not the deck's size, or that holds no film, is refused
// before any file is written.
TEST_F(PressmapMask, RefusedMasksWriteNothing) {
  struct Case {
    const char* name;
    std::string mask;
    int status;
    std::string line;
  };
  const std::string whole = film().mask;
  const std::vector<Case> cases = {
      {"Short", whole.substr(0, 34), -8,
       "Mask m.raw does not fit the grid of deck 1 of film.k: it holds 34 bytes, and the grid's "
       "7 x 5 nodes take one byte each (35): give the mask filmscan wrote with this film's raw\n"},
      {"Long", whole + '\xff', -8, "it holds more than 35 bytes, and the grid's 7 x 5 nodes"},
      {"Empty", "", -8, "it holds 0 bytes"},
      {"NoFilm", std::string(35, '\0'), -9, "film footprint : m.raw, 0 of 35 nodes on the film"},
  };
  for (const Case& c : cases) {
    dir.write("m.raw", c.mask);
    const RunResult r = pressmap({"-mask", "m.raw", "-o", "x.png", "-json", "x.json"});
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out;
    EXPECT_TRUE(has(r, c.line)) << c.name << "\n" << r.out;
    EXPECT_FALSE(dir.exists("x.png")) << c.name;
    EXPECT_FALSE(dir.exists("x.json")) << c.name;
  }
  const RunResult missing = pressmap({"-mask", "none.raw"});
  EXPECT_EQ(missing.status, -13) << missing.out;
}

// The library's footprint as the next program reads it, node by node: a
// 3 x 2 grid, the mask's top row on the grid's top row (r = 1).
TEST(Footprint, CoversTheNodeOfEachMaskPixel) {
  maps::Grid grid;
  grid.nx = 3;
  grid.ny = 2;
  grid.dx = grid.dy = 1.0;
  TempDir dir;
  dir.write("m.raw", std::string("\xff\0\0\x80\xff\x7f", 6));
  FILE* in = std::fopen(dir.file("m.raw").c_str(), "rb");
  ASSERT_NE(in, nullptr);
  const maps::FootprintRead read = maps::readFootprint(in, "m.raw", grid, 1, "film.k");
  std::fclose(in);
  ASSERT_EQ(read.status, maps::ok);
  const bool expected[2][3] = {{true, true, false},    // r 0: the mask's bottom row
                               {true, false, false}};  // r 1: its top row
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(read.footprint.covers(c, r), expected[r][c]) << c << " " << r;
  EXPECT_EQ(read.footprint.onFilm, 3u);
}

}  // namespace
