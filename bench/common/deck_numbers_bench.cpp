// Writing and reading keyword decks of a million records, each task once
// with the plain fprintf / fgets / sscanf calls and once with the deck
// helpers, in the same run so that the ratio compares like with like.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>

#include "deck.h"
#include "numparse.h"

namespace {

// Times the same deck work through plain stdio calls and through the deck and numparse helpers.
// Each pair of benchmarks gets its values from the same coordinate() calls or the same input deck,
// so both sides of a pair handle equal records. Writers send their output to /dev/null, while
// readers and copiers take decks that Fixtures writes when fixtures() is first called. Every loop
// aborts on a line it cannot parse, so a timing never comes from a partly read deck. kRecords is
// both the length of each deck and the item count given to report().
constexpr int kRecords = 1000000;

// Coordinates and pressures of the size and spread a flattened model has.
double coordinate(int i, int axis) {
  // The product needs 64 bits: at i = 1000000 it is 7919000000, beyond a 32-bit int.
  const int64_t spread = (int64_t{i} * 7919 + axis * 104729) % 2000003;
  // Centres the remainder, so values stay within about ±265.18; i = 1, axis 0 gives (7919 -
  // 1000001) / 3771 = -263.08. With eight decimals that is at most 13 characters, so a 16-wide
  // column always keeps blanks in front and sscanf can split the fields.
  return (static_cast<double>(spread) - 1000001.0) / 3771.0;
}

// The caller owns the stream and closes it. Formatting and buffering still cost their full time;
// only the storing of the bytes falls away.
FILE* nullOutput() {
  FILE* out = std::fopen("/dev/null", "w");
  if (out == nullptr) std::abort();
  return out;
}

// Decks written once per run into a temporary folder and removed at exit.
struct Fixtures {
  std::string dir;
  std::string nodes, results, shells;

  Fixtures() {
    // A writable array, because mkdtemp replaces the X characters in place with the folder's real
    // name.
    char pattern[] = "/tmp/bench_deck_numbersXXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    dir = pattern;
    nodes = write("nodes.k", [](FILE* f) {
      std::fputs("*KEYWORD\n$ nodes\n*NODE\n", f);
      for (int i = 1; i <= kRecords; ++i)
        deck::writeNode(f, i, coordinate(i, 0), coordinate(i, 1), coordinate(i, 2));
      std::fputs("*END\n", f);
    });
    results = write("results.k", [](FILE* f) {
      std::fputs("*KEYWORD\n*NODAL_RESULTS\n", f);
      // One number and one value a line, the layout that the readers with kValues = 1 expect.
      for (int i = 1; i <= kRecords; ++i) std::fprintf(f, "%8d%16.8lf\n", i, coordinate(i, 1));
      std::fputs("*END\n", f);
    });
    shells = write("shells.k", [](FILE* f) {
      std::fputs("*KEYWORD\n$ pressures\n*ELEMENT_SHELL_THICKNESS\n", f);
      for (int i = 1; i <= kRecords; ++i) {
        // A record is two lines, and FlipShells relies on the thickness line following its shell
        // line directly. Record 1 has part 2 and nodes 1, 2, 1002, 1001. The largest number,
        // 1001001, has seven digits, so an 8-wide column still starts with a blank.
        deck::writeShell(f, i, 1 + i % 2, i, i + 1, i + 1001, i + 1000);
        deck::writeThickness(f, coordinate(i, 0), coordinate(i, 1), coordinate(i, 2), 0.0);
      }
      std::fputs("*END\n", f);
    });
  }
  ~Fixtures() {
    // The files go first, since rmdir only removes an empty folder.
    for (const auto& path : {nodes, results, shells}) std::remove(path.c_str());
    rmdir(dir.c_str());
  }

  // Closes the file before returning its path, so that buffered text is written out before a
  // benchmark opens the deck.
  template <typename Fill>
  std::string write(const char* name, Fill fill) {
    const std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) std::abort();
    fill(f);
    std::fclose(f);
    return path;
  }
};

const Fixtures& fixtures() {
  // Built on the first call and shared afterwards, so a run of the writing benchmarks alone
  // creates no decks.
  static const Fixtures f;
  return f;
}

FILE* openInput(const std::string& path) {
  FILE* in = std::fopen(path.c_str(), "r");
  if (in == nullptr) std::abort();
  return in;
}

void report(benchmark::State& state, int64_t records) {
  // Total records over all iterations, from which the library derives records per second.
  state.SetItemsProcessed(state.iterations() * records);
}

// ---- writing -------------------------------------------------------------

void WriteNodesPlain(benchmark::State& state) {
  FILE* out = nullOutput();
  // The stream is opened before this loop, which keeps fopen out of the timing.
  for (auto _ : state) {
    for (int i = 1; i <= kRecords; ++i)
      std::fprintf(out, "%8d%16.8lf%16.8lf%16.8lf\n", i, coordinate(i, 0), coordinate(i, 1),
                   coordinate(i, 2));
  }
  std::fclose(out);
  report(state, kRecords);
}

void WriteNodesFast(benchmark::State& state) {
  FILE* out = nullOutput();
  for (auto _ : state) {
    for (int i = 1; i <= kRecords; ++i)
      deck::writeNode(out, i, coordinate(i, 0), coordinate(i, 1), coordinate(i, 2));
  }
  std::fclose(out);
  report(state, kRecords);
}

void WriteShellsPlain(benchmark::State& state) {
  FILE* out = nullOutput();
  for (auto _ : state) {
    for (int i = 1; i <= kRecords; ++i) {
      std::fprintf(out, "%8d%8d%8d%8d%8d%8d\n", i, 1 + i % 2, i, i + 1, i + 1001, i + 1000);
      std::fprintf(out, "%16.8lf%16.8lf%16.8lf%16.8lf\n", coordinate(i, 0), coordinate(i, 1),
                   coordinate(i, 2), 0.0);
    }
  }
  std::fclose(out);
  report(state, kRecords);
}

void WriteShellsFast(benchmark::State& state) {
  FILE* out = nullOutput();
  for (auto _ : state) {
    for (int i = 1; i <= kRecords; ++i) {
      deck::writeShell(out, i, 1 + i % 2, i, i + 1, i + 1001, i + 1000);
      deck::writeThickness(out, coordinate(i, 0), coordinate(i, 1), coordinate(i, 2), 0.0);
    }
  }
  std::fclose(out);
  report(state, kRecords);
}

// ---- reading: a block is found by its keyword, its data lines are parsed
// number first, then the values, until the next keyword line ----------------

template <int kValues>
void readBlockPlain(benchmark::State& state, const std::string& path, const char* keyword) {
  // The %*d passes over the record number without counting it, so a full line returns exactly
  // kValues. With the one-value format, sscanf ignores the surplus pointers.
  const char* format = kValues == 3 ? "%*d%lf%lf%lf" : "%*d%lf";
  double sum = 0;
  for (auto _ : state) {
    // Each iteration reads the deck from its start, so opening and closing are part of the time.
    FILE* in = openInput(path);
    char line[1000];
    // Stops with the keyword line already consumed, so the next fgets yields the first data line.
    while (std::fgets(line, sizeof line, in) != nullptr && std::strstr(line, keyword) == nullptr) {
    }
    while (std::fgets(line, sizeof line, in) != nullptr) {
      // Tested before the '*' check, so a comment that happens to contain a '*' does not end the
      // block.
      if (std::strchr(line, '$') != nullptr) continue;
      if (std::strchr(line, '*') != nullptr) break;
      int number = 0;
      double v[3] = {0, 0, 0};
      if (std::sscanf(line, "%d", &number) != 1) std::abort();
      if (std::sscanf(line, format, &v[0], &v[1], &v[2]) != kValues) std::abort();
      // With kValues = 1 the single value is added twice; the fast reader does the same, which
      // keeps the work equal.
      sum += v[0] + v[kValues - 1] + number;
    }
    std::fclose(in);
  }
  benchmark::DoNotOptimize(sum);
  report(state, kRecords);
}

template <int kValues>
void readBlockFast(benchmark::State& state, const std::string& path, const char* keyword) {
  double sum = 0;
  for (auto _ : state) {
    FILE* in = openInput(path);
    deck::LineReader reader(in);
    if (deck::seekBlock(reader, keyword) != deck::Seek::found) std::abort();
    while (reader.next()) {
      if (reader.isComment()) continue;
      if (reader.isKeyword()) break;
      int number = 0;
      double v[3] = {0, 0, 0};
      if (numparse::scanInts(reader.text(), 0, &number, 1) != 1) std::abort();
      // The 1 skips the record number, the counterpart of %*d in the plain reader.
      if (numparse::scanReals(reader.text(), 1, v, kValues) != kValues) std::abort();
      sum += v[0] + v[kValues - 1] + number;
    }
    std::fclose(in);
  }
  benchmark::DoNotOptimize(sum);
  report(state, kRecords);
}

void ReadNodesPlain(benchmark::State& state) {
  // fixtures() is evaluated as an argument, before the timed loop inside the reader starts.
  readBlockPlain<3>(state, fixtures().nodes, "*NODE");
}
void ReadNodesFast(benchmark::State& state) { readBlockFast<3>(state, fixtures().nodes, "*NODE"); }
void ReadResultsPlain(benchmark::State& state) {
  readBlockPlain<1>(state, fixtures().results, "*NODAL_RESULTS");
}
void ReadResultsFast(benchmark::State& state) {
  readBlockFast<1>(state, fixtures().results, "*NODAL_RESULTS");
}

// ---- copying a deck with every shell's winding reversed -------------------

void FlipShellsPlain(benchmark::State& state) {
  FILE* out = nullOutput();
  for (auto _ : state) {
    FILE* in = openInput(fixtures().shells);
    char line[1000];
    bool inBlock = false;
    while (std::fgets(line, sizeof line, in) != nullptr) {
      // Lines outside the block and comments inside it are copied unchanged. The flag can only
      // turn on here, so a comment never ends a block.
      if (!inBlock || std::strchr(line, '$') != nullptr) {
        std::fprintf(out, "%s", line);
        inBlock = inBlock || std::strstr(line, "*ELEMENT_SHELL_THICKNESS") != nullptr;
        continue;
      }
      if (std::strchr(line, '*') != nullptr) {
        std::fprintf(out, "%s", line);
        // A second shell keyword keeps the block open, while any other, such as *END, closes it.
        inBlock = std::strstr(line, "*ELEMENT_SHELL_THICKNESS") != nullptr;
        continue;
      }
      int n[6];
      double t[4];
      if (std::sscanf(line, "%d%d%d%d%d%d", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]) != 6)
        std::abort();
      // Overwrites the shell line, so its six numbers must have been scanned already.
      if (std::fgets(line, sizeof line, in) == nullptr) std::abort();
      if (std::sscanf(line, "%lf%lf%lf%lf", &t[0], &t[1], &t[2], &t[3]) != 4) std::abort();
      std::fprintf(out, "%8d%8d%8d%8d%8d%8d\n", n[0], n[1], n[4], n[3], n[2], n[2]);
      std::fprintf(out, "%16.8lf%16.8lf%16.8lf%16.8lf\n", t[2], t[1], t[0], t[0]);
    }
    std::fclose(in);
  }
  std::fclose(out);
  report(state, kRecords);
}

void FlipShellsFast(benchmark::State& state) {
  FILE* out = nullOutput();
  for (auto _ : state) {
    FILE* in = openInput(fixtures().shells);
    deck::LineReader line(in);
    bool inBlock = false;
    while (line.next()) {
      if (!inBlock || line.isComment()) {
        deck::writeText(out, line.text());
        inBlock = inBlock || line.contains("*ELEMENT_SHELL_THICKNESS");
        continue;
      }
      if (line.isKeyword()) {
        deck::writeText(out, line.text());
        inBlock = line.contains("*ELEMENT_SHELL_THICKNESS");
        continue;
      }
      int n[6];
      double t[4];
      if (numparse::scanInts(line.text(), 0, n, 6) != 6) std::abort();
      // Moves on to the thickness line; the shell numbers are already in n, and a deck ending here
      // aborts.
      if (!line.next()) std::abort();
      if (numparse::scanReals(line.text(), 0, t, 4) != 4) std::abort();
      deck::writeShell(out, n[0], n[1], n[4], n[3], n[2], n[2]);
      deck::writeThickness(out, t[2], t[1], t[0], t[0]);
    }
    std::fclose(in);
  }
  std::fclose(out);
  report(state, kRecords);
}

}  // namespace

// Each plain benchmark is registered just before its fast partner, so their rows stand together in
// the table.
BENCHMARK(WriteNodesPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteNodesFast)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteShellsPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteShellsFast)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadNodesPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadNodesFast)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadResultsPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadResultsFast)->Unit(benchmark::kMillisecond);
BENCHMARK(FlipShellsPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(FlipShellsFast)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
