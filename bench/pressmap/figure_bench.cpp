// Drawing a 2000 x 2000 film map, the figure's stage alone (the grid is
// made once, outside the timing): the plain picture of one pixel per node
// (each node's colour into an RGB buffer, then the PNG writer, as the
// -scale 1 pictures were drawn) against the figure at 174 mm wide as a
// 300 dpi PNG, and as a PDF. Outputs go to /dev/null. And the stages after
// the reading on 1, 2 and 8 threads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "colourmap.h"
#include "figures.h"
#include "force.h"
#include "grid.h"
#include "pngwrite.h"
#include "render.h"

namespace {

constexpr int kSide = 2000;

// A film's contact patch with grain, and the corners off the film.
const maps::Grid& film() {
  static const maps::Grid g = [] {
    maps::Grid grid;
    grid.nx = grid.ny = kSide;
    grid.dx = grid.dy = 0.08;
    grid.value.resize(static_cast<std::size_t>(kSide) * kSide);
    grid.mark.assign(grid.value.size(), maps::Mark::pressure);
    for (int r = 0; r < kSide; ++r)
      for (int c = 0; c < kSide; ++c) {
        const double u = (c - 900.0) / 700.0, v = (r - 1100.0) / 500.0;
        const double p = std::fmax(0.0, 3.0 * (1.0 - u * u - v * v)) + 0.05 * std::sin(c * 0.7 + r * 1.3);
        grid.value[grid.index(c, r)] = p;
        if (std::hypot(c - 1000.0, r - 1000.0) > 990.0) {
          grid.mark[grid.index(c, r)] = maps::Mark::outside;
          grid.value[grid.index(c, r)] = maps::kOutsideMark;
        }
      }
    return grid;
  }();
  return g;
}

maps::Panel panel() {
  maps::Panel p;
  p.grid = &film();
  p.map = maps::findMap("viridis");
  p.low = 0.0;
  p.high = 3.05;
  p.unit = "MPa";
  p.length = maps::LengthUnit{1.0, "mm"};
  return p;
}

void PlainPixelPerNode(benchmark::State& state) {
  const maps::Grid& g = film();
  const maps::ColourMap& map = *maps::findMap("viridis");
  FILE* out = std::fopen("/dev/null", "wb");
  for (auto _ : state) {
    maps::Picture p;
    p.width = g.nx;
    p.height = g.ny;
    p.rgb.resize(static_cast<std::size_t>(g.nx) * static_cast<std::size_t>(g.ny) * 3);
    std::uint8_t* at = p.rgb.data();
    for (int row = 0; row < g.ny; ++row)
      for (int c = 0; c < g.nx; ++c) {
        const std::size_t i = g.index(c, g.ny - 1 - row);
        const maps::Rgb colour = g.mark[i] == maps::Mark::outside
                                     ? maps::kOutsideGrey
                                     : maps::colourAt(map, maps::positionIn(g.value[i], 0.0, 3.05));
        *at++ = colour.r;
        *at++ = colour.g;
        *at++ = colour.b;
      }
    benchmark::DoNotOptimize(maps::writePng(out, p));
  }
  std::fclose(out);
}

void Figure(benchmark::State& state, maps::Format format) {
  maps::Print print;
  print.format = format;
  print.widthMm = 174.0;
  FILE* out = std::fopen("/dev/null", "wb");
  const std::vector<maps::Panel> panels = {panel()};
  for (auto _ : state) {
    maps::Drawn d;
    if (maps::makeFigure(panels, print, d) != maps::ok) state.SkipWithError("no figure");
    benchmark::DoNotOptimize(maps::writeDrawn(out, d));
  }
  std::fclose(out);
}

void FigurePng174mm300dpi(benchmark::State& state) { Figure(state, maps::Format::png); }
void FigurePdf174mm(benchmark::State& state) { Figure(state, maps::Format::pdf); }

// The stages after the reading on `state.range(0)` threads, each against
// itself on one in the same run: the default figure (85 mm at 300 dpi)
// drawn, its PNG written, the contact force.
void DefaultFigurePng(benchmark::State& state) {
  maps::Print print;
  print.threads = static_cast<int>(state.range(0));
  const std::vector<maps::Panel> panels = {panel()};
  for (auto _ : state) {
    maps::Drawn d;
    if (maps::makeFigure(panels, print, d) != maps::ok) state.SkipWithError("no figure");
    benchmark::DoNotOptimize(d.picture.rgb.data());
  }
}

void WriteDefaultFigurePng(benchmark::State& state) {
  maps::Drawn d;
  if (maps::makeFigure({panel()}, maps::Print{}, d) != maps::ok) state.SkipWithError("no figure");
  FILE* out = std::fopen("/dev/null", "wb");
  for (auto _ : state) benchmark::DoNotOptimize(maps::writePng(out, d.picture, static_cast<int>(state.range(0))));
  std::fclose(out);
}

void ContactForce(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(maps::contactForce(film(), 0.3275, 1.0, static_cast<int>(state.range(0))));
}

void Figures(benchmark::State& state) {
  maps::Figures f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        maps::computeFigures(film(), 0.3275, 1.0, 1, "film", f, static_cast<int>(state.range(0))));
  }
}

BENCHMARK(DefaultFigurePng)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteDefaultFigurePng)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(ContactForce)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(Figures)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainPixelPerNode)->Unit(benchmark::kMillisecond);
BENCHMARK(FigurePng174mm300dpi)->Unit(benchmark::kMillisecond);
BENCHMARK(FigurePdf174mm)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
