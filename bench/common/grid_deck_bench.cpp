// The two blocks of a 2000 x 2000 grid deck (4 million node records, about
// 4 million shells) written to /dev/null two ways in the same run: record by
// record through the deck writers (every field formatted where it stands),
// and by the grid writers (coordinates once per column and row, each bin's
// thickness once, numbers counted up as text). Both give the same bytes (the
// tests hold the grid writers to fprintf).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "deck.h"
#include "grid_deck.h"

namespace {

constexpr int kSide = 2000;

// An image as the binning leaves it: 500.0 outside the disc, means inside.
const std::vector<double>& image() {
  static const std::vector<double> v = [] {
    std::vector<double> img(static_cast<std::size_t>(kSide) * kSide);
    for (int j = 0; j < kSide; ++j)
      for (int k = 0; k < kSide; ++k) {
        const double x = k - kSide / 2 + 0.5, y = j - kSide / 2 + 0.5;
        const double r2 = (x * x + y * y) / (kSide * kSide / 4.0);
        img[static_cast<std::size_t>(j) * kSide + static_cast<std::size_t>(k)] =
            r2 > 1.0 ? 500.0 : 1e-6 + 3.0 * (1.0 - r2) * (1.0 + 0.01 * ((j * 31 + k * 17) % 97));
      }
    return img;
  }();
  return v;
}

double column(int k) { return k * 0.0123 - 12.3; }
double row(int j) { return j * 0.0121 - 12.1; }

FILE* nullOutput() {
  FILE* out = std::fopen("/dev/null", "w");
  if (out == nullptr) std::abort();
  return out;
}

unsigned char partOf(const double* lower, const double* upper, int k) {
  return lower[k] == 500.0 || lower[k + 1] == 500.0 || upper[k + 1] == 500.0 || upper[k] == 500.0 ? 1 : 2;
}

void BM_RecordByRecord(benchmark::State& state) {
  const std::vector<double>& img = image();
  FILE* out = nullOutput();
  for (auto _ : state) {
    for (int j = 0; j < kSide; ++j)
      for (int k = 0; k < kSide; ++k) deck::writeNode(out, 1001 + j * kSide + k, column(k), row(j), 0.0);
    int element = 1;
    for (int j = 0; j + 1 < kSide; ++j) {
      const double* lower = img.data() + static_cast<std::size_t>(j) * kSide;
      const double* upper = lower + kSide;
      for (int k = 0; k + 1 < kSide; ++k) {
        const int b1 = j * kSide + k;
        deck::writeShell(out, element++, partOf(lower, upper, k), 1001 + b1, 1002 + b1, 1002 + b1 + kSide,
                         1001 + b1 + kSide);
        deck::writeThickness(out, lower[k], lower[k + 1], upper[k + 1], upper[k]);
      }
    }
    std::fflush(out);
  }
  std::fclose(out);
  state.SetItemsProcessed(state.iterations() * 2LL * kSide * kSide);
}

void BM_GridWriters(benchmark::State& state) {
  const std::vector<double>& img = image();
  FILE* out = nullOutput();
  std::vector<double> xs(kSide);
  for (int k = 0; k < kSide; ++k) xs[static_cast<std::size_t>(k)] = column(k);
  std::vector<unsigned char> part(kSide);
  for (auto _ : state) {
    {
      griddeck::RecordSink sink(out);
      griddeck::GridNodeWriter nodes(sink, xs.data(), kSide, 1001, 0.0);
      for (int j = 0; j < kSide; ++j) nodes.row(row(j));
    }
    {
      griddeck::RecordSink sink(out);
      griddeck::GridShellWriter shells(sink, kSide, 1, 1001);
      for (int j = 0; j + 1 < kSide; ++j) {
        const double* lower = img.data() + static_cast<std::size_t>(j) * kSide;
        const double* upper = lower + kSide;
        for (int k = 0; k + 1 < kSide; ++k) part[static_cast<std::size_t>(k)] = partOf(lower, upper, k);
        shells.row(lower, upper, part.data());
      }
    }
    std::fflush(out);
  }
  std::fclose(out);
  state.SetItemsProcessed(state.iterations() * 2LL * kSide * kSide);
}

BENCHMARK(BM_RecordByRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridWriters)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
