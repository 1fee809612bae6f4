// The FFT shift scan against the plain sum at every shift, on the size of
// the coarse search level; and, when bench/pressmatch/run.sh has made the
// decks, the whole pressmatch run against skinmax scanning the film deck
// and pressmap reading and drawing it, in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "correlate.h"

namespace {

constexpr int kSide = 96;  // the coarse level of the search

struct Images {
  std::vector<double> weighted, weight, film;
  double constant = 0.0;
};

Images images() {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> value(0.0, 3.0);
  Images im;
  for (int i = 0; i < kSide * kSide; ++i) {
    const double m = value(random);
    im.weight.push_back(1.0);
    im.weighted.push_back(m);
    im.constant += m * m;
  }
  for (int i = 0; i < 4 * kSide * kSide; ++i) im.film.push_back(value(random));
  return im;
}

void BM_ShiftScanFft(benchmark::State& state) {
  const Images im = images();
  const match::ShiftScan scan(im.weighted, im.weight, im.constant, kSide, kSide, 2 * kSide,
                              2 * kSide);
  const match::ShiftScan::Lags lags{-kSide / 2, kSide / 2, -kSide / 2, kSide / 2};
  for (auto _ : state) benchmark::DoNotOptimize(scan.best(im.film, lags));
}
BENCHMARK(BM_ShiftScanFft)->Unit(benchmark::kMillisecond);

// The plain version: the sum of squares at each shift, one by one.
void BM_ShiftScanPlain(benchmark::State& state) {
  const Images im = images();
  const int canvas = 2 * kSide, offset = kSide / 2;
  for (auto _ : state) {
    double best = 0.0;
    int bx = 0, by = 0;
    bool first = true;
    for (int sy = -kSide / 2; sy <= kSide / 2; ++sy) {
      for (int sx = -kSide / 2; sx <= kSide / 2; ++sx) {
        double sse = 0.0;
        for (int r = 0; r < kSide; ++r) {
          const double* f =
              &im.film[static_cast<std::size_t>((r + offset - sy) * canvas + offset - sx)];
          const double* m = &im.weighted[static_cast<std::size_t>(r * kSide)];
          for (int c = 0; c < kSide; ++c) sse += (m[c] - f[c]) * (m[c] - f[c]);
        }
        if (first || sse < best) {
          best = sse;
          bx = sx;
          by = sy;
          first = false;
        }
      }
    }
    benchmark::DoNotOptimize(bx + by);
  }
}
BENCHMARK(BM_ShiftScanPlain)->Unit(benchmark::kMillisecond);

// Whole runs as a user starts them, output thrown away.
void wholeRun(benchmark::State& state, const std::string& command) {
  const char* model = std::getenv("PRESSMATCH_BENCH_MODEL");
  const char* film = std::getenv("PRESSMATCH_BENCH_FILM");
  if (model == nullptr || film == nullptr) {
    state.SkipWithError("no decks: run bench/pressmatch/run.sh");
    return;
  }
  std::string line = command;
  for (const char* from : {"MODEL", "FILM"}) {
    const std::size_t at = line.find(from);
    if (at != std::string::npos)
      line.replace(at, std::string(from).size(), from[0] == 'M' ? model : film);
  }
  for (auto _ : state) {
    if (std::system((line + " > /dev/null").c_str()) != 0) state.SkipWithError(line.c_str());
  }
}

void BM_Pressmatch400On2000(benchmark::State& state) {
  wholeRun(state, std::string(PRESSMATCH_EXE) +
                      " MODEL FILM -filmpixel 0.03 mm -threshold 0.3275 -limit 3 -mirror"
                      " -o /tmp/pressmatch-bench.png");
}
BENCHMARK(BM_Pressmatch400On2000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SkinmaxFilmScan(benchmark::State& state) {
  wholeRun(state, std::string(SKINMAX_EXE) + " FILM");
}
BENCHMARK(BM_SkinmaxFilmScan)->Unit(benchmark::kMillisecond)->Iterations(1);

// The map library's reading of the film deck on its own, as pressmap does it.
void BM_PressmapFilmDeck(benchmark::State& state) {
  wholeRun(state, std::string(PRESSMAP_EXE) + " FILM -scale 1 -o /tmp/pressmatch-bench-film.png");
}
BENCHMARK(BM_PressmapFilmDeck)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
