// A read error is no end of file: each program run under strace with EIO
// injected into the first, a middle and the last read of one of its input
// files ends with -16 and "Failure reading file <name>", never with 0, and
// says nothing that stands for success. A close that fails on the output
// is a write failure of that file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run.h"
#include "test_jpeg.h"

namespace {

using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TempDir;

std::string findStrace() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = dir + "/strace";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// LeakSanitizer stops the world with ptrace, which a traced process cannot.
RunOptions traced() {
  RunOptions o;
  o.env.push_back("ASAN_OPTIONS=detect_leaks=0");
  return o;
}

// Skips the test when strace is missing or may not trace here.
std::string straceOrSkip() {
  const std::string strace = findStrace();
  if (strace.empty()) return "";
  TempDir dir;
  const RunResult r = testsupport::run(strace, {"-o", "/dev/null", "/bin/true"}, dir.path());
  return r.status == 0 ? strace : "";
}

struct Traced {
  std::string name;
  std::string exe;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> files;
  std::string input;             // the file whose reads fail
  std::string success;           // a text that only a successful run prints
  std::string output = {};       // the deck the run writes ("" for none)
  std::string outputSuccess = {};  // a text only a finished deck holds
  std::string failure = {};        // printed instead, when the program has such a text
};

void PrintTo(const Traced& t, std::ostream* os) { *os << t.name; }

// The reads of `file` a run makes.
int countReads(const std::string& strace, const Traced& t, const TempDir& dir) {
  std::vector<std::string> args{"-f", "-o", dir.file("trace"), "-P", dir.file(t.input),
                                "-e", "trace=read", t.exe};
  args.insert(args.end(), t.args.begin(), t.args.end());
  const RunResult r = testsupport::run(strace, args, dir.path(), "", 120, traced());
  EXPECT_FALSE(r.signaled);
  std::istringstream trace(dir.read("trace"));
  int reads = 0;
  for (std::string line; std::getline(trace, line);) reads += line.find("read(") != std::string::npos;
  return reads;
}

class ReadError : public ::testing::TestWithParam<Traced> {};

TEST_P(ReadError, AtTheFirstAMiddleAndTheLastReadEndsMinus16) {
  const Traced& t = GetParam();
  const std::string strace = straceOrSkip();
  if (strace.empty()) GTEST_SKIP() << "strace is missing or cannot trace here (ptrace refused)";

  int reads = 0;
  {
    TempDir dir;
    for (const auto& [name, content] : t.files) dir.write(name, content);
    reads = countReads(strace, t, dir);
  }
  ASSERT_GE(reads, 2) << "the input is read in one go; the fixture is too small";
  const std::set<int> when{1, (reads + 1) / 2, reads};
  std::printf("%s: %d reads of %s; one run each with read 1, %d or %d failing\n", t.name.c_str(), reads,
              t.input.c_str(), (reads + 1) / 2, reads);
  for (int n : when) {
    SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(reads));
    TempDir dir;
    for (const auto& [name, content] : t.files) dir.write(name, content);
    std::vector<std::string> args{"-f", "-o", "/dev/null", "-P", dir.file(t.input),
                                  "-e", "trace=read",
                                  "-e", "inject=read:error=EIO:when=" + std::to_string(n), t.exe};
    args.insert(args.end(), t.args.begin(), t.args.end());
    const RunResult r = testsupport::run(strace, args, dir.path(), "", 120, traced());
    ASSERT_FALSE(r.signaled);
    EXPECT_EQ(r.status, -16) << r.out;
    const std::size_t line = r.out.find("Failure reading file " + t.input + "\n");
    EXPECT_NE(line, std::string::npos) << r.out;
    // Said once, though both the stage and the run's end look at the stream.
    if (line != std::string::npos) {
      EXPECT_EQ(r.out.find("Failure reading file", line + 1), std::string::npos) << r.out;
    }
    EXPECT_EQ(r.out.find(t.success), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(t.failure), std::string::npos) << r.out;
    if (!t.output.empty()) {
      EXPECT_EQ(dir.read(t.output).find(t.outputSuccess), std::string::npos);
    }
    for (const auto& [name, content] : t.files) EXPECT_EQ(dir.read(name), content) << name;
  }
}

std::string repeat(const std::string& text, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += text;
  return s;
}

std::string sample(const std::string& relative) {
  return testsupport::readFile(std::string(SAMPLES_DIR) + "/" + relative);
}

// Decks of some hundred kilobytes: many reads of the stdio buffer.
const std::string kShells = "*KEYWORD\n*ELEMENT_SHELL_THICKNESS\n" +
                            repeat("       1       1       1       2       3       3\n"
                                   "      0.10000000      0.20000000      0.30000000      0.30000000\n",
                                   3000) +
                            "*END\n";

std::string mesh() {
  std::string m = "BEGIN DATA\n";
  for (int n = 1; n <= 6000; ++n) m += "*node(" + std::to_string(n) + ",1.5,-2.25,0.125,0,0,0)\n";
  for (int e = 1; e <= 3000; ++e) m += "*tetra4(" + std::to_string(e) + ",1,1,2,3,4)\n";
  return m + "END DATA\n";
}

// The bundled hemisphere with a long comment inside each block: the loaders
// pass over it, so every read of the file comes before the last node.
std::string padded(const std::string& deck, const std::string& keyword) {
  std::string d = deck;
  const std::size_t at = d.find('\n', d.find(keyword)) + 1;
  d.insert(at, repeat("$ padding that the loader passes over, line after line\n", 3000));
  return d;
}

// A map deck of 60 x 60 grid nodes one unit apart and a shell per square:
// a pressed patch in the middle, on a disc (outside marks 500 in the corners)
// or on a film (the white film's 0.3275 around the patch).
std::string gridDeck(bool disc) {
  constexpr int n = 60;
  std::string d = "*KEYWORD\n*NODE\n";
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c)
      d += std::to_string(r * n + c + 1) + " " + std::to_string(c - 29.5) + " " +
           std::to_string(r - 29.5) + " 0\n";
  }
  d += "*ELEMENT_SHELL_THICKNESS\n";
  auto value = [&](int c, int r) {
    const double x = c - 29.5, y = r - 29.5, r2 = x * x + y * y;
    if (disc && r2 > 29.0 * 29.0) return std::string("500");
    if (r2 < 100.0) return std::string("2.5");
    return std::string(disc ? "1e-6" : "0.3275");
  };
  int shell = 1;
  for (int r = 0; r + 1 < n; ++r) {
    for (int c = 0; c + 1 < n; ++c) {
      const int a = r * n + c + 1;
      d += std::to_string(shell++) + " 1 " + std::to_string(a) + " " + std::to_string(a + 1) + " " +
           std::to_string(a + n + 1) + " " + std::to_string(a + n) + "\n";
      d += value(c, r) + " " + value(c + 1, r) + " " + value(c + 1, r + 1) + " " + value(c, r + 1) +
           "\n";
    }
  }
  return d + "*END\n";
}

std::vector<std::string> domeflatArgs(const std::vector<std::string>& more) {
  std::vector<std::string> a{"mesh.k", "pressure.k"};
  std::istringstream landmarks(sample("hemisphere/landmarks.txt"));
  for (std::string w; landmarks >> w;) a.push_back(w);
  for (const char* v : {"-i", "1000", "-res", "20", "20", "-o", "out.k"}) a.push_back(v);
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

std::vector<Traced> tracedRuns() {
  std::vector<Traced> t;
  // The count of the part read is no answer: the status stands in its place.
  t.push_back({"skinmax", SKINMAX_EXE, {"deck.k"}, {{"deck.k", kShells}}, "deck.k",
               "Number of surface nodes found : 3\n", "", "", "Number of surface nodes found : -16\n"});
  t.push_back({"flipwind", FLIPWIND_EXE, {"deck.k", "-o", "out.k"}, {{"deck.k", kShells}}, "deck.k",
               "Finished reversing all shell normals\n"});
  t.push_back({"tetdeck", TETDECK_EXE, {"mesh.hmascii", "-nnum", "6000", "-enum", "3000"},
               {{"mesh.hmascii", mesh()}}, "mesh.hmascii", "Finished printing to d file.\n"});
  // A film shorter than its resolution is read up to its end: a read of its
  // bytes, then the read that finds the end.
  t.push_back({"rawgrid", RAWGRID_EXE, {"film.raw", "-res", "64", "64"},
               {{"film.raw", sample("raw/film.raw")}}, "film.raw",
               "\nPrinting Nodes to grid (appending)...\n", "out.k", "*END\n"});
  t.push_back({"pressmap", PRESSMAP_EXE, {"film.k", "-o", "film.png"}, {{"film.k", gridDeck(false)}},
               "film.k", "picture written to file"});
  t.push_back({"pressmatch", PRESSMATCH_EXE,
               {"model.k", "film.k", "-filmpixel", "1", "mm", "-align", "none"},
               {{"model.k", gridDeck(true)}, {"film.k", gridDeck(false)}}, "film.k",
               "picture written to file"});
  // A 16-bit RGB TIFF of some twenty kilobytes: libtiff reads it in pieces.
  // On one thread: strace numbers the reads it fails per thread.
  t.push_back({"filmscan", FILMSCAN_EXE, {"scan.tif", "-channel", "green", "-threads", "1", "-o", "film.raw"},
               {{"scan.tif", sample("scan/film.tif")}}, "scan.tif", "raw written to file"});
  // A JPEG of some eleven kilobytes: libjpeg asks for it in pieces.
  t.push_back({"filmscanJpeg", FILMSCAN_EXE, {"scan.jpg", "-o", "film.raw"},
               {{"scan.jpg", testjpeg::write(testimages::pattern(120, 90, 3, 8, 9u), {})}}, "scan.jpg",
               "raw written to file"});
  const std::vector<std::pair<std::string, std::string>> decks{
      {"mesh.k", padded(sample("hemisphere/mesh.k"), "*NODE")},
      {"pressure.k", padded(sample("hemisphere/pressure.k"), "*NODAL_RESULTS")}};
  const std::string nodes = std::to_string(577);
  t.push_back({"domeflatMesh", DOMEFLAT_EXE, domeflatArgs({"-nnum", nodes}), decks, "mesh.k",
               "\nFitting Sphere to data ...\n", "out.k", "*END\n"});
  t.push_back({"domeflatPressure", DOMEFLAT_EXE, domeflatArgs({"-nnum", nodes}), decks, "pressure.k",
               "\nMapping data into Image Bins ...\n", "out.k", "*END\n"});
  std::vector<std::pair<std::string, std::string>> withList = decks;
  // Blank lines between the indexes: both loaders read through them.
  withList.emplace_back("list.txt", "node indexes\n1-10\n" +
                                        repeat("                                        \n", 4000) +
                                        "11 12-577\n");
  t.push_back({"domeflatNodeList", DOMEFLAT_EXE, domeflatArgs({"-nnum", nodes, "-nfile", "list.txt"}),
               withList, "list.txt", "\nMapping data into Image Bins ...\n", "out.k", "*END\n"});
  return t;
}

INSTANTIATE_TEST_SUITE_P(Programs, ReadError, ::testing::ValuesIn(tracedRuns()),
                         [](const ::testing::TestParamInfo<Traced>& p) { return p.param.name; });

// A close that fails (a delayed write error) loses the deck as a failed
// write does: the write-failure line and -15, no success line.
struct ClosedOutput {
  std::string name;
  std::string exe;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> files;
  std::string output;
  std::string success;
};

void PrintTo(const ClosedOutput& c, std::ostream* os) { *os << c.name; }

class CloseError : public ::testing::TestWithParam<ClosedOutput> {};

TEST_P(CloseError, IsAWriteFailureOfTheOutput) {
  const ClosedOutput& c = GetParam();
  const std::string strace = straceOrSkip();
  if (strace.empty()) GTEST_SKIP() << "strace is missing or cannot trace here (ptrace refused)";
  TempDir dir;
  for (const auto& [name, content] : c.files) dir.write(name, content);
  std::vector<std::string> args{"-f", "-o", "/dev/null", "-P", dir.file(c.output),
                                "-e", "trace=close", "-e", "inject=close:error=EIO", c.exe};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const RunResult r = testsupport::run(strace, args, dir.path(), "", 120, traced());
  ASSERT_FALSE(r.signaled);
  EXPECT_EQ(r.status, -15) << r.out;
  EXPECT_NE(r.out.find("Failure writing file " + c.output + "\n"), std::string::npos) << r.out;
  if (!c.success.empty()) {
    EXPECT_EQ(r.out.find(c.success), std::string::npos) << r.out;
  }
}

std::vector<ClosedOutput> closed() {
  std::vector<ClosedOutput> c;
  c.push_back({"flipwind", FLIPWIND_EXE, {"deck.k", "-o", "out.k"}, {{"deck.k", kShells}}, "out.k",
               "Finished reversing all shell normals\n"});
  c.push_back({"tetdeck", TETDECK_EXE, {"mesh.hmascii", "-nnum", "6000", "-enum", "3000", "-o", "m.d"},
               {{"mesh.hmascii", mesh()}}, "m.d", "Finished printing to d file.\n"});
  c.push_back({"rawgrid", RAWGRID_EXE, {"film.raw", "-res", "64", "48", "-o", "film.k"},
               {{"film.raw", sample("raw/film.raw")}}, "film.k", ""});
  c.push_back({"domeflat", DOMEFLAT_EXE, domeflatArgs({"-nnum", "577"}),
               {{"mesh.k", sample("hemisphere/mesh.k")}, {"pressure.k", sample("hemisphere/pressure.k")}},
               "out.k", ""});
  return c;
}

INSTANTIATE_TEST_SUITE_P(Programs, CloseError, ::testing::ValuesIn(closed()),
                         [](const ::testing::TestParamInfo<ClosedOutput>& p) { return p.param.name; });

}  // namespace
