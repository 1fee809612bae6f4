// What pressmap writes besides its picture, and how its files survive a
// failed run: the JSON figures read back by a parser of the test's own, the
// CSV rows, the deck list, the picture to scale, and writes past a size
// limit, into a full device and to a full standard output.
#include <iconv.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixtures.h"
#include "run.h"

namespace {

using testsupport::namesIn;
using testsupport::run;
using testsupport::TempDir;

std::string plateText() {
  const auto g = fixtures::plateDeck();
  return fixtures::deckText(g.nodes, g.shells);
}

// A small JSON reader: objects, strings (with the escapes the writer may
// use), numbers, null. Leaves are kept under their dotted path, numbers as
// the text they were written with.
class Json {
 public:
  explicit Json(const std::string& text) : s_(text) {
    skip();
    value("");
    skip();
    ok_ = ok_ && at_ == s_.size();
  }
  bool ok() const { return ok_; }
  const std::map<std::string, std::string>& leaves() const { return leaves_; }
  double number(const std::string& path) const {
    const auto f = leaves_.find(path);
    if (f == leaves_.end()) {
      ADD_FAILURE() << "no " << path;
      return 0.0;
    }
    return std::strtod(f->second.c_str(), nullptr);
  }

 private:
  void skip() {
    while (at_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[at_]))) ++at_;
  }
  bool eat(char c) {
    skip();
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  std::string string() {
    std::string out;
    if (!eat('"')) return ok_ = false, out;
    while (at_ < s_.size() && s_[at_] != '"') {
      if (s_[at_] == '\\') {
        ++at_;
        if (s_[at_] == 'u') {
          out += static_cast<char>(std::stoi(s_.substr(at_ + 1, 4), nullptr, 16));
          at_ += 4;
        } else {
          out += s_[at_];
        }
      } else {
        out += s_[at_];
      }
      ++at_;
    }
    ++at_;
    return out;
  }
  void value(const std::string& path) {
    skip();
    if (at_ >= s_.size()) {
      ok_ = false;
      return;
    }
    if (s_[at_] == '{') {
      ++at_;
      if (eat('}')) return;
      do {
        skip();
        const std::string key = string();
        if (!eat(':')) ok_ = false;
        value(path.empty() ? key : path + "." + key);
      } while (ok_ && eat(','));
      if (!eat('}')) ok_ = false;
    } else if (s_[at_] == '"') {
      leaves_[path] = string();
    } else if (s_.compare(at_, 4, "null") == 0) {
      leaves_[path] = "null";
      at_ += 4;
    } else {
      const char* start = s_.c_str() + at_;
      char* end = nullptr;
      std::strtod(start, &end);
      if (end == start) {
        ok_ = false;
        return;
      }
      leaves_[path] = std::string(start, static_cast<std::size_t>(end - start));
      at_ += static_cast<std::size_t>(end - start);
    }
  }

  std::string s_;
  std::size_t at_ = 0;
  bool ok_ = true;
  std::map<std::string, std::string> leaves_;
};

std::string g6(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

TEST(PressmapOutputs, JsonHoldsThePrintedFiguresInFullPrecision) {
  TempDir dir;
  const auto disc = fixtures::discDeck();
  dir.write("p.k", fixtures::deckText(disc.nodes, disc.shells));
  const auto r = run(PRESSMAP_EXE,
                     {"p.k", "-json", "f.json", "-pixel", "0.5", "mm", "-unit", "MPa", "-radius", "3"},
                     dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("figures written to file : f.json\n"), std::string::npos);
  const Json j(dir.read("f.json"));
  ASSERT_TRUE(j.ok()) << dir.read("f.json");
  // Each printed figure, as printed, equals the JSON value printed the same way.
  const std::string lines =
      "grid : 4 x 4 nodes, spacing " + g6(j.number("grid.spacing x")) + " x " + g6(j.number("grid.spacing y")) +
      " mm\nx from " + g6(j.number("x from")) + " to " + g6(j.number("x to")) + " mm, y from " +
      g6(j.number("y from")) + " to " + g6(j.number("y to")) + " mm\nnodes : " +
      j.leaves().at("nodes.with a pressure") + " with a pressure, " + j.leaves().at("nodes.outside the disc") +
      " outside the disc, " + j.leaves().at("nodes.in no shell") + " in no shell\n";
  EXPECT_NE(r.out.find(lines), std::string::npos) << lines << r.out;
  for (const std::string& line :
       {"pressure range : " + g6(j.number("pressure range.low")) + " to " + g6(j.number("pressure range.high")) + "\n",
        "peak pressure : " + g6(j.number("peak pressure.value")) + " at x " + g6(j.number("peak pressure.x")) +
            ", y " + g6(j.number("peak pressure.y")) + " mm\n",
        "contact area : " + g6(j.number("contact area")) + " mm^2 (" + j.leaves().at("contact nodes") + " nodes",
        "contact area on the sphere : " + g6(j.number("contact area on the sphere")) + " mm^2",
        "mean contact pressure : " + g6(j.number("mean contact pressure")) + "\n",
        "contact threshold : above " + g6(j.number("contact threshold")) + " ("}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  }
  // Full precision: 16 / 7 by hand, not its 6 printed digits.
  EXPECT_EQ(j.number("mean contact pressure"), 16.0 / 7.0);
  EXPECT_EQ(j.leaves().at("nodes.outside the disc"), "4");
  EXPECT_EQ(j.leaves().at("input file"), "p.k");
  EXPECT_EQ(j.leaves().at("kind"), "disc deck");
  EXPECT_EQ(j.leaves().at("pressure unit"), "MPa");
  EXPECT_EQ(j.leaves().at("length unit"), "mm");
}

TEST(PressmapOutputs, JsonOfADifferenceNamesBothDecks) {
  TempDir dir;
  std::vector<double> other = fixtures::kPlateValues;
  other[8] = 6.0;
  const auto g = fixtures::plateDeck(other);
  dir.write("p.k", plateText());
  dir.write("q.k", fixtures::deckText(g.nodes, g.shells));
  const auto r = run(PRESSMAP_EXE, {"p.k", "-diff", "q.k", "-json", "d.json", "-threshold", "4"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  const Json j(dir.read("d.json"));
  ASSERT_TRUE(j.ok()) << dir.read("d.json");
  EXPECT_EQ(j.leaves().at("difference with file.input file"), "q.k");
  EXPECT_EQ(j.number("difference with file.peak pressure.value"), 6.0);
  EXPECT_EQ(j.number("compared"), 9.0);
  EXPECT_EQ(j.number("largest difference.value"), -4.0);
  EXPECT_EQ(j.number("root-mean-square difference"), std::sqrt(16.0 / 9.0));
  EXPECT_EQ(j.leaves().at("mean contact pressure"), "null");  // nothing above 4 in p.k
}

// Whether `text` is valid UTF-8, by the C library's own converter.
bool validUtf8(const std::string& text) {
  iconv_t cd = iconv_open("UTF-8", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = text, out(text.size() * 4 + 4, '\0');
  char* from = in.data();
  char* to = out.data();
  std::size_t left = in.size(), room = out.size();
  const bool whole = iconv(cd, &from, &left, &to, &room) != static_cast<std::size_t>(-1) && left == 0;
  iconv_close(cd);
  return whole;
}

// A deck from a folder of Latin-1 names: the JSON stays valid UTF-8 and
// gives the name back as its Latin-1 characters.
TEST(PressmapOutputs, JsonOfALatin1FileNameIsValidUtf8) {
  ASSERT_FALSE(validUtf8("m\xe9sure.k"));  // the check itself tells
  TempDir dir;
  const std::string name = "m\xe9sure.k";
  dir.write(name, plateText());
  const auto r = run(PRESSMAP_EXE, {name, "-json", "f.json", "-unit", "\xb5m"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string text = dir.read("f.json");
  EXPECT_TRUE(validUtf8(text)) << text;
  EXPECT_NE(text.find("\"input file\": \"m\\u00e9sure.k\""), std::string::npos) << text;
  const Json j(text);
  ASSERT_TRUE(j.ok()) << text;
  EXPECT_EQ(j.leaves().at("input file"), name);
  EXPECT_EQ(j.leaves().at("pressure unit"), "\xb5m");
}

TEST(PressmapOutputs, CsvHasOneRowPerNode) {
  TempDir dir;
  auto g = fixtures::plateDeck();
  g.shells.resize(3);  // node (2, 2) is in no shell
  dir.write("p.k", fixtures::deckText(g.nodes, g.shells));
  const auto r = run(PRESSMAP_EXE, {"p.k", "-csv", "n.csv", "-pixel", "0.5", "mm"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(dir.read("n.csv"),
            "x,y,pressure,mark\n"
            "-1,-0.5,9.9999999999999995e-07,pressure\n0,-0.5,1,pressure\n1,-0.5,0.32750000000000001,pressure\n"
            "-1,0,2,pressure\n0,0,3,pressure\n1,0,1,pressure\n"
            "-1,0.5,4,pressure\n0,0.5,9.9999999999999995e-07,pressure\n1,0.5,,none\n");
}

TEST(PressmapOutputs, ListNamesEveryDeckAndDrawsNothing) {
  TempDir dir;
  const std::string plate = plateText();
  const auto g = fixtures::plateDeck();
  dir.write("d.k", plate + "stray line\n" + fixtures::deckText(g.nodes, g.shells, false));
  const auto r = run(PRESSMAP_EXE, {"d.k", "-list"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "\ninput file : d.k\nlist : the decks of the file, no picture\n"
            "decks of d.k : 2\n"
            "deck 1 : lines 1 to 23, complete, 9 nodes, 4 shells\n"
            "deck 2 : lines 25 to 46, incomplete (no *END line), 9 nodes, 4 shells\n");
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"d.k"});
}

// A deck cut inside a shell's pair of lines (a run that failed while it
// wrote) counts the cut shell as one, as whole pairs count.
TEST(PressmapOutputs, ListCountsAShellCutInsideItsPairAsOne) {
  const std::string plate = plateText();
  // The plate's lines: 1 to 3 head, 4 to 12 nodes, 13 and 14 the shell
  // block's head, then each shell's connectivity and thickness lines.
  std::vector<std::size_t> ends;  // where each line ends, behind its '\n'
  for (std::size_t at = plate.find('\n'); at != std::string::npos; at = plate.find('\n', at + 1))
    ends.push_back(at + 1);
  struct Case {
    const char* name;
    std::size_t bytes;
    const char* line;
  } cases[] = {
      {"behind the second pair", ends[17], "deck 1 : lines 1 to 18, incomplete (no *END line), 9 nodes, 2 shells\n"},
      {"behind a connectivity line", ends[18], "deck 1 : lines 1 to 19, incomplete (no *END line), 9 nodes, 3 shells\n"},
      {"inside a thickness line", ends[18] + 20, "deck 1 : lines 1 to 20, incomplete (no *END line), 9 nodes, 3 shells\n"},
      {"inside a connectivity line", ends[17] + 10, "deck 1 : lines 1 to 19, incomplete (no *END line), 9 nodes, 3 shells\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("cut.k", plate.substr(0, c.bytes));
    const auto r = run(PRESSMAP_EXE, {"cut.k", "-list"}, dir.path());
    EXPECT_EQ(r.status, 0) << c.name << r.out;
    EXPECT_NE(r.out.find("decks of cut.k : 1\n" + std::string(c.line)), std::string::npos) << c.name << r.out;
  }
}

// The map of a grid whose spacings differ keeps the grid's proportions.
TEST(PressmapOutputs, StretchedGridIsDrawnToScale) {
  TempDir dir;
  std::vector<double> values(12);
  for (int i = 0; i < 12; ++i) values[static_cast<std::size_t>(i)] = 1.0 + i;
  const auto g = fixtures::gridDeck(4, 3, 0.0, 0.0, 3.0, 1.0, 1, values);
  dir.write("s.k", fixtures::deckText(g.nodes, g.shells));
  const auto r = run(PRESSMAP_EXE, {"s.k", "-scale", "2"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  fixtures::Png png;
  ASSERT_TRUE(fixtures::readPng(dir.file("out.png"), png));
  // The map is the block of coloured pixels from the top left corner inward.
  const auto white = maps::kBackground;
  int left = 0, top = 0;
  while (png.at(left, png.height / 3) == white) ++left;
  while (png.at(left + 1, top) == white) ++top;
  int right = left, bottom = top;
  while (png.at(right, top + 1) != white) ++right;
  while (png.at(left + 1, bottom) != white) ++bottom;
  const double width = right - left, height = bottom - top;
  EXPECT_NEAR(width, height * (4 * 3.0) / (3 * 1.0), 1.0) << width << " x " << height;
}

// -contour draws the contact boundary between nodes: a line along the side
// between a node in contact and one that is not, none inside a node or
// between two nodes in contact.
TEST(PressmapOutputs, ContourLinesTheContactBoundary) {
  TempDir dir;
  dir.write("p.k", plateText());
  // Above 1.5 on the plate: (0, 1), (1, 1), (0, 2) and (2, 2).
  const auto plain = run(PRESSMAP_EXE, {"p.k", "-threshold", "1.5", "-scale", "2", "-o", "a.png"}, dir.path());
  const auto lined =
      run(PRESSMAP_EXE, {"p.k", "-threshold", "1.5", "-scale", "2", "-contour", "-o", "b.png"}, dir.path());
  ASSERT_EQ(plain.status, 0) << plain.out;
  ASSERT_EQ(lined.status, 0) << lined.out;
  EXPECT_NE(lined.out.find("contour : the contact boundary\n"), std::string::npos);
  fixtures::Png a, b;
  ASSERT_TRUE(fixtures::readPng(dir.file("a.png"), a));
  ASSERT_TRUE(fixtures::readPng(dir.file("b.png"), b));
  ASSERT_EQ(a.width, b.width);
  // The map (360 x 180 pixels at -scale 2, nodes of 120 x 60) is the
  // leftmost thing in the picture, its top left corner the first pixel that
  // is not white in its first column.
  int left = 0;
  while (left < a.width && a.at(left, a.height / 4) == maps::kBackground) ++left;
  int top = 0;
  while (top < a.height && a.at(left, top) == maps::kBackground) ++top;
  const int column = 120;
  const int y = top + 90;  // the middle row of nodes
  const int edge = left + 2 * column;  // between (1, 1) and (2, 1)
  EXPECT_TRUE(b.at(edge, y) != a.at(edge, y) || b.at(edge - 1, y) != a.at(edge - 1, y));
  EXPECT_EQ(b.at(edge - column / 2, y), a.at(edge - column / 2, y));  // inside the node
  // Between (0, 1) and (1, 1), both in contact: no line.
  EXPECT_EQ(b.at(left + column, y), a.at(left + column, y));
  EXPECT_EQ(b.at(left + column - 1, y), a.at(left + column - 1, y));
}

TEST(PressmapOutputs, RadiusOnAFilmDeckIsPassedOverWithAWarning) {
  TempDir dir;
  std::vector<double> film = fixtures::kPlateValues;
  film[2] = 0.3275;
  const auto g = fixtures::plateDeck(film);
  dir.write("f.k", fixtures::deckText(g.nodes, g.shells));
  const auto r = run(PRESSMAP_EXE, {"f.k", "-radius", "20"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" Warning-deck 1 of f.k is a film deck, no flattened sphere: -radius is passed over\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("on the sphere"), std::string::npos);
}

// A file-size limit cuts every write; the earlier picture stays whole.
TEST(PressmapOutputs, FailedWritesLeaveEarlierFilesAsTheyWere) {
  std::vector<double> noise(1600);
  unsigned x = 12345;
  for (double& v : noise) v = (x = x * 1103515245u + 12345u) % 1000 / 100.0;
  const auto g = fixtures::gridDeck(40, 40, 0.0, 0.0, 1.0, 1.0, 1, noise);
  const std::string deck = fixtures::deckText(g.nodes, g.shells);
  const std::string earlier(5000, 'e');
  struct Case {
    const char* name;
    std::string command;
    std::string line;
  } cases[] = {
      {"size limit on the picture", "ulimit -f 1; exec \"$0\" n.k -scale 8", "Failure writing file out.png\n"},
      {"size limit on the nodes", "ulimit -f 4; exec \"$0\" n.k -scale 1 -csv out.png -o small.png",
       "Failure writing file "},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("n.k", deck);
    dir.write("out.png", earlier);
    // An ignored SIGXFSZ stays ignored through exec: the write fails instead.
    const auto r = run("/bin/bash", {"-c", "trap '' XFSZ; " + c.command, PRESSMAP_EXE}, dir.path());
    EXPECT_EQ(r.status, -15) << c.name << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << c.name << "\n" << r.out;
    EXPECT_EQ(dir.read("out.png"), earlier) << c.name;
    std::set<std::string> names = namesIn(dir.path());
    names.erase("small.png");
    EXPECT_EQ(names, (std::set<std::string>{"n.k", "out.png"})) << c.name;
  }
}

TEST(PressmapOutputs, FullDeviceBehindALinkAndFullStandardOutputFail) {
  TempDir dir;
  dir.write("p.k", plateText());
  ASSERT_EQ(symlink("/dev/full", dir.file("full.png").c_str()), 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"p.k", "-o", "full.png"},
        std::vector<std::string>{"p.k", "-o", "a.png", "-json", "full.png"}}) {
    const auto r = run(PRESSMAP_EXE, args, dir.path());
    EXPECT_EQ(r.status, -15) << r.out;
    EXPECT_NE(r.out.find("Failure writing file full.png\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("figures written"), std::string::npos) << r.out;
    std::set<std::string> names = namesIn(dir.path());
    names.erase("a.png");
    EXPECT_EQ(names, (std::set<std::string>{"full.png", "p.k"}));
    char target[32] = {};
    ASSERT_GT(readlink(dir.file("full.png").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "/dev/full");
  }
  const auto r = run("/bin/bash", {"-c", "exec \"$0\" p.k > /dev/full", PRESSMAP_EXE}, dir.path());
  EXPECT_EQ(r.status, -15);
  EXPECT_EQ(r.err, "Failure writing file standard output\n");
}

}  // namespace
