// Bad inputs against pressmap, as a user would give them: every status it
// has, decks cut at every line and in the middle of each, garbage, empty
// files and directories, very long lines, numbers out of range, huge grids
// and pictures, option values that are option names. Every run must end by
// itself with one of pressmap's statuses and its line, with nothing on
// standard error, and leave its inputs byte for byte as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "run.h"

namespace {

// The lines that go with each status (one of them is printed).
const std::map<int, std::vector<std::string>>& statusLines() {
  static const std::map<int, std::vector<std::string>> lines = {
      {0, {"picture written to file : ", "decks of "}},
      {-1, {"Usage: pressmap "}},
      {-2, {"No complete deck (*KEYWORD ... *END) in ", "There is no deck "}},
      {-3, {" is incomplete: it has no *END line\n"}},
      {-4, {"No grid nodes (a *NODE block before the shells) in deck "}},
      {-5, {"No shells with pressures (*ELEMENT_SHELL_THICKNESS) in deck "}},
      {-6, {"Unreadable ", " has no thickness line behind it\n"}},
      {-7, {" holds no regular grid: "}},
      {-8, {"The decks are not on the same grid:\n"}},
      {-9, {" carries a pressure\n", "No node carries a pressure in both decks\n"}},
      {-10, {" is too large (at most 8192 a side); use a smaller -scale\n"}},
      {-13, {"Failure opening file "}},
      {-15, {"Failure writing file "}},
      {-16, {"Failure reading file "}},
  };
  return lines;
}

void expectStatusLine(const testsupport::RunResult& r) {
  const auto found = statusLines().find(r.status);
  ASSERT_NE(found, statusLines().end()) << "status " << r.status << " is none of pressmap's\n" << r.out;
  bool printed = false;
  for (const std::string& line : found->second) printed = printed || r.out.find(line) != std::string::npos;
  EXPECT_TRUE(printed) << r.out;
}

// A grid of nx x ny nodes one unit apart with one shell per cell, pressures
// rising by node, or all `pressure` when it is given.
std::string gridDeck(int nx, int ny, bool complete = true, double pressure = 0.0) {
  std::string s = "*KEYWORD\n*NODE\n";
  char line[128];
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) {
      std::snprintf(line, sizeof line, "%8d%16.8f%16.8f%16.8f\n", 1 + r * nx + c, 1.0 * c, 1.0 * r, 0.0);
      s += line;
    }
  s += "*ELEMENT_SHELL_THICKNESS\n";
  int e = 1;
  for (int r = 0; r + 1 < ny; ++r)
    for (int c = 0; c + 1 < nx; ++c) {
      const int n = 1 + r * nx + c;
      std::snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d\n", e++, 2, n, n + 1, n + 1 + nx, n + nx);
      s += line;
      if (pressure != 0.0)
        std::snprintf(line, sizeof line, "%16.8f%16.8f%16.8f%16.8f\n", pressure, pressure, pressure, pressure);
      else
        std::snprintf(line, sizeof line, "%16.8f%16.8f%16.8f%16.8f\n", 0.1 * n, 0.1 * (n + 1),
                      0.1 * (n + 1 + nx), 0.1 * (n + nx));
      s += line;
    }
  if (complete) s += "*END\n";
  return s;
}

// Bytes that no deck holds: a fixed pseudo-random stream, NUL bytes
// included; `plain` keeps out the keyword and comment marks.
std::string garbage(std::size_t size, bool plain = false) {
  std::mt19937 random(2463534242u);
  std::string s;
  while (s.size() < size) {
    const char c = static_cast<char>(random() & 0xff);
    s += plain && (c == '*' || c == '$') ? 'x' : c;
  }
  return s;
}

struct Row {
  std::string name;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> files;  // name, content ("/" for a directory)
  int status;
};

void runRow(const Row& row) {
  SCOPED_TRACE(row.name);
  testsupport::TempDir dir;
  for (const auto& [name, content] : row.files) {
    if (content == "/") std::filesystem::create_directory(dir.file(name));
    else dir.write(name, content);
  }
  const auto r = testsupport::run(PRESSMAP_EXE, row.args, dir.path(), "", 120);
  ASSERT_FALSE(r.signaled) << r.status;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, row.status) << r.out;
  expectStatusLine(r);
  for (const auto& [name, content] : row.files)
    if (content != "/") {
      EXPECT_EQ(dir.read(name), content) << name;
    }
}

TEST(PressmapBadInput, EveryStatusAndOddFiles) {
  const std::string g = gridDeck(3, 3);
  const std::string shells = "*ELEMENT_SHELL_THICKNESS\n 1 2 1 2 3 4\n 1 1 1 1\n";
  const std::vector<Row> rows = {
      {"good", {"g.k"}, {{"g.k", g}}, 0},
      {"list", {"g.k", "-list"}, {{"g.k", g}}, 0},
      {"unknown option", {"g.k", "-theshold", "1"}, {{"g.k", g}}, -1},
      {"unit name that is an option", {"g.k", "-unit", "-o", "a.png"}, {{"g.k", g}}, -1},
      {"pixel unit that is an option", {"g.k", "-pixel", "0.5", "-o", "a.png"}, {{"g.k", g}}, -1},
      {"deck number beyond int", {"g.k", "-deck", "4294967297"}, {{"g.k", g}}, -1},
      {"no complete deck", {"g.k"}, {{"g.k", gridDeck(3, 3, false)}}, -2},
      {"incomplete deck asked for", {"g.k", "-deck", "2"}, {{"g.k", g + gridDeck(3, 3, false)}}, -3},
      {"no grid", {"g.k"}, {{"g.k", "*KEYWORD\n" + shells + "*END\n"}}, -4},
      {"no shells", {"g.k"}, {{"g.k", "*KEYWORD\n*NODE\n 1 0 0 0\n*END\n"}}, -5},
      {"coordinates out of range", {"g.k"}, {{"g.k", "*KEYWORD\n*NODE\n 1 1e400 0 0\n" + shells + "*END\n"}}, -6},
      {"pressures not numbers", {"g.k"}, {{"g.k", "*KEYWORD\n*NODE\n 1 0 0 0\n*ELEMENT_SHELL_THICKNESS\n 1 2 1 1 1 1\n nan 1 1 1\n*END\n"}}, -6},
      {"one node", {"g.k"}, {{"g.k", "*KEYWORD\n*NODE\n 1 0 0 0\n*ELEMENT_SHELL_THICKNESS\n 1 2 1 1 1 1\n 1 1 1 1\n*END\n"}}, -7},
      // A number beyond the range of int is no number of a node or shell
      // (sscanf's "%d" would wrap it to another).
      {"node numbers out of range", {"g.k"}, {{"g.k", "*KEYWORD\n*NODE\n 99999999999 0 0 0\n 2 1 0 0\n 3 0 1 0\n 4 1 1 0\n*ELEMENT_SHELL_THICKNESS\n 1 2 2 2147483648 3 4\n 1 1 1 1\n*END\n"}}, -6},
      {"shell corner out of range", {"g.k"}, {{"g.k", "*KEYWORD\n*NODE\n 1 0 0 0\n 2 1 0 0\n 3 0 1 0\n 4 1 1 0\n*ELEMENT_SHELL_THICKNESS\n 1 2 2 2147483649 3 4\n 1 1 1 1\n*END\n"}}, -6},
      {"different grids", {"g.k", "-diff", "h.k"}, {{"g.k", g}, {"h.k", gridDeck(4, 3)}}, -8},
      // A disc (4 x 4: its corners lie outside) of outside marks only; in a
      // grid too small to be a disc 500 is a pressure.
      {"only outside marks", {"g.k"}, {{"g.k", gridDeck(4, 4, true, 500.0)}}, -9},
      {"500 in a grid with no node outside its disc", {"g.k"}, {{"g.k", gridDeck(2, 2, true, 500.0)}}, 0},
      {"huge picture", {"w.k", "-scale", "64"}, {{"w.k", gridDeck(200, 2)}}, -10},
      // Spacings that would make 10^12 columns: refused before anything is allocated.
      {"huge grid", {"g.k"}, {{"g.k", "*KEYWORD\n*NODE\n 1 0 0 0\n 2 1 0 0\n 3 1e12 0 0\n 4 0 1 0\n" + shells + "*END\n"}}, -7},
      {"node numbers far apart", {"g.k"}, {{"g.k", "*KEYWORD\n*NODE\n 1 0 0 0\n 1000000000 1 0 0\n 2000000000 0 1 0\n"
                                                   " 2147483647 1 1 0\n*ELEMENT_SHELL_THICKNESS\n 1 2 1 1000000000 2147483647 2000000000\n"
                                                   " 1 2 3 4\n*END\n"}}, 0},
      {"missing input", {"nothere.k"}, {}, -13},
      {"directory input", {"dir"}, {{"dir", "/"}}, -13},
      {"output onto the input", {"g.k", "-json", "./g.k"}, {{"g.k", g}}, -13},
      {"output into a directory that is not there", {"g.k", "-csv", "no/n.csv"}, {{"g.k", g}}, -13},
      {"output on a full disk", {"g.k", "-csv", "/dev/full"}, {{"g.k", g}}, -15},
      {"figure of no known format", {"g.k", "-o", "g.jpg"}, {{"g.k", g}}, -1},
      {"empty file", {"e.k"}, {{"e.k", ""}}, -2},
      {"garbage", {"x.k"}, {{"x.k", garbage(65536)}}, -2},
      {"garbage inside a deck", {"x.k"}, {{"x.k", "*KEYWORD\n*NODE\nx" + garbage(4096, true) + "\n*END\n"}}, -6},
      {"million character line in front", {"g.k"}, {{"g.k", std::string("$").append(1000000, 'x').append("\n").append(g)}}, 0},
      // A line stays whole, however long: the blanks behind the node are its line's.
      {"million character node line", {"g.k"}, {{"g.k", std::string("*KEYWORD\n*NODE\n 1 0 0 0").append(1000000, ' ').append("\n*END\n")}}, -5},
      {"million digit node number", {"g.k"}, {{"g.k", std::string("*KEYWORD\n*NODE\n ").append(1000000, '7').append(" 0 0 0\n*END\n")}}, -6},
  };
  for (const Row& row : rows) runRow(row);
}

// A grid of a quarter million nodes at the smallest scale: read, measured
// and drawn.
TEST(PressmapBadInput, LargeGridIsDrawn) {
  runRow({"500 x 500 grid", {"g.k", "-scale", "1", "-csv", "n.csv", "-json", "f.json"},
          {{"g.k", gridDeck(500, 500)}}, 0});
}

TEST(PressmapBadInput, DeckCutAtEveryLineEndsWithOneOfItsStatuses) {
  const std::string deck = gridDeck(3, 3);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < deck.size();) {
    const std::size_t end = deck.find('\n', at) + 1;
    lines.push_back(deck.substr(at, end - at));
    at = end;
  }
  std::string head;
  int tried = 0;
  for (const std::string& line : lines) {
    for (const std::string& cut : {head + line.substr(0, line.size() / 2), head + line}) {
      testsupport::TempDir dir;
      dir.write("c.k", cut);
      const auto r = testsupport::run(PRESSMAP_EXE, {"c.k"}, dir.path(), "", 120);
      ASSERT_FALSE(r.signaled);
      EXPECT_EQ(r.err, "");
      expectStatusLine(r);
      EXPECT_EQ(dir.read("c.k"), cut);
      ++tried;
    }
    head += line;
  }
  EXPECT_EQ(tried, 2 * static_cast<int>(lines.size()));
}

}  // namespace
