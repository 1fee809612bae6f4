// pressmap's contact force lines and JSON members on decks whose force the
// tests know: a uniform patch under each pair of units, a spherical cap on a
// disc deck with -radius, no contact, and a force beyond the doubles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures.h"
#include "run.h"

namespace {

using testsupport::run;
using testsupport::TempDir;

constexpr double kPi = 3.14159265358979323846;

std::string g6(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// The text of member `key` of the JSON object `object` ("" for the top
// one): the writer puts one member a line, `"key": value`.
std::string member(const std::string& json, const std::string& object, const std::string& key) {
  std::size_t from = 0;
  if (!object.empty()) {
    from = json.find("\"" + object + "\": {");
    if (from == std::string::npos) return "(no " + object + ")";
  }
  const std::string tag = "\"" + key + "\": ";
  const std::size_t at = json.find(tag, from);
  if (at == std::string::npos) return "(no " + key + ")";
  const std::size_t start = at + tag.size();
  std::size_t end = json.find_first_of(",\n", start);
  return json.substr(start, end - start);
}
double number(const std::string& json, const std::string& object, const std::string& key) {
  return std::strtod(member(json, object, key).c_str(), nullptr);
}

// 6 x 4 nodes at x 0..5, y 0..3 (cells of 1): a 4 x 2 patch at 2 from
// x 1 to 4, y 1 to 2, the rest 0.1, below the film deck's default
// threshold. With -pixel 0.5: 8 cells of 0.25 at 2, a force of 4, the
// centre at (2.5, 1.5) times 0.5.
std::string patchDeck() {
  std::vector<double> v(24, 0.1);
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 4; ++c) v[static_cast<std::size_t>(r * 6 + c)] = 2.0;
  const auto g = fixtures::gridDeck(6, 4, 0.0, 0.0, 1.0, 1.0, 1, v);
  return fixtures::deckText(g.nodes, g.shells);
}

TEST(PressmapForce, PatchForceInTheUnitsOfEachPair) {
  struct Case {
    std::vector<std::string> args;
    std::string force;  // the printed line
    std::string unit;   // the JSON's "force unit"
    std::string centre;
  } cases[] = {
      {{"-unit", "MPa", "-pixel", "0.5", "mm"}, "contact force : 4 MPa mm^2 = 4 N\n", "\"N\"",
       "centre of pressure : x 1.25, y 0.75 mm\n"},
      {{"-unit", "kPa", "-pixel", "0.5", "mm"}, "contact force : 4 kPa mm^2 = 4 mN\n", "\"mN\"",
       "centre of pressure : x 1.25, y 0.75 mm\n"},
      {{"-unit", "Pa", "-pixel", "0.5", "m"}, "contact force : 4 Pa m^2 = 4 N\n", "\"N\"",
       "centre of pressure : x 1.25, y 0.75 m\n"},
      {{"-unit", "Pa", "-pixel", "0.5", "mm"}, "contact force : 4 Pa mm^2 = 4 \u00b5N\n", "\"\u00b5N\"",
       "centre of pressure : x 1.25, y 0.75 mm\n"},
      {{"-unit", "MPa", "-pixel", "0.5", "cm"}, "contact force : 4 MPa cm^2\n", "\"MPa cm^2\"",
       "centre of pressure : x 1.25, y 0.75 cm\n"},
      {{"-pixel", "0.5", "mm"}, "contact force : 4 (pressure unit) mm^2\n", "\"(pressure unit) mm^2\"",
       "centre of pressure : x 1.25, y 0.75 mm\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("f.k", patchDeck());
    std::vector<std::string> args = {"f.k", "-json", "f.json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = run(PRESSMAP_EXE, args, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    // After the mean contact pressure, the force and then its centre.
    EXPECT_NE(r.out.find("mean contact pressure : 2\n" + c.force + c.centre), std::string::npos)
        << c.force << r.out;
    const std::string json = dir.read("f.json");
    EXPECT_EQ(member(json, "", "contact force"), "4") << json;
    EXPECT_EQ(member(json, "", "force unit"), c.unit) << json;
    EXPECT_EQ(member(json, "centre of pressure", "x"), "1.25") << json;
    EXPECT_EQ(member(json, "centre of pressure", "y"), "0.75") << json;
    EXPECT_EQ(member(json, "", "force on the sphere"), "(no force on the sphere)");
  }
}

// A cap of 60 degrees at pressure 2 on the 200 x 200 disc deck of a
// hemisphere of radius 20 (bins beyond the disc hold 500, empty ones 1e-6):
// the force on the sphere is pi p r^2 sin^2 theta along the pole, within
// the 0.8 % the README gives the area at this size (see the library's
// test); the map's own force is that of the flat cells, beside it.
TEST(PressmapForce, CapOnTheSphereIsPiPR2Sin2ThetaFromThePole) {
  const int n = 200;
  const double r = 20.0, p = 2.0, theta = kPi / 3.0;
  const double rim = 2.0 * r * std::atan(std::sqrt(0.5)), d = 2.0 * rim / n;
  const double edge = 2.0 * r * std::atan(std::sin(theta / 2.0));
  std::vector<double> v(static_cast<std::size_t>(n * n));
  int inCap = 0;
  for (int row = 0; row < n; ++row)
    for (int c = 0; c < n; ++c) {
      const double x = -rim + (c + 0.5) * d, y = -rim + (row + 0.5) * d;
      const double rho = std::hypot(x, y);
      double& at = v[static_cast<std::size_t>(row * n + c)];
      at = rho > rim ? 500.0 : rho <= edge ? p : 1e-6;
      inCap += rho <= edge;
    }
  TempDir dir;
  const auto g = fixtures::gridDeck(n, n, -rim + d / 2, -rim + d / 2, d, d, 1, v);
  dir.write("cap.k", fixtures::deckText(g.nodes, g.shells));
  const auto res = run(PRESSMAP_EXE, {"cap.k", "-radius", "20", "-pixel", "1", "mm", "-unit", "MPa", "-json", "c.json"},
                       dir.path());
  ASSERT_EQ(res.status, 0) << res.out;
  const std::string json = dir.read("c.json");
  const double exact = kPi * p * r * r * std::sin(theta) * std::sin(theta);
  const double magnitude = number(json, "force on the sphere", "magnitude");
  EXPECT_NEAR(magnitude / exact, 1.0, 0.008) << json;
  EXPECT_LT(number(json, "force on the sphere", "angle from the pole"), 1e-6);
  EXPECT_NEAR(number(json, "force on the sphere", "z"), -magnitude, 1e-9 * magnitude);
  EXPECT_NEAR(number(json, "force on the sphere", "x"), 0.0, 1e-9 * magnitude);
  EXPECT_NEAR(number(json, "force on the sphere", "y"), 0.0, 1e-9 * magnitude);
  // The flat map: the cap's nodes times their cells, centred on the pole.
  const double flat = p * inCap * d * d;
  EXPECT_NEAR(number(json, "", "contact force"), flat, 1e-6 * flat);
  EXPECT_NEAR(number(json, "centre of pressure", "x"), 0.0, 1e-6);
  const std::string lines =
      "contact force : " + g6(number(json, "", "contact force")) + " MPa mm^2 = " +
      g6(number(json, "", "contact force")) + " N\n";
  EXPECT_NE(res.out.find(lines), std::string::npos) << lines << res.out;
  const std::string sphere = "force on the sphere : " + g6(magnitude) + " MPa mm^2 = " + g6(magnitude) + " N, " +
                             g6(number(json, "force on the sphere", "angle from the pole")) +
                             " degrees from the pole\nforce on the sphere along x, y, z : ";
  EXPECT_NE(res.out.find("(radius 20 mm)\n" + sphere), std::string::npos) << sphere << res.out;
}

// Nothing above the threshold: a force of 0, no centre, no direction.
TEST(PressmapForce, WithoutContactNoCentreAndNoDirection) {
  TempDir dir;
  const auto disc = fixtures::discDeck();
  dir.write("d.k", fixtures::deckText(disc.nodes, disc.shells));
  const auto r = run(PRESSMAP_EXE, {"d.k", "-threshold", "10", "-radius", "3", "-json", "d.json"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("contact force : 0 (pressure unit) units^2\n"
                       "centre of pressure : none (no contact force above 0)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("force on the sphere : 0 (pressure unit) units^2, no direction (no force)\n"
                       "force on the sphere along x, y, z : 0, 0, 0 (pressure unit) units^2 (z from the "
                       "sphere's centre to the pole)\n"),
            std::string::npos)
      << r.out;
  const std::string json = dir.read("d.json");
  EXPECT_EQ(member(json, "centre of pressure", "x"), "null");
  EXPECT_EQ(member(json, "force on the sphere", "angle from the pole"), "null");
  EXPECT_EQ(member(json, "force on the sphere", "magnitude"), "0");
}

// With -diff each deck gives its force, and the JSON holds the other's too.
TEST(PressmapForce, BothDecksOfADifferenceGiveTheirForce) {
  TempDir dir;
  dir.write("f.k", patchDeck());
  const auto r = run(PRESSMAP_EXE, {"f.k", "-diff", "f.k", "-json", "f.json"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string line = "contact force : 16 (pressure unit) units^2\ncentre of pressure : x 2.5, y 1.5 units\n";
  const std::size_t first = r.out.find(line);
  ASSERT_NE(first, std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line, first + 1), std::string::npos) << r.out;
  EXPECT_EQ(member(dir.read("f.json"), "difference with file", "contact force"), "16");
}

// Cells beyond the doubles, their contact area, or a force or centre whose
// sums are: the refusal with its line, status -18, before anything is
// written, no "inf" and no force. The patch's 8 contact nodes of 2: cells
// of 1e200 square are 1e400; of 5e153, 8 of 2.5e307 make 2e308; of 4e153,
// 8 of 1.6e307 make 1.28e308, a number, but their force 16 x 1.6e307 is
// not (the largest double is 1.8e308); with cells
// of 1e150 the force is, but times places of 1e150 and more the moments
// are not.
TEST(PressmapForce, AForceOrACentreBeyondTheDoublesIsRefused) {
  struct Case {
    const char* pixel;
    const char* after;  // the line before the refusal
    const char* line;
  } cases[] = {
      {"1e200", "kind : film deck (holds no outside mark 500)\n",
       "The area of a cell of deck 1 of f.k is beyond the range of numbers: cells of 1e+200 x 1e+200 "
       "mm\n"},
      {"5e153", "Computing figures ...\n",
       "The contact area of deck 1 of f.k is beyond the range of numbers: 8 cells of 5e+153 x 5e+153 "
       "mm\n"},
      {"4e153", "mean contact pressure : 2\n",
       "The contact force of deck 1 of f.k is beyond the range of numbers: pressures up to 2 on "
       "cells of 4e+153 x 4e+153 mm\n"},
      {"1e150", "mean contact pressure : 2\n",
       "The centre of pressure of deck 1 of f.k is beyond the range of numbers: pressures up to 2 on "
       "cells of 1e+150 x 1e+150 mm\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixel);
    TempDir dir;
    dir.write("f.k", patchDeck());
    const auto r = run(PRESSMAP_EXE, {"f.k", "-pixel", c.pixel, "mm", "-json", "f.json"}, dir.path());
    EXPECT_EQ(r.status, -18) << r.out;
    EXPECT_NE(r.out.find(std::string(c.after) + c.line), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("contact force :"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("inf"), std::string::npos) << r.out;
    EXPECT_FALSE(dir.exists("out.png"));
    EXPECT_FALSE(dir.exists("f.json"));
  }
}

}  // namespace
