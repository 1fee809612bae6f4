#include "search.h"

#include <nlopt.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

#include "correlate.h"
#include "objective.h"
#include "parallel.h"

namespace match {
namespace {

constexpr int kCoarseSide = 96;    // nodes a side of the coarse level, at most about
constexpr int kCandidates = 4;     // coarse minima of each side refined besides the others named
constexpr int kLargestSpan = 2048;  // coarse nodes of the film's contact a side, at most (memory)
constexpr int kRounds = 30;        // starts of the optimiser on one refinement, at most
constexpr int kEvaluations = 1500;  // objective values of one start, at most
constexpr double kRimNodes = 12;  // coarse nodes across the contact's radius, at most
constexpr double kProbe = 0.1;     // of the reach: the steps that test a minimum on the bins

// The model contact's shape: the largest distance of a contact bin from the
// centroid (lengths, 0 without contact) and the ratio of the least to the
// largest second moment about it.
struct Shape {
  double radius = 0.0, roundness = 0.0;
};

Shape contactShape(const Field& model) {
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
  Shape s;
  if (n == 0) return s;
  sx /= n;
  sy /= n;
  double xx = 0.0, yy = 0.0, xy = 0.0;
  for (int r = 0; r < model.ny; ++r) {
    for (int c = 0; c < model.nx; ++c) {
      if (!(model.value[model.index(c, r)] > 0.0)) continue;
      const double x = model.xAt(c) - sx, y = model.yAt(r) - sy;
      s.radius = std::max(s.radius, std::hypot(x, y));
      xx += x * x;
      yy += y * y;
      xy += x * y;
    }
  }
  const double mean = 0.5 * (xx + yy), half = std::hypot(0.5 * (xx - yy), xy);
  s.roundness = mean + half > 0.0 ? (mean - half) / (mean + half) : 1.0;
  return s;
}

// The film's contact nodes of `raster`, in film coordinates: their centroid
// and the largest distance from it, with the reach of one node's bilinear
// footprint. 0 and 0 without contact.
struct Spread {
  double cx = 0.0, cy = 0.0, radius = 0.0;
};

Spread contactSpread(const Raster& f) {
  Spread s;
  int n = 0;
  for (int r = 0; r < f.ny; ++r) {
    for (int c = 0; c < f.nx; ++c) {
      if (!(f.value[static_cast<std::size_t>(r) * static_cast<std::size_t>(f.nx) +
                    static_cast<std::size_t>(c)] > 0.0))
        continue;
      s.cx += f.x0 + c * f.dx;
      s.cy += f.y0 + r * f.dy;
      ++n;
    }
  }
  if (n == 0) return s;
  s.cx /= n;
  s.cy /= n;
  for (int r = 0; r < f.ny; ++r) {
    for (int c = 0; c < f.nx; ++c) {
      if (f.value[static_cast<std::size_t>(r) * static_cast<std::size_t>(f.nx) +
                  static_cast<std::size_t>(c)] > 0.0)
        s.radius = std::max(s.radius, std::hypot(f.x0 + c * f.dx - s.cx, f.y0 + r * f.dy - s.cy));
    }
  }
  s.radius += std::hypot(f.dx, f.dy);
  return s;
}

// `length` / `step` rounded up, as an int within [0, most]: clamped as a
// double first, so that no scale of the grids overflows it.
int nodesOf(double length, double step, int most) {
  const double n = std::ceil(length / step);
  if (!(n > 0.0)) return 0;
  return n < most ? static_cast<int>(n) : most;
}

// The least whole number of steps of `step` that span `length`, 1 to kLargestBox.
int wholeBins(double step, double length) {
  const double k = std::ceil(length / step * (1.0 - 1e-12));
  if (!(k > 1.0)) return 1;
  return k < kLargestBox ? static_cast<int>(k) : kLargestBox;
}

// The coarse level as a field of its own, for the first refinements: each
// node the mean of the model's valid bins in it.
Field fieldOf(const Raster& r) {
  Field f;
  f.nx = r.nx;
  f.ny = r.ny;
  f.x0 = r.x0;
  f.y0 = r.y0;
  f.dx = r.dx;
  f.dy = r.dy;
  f.value.assign(r.value.size(), 0.0);
  f.valid.assign(r.value.size(), 0);
  for (std::size_t i = 0; i < r.value.size(); ++i) {
    if (!(r.cover[i] > 0.0)) continue;
    f.valid[i] = 1;
    f.value[i] = r.value[i] / r.cover[i];
  }
  return f;
}


struct Objective {
  const SumOfSquares* sum;
  Window window;
  double compared;
  bool mirrored;
  bool finite = true;  // every value so far a number
  static double value(unsigned, const double* x, double*, void* data) {
    Objective* o = static_cast<Objective*>(data);
    const Transform t{x[0], x[1], x[2], o->mirrored};
    const double v = (*o->sum)(t, o->window) / o->compared;
    if (!std::isfinite(v)) o->finite = false;
    return v;
  }
};

struct Refined {
  Transform t;
  double rms = 0.0;
  bool ok = true;
  std::string failure;
};

// Nelder-Mead (deterministic) from `start` within `reach` of it; while an
// answer lies on the edge of that box, or (with `confirm`) a step of
// kProbe of the reach along any axis from it still lowers the objective,
// again from the better point, `rounds` starts at most. The first steps
// are `firstStep` of the reach.
Refined refine(const Field& model, const Raster& film, const SumOfSquares& sum,
               const Transform& start, const Reach& reach, int compared, int rounds,
               double firstStep, bool confirm) {
  double x[3] = {start.rotationDeg, start.shiftX, start.shiftY};
  const double span[3] = {reach.rotationDeg, reach.shiftX, reach.shiftY};
  const double tol[3] = {0.01, 0.01 * model.dx, 0.01 * model.dy};
  Refined out;
  double stepPart = firstStep;  // of the reach: the optimiser's first steps
  auto fail = [&](bool finite, const std::string& why) {
    out.ok = false;
    out.failure = finite ? why : "the difference of the maps is not a number";
    out.t = start;
    return out;
  };
  for (int round = 0; round < rounds; ++round) {
    const Transform from{x[0], x[1], x[2], start.mirrored};
    // The window holds the probes beyond the box too.
    const double grow = confirm ? 1.0 + kProbe : 1.0;
    Objective o{&sum,
                reachWindow(model, film, from,
                            Reach{grow * span[0], grow * span[1], grow * span[2]}),
                static_cast<double>(compared), start.mirrored};
    // NLopt tells of memory it could not get by a null optimiser or
    // NLOPT_OUT_OF_MEMORY, from any of its calls: the search's stage ends.
    nlopt_opt opt = nlopt_create(NLOPT_LN_NELDERMEAD, 3);
    if (opt == nullptr) throw std::bad_alloc();
    double lower[3], upper[3], initial[3];
    for (int k = 0; k < 3; ++k) {
      lower[k] = x[k] - span[k];
      upper[k] = x[k] + span[k];
      initial[k] = span[k] * stepPart;
    }
    bool room = true;
    for (const nlopt_result set :
         {nlopt_set_lower_bounds(opt, lower), nlopt_set_upper_bounds(opt, upper),
          nlopt_set_initial_step(opt, initial), nlopt_set_xtol_abs(opt, tol),
          nlopt_set_maxeval(opt, kEvaluations),
          nlopt_set_min_objective(opt, Objective::value, &o)})
      room = room && set != NLOPT_OUT_OF_MEMORY;
    double f = 0.0;
    const nlopt_result r = room ? nlopt_optimize(opt, x, &f) : NLOPT_OUT_OF_MEMORY;
    nlopt_destroy(opt);
    if (r == NLOPT_OUT_OF_MEMORY) throw std::bad_alloc();
    // Round-off limits the last steps only; the answer holds.
    if ((r < 0 && r != NLOPT_ROUNDOFF_LIMITED) || !o.finite || !std::isfinite(f))
      return fail(o.finite && std::isfinite(f),
                  "the local optimiser stopped with code " + std::to_string(r));
    bool edge = false;
    for (int k = 0; k < 3; ++k)
      edge = edge || x[k] - lower[k] <= tol[k] || upper[k] - x[k] <= tol[k];
    // On the edge, on into the next box with long steps.
    stepPart = 1.0 / 3.0;
    if (edge) continue;
    if (!confirm) break;
    // A probe that gains more than a millionth goes on from there, with
    // short steps; where none does, this is the optimiser's own minimum.
    double probe[3] = {x[0], x[1], x[2]}, least = f;
    int better = -1;
    for (int k = 0; k < 6; ++k) {
      double y[3] = {x[0], x[1], x[2]};
      y[k / 2] += (k % 2 == 0 ? 1.0 : -1.0) * kProbe * span[k / 2];
      const double v = Objective::value(3, y, nullptr, &o);
      if (!o.finite) return fail(false, "");
      if (v < least && v < f * (1.0 - 1e-6)) {
        least = v;
        better = k;
        probe[0] = y[0], probe[1] = y[1], probe[2] = y[2];
      }
    }
    if (better < 0) break;
    for (int k = 0; k < 3; ++k) x[k] = probe[k];
    stepPart = kProbe;
  }
  out.t = {wrapDegrees(x[0]), x[1], x[2], start.mirrored};
  return out;
}

}  // namespace

std::vector<std::size_t> keptMinima(const std::vector<CoarseMinimum>& coarse,
                                    const std::vector<std::size_t>& order, int steps, double hx,
                                    double hy, int count) {
  std::vector<std::size_t> kept;
  int perSide[2] = {0, 0};
  for (std::size_t i : order) {
    const CoarseMinimum& c = coarse[i];
    if (perSide[c.side] == count) continue;
    bool near = false;
    for (std::size_t j : kept) {
      const CoarseMinimum& k = coarse[j];
      const int apart = std::abs(c.step - k.step);
      near = near || (c.side == k.side && std::min(apart, steps - apart) <= 2 &&
                      std::fabs(c.t.shiftX - k.t.shiftX) <= 2.0 * hx &&
                      std::fabs(c.t.shiftY - k.t.shiftY) <= 2.0 * hy);
    }
    if (near) continue;
    kept.push_back(i);
    ++perSide[c.side];
  }
  return kept;
}

SearchResult alignFilm(const Field& model, const Field& film, const Raster& filmAtBins,
                       Sides sides, int threads) {
  SearchResult result;
  result.sides = sides;
  // CoarseMinimum nodes about square in length: whole bins each way.
  // At most about kCoarseSide nodes a side, and no more across the
  // contact's radius than kRimNodes; at least a bin each way.
  const Shape shape = contactShape(model);
  const double extent = std::max(model.nx * model.dx, model.ny * model.dy);
  const double node =
      std::max({extent / kCoarseSide, shape.radius / kRimNodes, model.dx, model.dy});
  // Whole bins along the longer bin side first, then as many of the shorter
  // as come nearest that length: square within half a bin.
  const double square = std::max(model.dx, model.dy) * wholeBins(std::max(model.dx, model.dy), node);
  const Raster modelCoarse =
      boxAverage(model, boxFactor(model.dx, square), boxFactor(model.dy, square));
  const double hx = modelCoarse.dx, hy = modelCoarse.dy;
  const Raster filmCoarse =
      boxAverage(film, boxFactor(film.dx, hx), boxFactor(film.dy, hy), threads);
  result.nodeX = hx;
  result.nodeY = hy;

  // The model weighted by the part of each coarse node that carries a value.
  const std::vector<double>& weight = modelCoarse.cover;
  double constant = 0.0;
  for (std::size_t i = 0; i < weight.size(); ++i) {
    if (weight[i] > 0.0) constant += modelCoarse.value[i] * modelCoarse.value[i] / weight[i];
  }
  // The film's contact, turned, lies within `spread.radius` of its turned
  // centroid: the canvas holds that square and, beside it, room for every
  // lag at which it still meets the model.
  const Spread spread = contactSpread(filmCoarse);
  const int spanX = nodesOf(2.0 * spread.radius, hx, kLargestSpan) + 2;
  const int spanY = nodesOf(2.0 * spread.radius, hy, kLargestSpan) + 2;
  const ShiftScan scan(modelCoarse.value, weight, constant, modelCoarse.nx, modelCoarse.ny,
                       fastSize(spanX + modelCoarse.nx - 1), fastSize(spanY + modelCoarse.ny - 1));
  const ShiftScan::Lags lags{-(modelCoarse.nx - 1), spanX - 1, -(modelCoarse.ny - 1), spanY - 1};
  result.shiftsX = lags.x1 - lags.x0 + 1;
  result.shiftsY = lags.y1 - lags.y0 + 1;

  result.roundness = shape.roundness;
  const double rim = std::max(hx, hy);
  const double rawStep = shape.radius > 0.0
                             ? std::clamp(180.0 / std::numbers::pi * rim / shape.radius, 0.5, 6.0)
                             : 6.0;
  const int steps = static_cast<int>(std::ceil(360.0 / rawStep));
  const double step = 360.0 / steps;
  result.rotations = steps;
  result.stepDeg = step;
  const int firstSide = sides == Sides::mirrored ? 1 : 0;
  const int sideCount = sides == Sides::both ? 2 : 1;

  std::vector<CoarseMinimum> coarse(static_cast<std::size_t>(steps * sideCount));
  frame::parallelFor(steps * sideCount, threads, [&](int k) {
    const int side = firstSide + k / steps, s = k % steps;
    Transform t{wrapDegrees(180.0 - s * step), 0.0, 0.0, side == 1};
    const Placement p(t);
    // Canvas column k stands at x = x0 + (k - ox) * hx of the model's coarse
    // lattice; its first column just left of the turned contact.
    double tcx = 0.0, tcy = 0.0;
    p.toModel(spread.cx, spread.cy, tcx, tcy);
    const double ox =
        std::floor((modelCoarse.x0 - (tcx - spread.radius)) / hx);
    const double oy =
        std::floor((modelCoarse.y0 - (tcy - spread.radius)) / hy);
    const FastSampler valueAt(filmCoarse);
    std::vector<double> canvas(static_cast<std::size_t>(scan.canvasX()) *
                               static_cast<std::size_t>(scan.canvasY()));
    for (int r = 0; r < spanY; ++r) {
      const double y = modelCoarse.y0 + (r - oy) * hy;
      for (int c = 0; c < spanX; ++c) {
        const double x = modelCoarse.x0 + (c - ox) * hx;
        double fx = 0.0, fy = 0.0;
        p.toFilm(x, y, fx, fy);
        canvas[static_cast<std::size_t>(r) * static_cast<std::size_t>(scan.canvasX()) +
               static_cast<std::size_t>(c)] = valueAt(fx, fy);
      }
    }
    const ShiftScan::Best b = scan.best(canvas, lags);
    // Model node i meets canvas node i + l: the film moved by (ox - l) nodes.
    t.shiftX = (ox - b.lx) * hx;
    t.shiftY = (oy - b.ly) * hy;
    // A sum that is not a number sorts last (and fails in the refinement).
    coarse[static_cast<std::size_t>(k)] = {t, std::isfinite(b.sse) ? b.sse : INFINITY, side, s};
  });

  // The best coarse minima, leaving out near neighbours of better ones on
  // the same side; then the best of the other side and the best rotation
  // distinct from the best, where those are not among them.
  std::vector<std::size_t> order(coarse.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return coarse[a].sse < coarse[b].sse; });
  std::vector<Transform> starts{Transform{}};
  std::vector<const CoarseMinimum*> kept;
  auto turnBetween = [](double a, double b) {
    const double d = std::fabs(wrapDegrees(a - b));
    return std::fmin(d, 360.0 - d);
  };
  for (std::size_t i : keptMinima(coarse, order, steps, hx, hy, kCandidates))
    kept.push_back(&coarse[i]);
  if (!order.empty()) {
    const CoarseMinimum& top = coarse[order.front()];
    auto keepFirst = [&](auto distinct) {
      for (const CoarseMinimum* k : kept) {
        if (distinct(*k)) return;
      }
      for (std::size_t i : order) {
        if (distinct(coarse[i])) {
          kept.push_back(&coarse[i]);
          return;
        }
      }
    };
    keepFirst([&](const CoarseMinimum& c) { return c.side != top.side; });
    keepFirst([&](const CoarseMinimum& c) {
      return c.side == top.side && turnBetween(c.t.rotationDeg, top.t.rotationDeg) > kDistinctDeg;
    });
  }
  for (const CoarseMinimum* k : kept) starts.push_back(k->t);
  // The identity is tried as scanned; with the mirrored side alone, mirrored.
  starts.front().mirrored = sides == Sides::mirrored;

  int compared = 0;
  for (std::uint8_t v : model.valid) compared += v;
  const Reach reach{1.5 * step, 1.5 * hx, 1.5 * hy};
  // Each start first refined on the coarse level; then the best and the
  // best distinct from it go on to their own minima on the model's bins.
  const Field coarseField = fieldOf(modelCoarse);
  int coarseCompared = 0;
  for (std::uint8_t v : coarseField.valid) coarseCompared += v;
  const SumOfSquares coarseSum(coarseField, filmCoarse), fineSum(model, filmAtBins);
  std::vector<Refined> refined(starts.size());
  frame::parallelFor(static_cast<int>(starts.size()), threads, [&](int k) {
    const std::size_t i = static_cast<std::size_t>(k);
    refined[i] =
        refine(coarseField, filmCoarse, coarseSum, starts[i], reach, coarseCompared, kRounds, 1.0 / 3.0, false);
    if (refined[i].ok) refined[i].rms = misfit(coarseField, filmCoarse, refined[i].t).rms;
  });
  result.refined = static_cast<int>(refined.size());
  // The first failure of the optimiser, in the order of the starts, ends the search.
  auto failed = [&](const std::vector<Refined>& rs) {
    for (const Refined& r : rs) {
      if (r.ok) continue;
      result.ok = false;
      result.failure = r.failure;
      result.best = r.t;
      return true;
    }
    return false;
  };
  if (failed(refined)) return result;
  // Every start refined into the best: the next coarse minima distinct from
  // it (each a least of its rotation's neighbours, so in a valley of its
  // own), in order, up to kCandidates of them.
  auto apart = [&](const Transform& t, const Transform& from) {
    return t.mirrored != from.mirrored || turnBetween(t.rotationDeg, from.rotationDeg) > kDistinctDeg;
  };
  auto valley = [&](std::size_t i) {
    const std::size_t base = i - static_cast<std::size_t>(coarse[i].step);
    const std::size_t n = static_cast<std::size_t>(steps);
    const std::size_t at = static_cast<std::size_t>(coarse[i].step);
    return coarse[i].sse <= coarse[base + (at + 1) % n].sse &&
           coarse[i].sse <= coarse[base + (at + n - 1) % n].sse;
  };
  auto triesFrom = [&](const Transform& from) {
    std::vector<std::size_t> tries;
    for (std::size_t i : order) {
      if (tries.size() == static_cast<std::size_t>(kCandidates)) break;
      if (apart(coarse[i].t, from) && valley(i)) tries.push_back(i);
    }
    return tries;
  };
  // A refinement on the model's bins from coarse minimum i, the same
  // wherever and whenever it runs: one made ahead is taken as it is.
  auto fromCoarse = [&](std::size_t i) {
    return refine(model, filmAtBins, fineSum, coarse[i].t, reach, compared, kRounds, 1.0 / 3.0,
                  true);
  };
  std::vector<std::size_t> ahead;  // coarse minima refined beside the best's own
  std::vector<Refined> aheadRefined;
  {
    std::vector<std::size_t> rank(refined.size());
    for (std::size_t i = 0; i < rank.size(); ++i) rank[i] = i;
    std::stable_sort(rank.begin(), rank.end(), [&](std::size_t a, std::size_t b) {
      return refined[a].rms < refined[b].rms;
    });
    const Transform& top = refined[rank.front()].t;
    std::vector<std::size_t> onward{rank.front()};
    for (std::size_t i : rank) {
      if (apart(refined[i].t, top)) {
        onward.push_back(i);
        break;
      }
    }
    // Threads that the best's own refinements leave idle take the tries
    // that a best near `top` would ask for, most often the ones it does.
    ahead = triesFrom(top);
    if (static_cast<std::size_t>(threads) < onward.size() + ahead.size()) ahead.clear();
    aheadRefined.resize(ahead.size());
    std::vector<Refined> further(onward.size());
    frame::parallelFor(static_cast<int>(onward.size() + ahead.size()), threads, [&](int k) {
      const std::size_t i = static_cast<std::size_t>(k);
      if (i >= onward.size()) {
        aheadRefined[i - onward.size()] = fromCoarse(ahead[i - onward.size()]);
        return;
      }
      further[i] =
          refine(model, filmAtBins, fineSum, refined[onward[i]].t, reach, compared, kRounds, 0.1, true);
      if (further[i].ok) further[i].rms = misfit(model, filmAtBins, further[i].t).rms;
    });
    if (failed(further)) return result;
    refined = further;
  }
  std::size_t best = 0;
  for (std::size_t i = 1; i < refined.size(); ++i) {
    if (refined[i].rms < refined[best].rms) best = i;
  }
  result.best = refined[best].t;
  result.rms = refined[best].rms;
  auto distinct = [&](const Transform& t) { return apart(t, result.best); };
  for (const Refined& r : refined) {
    if (distinct(r.t) && (!result.hasRunnerUp || r.rms < result.runnerUpRms)) {
      result.hasRunnerUp = true;
      result.runnerUp = r.t;
      result.runnerUpRms = r.rms;
    }
  }
  if (result.hasRunnerUp) return result;
  // Refined `threads` at a time, taken in order: the first that stays
  // distinct ends it, as one after the other would.
  const std::vector<std::size_t> tries = triesFrom(result.best);
  const std::size_t batch = static_cast<std::size_t>(std::max(1, threads));
  for (std::size_t from = 0; from < tries.size() && !result.hasRunnerUp; from += batch) {
    const std::size_t n = std::min(batch, tries.size() - from);
    std::vector<Refined> rs(n);
    frame::parallelFor(static_cast<int>(n), threads, [&](int k) {
      const std::size_t i = tries[from + static_cast<std::size_t>(k)];
      const auto made = std::find(ahead.begin(), ahead.end(), i);
      rs[static_cast<std::size_t>(k)] =
          made != ahead.end() ? aheadRefined[static_cast<std::size_t>(made - ahead.begin())]
                              : fromCoarse(i);
    });
    for (const Refined& r : rs) {
      ++result.refined;
      if (failed({r})) return result;
      if (!distinct(r.t)) continue;
      result.hasRunnerUp = true;
      result.runnerUp = r.t;
      result.runnerUpRms = misfit(model, filmAtBins, r.t).rms;
      break;
    }
  }
  return result;
}

}  // namespace match
