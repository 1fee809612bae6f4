// pressmatch's alignment search against a brute-force reference on films of
// known truth made here: every 1 degree on both sides, the best whole shift
// of each by FFT on the model's own bins, then a Nelder-Mead polish of each
// side's best. Prints one row per case and the counts: in how many cases
// each method reaches the best RMS that either found (within 2 %), and the
// time each took. Both run on the same number of threads.
//
// Usage: bench_search [cases (default 64)] [threads (default 4)] [only]
#include <nlopt.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <thread>
#include <vector>

#include "contact.h"
#include "correlate.h"
#include "downsample.h"
#include "filmsynth.h"
#include "maps_fixture.h"
#include "objective.h"
#include "report.h"
#include "search.h"

namespace {

using namespace match;

// Stands for no detection limit, both as a case's default and for the film's field.
const double kInf = std::numeric_limits<double>::infinity();
constexpr double kDisc = 24.0;  // mm across

// A deterministic generator of the cases, the same on every platform.
struct Random {
  // Unsigned arithmetic wraps modulo 2^32, so a seed gives one fixed sequence. A draw added or
  // dropped in makeCase shifts the values drawn after it.
  std::uint32_t state;
  double uniform() {  // [0, 1)
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so the top 24 are used. The
    // largest result stays below 1, which keeps pick(n) at n - 1 or less.
    return (state >> 8) / 16777216.0;
  }
  double between(double a, double b) { return a + (b - a) * uniform(); }
  int pick(int n) { return static_cast<int>(uniform() * n); }
};

// Turns the point into the patch's own axes and scales it, so the edge is r2 = 1, where the
// squared factor brings height and slope to zero. bend curves the middle line and lean raises one
// end: u = 0.5, v = 0, bend 0 and lean 0.2 give 1.1 * 0.75^2 = 0.619 times peak.
double bump(double x, double y, double cx, double cy, double rx, double ry, double angleDeg,
            double peak, double bend, double lean) {
  const double a = angleDeg * std::numbers::pi / 180.0;
  const double u = ((x - cx) * std::cos(a) + (y - cy) * std::sin(a)) / rx;
  const double v = (-(x - cx) * std::sin(a) + (y - cy) * std::cos(a)) / ry - bend * u * u;
  const double r2 = u * u + v * v;
  return r2 < 1.0 ? peak * (1.0 + lean * u) * (1.0 - r2) * (1.0 - r2) : 0.0;
}

struct Bump {
  double cx, cy, rx, ry, angle, peak, bend, lean;
};

// Indexed by Case::kind, so the order must follow the switch in makeCase.
const char* const kKinds[] = {"two",   "elongated", "three", "nearly-round",
                              "small", "wide-shift", "cut",   "background"};

struct Case {
  int kind = 0;
  int ny = 48, aspect = 1, finer = 3;
  std::vector<Bump> bumps;
  filmsynth::FilmPlan plan;
  double span = 1.2;        // the film's side over the disc's
  double background = 0.0;  // height of the film's blotches
  double limit = kInf;
};

// Builds case i from i alone, so it stays the same however many cases run. The film's pixel size,
// width and height are left to main.
Case makeCase(int i) {
  Random rnd{static_cast<std::uint32_t>(2654435761u * static_cast<std::uint32_t>(i + 1))};
  Case k;
  k.kind = i % 8;
  // 120 to 240 bins along the longer side, bins 1, 2 or 4 times as tall as
  // wide; film pixels 2 to 10 times finer than a bin's height, 0.03 mm at least.
  const int aspects[] = {1, 1, 2, 4};
  k.aspect = aspects[rnd.pick(4)];
  k.ny = (120 + 60 * rnd.pick(3)) / k.aspect;
  const int most = std::min(10, static_cast<int>(kDisc / k.ny / 0.03));
  // A whole number of pixels must fit across a bin's width too: with aspect 4 only 4 and 8 pass.
  // The loop ends because 2 fits even 240 square bins, where 0.1 mm / 0.03 gives a bound of 3.
  do {
    k.finer = 2 + rnd.pick(9);
  } while (k.finer % k.aspect != 0 || k.finer > std::max(most, k.aspect));
  const double magnitude = rnd.between(0.5, 1.6);
  // Braces evaluate their members from left to right, so the draws keep one order with any
  // compiler. rx is at least 1.2 * size and ry at most 1.0 * size, so rx is the longer.
  auto randomBump = [&](double size) {
    return Bump{rnd.between(-5, 5),        rnd.between(-5, 5), size * rnd.between(1.2, 2.0),
                size * rnd.between(0.6, 1.0), rnd.between(-90, 90), magnitude * rnd.between(2, 3),
                rnd.between(-0.4, 0.4),   rnd.between(-0.3, 0.3)};
  };
  switch (k.kind) {
    case 0:  // two patches
    case 5:
    case 6:
    case 7:
      k.bumps = {randomBump(2.5), randomBump(2.0)};
      break;
    case 1:  // one bent, elongated patch
      k.bumps = {randomBump(4.0)};
      k.bumps[0].rx *= 1.5;
      break;
    case 2:  // three patches
      k.bumps = {randomBump(2.0), randomBump(1.8), randomBump(1.5)};
      break;
    case 3: {  // nearly round
      Bump b = randomBump(3.5);
      b.ry = b.rx * 0.95;
      b.bend = 0.0;
      b.lean = 0.1;
      k.bumps = {b};
      break;
    }
    case 4: {  // small
      Bump b = randomBump(1.0);
      k.bumps = {b};
      break;
    }
  }
  filmsynth::FilmPlan& p = k.plan;
  p.rotationDeg = rnd.between(-180, 180);
  p.mirrored = rnd.uniform() < 0.5;
  p.grain = rnd.between(0.0, 0.1);
  p.seed = static_cast<std::uint32_t>(i + 7);
  p.shiftX = rnd.between(-6, 6);
  p.shiftY = rnd.between(-6, 6);
  if (k.kind == 5) {  // shifts up to the width of a film 2.5 times the disc's
    k.span = 2.5;
    p.shiftX = rnd.between(-25, 25);
    p.shiftY = rnd.between(-25, 25);
  }
  if (k.kind == 6) {  // a film smaller than the disc that cuts a patch
    k.span = 0.55;
    p.shiftX = rnd.between(-2, 2);
    p.shiftY = rnd.between(-2, 2);
  }
  if (k.kind == 7) k.background = rnd.between(0.1, 0.3);
  // Peaks are drawn at 2 to 3 times magnitude, so this limit can cut off the tops of the higher
  // patches.
  if (rnd.uniform() < 0.3) k.limit = 2.2 * magnitude;
  p.limit = k.limit;
  return k;
}

// Runs work(0) to work(count - 1) interleaved: with 10 items and 4 threads the caller does 0, 4, 8
// and the next thread 1, 5, 9. threads is the stride and must be at least 1. Nothing is locked, so
// a call may write only to its own index.
template <class Work>
void parallelFor(int count, int threads, const Work& work) {
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (int i = t; i < count; i += threads) work(i);
    });
  }
  for (int i = 0; i < count; i += threads) work(i);
  for (std::thread& th : pool) th.join();
}

// The polish sums over the whole grid with pressmatch's own objective.
struct Polish {
  const SumOfSquares* sum;
  Window all;
  bool mirrored;
  // NLopt's callback; x is rotation, shift X, shift Y, as polish fills it. Nelder-Mead asks for no
  // gradient, and the side stays fixed because it cannot vary smoothly.
  static double value(unsigned, const double* x, double*, void* data) {
    const Polish* p = static_cast<const Polish*>(data);
    return (*p->sum)(Transform{x[0], x[1], x[2], p->mirrored}, p->all);
  }
};

Transform polish(const Field& model, const Raster& film, Transform t) {
  const SumOfSquares sum(model, film);
  Polish o{&sum, Window{0, model.nx, 0, model.ny}, t.mirrored};
  double x[3] = {t.rotationDeg, t.shiftX, t.shiftY};
  // Half a degree and half a bin, about as far as the 1 degree, whole-bin scan can miss the
  // optimum.
  const double step[3] = {0.5, 0.5 * model.dx, 0.5 * model.dy};
  nlopt_opt opt = nlopt_create(NLOPT_LN_NELDERMEAD, 3);
  nlopt_set_initial_step(opt, step);
  nlopt_set_xtol_abs1(opt, 1e-4);
  nlopt_set_maxeval(opt, 3000);
  nlopt_set_min_objective(opt, Polish::value, &o);
  double f = 0.0;
  nlopt_optimize(opt, x, &f);
  nlopt_destroy(opt);
  return {x[0], x[1], x[2], t.mirrored};
}

// Every 1 degree on both sides, the best whole shift of each on the model's
// bins by FFT (over every lag at which the film's contact meets the model),
// then each side's best polished.
Transform bruteForce(const Field& model, const Raster& film, int threads) {
  // The sum of w * (m - f)^2 splits into the sum of w * m^2, which no shift changes, and two
  // correlations with f^2 and f. The arrays hold w and w * m; constant is the first term.
  double constant = 0.0;
  std::vector<double> weighted(model.value.size()), weight(model.value.size());
  for (std::size_t i = 0; i < model.value.size(); ++i) {
    weight[i] = model.valid[i];
    weighted[i] = model.valid[i] ? model.value[i] : 0.0;
    constant += weighted[i] * weighted[i];
  }
  // A circle about the centroid of the positive pixels holds the contact at any turn, so one
  // canvas size and one scan serve all 720 placements. At least one pixel must be positive, as n
  // divides the sums.
  double fcx = 0.0, fcy = 0.0, radius = 0.0;
  int n = 0;
  for (int r = 0; r < film.ny; ++r) {
    for (int c = 0; c < film.nx; ++c) {
      if (film.value[static_cast<std::size_t>(r * film.nx + c)] > 0.0) {
        fcx += film.x0 + c * film.dx;
        fcy += film.y0 + r * film.dy;
        ++n;
      }
    }
  }
  fcx /= n;
  fcy /= n;
  for (int r = 0; r < film.ny; ++r) {
    for (int c = 0; c < film.nx; ++c) {
      if (film.value[static_cast<std::size_t>(r * film.nx + c)] > 0.0)
        radius = std::fmax(radius,
                           std::hypot(film.x0 + c * film.dx - fcx, film.y0 + r * film.dy - fcy));
    }
  }
  radius += std::hypot(film.dx, film.dy);
  // One spare bin covers rounding ox up, the other that n samples span only n - 1 steps. A radius
  // of 6 mm on 0.2 mm bins gives 60 + 2 = 62.
  const int spanX = static_cast<int>(std::ceil(2 * radius / model.dx)) + 2;
  const int spanY = static_cast<int>(std::ceil(2 * radius / model.dy)) + 2;
  const ShiftScan scan(weighted, weight, constant, model.nx, model.ny,
                       fastSize(spanX + model.nx - 1), fastSize(spanY + model.ny - 1));
  // With spanX 62 and 120 model bins the lags run from -119 to 61, 181 in all. That is the size
  // asked of fastSize above, so no two lags fall together by wrapping round.
  const ShiftScan::Lags lags{-(model.nx - 1), spanX - 1, -(model.ny - 1), spanY - 1};
  std::vector<Transform> at(720);
  std::vector<double> sse(720);
  parallelFor(720, threads, [&](int k) {
    // The first 360 are unmirrored, the rest mirrored: k = 400 is 40 - 179 = -139 degrees,
    // mirrored.
    Transform t{static_cast<double>(k % 360) - 179.0, 0.0, 0.0, k >= 360};
    const Placement p(t);
    double tcx = 0.0, tcy = 0.0;
    p.toModel(fcx, fcy, tcx, tcy);
    // Canvas column ox falls on model column 0, so the samples lie on the model's own bins.
    // Rounding up puts canvas column 0 at or left of the contact's edge.
    const double ox = std::ceil((model.x0 - (tcx - radius)) / model.dx);
    const double oy = std::ceil((model.y0 - (tcy - radius)) / model.dy);
    std::vector<double> canvas(static_cast<std::size_t>(scan.canvasX() * scan.canvasY()));
    for (int r = 0; r < spanY; ++r) {
      for (int c = 0; c < spanX; ++c) {
        double fx = 0.0, fy = 0.0;
        p.toFilm(model.x0 + (c - ox) * model.dx, model.y0 + (r - oy) * model.dy, fx, fy);
        canvas[static_cast<std::size_t>(r * scan.canvasX() + c)] = valueAt(film, fx, fy);
      }
    }
    const ShiftScan::Best b = scan.best(canvas, lags);
    // At lag lx, model column c meets canvas column c + lx, so lx = ox means no shift. With ox 40,
    // lx 37 and 0.2 mm bins the shift is 3 * 0.2 = 0.6 mm.
    t.shiftX = (ox - b.lx) * model.dx;
    t.shiftY = (oy - b.ly) * model.dy;
    at[static_cast<std::size_t>(k)] = t;
    sse[static_cast<std::size_t>(k)] = b.sse;
  });
  Transform sideBest[2];
  for (int side = 0; side < 2; ++side) {
    int best = side * 360;
    for (int k = side * 360; k < side * 360 + 360; ++k) {
      if (sse[static_cast<std::size_t>(k)] < sse[static_cast<std::size_t>(best)]) best = k;
    }
    sideBest[side] = at[static_cast<std::size_t>(best)];
  }
  Transform polished[2];
  // Both sides are polished because the coarse scan cannot settle which fits better; the misfit
  // below decides, and a tie goes to the unmirrored side.
  parallelFor(2, std::min(threads, 2), [&](int side) {
    polished[side] = polish(model, film, sideBest[side]);
  });
  return misfit(model, film, polished[0]).rms <= misfit(model, film, polished[1]).rms
             ? polished[0]
             : polished[1];
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int cases = argc > 1 ? std::atoi(argv[1]) : 64;
  const int threads = argc > 2 ? std::atoi(argv[2]) : 4;
  const bool searchOnly = argc > 3;  // any third argument: pressmatch's search alone, for profiles
  int pmReaches = 0, bfReaches = 0, pmNearTruth = 0, bfNearTruth = 0;
  double pmTime = 0.0, bfTime = 0.0;
  std::printf("case kind         bins      finer  rms(truth)  rms(pressmatch)  rms(brute)  "
              "t(pm) s  t(bf) s\n");
  for (int i = 0; i < cases; ++i) {
    Case k = makeCase(i);
    const double dy = kDisc / k.ny, dx = dy / k.aspect;
    const maps::Grid disc =
        matchfixture::disc(k.ny * k.aspect, k.ny, dx, dy, [&](double x, double y) {
          double p = 0.0;
          for (const Bump& b : k.bumps)
            p += bump(x, y, b.cx, b.cy, b.rx, b.ry, b.angle, b.peak, b.bend, b.lean);
          return p;
        });
    k.plan.pixel = dy / k.finer;
    k.plan.width = k.plan.height = static_cast<int>(k.span * kDisc / k.plan.pixel);
    filmsynth::FilmRaster raster = filmsynth::exposeFilm(disc, maps::kDiscFloor, k.plan);
    if (k.background > 0.0) {  // wide, low blotches over the whole film
      for (int r = 0; r < raster.height; ++r) {
        for (int c = 0; c < raster.width; ++c) {
          const double u = c * k.plan.pixel, v = r * k.plan.pixel;
          double& p = raster.pressure[static_cast<std::size_t>(r * raster.width + c)];
          // The bracket stays between 0 and 1, so p gains at most k.background. Adding it after
          // the exposure keeps it out of the model; adding it before the scan sends it through the
          // same calibration.
          p += k.background * (0.5 + 0.25 * std::sin(u / 3.1) + 0.25 * std::cos(v / 4.3 + u / 7.0));
        }
      }
    }
    const filmsynth::Calibration cal;
    const maps::Grid filmGrid = matchfixture::rawgridGrid(filmsynth::scanBytes(raster, cal),
                                                          raster.width, raster.height, cal);
    const Field m = compareField(disc, maps::kDiscFloor, 1.0, k.limit);
    const Field f = compareField(filmGrid, maps::kFilmZero, k.plan.pixel, kInf);
    // Averaged towards the model's bin size for the misfits and brute force; alignFilm takes the
    // full field as well.
    const Raster film = boxAverage(f, boxFactor(f.dx, m.dx), boxFactor(f.dy, m.dy));
    const Transform truth{k.plan.rotationDeg, k.plan.shiftX, k.plan.shiftY, k.plan.mirrored};
    // A yardstick, not a floor: with grain or blotches another transform can score lower.
    const double truthRms = misfit(m, film, truth).rms;

    auto t0 = std::chrono::steady_clock::now();
    const SearchResult pm = alignFilm(m, f, film, Sides::both, threads);
    const double tp = seconds(t0);
    t0 = std::chrono::steady_clock::now();
    // With the search alone, the brute-force columns repeat pressmatch's transform in next to no
    // time.
    const Transform bf = searchOnly ? pm.best : bruteForce(m, film, threads);
    const double tb = seconds(t0);
    const double bfRms = misfit(m, film, bf).rms;
    const double best = std::fmin(pm.rms, bfRms);
    // Each comparison adds 0 or 1. With a best of 0.050 a method counts up to 0.051, so one case
    // can raise both totals.
    pmReaches += pm.rms <= 1.02 * best;
    bfReaches += bfRms <= 1.02 * best;
    pmNearTruth += pm.rms <= 1.02 * truthRms;
    bfNearTruth += bfRms <= 1.02 * truthRms;
    pmTime += tp;
    bfTime += tb;
    std::printf("%4d %-12s %3dx%-3d %d:1 %5d  %10.5f  %15.5f  %10.5f  %7.3f  %7.3f%s\n", i,
                kKinds[k.kind], k.ny * k.aspect, k.ny, k.aspect, k.finer, truthRms, pm.rms, bfRms,
                tp, tb, pm.rms > 1.02 * best ? "  pressmatch short" : "");
    std::fflush(stdout);
  }
  std::printf("\n%d cases, %d threads each\n", cases, threads);
  std::printf("reach the best RMS found (within 2 %%): pressmatch %d, brute force %d\n", pmReaches,
              bfReaches);
  std::printf("at or below 1.02 x the true transform's RMS: pressmatch %d, brute force %d\n",
              pmNearTruth, bfNearTruth);
  std::printf("time: pressmatch %.2f s, brute force %.2f s, ratio 1/%.1f\n", pmTime, bfTime,
              bfTime / pmTime);
  return 0;
}
