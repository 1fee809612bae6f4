// Reading the node, shell and thickness lines of a film deck held in
// memory: by their columns (fixedrecord) against the general number reader
// (numparse) that reads every spelling, in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixedrecord.h"
#include "numparse.h"

namespace {

constexpr int kSide = 500;  // a 500 x 500 film: 250 000 nodes and about as many shells

// Lines one behind the other in one block, each ended by a NUL, as a line
// reader hands them over one at a time.
struct Block {
  std::string text;
  std::vector<std::size_t> at;
  void add(const char* line) {
    at.push_back(text.size());
    text += line;
    text += '\0';
  }
  const char* operator[](std::size_t i) const { return text.data() + at[i]; }
  std::size_t size() const { return at.size(); }
};

struct Lines {
  Block nodes, shells, thickness;
};

// The lines as rawgrid writes them: centred node places, pressures of a
// film with a detection limit.
const Lines& lines() {
  static const Lines l = [] {
    Lines out;
    char buf[200];
    for (int r = 0; r < kSide; ++r) {
      for (int c = 0; c < kSide; ++c) {
        const int n = r * kSide + c + 1;
        std::snprintf(buf, sizeof buf, "%8d%16.8lf%16.8lf%16.8lf\n", n, c - kSide / 2 + 0.5,
                      r - kSide / 2 + 0.5, 0.0);
        out.nodes.add(buf);
        if (r + 1 == kSide || c + 1 == kSide) continue;
        std::snprintf(buf, sizeof buf, "%8d%8d%8d%8d%8d%8d\n", n, 2, n, n + 1, n + kSide + 1, n + kSide);
        out.shells.add(buf);
        const double p = (n * 7919 % 1000) < 300 ? 0.0 : 0.3 + (n * 104729 % 2000000) * 1e-6;
        std::snprintf(buf, sizeof buf, "%16.8lf%16.8lf%16.8lf%16.8lf\n", p, p * 0.5, p * 0.25, p);
        out.thickness.add(buf);
      }
    }
    return out;
  }();
  return l;
}

void ReadFilmLinesGeneral(benchmark::State& state) {
  const Lines& l = lines();
  double sum = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < l.nodes.size(); ++i) {
      numparse::Scanner scan(l.nodes[i]);
      int n = 0;
      double v[3];
      if (!scan.readInt(n) || !scan.readReal(v[0]) || !scan.readReal(v[1]) || !scan.readReal(v[2]))
        std::abort();
      sum += v[0] + v[1] + n;
    }
    for (std::size_t i = 0; i < l.shells.size(); ++i) {
      int v[6];
      double t[4];
      if (numparse::scanInts(l.shells[i], 0, v, 6) != 6) std::abort();
      if (numparse::scanReals(l.thickness[i], 0, t, 4) != 4) std::abort();
      sum += t[0] + t[3] + v[5];
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(l.nodes.size()));
}
BENCHMARK(ReadFilmLinesGeneral)->Unit(benchmark::kMillisecond);

void ReadFilmLinesByColumns(benchmark::State& state) {
  const Lines& l = lines();
  double sum = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < l.nodes.size(); ++i) {
      int n = 0;
      double v[3];
      if (!fixedrecord::readNode(l.nodes[i], n, v)) std::abort();
      sum += v[0] + v[1] + n;
    }
    for (std::size_t i = 0; i < l.shells.size(); ++i) {
      int v[6];
      double t[4];
      if (!fixedrecord::readShell(l.shells[i], v)) std::abort();
      if (!fixedrecord::readThickness(l.thickness[i], t)) std::abort();
      sum += t[0] + t[3] + v[5];
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(l.nodes.size()));
}
BENCHMARK(ReadFilmLinesByColumns)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
