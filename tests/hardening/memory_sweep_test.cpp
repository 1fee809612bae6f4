// pressmap and pressmatch under address-space limits rising in small steps,
// from one that does not leave room for the input to one under which the
// run succeeds: every limit ends with status 0, or with -19 and one line
// "Not enough memory for ..." as the last thing printed (or, at the lowest
// ones, -13 as the input cannot be opened); never a signal, an abort or an
// assertion. The stages the limits land in are named by those lines.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run.h"

namespace {

using testsupport::RunResult;
using testsupport::TempDir;

// An 8-bit raw of `side` x `side` pixels, darker towards the middle, as a
// scan of a stain; rawgrid makes its deck.
std::string stainRaw(int side, double shift) {
  std::string bytes;
  for (int r = 0; r < side; ++r) {
    for (int c = 0; c < side; ++c) {
      const double x = (c - side / 2.0) / side * 4.0 - shift, y = (r - side / 2.0) / side * 4.0;
      const double d = x * x + y * y;
      bytes.push_back(static_cast<char>(d < 4.0 ? 60 + static_cast<int>(d * 45.0) : 250));
    }
  }
  return bytes;
}

void makeDeck(const TempDir& dir, const std::string& name, int side, double shift) {
  dir.write(name + ".raw", stainRaw(side, shift));
  const std::string n = std::to_string(side);
  const RunResult r =
      testsupport::run(RAWGRID_EXE, {name + ".raw", "-res", n, n, "-o", name + ".k"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
}

std::string lastLine(const std::string& out) {
  if (out.empty()) return "";
  const std::size_t end = out.back() == '\n' ? out.size() - 1 : out.size();
  const std::size_t start = out.rfind('\n', end == 0 ? 0 : end - 1);
  return out.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

// Runs `args` of `program` under limits from `from` KiB up by `step` KiB
// until one succeeds (at most `to` KiB); checks each ending and returns
// the things the memory lines name, with "opening" for -13.
std::set<std::string> sweep(const std::string& program, const std::vector<std::string>& args,
                            const TempDir& dir, long from, long step, long to) {
  std::set<std::string> seen;
  bool started = false, succeeded = false;
  for (long kib = from; kib <= to && !succeeded; kib += step) {
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    testsupport::RunOptions o;
    o.addressSpaceBytes = kib << 10;
    const RunResult r = testsupport::run(program, args, dir.path(), "", 120, o);
    EXPECT_FALSE(r.signaled) << r.out << r.err;
    // Below the room the loader needs for the libraries the program never runs.
    if (!started && r.status == 127 && r.out.empty()) continue;
    started = true;
    EXPECT_EQ(r.err, "");
    if (r.status == 0) {
      succeeded = true;
      continue;
    }
    const std::string last = lastLine(r.out);
    if (r.status == -13) {
      EXPECT_EQ(last.rfind("Failure opening file ", 0), 0u) << r.out;
      EXPECT_TRUE(seen.empty() || seen == std::set<std::string>{"opening"}) << r.out;
      seen.insert("opening");
      continue;
    }
    EXPECT_EQ(r.status, -19) << r.out;
    const std::string head = "Not enough memory for ";
    EXPECT_EQ(last.rfind(head, 0), 0u) << r.out;
    if (r.status != -19 || last.rfind(head, 0) != 0) continue;
    // One such line, and no file written.
    EXPECT_EQ(r.out.find(head), r.out.size() - last.size() - 1) << r.out;
    EXPECT_FALSE(dir.exists("out.png"));
    seen.insert(last.substr(head.size()));
  }
  EXPECT_TRUE(succeeded) << "no limit up to " << to << " KiB let the run succeed";
  return seen;
}

// Each case: its decks (name, side, the stain's shift), the run, the step
// and the most of the limits, and the stages its lines must name.
TEST(MemorySweep, EveryLimitEndsWithTheStagesStatusAndItsLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "plain build only: the sanitizers reserve their shadow memory beyond any such limit";
#else
  struct Deck {
    const char* name;
    int side;
    double shift;
  };
  struct Case {
    const char* what;
    std::vector<Deck> decks;
    std::string program;
    std::vector<std::string> args;
    long step, to;  // KiB
    std::vector<std::string> stages;
  } cases[] = {
      // A picture of 3200 x 3200 pixels (30 MB) outgrows the deck's stages.
      {"pressmap", {{"f", 200, 0.0}}, PRESSMAP_EXE,
       {"f.k", "-pixel", "0.02", "mm", "-scale", "16", "-json", "f.json", "-csv", "f.csv"}, 128,
       256 << 10, {"reading the decks of f.k", "the picture (3443 x 3299 pixels)"}},
      {"pressmap -list", {{"f", 200, 0.0}}, PRESSMAP_EXE, {"f.k", "-list"}, 64, 64 << 10, {}},
      {"pressmap -diff", {{"a", 300, 0.0}, {"b", 300, 0.2}}, PRESSMAP_EXE,
       {"a.k", "-diff", "b.k", "-pixel", "0.02", "mm", "-threads", "1"}, 128, 256 << 10,
       {"reading the decks of a.k", "reading the decks of b.k"}},
      // A film much wider than the model: the search's canvas (some 750 x
      // 750 coarse nodes, its FFT buffers and plans on each thread)
      // outgrows the decks.
      {"pressmatch, a wide film", {{"m", 16, 0.0}, {"f", 64, 0.2}}, PRESSMATCH_EXE,
       {"m.k", "f.k", "-pixel", "0.5", "mm", "-filmpixel", "4", "mm", "-o", "out.png", "-json",
        "f.json", "-csv", "f.csv"},
       256, 1 << 20, {"the alignment's search"}},
      // Model and film of 200 x 200 nodes on one thread: the decks and the
      // three panels, 400 mm wide, take the memory, the search little.
      {"pressmatch, large decks", {{"m", 200, 0.0}, {"f", 200, 0.2}}, PRESSMATCH_EXE,
       {"m.k", "f.k", "-pixel", "0.04", "mm", "-filmpixel", "0.04", "mm", "-o", "out.png",
        "-width", "400", "-threads", "1"},
       128, 256 << 10,
       {"reading the decks of m.k", "reading the decks of f.k", "the picture (4724 x 1556 pixels)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const Deck& d : c.decks) makeDeck(dir, d.name, d.side, d.shift);
    const std::set<std::string> seen = sweep(c.program, c.args, dir, 4096, c.step, c.to);
    for (const std::string& stage : c.stages) EXPECT_EQ(seen.count(stage), 1u) << stage;
    for (const std::string& s : seen) std::printf("%s: %s\n", c.what, s.c_str());
  }
#endif
}

}  // namespace
