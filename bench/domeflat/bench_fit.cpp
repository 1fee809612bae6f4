// One pass of the sphere fit over a noisy hemisphere of 10^6 nodes: the
// plain node-by-node pass against the vectorised one (the x86-64 baseline
// build and the AVX2 build), in one run.
// Both give the same sums bit for bit (checked here once, and in the tests).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "fit_pass.h"

namespace {

// Checks each vectorised kernel against the plain pass, then times them all on one shared cloud.
// hemisphere() builds the coordinates once, as three parallel arrays with one entry per node, and
// plainPass and vectorPass hand over the same arrays and constants. main does the check before it
// registers any benchmark, so a mismatch ends the run without timings.
struct Cloud {
  std::vector<double> x, y, z;
};

const Cloud& hemisphere() {
  static const Cloud c = [] {
    Cloud h;
    // The fixed seed repeats the same random sequence on each run.
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < 1000000; ++i) {
      // Drawing the cosine uniformly spreads the nodes evenly over the hemisphere's area; a draw
      // of 0.5 gives 60 degrees.
      const double theta = std::acos(u(rng)), phi = 2.0 * M_PI * u(rng);
      // Radial noise of one percent: the radius runs from 19.8 to 20.2 around the centre (10, -5,
      // 30).
      const double r = 20.0 * (1.0 + 0.01 * (2.0 * u(rng) - 1.0));
      h.x.push_back(10.0 + r * std::sin(theta) * std::cos(phi));
      h.y.push_back(-5.0 + r * std::sin(theta) * std::sin(phi));
      h.z.push_back(30.0 + r * std::cos(theta));
    }
    return h;
  }();
  return c;
}

domeflat::FitSums plainPass(const Cloud& c) {
  return domeflat::fitPassPlain(c.x.data(), c.y.data(), c.z.data(), static_cast<int>(c.x.size()), 10.1, -5.2,
                                42.7);
}

domeflat::FitSums vectorPass(const Cloud& c, domeflat::FitKernel kernel) {
  return domeflat::fitPass(c.x.data(), c.y.data(), c.z.data(), static_cast<int>(c.x.size()), 10.1, -5.2, 42.7,
                           kernel);
}

void BM_Plain(benchmark::State& state) {
  const Cloud& c = hemisphere();
  for (auto _ : state) benchmark::DoNotOptimize(plainPass(c));
  state.SetItemsProcessed(state.iterations() * static_cast<long>(c.x.size()));
}

void BM_Vector(benchmark::State& state, domeflat::FitKernel kernel) {
  const Cloud& c = hemisphere();
  for (auto _ : state) benchmark::DoNotOptimize(vectorPass(c, kernel));
  state.SetItemsProcessed(state.iterations() * static_cast<long>(c.x.size()));
}

// Compares bytes because == would take 0.0 and -0.0 as equal and a NaN as different from itself.
bool sameBits(double p, double q) { return std::memcmp(&p, &q, sizeof p) == 0; }

}  // namespace

int main(int argc, char** argv) {
  const Cloud& c = hemisphere();
  const auto p = plainPass(c);
  std::vector<std::pair<const char*, domeflat::FitKernel>> kernels{{"fit_pass/baseline", domeflat::FitKernel::baseline}};
  // AVX2 code would stop with an illegal instruction on a processor without it, so that kernel
  // joins only when supported.
  if (__builtin_cpu_supports("avx2")) kernels.push_back({"fit_pass/avx2", domeflat::FitKernel::avx2});
  for (const auto& [name, kernel] : kernels) {
    const auto f = vectorPass(c, kernel);
    if (!sameBits(p.sumL, f.sumL) || !sameBits(p.sa, f.sa) || !sameBits(p.sb, f.sb) || !sameBits(p.sc, f.sc) ||
        p.zeroTerms != f.zeroTerms) {
      std::fprintf(stderr, "%s differs from the plain pass\n", name);
      return 1;
    }
  }
  // Registered at run time, since the kernel list depends on the processor.
  benchmark::RegisterBenchmark("fit_pass/plain", BM_Plain)->Unit(benchmark::kMillisecond);
  for (const auto& [name, kernel] : kernels)
    benchmark::RegisterBenchmark(name, BM_Vector, kernel)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
