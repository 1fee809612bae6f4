// The streamed programs hold one line at a time: their peak memory over a
// long deck is that over a short one, give or take a small slack. The long
// deck has JDT_LONG_DECK_LINES lines (default 10^6; `make test-long` runs
// 10^7 in the plain build).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run.h"

namespace {

constexpr long kShortLines = 100000;
constexpr long kSlackKb = 2 * 1024;

long longLines() {
  const char* v = std::getenv("JDT_LONG_DECK_LINES");
  return v != nullptr && std::atol(v) > kShortLines ? std::atol(v) : 1000000;
}

// A shell deck of about `lines` lines: one shell block of triangles.
void writeShellDeck(const std::string& path, long lines) {
  std::ofstream out(path);
  out << "*KEYWORD\n*ELEMENT_SHELL_THICKNESS\n";
  for (long e = 1; e * 2 < lines; ++e)
    out << e << " 1 " << e << ' ' << e + 1 << ' ' << e + 2 << ' ' << e + 2
        << "\n0.1 0.2 0.3 0.3\n";
  out << "*END\n";
}

// A mesh of about `lines` lines: half node lines, half tetrahedron lines.
void writeMesh(const std::string& path, long lines) {
  std::ofstream out(path);
  for (long n = 1; n * 2 < lines; ++n) out << "*node(" << n << ",1.5,-2.25," << n << ",0,0,0)\n";
  for (long e = 1; e * 2 < lines; ++e)
    out << "*tetra4(" << e << ",1," << e << ',' << e + 1 << ',' << e + 2 << ',' << e + 3 << ")\n";
  out << "END\n";
}

struct Streamed {
  const char* name;
  std::string exe;
  void (*write)(const std::string&, long);
  std::vector<std::string> extraArgs;
  int status;
};

void PrintTo(const Streamed& s, std::ostream* os) { *os << s.name; }

class ConstantMemory : public ::testing::TestWithParam<Streamed> {};

TEST_P(ConstantMemory, PeakDoesNotGrowWithTheDeck) {
  const Streamed& s = GetParam();
  testsupport::TempDir dir;
  long peak[2] = {0, 0};
  const long sizes[2] = {kShortLines, longLines()};
  for (int i = 0; i < 2; ++i) {
    s.write(dir.file("deck"), sizes[i]);
    std::vector<std::string> args{"deck"};
    args.insert(args.end(), s.extraArgs.begin(), s.extraArgs.end());
    args.insert(args.begin(), {dir.file("peak"), s.exe});
    const testsupport::RunResult r = testsupport::run(PEAK_MEMORY_EXE, args, dir.path(), "", 280);
    ASSERT_FALSE(r.signaled);
    ASSERT_EQ(r.status, s.status) << r.out;
    EXPECT_EQ(r.err, "");
    peak[i] = std::atol(dir.read("peak").c_str());
    ASSERT_GT(peak[i], 0);
  }
  std::printf("%s peak memory: %ld lines %ld kB, %ld lines %ld kB\n", s.name, sizes[0], peak[0],
              sizes[1], peak[1]);
  EXPECT_LE(peak[1], peak[0] + kSlackKb)
      << sizes[0] << " lines: " << peak[0] << " kB, " << sizes[1] << " lines: " << peak[1] << " kB";
}

std::vector<Streamed> streamed() {
  std::vector<Streamed> s;
  s.push_back({"skinmax", SKINMAX_EXE, writeShellDeck, {}, 0});
  s.push_back({"flipwind", FLIPWIND_EXE, writeShellDeck, {"-o", "out.k"}, 0});
  s.push_back({"tetdeck", TETDECK_EXE, writeMesh, {"-o", "out.d"}, 0});
  return s;
}

INSTANTIATE_TEST_SUITE_P(Streamed, ConstantMemory, ::testing::ValuesIn(streamed()),
                         [](const ::testing::TestParamInfo<Streamed>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
