#include "objective.h"

#include <cmath>

namespace match {

Misfit misfit(const Field& model, const Raster& film, const Transform& t) {
  const Placement p(t);
  Misfit out;
  double sum = 0.0;
  for (int r = 0; r < model.ny; ++r) {
    const double y = model.yAt(r);
    for (int c = 0; c < model.nx; ++c) {
      const std::size_t i = model.index(c, r);
      if (model.valid[i] == 0) continue;
      double fx = 0.0, fy = 0.0;
      p.toFilm(model.xAt(c), y, fx, fy);
      const Sample s = sampleAt(film, fx, fy);
      const double d = model.value[i] - s.value;
      sum += d * d;
      ++out.compared;
      if (s.cover > 0.0) ++out.covered;
    }
  }
  out.rms = out.compared > 0 ? std::sqrt(sum / out.compared) : 0.0;
  return out;
}

double sumOfSquaresIn(const Field& model, const Raster& film, const Transform& t, const Window& w) {
  const Placement p(t);
  double sum = 0.0;
  for (int r = w.r0; r < w.r1; ++r) {
    const double y = model.yAt(r);
    for (int c = w.c0; c < w.c1; ++c) {
      const std::size_t i = model.index(c, r);
      if (model.valid[i] == 0) continue;
      double fx = 0.0, fy = 0.0;
      p.toFilm(model.xAt(c), y, fx, fy);
      const double d = model.value[i] - valueAt(film, fx, fy);
      sum += d * d;
    }
  }
  return sum;
}

}  // namespace match
