// Nearest-three search over the bins of a flattened hemisphere: the grid
// index against the plain scan, in one run, with the ratio printed at the
// end. Nodes are uniform in a disc of 1.23 times the search radius, as after
// flattening; the bins are those of the image binning (centre k*dx + offX,
// inside when within the larger half extent of the disc centre).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "distance.h"
#include "nearest.h"

namespace {

constexpr double kRadius = 1.0;

struct Scene {
  std::vector<double> x, y, z;
  std::vector<double> qx, qy;  // centres of the bins inside the disc, row by row
};

// The bins inside the disc of the nodes, row by row.
void addBins(Scene& s, int res) {
  double maxX = 0.0, maxY = 0.0;
  for (std::size_t i = 0; i < s.x.size(); ++i) {
    maxX = std::max(maxX, std::fabs(s.x[i]));
    maxY = std::max(maxY, std::fabs(s.y[i]));
  }
  double width = 2.0 * maxX, height = 2.0 * maxY;
  double dx = width / res, dy = height / res;
  double offX = (dx - width) / 2.0, offY = (dy - height) / 2.0;
  for (int j = 0; j < res; ++j)
    for (int k = 0; k < res; ++k) {
      double bx = k * dx + offX, by = j * dy + offY;
      double d = domeflat::pointDistance(bx, by, 0.0, 0, 0, 0);
      if (d <= width / 2.0 || d <= height / 2.0) {
        s.qx.push_back(bx);
        s.qy.push_back(by);
      }
    }
}

Scene makeScene(int numNodes, int res) {
  Scene s;
  std::mt19937_64 rng(1234567);
  const double disc = 1.23 * kRadius;
  std::uniform_real_distribution<double> u(-disc, disc);
  while (static_cast<int>(s.x.size()) < numNodes) {
    double px = u(rng), py = u(rng);
    if (px * px + py * py > disc * disc) continue;
    s.x.push_back(px);
    s.y.push_back(py);
    s.z.push_back(0.0);
  }
  addBins(s, res);
  return s;
}

// A hemisphere meshed in rings of equal polar angle and equal segments (as
// tools/gen_hemisphere makes it), flattened as the run flattens it: the
// nodes crowd towards the centre of the disc and stand far apart along the
// rim.
Scene makePolarScene(int rings, int segments, int res) {
  Scene s;
  const double pi = std::acos(-1.0);
  for (int i = 0; i <= rings; ++i) {
    const double theta = i * (pi / 2.0) / rings;
    const double chord = 2.0 * std::sin(theta / 2.0) * kRadius;  // from the pole
    const double rho = 2.0 * std::atan(chord / (2.0 * kRadius)) * kRadius;
    for (int j = 0; j < (i == 0 ? 1 : segments); ++j) {
      const double phi = 2.0 * pi * j / segments;
      s.x.push_back(rho * std::cos(phi));
      s.y.push_back(rho * std::sin(phi));
      s.z.push_back(0.0);
    }
  }
  addBins(s, res);
  return s;
}
const Scene& scene200() {
  static const Scene s = makeScene(50000, 200);
  return s;
}
const Scene& scene1000() {
  static const Scene s = makeScene(200000, 1000);
  return s;
}
const Scene& scenePolar() {
  static const Scene s = makePolarScene(1000, 1000, 2000);
  return s;
}

// Every this many inside bins of the large image get the plain scan.
constexpr std::size_t kSampleStride = 200;

struct Answer {
  int a, b, c;
  bool operator==(const Answer&) const = default;
};
std::vector<Answer> fast200;   // kept to check the plain run against
std::vector<Answer> fast1000;  // the sampled bins only

void runFast(benchmark::State& state, const Scene& s, std::vector<Answer>& keep, std::size_t stride,
             domeflat::NearestIndex::Tuning tuning = {}) {
  for (auto _ : state) {
    domeflat::NearestIndex index(s.x.data(), s.y.data(), s.z.data(), static_cast<int>(s.x.size()), kRadius,
                                 tuning);
    long sum = 0;
    keep.clear();
    for (std::size_t b = 0; b < s.qx.size(); ++b) {
      Answer r{};
      index.query(s.qx[b], s.qy[b], 0.0, r.a, r.b, r.c);
      sum += r.a + r.b + r.c;
      if (b % stride == 0) keep.push_back(r);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["bins"] = static_cast<double>(s.qx.size());
  state.counters["nodes"] = static_cast<double>(s.x.size());
}

void runPlain(benchmark::State& state, const Scene& s, const std::vector<Answer>& check, std::size_t stride) {
  std::vector<Answer> got;
  for (auto _ : state) {
    got.clear();
    for (std::size_t b = 0; b < s.qx.size(); b += stride) {
      Answer r{};
      domeflat::nearestThreePlain(s.x.data(), s.y.data(), s.z.data(), static_cast<int>(s.x.size()), kRadius,
                                  s.qx[b], s.qy[b], 0.0, r.a, r.b, r.c);
      got.push_back(r);
    }
    benchmark::DoNotOptimize(got.data());
  }
  if (!check.empty() && got != check) state.SkipWithError("plain and grid answers differ");
  state.counters["bins"] = static_cast<double>(got.size());
  state.counters["nodes"] = static_cast<double>(s.x.size());
}

void BM_Grid_200x200_50k(benchmark::State& state) { runFast(state, scene200(), fast200, 1); }
void BM_Plain_200x200_50k(benchmark::State& state) { runPlain(state, scene200(), fast200, 1); }
void BM_Grid_1000x1000_200k(benchmark::State& state) { runFast(state, scene1000(), fast1000, kSampleStride); }
void BM_PlainSample_1000x1000_200k(benchmark::State& state) {
  runPlain(state, scene1000(), fast1000, kSampleStride);
}

// The layout and visiting order against each other on the flattened
// hemisphere of the 10^6-node case: cells of 0.25 to 4 nodes, each with the
// ring search alone (the first order) and starting from the last answer.
std::vector<Answer> polarRef;
void BM_Tuning_Polar_2000x2000_1M(benchmark::State& state) {
  domeflat::NearestIndex::Tuning tuning{static_cast<double>(state.range(0)) / 4.0, state.range(1) != 0};
  std::vector<Answer> got;
  runFast(state, scenePolar(), got, 1, tuning);
  if (polarRef.empty()) polarRef = got;
  if (got != polarRef) state.SkipWithError("tunings give different answers");
}
BENCHMARK(BM_Tuning_Polar_2000x2000_1M)
    ->ArgsProduct({{1, 2, 4, 8, 16}, {0, 1}})
    ->ArgNames({"nodesPerCellx4", "fromLast"})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Grid_200x200_50k)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Plain_200x200_50k)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Grid_1000x1000_200k)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PlainSample_1000x1000_200k)->Unit(benchmark::kMillisecond)->Iterations(1);

// Keeps each benchmark's time per iteration (the median when repeated) so
// the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ms;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      std::string name = r.run_name.function_name;
      if (r.run_type == Run::RT_Iteration && !ms.count(name + "/median")) ms[name] = r.GetAdjustedRealTime();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        ms[name] = r.GetAdjustedRealTime();
        ms[name + "/median"] = 1.0;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto have = [&](const char* n) { return reporter.ms.count(n) != 0; };
  if (have("BM_Grid_200x200_50k") && have("BM_Plain_200x200_50k")) {
    double g = reporter.ms["BM_Grid_200x200_50k"], p = reporter.ms["BM_Plain_200x200_50k"];
    std::printf("200 x 200 bins, 50000 nodes: grid %.1f ms, plain %.1f ms, plain / grid = %.0f\n", g, p, p / g);
  }
  if (have("BM_Grid_1000x1000_200k") && have("BM_PlainSample_1000x1000_200k")) {
    const Scene& s = scene1000();
    std::size_t sampled = (s.qx.size() + kSampleStride - 1) / kSampleStride;
    double g = reporter.ms["BM_Grid_1000x1000_200k"];
    double p = reporter.ms["BM_PlainSample_1000x1000_200k"] * static_cast<double>(s.qx.size()) /
               static_cast<double>(sampled);
    std::printf("1000 x 1000 bins, 200000 nodes: grid %.1f ms, plain (%zu of %zu bins, scaled) %.0f ms, "
                "plain / grid = %.0f\n",
                g, sampled, s.qx.size(), p, p / g);
  }
  return 0;
}
