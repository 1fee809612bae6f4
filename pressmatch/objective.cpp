#include "objective.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace match {
namespace {

// With the film's footprint: the model where the film lies (times the part
// of the bin's footprint on it) against the film, and film contact off the
// model's disc against 0, so that the film cannot slide away from the model.
double footprintTerm(const Field& model, std::size_t i, const Sample& s) {
  const double d = (model.valid[i] != 0 ? s.cover * model.value[i] : 0.0) - s.value;
  return d * d;
}

}  // namespace

Misfit misfit(const Field& model, const Raster& film, const Transform& t) {
  const Placement p(t);
  Misfit out;
  double sum = 0.0;
  for (int r = 0; r < model.ny; ++r) {
    const double y = model.yAt(r);
    for (int c = 0; c < model.nx; ++c) {
      const std::size_t i = model.index(c, r);
      if (model.valid[i] == 0 && !film.footprint) continue;
      double fx = 0.0, fy = 0.0;
      p.toFilm(model.xAt(c), y, fx, fy);
      const Sample s = sampleAt(film, fx, fy);
      const double d = model.value[i] - s.value;
      sum += film.footprint ? footprintTerm(model, i, s) : d * d;
      if (model.valid[i] == 0) continue;
      ++out.compared;
      if (s.cover > 0.0) ++out.covered;
    }
  }
  out.rms = out.compared > 0 ? std::sqrt(sum / out.compared) : 0.0;
  return out;
}

double sumOfSquaresIn(const Field& model, const Raster& film, const Transform& t, const Window& w) {
  const Placement p(t);
  const FastSampler valueAt(film);
  double sum = 0.0;
  for (int r = w.r0; r < w.r1; ++r) {
    const double y = model.yAt(r);
    for (int c = w.c0; c < w.c1; ++c) {
      const std::size_t i = model.index(c, r);
      if (model.valid[i] == 0 && !film.footprint) continue;
      double fx = 0.0, fy = 0.0;
      p.toFilm(model.xAt(c), y, fx, fy);
      if (film.footprint) {
        sum += footprintTerm(model, i, sampleAt(film, fx, fy));
        continue;
      }
      const double d = model.value[i] - valueAt(fx, fy);
      sum += d * d;
    }
  }
  return sum;
}

namespace {

// The index of a grid line at `at` grid steps, within [0, count]: clamped as
// a double first, so that no length of any scale overflows an int.
int gridLine(double at, int count) {
  if (!(at > 0.0)) return 0;  // NaN too
  return at < count ? static_cast<int>(at) : count;
}

}  // namespace

Window reachWindow(const Field& model, const Raster& film, const Transform& start,
                   const Reach& reach) {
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
  const double turn = reach.rotationDeg * std::numbers::pi / 180.0;
  const double slide = std::hypot(reach.shiftX, reach.shiftY);
  for (int r = 0; r < film.ny; ++r) {
    for (int c = 0; c < film.nx; ++c) {
      if (!(film.value[static_cast<std::size_t>(r) * static_cast<std::size_t>(film.nx) +
                       static_cast<std::size_t>(c)] > 0.0))
        continue;
      const double fx = film.x0 + c * film.dx, fy = film.y0 + r * film.dy;
      double x = 0.0, y = 0.0;
      p.toModel(fx, fy, x, y);
      // A turn about the origin moves a point by at most its distance times the angle.
      const double moved = slide + turn * std::hypot(fx, fy);
      include(x - moved, y - moved);
      include(x + moved, y + moved);
    }
  }
  // A film node reaches the bins within one raster step of it along each of
  // its axes, turned any way; one bin more for rounding.
  const double margin = std::hypot(film.dx, film.dy) + std::fmax(model.dx, model.dy);
  Window w;
  if (!(xlo <= xhi)) return w;
  w.c0 = gridLine(std::floor((xlo - margin - model.x0) / model.dx), model.nx);
  w.c1 = gridLine(std::ceil((xhi + margin - model.x0) / model.dx) + 1.0, model.nx);
  w.r0 = gridLine(std::floor((ylo - margin - model.y0) / model.dy), model.ny);
  w.r1 = gridLine(std::ceil((yhi + margin - model.y0) / model.dy) + 1.0, model.ny);
  return w;
}

}  // namespace match
