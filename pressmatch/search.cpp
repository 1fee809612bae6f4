#include "search.h"

#include <nlopt.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "correlate.h"
#include "objective.h"

namespace match {
namespace {

constexpr int kCoarseSide = 96;  // nodes a side of the coarse level, at most about
constexpr int kCandidates = 6;   // coarse minima refined besides the identity

// Runs work(i) for i in [0, count) on `threads` threads, each index once;
// results go to slots of their own, so the split does not change them.
template <class Work>
void parallelFor(int count, int threads, const Work& work) {
  const int n = std::max(1, std::min(threads, count));
  std::vector<std::thread> pool;
  for (int t = 1; t < n; ++t) {
    pool.emplace_back([&, t] {
      for (int i = t; i < count; i += n) work(i);
    });
  }
  for (int i = 0; i < count; i += n) work(i);
  for (std::thread& th : pool) th.join();
}

// The largest distance of a contact bin from the contact's centroid (grid
// lengths), or 0 without contact.
double contactRadius(const Field& model) {
  double sx = 0.0, sy = 0.0;
  int n = 0;
  for (int r = 0; r < model.ny; ++r) {
    for (int c = 0; c < model.nx; ++c) {
      if (model.value[model.index(c, r)] > 0.0) {
        sx += model.xAt(c);
        sy += model.yAt(r);
        ++n;
      }
    }
  }
  if (n == 0) return 0.0;
  sx /= n;
  sy /= n;
  double far = 0.0;
  for (int r = 0; r < model.ny; ++r) {
    for (int c = 0; c < model.nx; ++c) {
      if (model.value[model.index(c, r)] > 0.0)
        far = std::max(far, std::hypot(model.xAt(c) - sx, model.yAt(r) - sy));
    }
  }
  return far;
}

struct Coarse {
  Transform t;
  double sse = 0.0;
  int side = 0, step = 0;  // mirror (0 or 1) and rotation index
};

struct Objective {
  const Field* model;
  const Raster* film;
  Window window;
  double compared;
  bool mirrored;
  static double value(unsigned, const double* x, double*, void* data) {
    const Objective* o = static_cast<const Objective*>(data);
    const Transform t{x[0], x[1], x[2], o->mirrored};
    return sumOfSquaresIn(*o->model, *o->film, t, o->window) / o->compared;
  }
};

// The model's bins that the film can reach from `start` within the reach
// of the refinement, together with the model's contact: every other bin is
// 0 in both maps there, so the sum over the window is the whole sum.
Window reachOf(const Field& model, const Raster& film, const Transform& start,
               const double reach[3]) {
  double xlo = INFINITY, xhi = -INFINITY, ylo = INFINITY, yhi = -INFINITY;
  auto include = [&](double x, double y) {
    xlo = std::fmin(xlo, x);
    xhi = std::fmax(xhi, x);
    ylo = std::fmin(ylo, y);
    yhi = std::fmax(yhi, y);
  };
  for (int r = 0; r < model.ny; ++r) {
    for (int c = 0; c < model.nx; ++c) {
      if (model.value[model.index(c, r)] > 0.0) include(model.xAt(c), model.yAt(r));
    }
  }
  const Placement p(start);
  for (int r = 0; r < film.ny; ++r) {
    for (int c = 0; c < film.nx; ++c) {
      if (!(film.value[static_cast<std::size_t>(r) * static_cast<std::size_t>(film.nx) +
                       static_cast<std::size_t>(c)] > 0.0))
        continue;
      const double fx = film.x0 + c * film.dx, fy = film.y0 + r * film.dy;
      double x = 0.0, y = 0.0;
      p.toModel(fx, fy, x, y);
      const double moved =
          std::hypot(reach[1], reach[2]) + reach[0] * std::numbers::pi / 180.0 * std::hypot(fx, fy);
      include(x - moved, y - moved);
      include(x + moved, y + moved);
    }
  }
  // A film node reaches the bins within one raster step of it; one bin more for rounding.
  const double margin = std::fmax(film.dx, film.dy) + std::fmax(model.dx, model.dy);
  Window w;
  if (!(xlo <= xhi)) return w;
  w.c0 =
      std::clamp(static_cast<int>(std::floor((xlo - margin - model.x0) / model.dx)), 0, model.nx);
  w.c1 = std::clamp(static_cast<int>(std::ceil((xhi + margin - model.x0) / model.dx)) + 1, 0,
                    model.nx);
  w.r0 =
      std::clamp(static_cast<int>(std::floor((ylo - margin - model.y0) / model.dy)), 0, model.ny);
  w.r1 = std::clamp(static_cast<int>(std::ceil((yhi + margin - model.y0) / model.dy)) + 1, 0,
                    model.ny);
  return w;
}

// The local optimiser (BOBYQA, derivative-free and deterministic) from
// `start`, within a box of a step and a half of the coarse search.
Transform refine(const Field& model, const Raster& film, const Transform& start, double stepDeg,
                 double shiftStepX, double shiftStepY, int compared) {
  double x[3] = {start.rotationDeg, start.shiftX, start.shiftY};
  const double reach[3] = {1.5 * stepDeg, 1.5 * shiftStepX, 1.5 * shiftStepY};
  Objective o{&model, &film, reachOf(model, film, start, reach), static_cast<double>(compared),
              start.mirrored};
  nlopt_opt opt = nlopt_create(NLOPT_LN_BOBYQA, 3);
  double lower[3], upper[3], initial[3], tol[3];
  for (int k = 0; k < 3; ++k) {
    lower[k] = x[k] - reach[k];
    upper[k] = x[k] + reach[k];
    initial[k] = reach[k] / 3.0;
  }
  tol[0] = 0.01;
  tol[1] = 0.01 * model.dx;
  tol[2] = 0.01 * model.dy;
  nlopt_set_lower_bounds(opt, lower);
  nlopt_set_upper_bounds(opt, upper);
  nlopt_set_initial_step(opt, initial);
  nlopt_set_xtol_abs(opt, tol);
  nlopt_set_maxeval(opt, 400);
  nlopt_set_min_objective(opt, Objective::value, &o);
  double f = 0.0;
  nlopt_optimize(opt, x, &f);
  nlopt_destroy(opt);
  return {wrapDegrees(x[0]), x[1], x[2], start.mirrored};
}

}  // namespace

SearchResult alignFilm(const Field& model, const Field& film, const Raster& filmAtBins,
                       int filmBoxX, int filmBoxY, bool mirror, int threads) {
  SearchResult result;
  const int level = std::max(1, (std::max(model.nx, model.ny) + kCoarseSide - 1) / kCoarseSide);
  result.coarseFactor = level;
  const Raster modelCoarse = boxAverage(model, level, level);
  const Raster filmCoarse = boxAverage(film, std::min(filmBoxX * level, kLargestBox),
                                       std::min(filmBoxY * level, kLargestBox));

  // The model weighted by the part of each coarse node that carries a value.
  std::vector<double> weight = modelCoarse.cover;
  double constant = 0.0;
  for (std::size_t i = 0; i < weight.size(); ++i) {
    if (weight[i] > 0.0) constant += modelCoarse.value[i] * modelCoarse.value[i] / weight[i];
  }
  const ShiftScan scan(modelCoarse.value, weight, constant, modelCoarse.nx, modelCoarse.ny);

  // A step that moves the contact's rim by about one coarse node.
  const double radius = contactRadius(model) / modelCoarse.dx;
  const double rawStep =
      radius > 0.0 ? std::clamp(180.0 / std::numbers::pi / radius, 0.5, 6.0) : 6.0;
  const int steps = static_cast<int>(std::ceil(360.0 / rawStep));
  const double step = 360.0 / steps;
  result.rotations = steps;
  result.stepDeg = step;
  const int sides = mirror ? 2 : 1;

  std::vector<Coarse> coarse(static_cast<std::size_t>(steps * sides));
  parallelFor(steps * sides, threads, [&](int k) {
    const int side = k / steps, s = k % steps;
    Transform t{wrapDegrees(180.0 - s * step), 0.0, 0.0, side == 1};
    const Placement p(t);
    std::vector<double> canvas(static_cast<std::size_t>(scan.canvasX()) *
                               static_cast<std::size_t>(scan.canvasY()));
    for (int r = 0; r < scan.canvasY(); ++r) {
      const double y = modelCoarse.y0 + (r - scan.offsetY()) * modelCoarse.dy;
      for (int c = 0; c < scan.canvasX(); ++c) {
        const double x = modelCoarse.x0 + (c - scan.offsetX()) * modelCoarse.dx;
        double fx = 0.0, fy = 0.0;
        p.toFilm(x, y, fx, fy);
        canvas[static_cast<std::size_t>(r) * static_cast<std::size_t>(scan.canvasX()) +
               static_cast<std::size_t>(c)] = sampleAt(filmCoarse, fx, fy).value;
      }
    }
    const ShiftScan::Best b = scan.best(canvas);
    t.shiftX = b.sx * modelCoarse.dx;
    t.shiftY = b.sy * modelCoarse.dy;
    coarse[static_cast<std::size_t>(k)] = {t, b.sse, side, s};
  });

  // The best coarse minima, leaving out near neighbours of better ones.
  std::vector<std::size_t> order(coarse.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return coarse[a].sse < coarse[b].sse; });
  std::vector<Transform> starts{Transform{}};
  std::vector<const Coarse*> kept;
  for (std::size_t i : order) {
    if (static_cast<int>(kept.size()) == kCandidates) break;
    const Coarse& c = coarse[i];
    bool near = false;
    for (const Coarse* k : kept) {
      const int apart = std::abs(c.step - k->step);
      near = near || (c.side == k->side && std::min(apart, steps - apart) <= 2 &&
                      std::fabs(c.t.shiftX - k->t.shiftX) <= 2.0 * modelCoarse.dx &&
                      std::fabs(c.t.shiftY - k->t.shiftY) <= 2.0 * modelCoarse.dy);
    }
    if (near) continue;
    kept.push_back(&c);
    starts.push_back(c.t);
  }

  int compared = 0;
  for (std::uint8_t v : model.valid) compared += v;
  std::vector<Transform> refined(starts.size());
  std::vector<double> rms(starts.size());
  parallelFor(static_cast<int>(starts.size()), threads, [&](int k) {
    const std::size_t i = static_cast<std::size_t>(k);
    refined[i] =
        refine(model, filmAtBins, starts[i], step, modelCoarse.dx, modelCoarse.dy, compared);
    rms[i] = misfit(model, filmAtBins, refined[i]).rms;
  });
  std::size_t best = 0;
  for (std::size_t i = 1; i < refined.size(); ++i) {
    if (rms[i] < rms[best]) best = i;
  }
  result.best = refined[best];
  result.rms = rms[best];
  result.refined = static_cast<int>(refined.size());
  return result;
}

}  // namespace match
