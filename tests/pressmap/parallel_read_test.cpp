// The deck reader on several threads and in blocks of any size: every
// line number, message, figure and grid value is the one of the file's
// lines as a person counts them, whatever the split; a line of any length
// stays one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "deckfile.h"
#include "fixtures.h"
#include "grid.h"
#include "load.h"
#include "run.h"

namespace {

using namespace maps;

// A stream holding `text` (NUL bytes too), closed when the holder goes.
struct TextFile {
  explicit TextFile(const std::string& text) : f(std::tmpfile()) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
  }
  ~TextFile() { std::fclose(f); }
  FILE* f;
};

std::string plateText() {
  const fixtures::GridDeck g = fixtures::plateDeck();
  return fixtures::deckText(g.nodes, g.shells);
}

// Where line `line` (counted from 1) of `text` begins, and where the line
// behind it begins.
std::pair<std::size_t, std::size_t> lineAt(const std::string& text, int line) {
  std::size_t at = 0;
  for (int i = 1; i < line; ++i) at = text.find('\n', at) + 1;
  const std::size_t end = text.find('\n', at);
  return {at, end == std::string::npos ? text.size() : end + 1};
}

// `text` with `insert` put in front of its line `line`.
std::string withLineBefore(const std::string& text, int line, const std::string& insert) {
  std::string out = text;
  return out.insert(lineAt(text, line).first, insert);
}

// `text` with line `line` replaced by `replacement` (with its line end).
std::string withLineReplaced(const std::string& text, int line, const std::string& replacement) {
  const auto [at, next] = lineAt(text, line);
  std::string out = text;
  return out.replace(at, next - at, replacement);
}

// Line `line` of `text`, with its line end.
std::string lineOf(const std::string& text, int line) {
  const auto [at, next] = lineAt(text, line);
  return text.substr(at, next - at);
}

// A comment line of `length` characters (its "$" and `fill`), with its line end.
std::string comment(std::size_t length, char fill) {
  std::string line(length + 1, fill);
  line.front() = '$';
  line.back() = '\n';
  return line;
}

// The file `name` of `dir`, or "" when there is none.
std::string fileOr(const testsupport::TempDir& dir, const std::string& name) {
  std::ifstream in(dir.file(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

struct Read {
  Status status = ok;
  std::string out;
  Grid grid;
};

Read readWith(const std::string& text, int wanted, int threads, std::size_t block, std::size_t first = 0) {
  TextFile file(text);
  Read r;
  int number = 0;
  testing::internal::CaptureStdout();
  r.status = loadGrid(file.f, "d.k", wanted, r.grid, number, threads, block, first);
  r.out = testing::internal::GetCapturedStdout();
  return r;
}

bool sameBits(const Grid& a, const Grid& b) {
  auto bits = [](const std::vector<double>& v) {
    return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(double));
  };
  return a.nx == b.nx && a.ny == b.ny &&
         bits({a.x0, a.y0, a.dx, a.dy}) == bits({b.x0, b.y0, b.dx, b.dy}) &&
         bits(a.value) == bits(b.value) && a.mark == b.mark && a.conflicts == b.conflicts;
}

// Threads and block sizes: one block and one piece; blocks smaller than a
// line (a line then spans blocks), pieces of a few lines, the default; a
// first block smaller than the rest (and than the longest lines).
const struct Split {
  int threads;
  std::size_t block;
  std::size_t first = 0;  // the first block's size (0: as the reader picks)
} kSplits[] = {{1, 0}, {1, 1}, {2, 7}, {3, 64}, {8, 100}, {8, 1000}, {8, 0},
               {1, 1000, 3}, {2, 64, 7}, {8, 4096, 100}, {8, 1u << 20, 1000}};

// The plate deck's lines: 1 *KEYWORD, 2 a comment, 3 *NODE, 4 to 12 the
// nodes, 13 a comment, 14 *ELEMENT_SHELL_THICKNESS, 15 to 22 its four
// shells (connectivity lines 15, 17, 19, 21), 23 *END.
TEST(ParallelRead, EverySplitGivesTheLinesAsTheFileCountsThem) {
  const std::string plate = plateText();
  const std::string longComment = comment(5000, 'c');
  const std::string nodeLine = lineOf(plate, 5);
  struct Case {
    const char* name;
    std::string text;
    int wanted;
    Status status;
    std::string line;  // a line the output holds
  } cases[] = {
      {"the plate", plate, 0, ok, "deck 1 of 1, lines 1 to 23 of d.k\n"},
      {"comments of 5000 characters in the node block and inside a shell",
       withLineBefore(withLineBefore(plate, 16, longComment), 5, longComment), 0, ok,
       "deck 1 of 1, lines 1 to 25 of d.k\n"},
      {"a comment of 100000 characters, then an unreadable node line",
       withLineReplaced(withLineBefore(plate, 5, comment(100000, '*')), 7,
                        " 104 x 0 0\n"),
       0, unreadableLine, "Unreadable node line 7 of d.k:  104 x 0 0\n"},
      {"an unreadable thickness line behind a long comment",
       withLineReplaced(withLineBefore(plate, 16, longComment), 19, " 1 1 1\n"), 0,
       unreadableLine, "Unreadable thickness line 19 of d.k:  1 1 1\n"},
      {"a node line of 3000 characters (blanks behind it)",
       withLineReplaced(plate, 5, nodeLine.substr(0, nodeLine.size() - 1) + std::string(3000, ' ') + "\n"),
       0, ok, "deck 1 of 1, lines 1 to 23 of d.k\n"},
      {"a shell line without its thickness line at *END",
       withLineReplaced(plate, 22, "$ gone\n"), 0, unreadableLine,
       "Shell line 21 of d.k has no thickness line behind it\n"},
      {"blank lines between a shell's two lines", withLineBefore(plate, 18, "\n   \n\t\n"), 0, ok,
       "deck 1 of 1, lines 1 to 26 of d.k\n"},
      {"CR LF line ends", crlf(plate), 0, ok, "deck 1 of 1, lines 1 to 23 of d.k\n"},
      {"no line end behind *END", plate.substr(0, plate.size() - 1), 0, ok,
       "deck 1 of 1, lines 1 to 23 of d.k\n"},
      {"a NUL byte behind a node record", withLineReplaced(plate, 5, nodeLine.substr(0, nodeLine.size() - 1) + std::string(1, '\0') + "*$ x\n"),
       0, ok, "deck 1 of 1, lines 1 to 23 of d.k\n"},
      {"the first of two decks", plate + withLineReplaced(plate, 6, " 1 2\n"), 1, ok,
       "deck 1 of 2, lines 1 to 23 of d.k\n"},
      {"the second of two decks, unreadable", plate + withLineReplaced(plate, 6, " 1 2\n"), 0,
       unreadableLine, "Unreadable node line 29 of d.k:  1 2\n"},
      {"a complete deck behind an incomplete one",
       plate.substr(0, plate.find("*END")) + withLineBefore(plate, 4, longComment), 0, ok,
       "deck 2 of 2, lines 23 to 46 of d.k\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read first = readWith(c.text, c.wanted, 1, 0);
    EXPECT_EQ(first.status, c.status) << first.out;
    EXPECT_NE(first.out.find(c.line), std::string::npos) << first.out;
    if (c.status == ok) {
      // The plate's pressures, node for node, as the fixture gives them.
      ASSERT_EQ(first.grid.value.size(), fixtures::kPlateValues.size());
      for (std::size_t i = 0; i < fixtures::kPlateValues.size(); ++i)
        EXPECT_EQ(first.grid.value[i], fixtures::kPlateValues[i]) << i;
    }
    for (const Split& s : kSplits) {
      SCOPED_TRACE(std::to_string(s.threads) + " threads, blocks of " + std::to_string(s.block) +
                   ", the first of " + std::to_string(s.first));
      const Read r = readWith(c.text, c.wanted, s.threads, s.block, s.first);
      EXPECT_EQ(r.status, first.status);
      EXPECT_EQ(r.out, first.out);
      EXPECT_TRUE(sameBits(r.grid, first.grid));
    }
  }
}

TEST(ParallelRead, DecksAreFoundAtTheFilesLinesOnAnyThreads) {
  const std::string plate = plateText();
  const std::string text =
      withLineBefore(plate, 5, comment(20000, 'x')) + plate.substr(0, plate.find("*END"));
  for (int threads : {1, 2, 8}) {
    TextFile file(text);
    const std::vector<DeckSpan> spans = findDecks(file.f, threads);
    ASSERT_EQ(spans.size(), 2u) << threads;
    EXPECT_EQ(spans[0].firstLine, 1);
    EXPECT_EQ(spans[0].lastLine, 24);
    EXPECT_TRUE(spans[0].complete);
    EXPECT_EQ(spans[0].nodes, 9);
    EXPECT_EQ(spans[0].shells, 4);
    EXPECT_EQ(spans[1].firstLine, 25);
    EXPECT_EQ(spans[1].lastLine, 46);
    EXPECT_FALSE(spans[1].complete);
  }
}

// A read error is told apart from the end of the file in a block of any
// size, its line printed once and nothing else.
TEST(ParallelRead, AReadErrorEndsTheLoadOnAnyThreads) {
  for (int threads : {1, 8}) {
    FILE* in = std::fopen("/proc/self/mem", "r");  // reading at 0 fails (EIO)
    ASSERT_NE(in, nullptr);
    Grid grid;
    int number = 0;
    testing::internal::CaptureStdout();
    const Status s = loadGrid(in, "m.k", 0, grid, number, threads);
    const std::string out = testing::internal::GetCapturedStdout();
    std::fclose(in);
    EXPECT_EQ(s, readFailure) << out;
    EXPECT_EQ(out, "\nReading deck of m.k ...\nFailure reading file m.k\n");
  }
}

// A stream over `text` whose read number `failing` (counted from 1, 0 for
// none) fails with EIO, as the hardening tests inject under a tracer.
struct FailingFile {
  FailingFile(const std::string& content, int failingRead) : text(content), failing(failingRead) {
    f = fopencookie(this, "r", {&FailingFile::read, nullptr, nullptr, nullptr});
  }
  ~FailingFile() { std::fclose(f); }
  static ssize_t read(void* cookie, char* buf, std::size_t size) {
    auto* self = static_cast<FailingFile*>(cookie);
    if (++self->reads == self->failing) {
      errno = EIO;
      return -1;
    }
    const std::size_t n = std::min(size, self->text.size() - self->at);
    std::memcpy(buf, self->text.data() + self->at, n);
    self->at += n;
    return static_cast<ssize_t>(n);
  }
  std::string text;
  int failing;
  int reads = 0;  // one after another: a read ahead is joined before the next
  std::size_t at = 0;
  FILE* f = nullptr;
};

// Read 1, a middle one and the last (the one that finds the end) failing,
// with a first block smaller than the rest and lines longer than it: the
// load ends with the file's failure line alone.
TEST(ParallelRead, AReadErrorAtTheFirstAMiddleOrTheLastReadEndsTheLoad) {
  const std::string plate = plateText();
  const std::string text = crlf(withLineBefore(withLineBefore(plate, 16, comment(3000, 'c')), 5, comment(9000, 'n')));
  for (const Split& s : {Split{1, 1000, 100}, Split{8, 4096, 500}, Split{8, 0, 0}}) {
    SCOPED_TRACE(std::to_string(s.threads) + " threads, blocks of " + std::to_string(s.block));
    int reads = 0;
    {
      FailingFile counted(text, 0);
      Grid grid;
      int number = 0;
      testing::internal::CaptureStdout();
      EXPECT_EQ(loadGrid(counted.f, "m.k", 0, grid, number, s.threads, s.block, s.first), ok);
      testing::internal::GetCapturedStdout();
      reads = counted.reads;
    }
    ASSERT_GE(reads, 2);
    for (int n : {1, (reads + 1) / 2, reads}) {
      SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(reads));
      FailingFile failing(text, n);
      Grid grid;
      int number = 0;
      testing::internal::CaptureStdout();
      const Status st = loadGrid(failing.f, "m.k", 0, grid, number, s.threads, s.block, s.first);
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(st, readFailure) << out;
      EXPECT_EQ(out, "\nReading deck of m.k ...\nFailure reading file m.k\n");
    }
  }
}

// A grid of nx x ny unit cells, the nodes `beyond` (by a brute-force test of
// their distance from the middle, past half the longer side) marked outside
// when `markBeyond`, one node (`unmarkedAt`, or none) left a pressure.
Grid settleGrid(int nx, int ny, bool markBeyond, long long unmarkedAt) {
  Grid g;
  g.nx = nx;
  g.ny = ny;
  g.dx = g.dy = 1.0;
  g.value.assign(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny), 1.0);
  g.mark.assign(g.value.size(), Mark::pressure);
  const double rim = std::max(nx, ny) / 2.0 + 1e-3;
  for (int r = 0; r < ny; ++r) {
    for (int c = 0; c < nx; ++c) {
      const double x = c - (nx - 1) / 2.0, y = r - (ny - 1) / 2.0;
      if (markBeyond && x * x + y * y > rim * rim) g.mark[g.index(c, r)] = Mark::outside;
    }
  }
  if (unmarkedAt >= 0) g.mark[static_cast<std::size_t>(unmarkedAt)] = Mark::pressure;
  return g;
}

// The disc test on bands of rows side by side gives the answer of one
// thread: a disc deck only when every node beyond the disc holds its mark
// (the last node of the last band left unmarked is enough to make a film),
// and a film's outside marks all become pressures.
TEST(ParallelRead, OutsideMarksSettleTheSameOnAnyThreads) {
  const int n = 700;  // some seven bands of rows
  const long long last = static_cast<long long>(n) * n - 1;
  const struct Case {
    const char* name;
    Grid grid;
    bool disc;
  } cases[] = {
      {"a disc, every node beyond it marked", settleGrid(n, n, true, -1), true},
      {"the last corner unmarked", settleGrid(n, n, true, last), false},
      {"the first corner unmarked", settleGrid(n, n, true, 0), false},
      {"no marks", settleGrid(n, n, false, -1), false},
      {"a strip: no node lies beyond its disc", settleGrid(n * 100, 7, false, -1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int threads : {1, 2, 8}) {
      SCOPED_TRACE(threads);
      Grid g = c.grid;
      ReaderThreads team(threads);
      EXPECT_EQ(settleOutsideMarks(g, &team), c.disc);
      if (c.disc) {
        EXPECT_EQ(g.mark, c.grid.mark);
      } else {
        EXPECT_EQ(std::count(g.mark.begin(), g.mark.end(), Mark::outside), 0);
      }
    }
  }
}

// A film deck of nx x ny nodes one unit apart (a pressed patch on white
// film) or a disc deck (outside marks beyond the disc it spans).
std::string mapDeck(int nx, int ny, bool disc) {
  std::vector<double> values;
  for (int r = 0; r < ny; ++r) {
    for (int c = 0; c < nx; ++c) {
      const double x = c - (nx - 1) / 2.0, y = r - (ny - 1) / 2.0;
      if (disc && x * x + y * y > (nx / 2.0) * (nx / 2.0)) {
        values.push_back(kOutsideMark);
        continue;
      }
      const double d = ((x - 5) * (x - 5) + y * y) / (nx * nx / 16.0);
      values.push_back(d < 1.0 ? 3.0 - 2.0 * d : (disc ? 1e-6 : 0.3275));
    }
  }
  const fixtures::GridDeck g = fixtures::gridDeck(nx, ny, -(nx - 1) / 2.0, -(ny - 1) / 2.0, 1, 1, 1, values);
  return fixtures::deckText(g.nodes, g.shells);
}

// A 40 x 30 film deck (nodes 1 + 40 r + c, shells of the cells row by row,
// number 1 + 39 r + c, every pressure 1) changed shell by shell or node by
// node, taken in batches of many segments on 8 threads, in blocks of a few
// lines, and on one thread: the first shell in the file's order that uses a
// node gives it its pressure, a node given another pressure later is one
// conflict however many shells give it one, and the first faulty node or
// shell in the file's order is named.
TEST(ParallelRead, ShellsAndNodesTakenInBatchesAsOneByOne) {
  const int nx = 40, ny = 30;
  const auto node = [&](int c, int r) { return 1 + r * nx + c; };
  const auto cell = [&](int c, int r) { return static_cast<std::size_t>(r * (nx - 1) + c); };
  struct Change {
    std::size_t shell;
    int corner;
    double pressure;
    int node = 0;  // the corner's node when not 0
  };
  struct Case {
    const char* name;
    std::vector<Change> shells;
    std::vector<std::pair<int, double>> lifted;  // nodes given z
    Status status;
    int conflicts;
    std::vector<std::pair<int, double>> values;  // nodes not at 1
    std::string line;
  } cases[] = {
      {"shells far apart and side by side give a node other pressures",
       {{cell(9, 4), 2, 7.0},     // node (10, 5)'s first shell: the others conflict
        {cell(20, 20), 0, 4.0},   // node (20, 20)'s fourth shell
        {cell(20, 19), 3, 5.0},   // its second: still one conflict
        {cell(30, 27), 1, 2.5}},  // node (31, 27)'s third, near the end
       {}, ok, 3, {{node(10, 5), 7.0}}, "\nBuilding grid ...\n"},
      {"a shell using a node twice",
       {{cell(5, 5), 2, 6.0, node(5, 5)},  // its corners 0 and 2
        {cell(5, 4), 3, 8.0},              // node (5, 5) once more
        {cell(0, 0), 1, 3.0, node(0, 0)}}, // node 1's only shell
       {}, ok, 2, {}, "\nBuilding grid ...\n"},
      {"shells naming no grid node late in the file",
       {{cell(9, 4), 2, 7.0}, {cell(30, 25), 3, 1.0, 88888}, {cell(35, 27), 0, 1.0, 77777}},
       {}, irregularGrid, 0, {},
       "Deck 1 of d.k holds no regular grid: shell " + std::to_string(cell(30, 25) + 1) +
           " uses node 88888, which is not a grid node\n"},
      {"nodes off the plane late in the node block", {}, {{node(30, 20), 0.25}, {node(5, 28), -1.0}},
       irregularGrid, 0, {},
       "Deck 1 of d.k holds no regular grid: node " + std::to_string(node(30, 20)) +
           " is not in the plane z = 0\n"},
  };
  const Split splits[] = {{1, 0}, {1, 1000}, {2, 0}, {2, 3000}, {8, 0}, {8, 1000}, {8, 20000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::GridDeck g = fixtures::gridDeck(nx, ny, 0, 0, 1, 1, 1, std::vector<double>(nx * ny, 1.0));
    for (const Change& ch : c.shells) {
      fixtures::Shell& s = g.shells[ch.shell];
      s.pressure[ch.corner] = ch.pressure;
      if (ch.node != 0) s.node[ch.corner] = ch.node;
    }
    for (const auto& [number, z] : c.lifted) g.nodes[static_cast<std::size_t>(number - 1)].z = z;
    const std::string text = fixtures::deckText(g.nodes, g.shells);
    const Read one = readWith(text, 0, 1, 0);
    EXPECT_EQ(one.status, c.status) << one.out;
    EXPECT_NE(one.out.find(c.line), std::string::npos) << one.out;
    if (c.status == ok) {
      EXPECT_EQ(one.grid.conflicts, c.conflicts);
      std::vector<double> expected(nx * ny, 1.0);
      for (const auto& [number, v] : c.values) expected[static_cast<std::size_t>(number - 1)] = v;
      EXPECT_EQ(one.grid.value, expected);
    }
    for (const Split& s : splits) {
      const Read r = readWith(text, 0, s.threads, s.block);
      EXPECT_EQ(r.status, one.status) << s.threads << " threads, blocks of " << s.block;
      EXPECT_EQ(r.out, one.out) << s.threads << " threads, blocks of " << s.block;
      EXPECT_TRUE(sameBits(r.grid, one.grid)) << s.threads << " threads, blocks of " << s.block;
    }
  }
}

// The reader's threads, pass after pass: every index once; an index whose
// work runs out of memory on another thread runs again on the caller's,
// and one that runs out there too reaches the caller, the team still whole.
TEST(ParallelRead, ReaderThreadsRunEveryIndexOnceAndLeaveALostOneToTheCaller) {
  for (int threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    ReaderThreads team(threads);
    EXPECT_EQ(team.threads(), threads);
    const std::thread::id caller = std::this_thread::get_id();
    for (int count : {0, 1, 5, 1000}) {
      std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
      std::vector<std::atomic<bool>> thrown(static_cast<std::size_t>(count));
      std::vector<std::thread::id> ranOn(static_cast<std::size_t>(count));
      team.parallelFor(count, [&](int i) {
        const std::size_t k = static_cast<std::size_t>(i);
        if (i % 97 == 5 && std::this_thread::get_id() != caller && !thrown[k].exchange(true))
          throw std::bad_alloc();
        ++runs[k];
        ranOn[k] = std::this_thread::get_id();
      });
      for (std::size_t k = 0; k < runs.size(); ++k) {
        EXPECT_EQ(runs[k].load(), 1) << count << " " << k;
        if (thrown[k]) {
          EXPECT_EQ(ranOn[k], caller) << k;
        }
      }
    }
    EXPECT_THROW(team.parallelFor(50, [&](int i) {
      if (i == 3) throw std::bad_alloc();
    }), std::bad_alloc);
    std::atomic<int> sum{0};
    team.parallelFor(50, [&](int i) { sum += i; });
    EXPECT_EQ(sum.load(), 49 * 50 / 2);
  }
}

// Grids of more nodes than one piece of the placing passes: a node off its
// place, and two nodes at one place, named as one thread names them.
TEST(ParallelRead, PlacingOnAnyThreadsNamesTheSameNode) {
  const int n = 400;  // 160,000 nodes, numbered from 1 row by row
  struct Move {
    int node;
    double dx, dy;
  };
  struct Case {
    const char* name;
    std::vector<Move> moves;
    std::string line;
  } cases[] = {
      // The first in the file's order is named, the other lies in another piece.
      {"two nodes off their columns", {{150101, 0.01, 0.0}, {20101, 0.0, -0.01}},
       "Deck 1 of d.k holds no regular grid: node 20101 is off the equally spaced columns and rows\n"},
      {"a node onto its neighbour's place", {{120002, -1.0, 0.0}},
       "Deck 1 of d.k holds no regular grid: nodes 120001 and 120002 stand at the same place\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::GridDeck g = fixtures::gridDeck(n, n, 0, 0, 1, 1, 1, std::vector<double>(n * n, 1.0));
    for (const Move& m : c.moves) {
      g.nodes[static_cast<std::size_t>(m.node - 1)].x += m.dx;
      g.nodes[static_cast<std::size_t>(m.node - 1)].y += m.dy;
    }
    const std::string text = fixtures::deckText(g.nodes, g.shells);
    const Read one = readWith(text, 0, 1, 0);
    EXPECT_EQ(one.status, irregularGrid);
    EXPECT_NE(one.out.find(c.line), std::string::npos) << one.out;
    const Read eight = readWith(text, 0, 8, 0);
    EXPECT_EQ(eight.status, irregularGrid);
    EXPECT_EQ(eight.out, one.out);
  }
}

// Whole runs on 1, 2 and 8 threads: the same console lines and files, to
// the byte, and the status; a faulty deck names the same line.
TEST(ParallelRead, PressmapGivesTheSameBytesOnAnyThreads) {
  const std::string film = mapDeck(300, 200, false);
  // Line 40,000 of the film's node block is no node line.
  const std::string faulty = withLineReplaced(film, 40000, " 1 2 3\n");
  struct Case {
    const char* name;
    std::string deck;
    std::vector<std::string> args;
    int status;
    std::string line;
  } cases[] = {
      {"film deck", film, {"-scale", "1", "-json", "m.json", "-csv", "m.csv"}, 0, "picture written to file : m.png"},
      {"disc deck", mapDeck(160, 160, true), {"-json", "m.json", "-contour"}, 0, "picture written to file : m.png"},
      {"faulty film deck", faulty, {}, -6, "Unreadable node line 40000 of d.k:  1 2 3\n"},
      // 6 keyword and comment lines, 60,000 nodes, 299 x 199 shells of two
      // lines, and the long comment: 179,009 lines.
      {"-list", withLineBefore(film, 3, comment(4000, '-')) + film, {"-list"}, 0,
       "deck 1 : lines 1 to 179009, complete, 60000 nodes, 59501 shells\n"
       "deck 2 : lines 179010 to 358017, complete, 60000 nodes, 59501 shells\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out, json, csv, png;
    for (const char* threads : {"1", "2", "8"}) {
      testsupport::TempDir dir;
      dir.write("d.k", c.deck);
      std::vector<std::string> args{"d.k", "-o", "m.png", "-threads", threads};
      args.insert(args.end(), c.args.begin(), c.args.end());
      const testsupport::RunResult r = testsupport::run(PRESSMAP_EXE, args, dir.path());
      EXPECT_EQ(r.status, c.status) << threads << "\n" << r.out;
      EXPECT_NE(r.out.find(c.line), std::string::npos) << threads << "\n" << r.out;
      if (out.empty()) {
        out = r.out;
        json = fileOr(dir, "m.json");
        csv = fileOr(dir, "m.csv");
        png = fileOr(dir, "m.png");
        continue;
      }
      EXPECT_EQ(r.out, out) << threads;
      EXPECT_EQ(fileOr(dir, "m.json"), json) << threads;
      EXPECT_EQ(fileOr(dir, "m.csv"), csv) << threads;
      EXPECT_EQ(fileOr(dir, "m.png"), png) << threads;
    }
  }
}

// A line longer than the memory a run may have (a comment of 768 MiB of
// NUL bytes, a sparse file): one line naming what could not be had and
// -6, never an abort, whether the decks are read or listed.
TEST(ParallelRead, ALineBeyondTheMemoryEndsWithItsLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "plain build only: the sanitizers reserve their shadow memory beyond any such limit";
#else
  testsupport::TempDir dir;
  {
    const std::string plate = plateText();
    std::FILE* f = std::fopen(dir.file("d.k").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("*KEYWORD\n$", f);
    ASSERT_EQ(std::fseek(f, 768L << 20, SEEK_CUR), 0);
    std::fputs("\n", f);
    std::fputs(plate.c_str() + plate.find('\n') + 1, f);
    ASSERT_EQ(std::fclose(f), 0);
  }
  testsupport::RunOptions limited;
  limited.addressSpaceBytes = 512L << 20;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"d.k", "-threads", "1"}, std::vector<std::string>{"d.k", "-threads", "8"},
        std::vector<std::string>{"d.k", "-list"}}) {
    const testsupport::RunResult r = testsupport::run(PRESSMAP_EXE, args, dir.path(), "", 120, limited);
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(r.status, -19) << r.out;
    EXPECT_NE(r.out.find("Not enough memory for reading the decks of d.k\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
#endif
}

// Address-space limits rising by 4 MiB from below what the reader needs
// for a 500 x 500 film deck to more than the run needs: on one thread and
// on eight, every run ends with the picture, or with -19 and the line of the
// stage short of memory (the reader's among them), never an abort; eight
// threads short of memory read again on one.
TEST(ParallelRead, MemoryLimitsEndWithThePictureOrTheReadersLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(JDT_FLOAT_CAST_BUILD)
  GTEST_SKIP() << "gcc plain build only: the sanitizers reserve their shadow memory beyond any such limit, and the clang build maps other libraries";
#else
  testsupport::TempDir dir;
  dir.write("d.k", mapDeck(500, 500, false));
  for (const char* threads : {"1", "8"}) {
    int refused = 0;
    int lastStatus = 0;
    for (long mib = 16; mib <= 72; mib += 4) {
      SCOPED_TRACE(std::string(threads) + " threads, " + std::to_string(mib) + " MiB");
      testsupport::RunOptions limited;
      limited.addressSpaceBytes = mib << 20;
      const testsupport::RunResult r =
          testsupport::run(PRESSMAP_EXE, {"d.k", "-threads", threads}, dir.path(), "", 120, limited);
      EXPECT_FALSE(r.signaled);
      EXPECT_EQ(r.err, "");
      if (r.status == -19) {
        if (r.out.find("Not enough memory for reading the decks of d.k\n") != std::string::npos)
          ++refused;
        else
          EXPECT_NE(r.out.find("\nNot enough memory for "), std::string::npos) << r.out;
      } else {
        EXPECT_EQ(r.status, 0) << r.out;
      }
      lastStatus = r.status;
    }
    EXPECT_GT(refused, 0) << threads;
    EXPECT_EQ(lastStatus, 0) << threads;
  }
#endif
}

TEST(ParallelRead, PressmapRefusesAThreadCountThatIsNoWholeNumberAboveZero) {
  for (const char* bad : {"0", "-2", "1.5", "2x", ""}) {
    testsupport::TempDir dir;
    dir.write("d.k", plateText());
    const testsupport::RunResult r = testsupport::run(PRESSMAP_EXE, {"d.k", "-threads", bad}, dir.path());
    EXPECT_EQ(r.status, -1) << bad;
    EXPECT_EQ(r.out.rfind("\nentered invalid thread count (1 or more)\n", 0), 0u) << bad << "\n" << r.out;
  }
}

}  // namespace
