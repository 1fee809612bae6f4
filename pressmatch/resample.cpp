/*
 * Maps points between film and model coordinates and samples the film raster bilinearly. carry
 * builds one Placement from the transform, takes each model node back into the film with toFilm
 * and reads the raster there through sampleAt; cornersOf supplies the nodes and weights that
 * sampleAt and valueAt share.
 */
#include "resample.h"

#include <cmath>
#include <numbers>

#include "parallel.h"

namespace match {

Placement::Placement(const Transform& t)
    : c(std::cos(t.rotationDeg * std::numbers::pi / 180.0)),
      s(std::sin(t.rotationDeg * std::numbers::pi / 180.0)),
      m(t.mirrored ? -1.0 : 1.0),
      tx(t.shiftX),
      ty(t.shiftY) {}

void Placement::toModel(double fx, double fy, double& x, double& y) const {
  const double mx = m * fx;
  x = c * mx - s * fy + tx;
  y = s * mx + c * fy + ty;
}

// Undoes toModel in reverse order: the shift, then the rotation by its transpose, then m, which as
// 1 or -1 is its own inverse.
void Placement::toFilm(double x, double y, double& fx, double& fy) const {
  const double qx = x - tx, qy = y - ty;
  fx = m * (c * qx + s * qy);
  fy = -s * qx + c * qy;
}

double wrapDegrees(double deg) {
  // fmod leaves a value within (-360, 360), so one turn is enough: 350 becomes -10, and -180
  // becomes 180.
  double d = std::fmod(deg, 360.0);
  if (d > 180.0) d -= 360.0;
  if (d <= -180.0) d += 360.0;
  return d;
}

namespace {

// The raster nodes around (x, y) and their bilinear weights; nodes beyond
// the raster are left out. Returns how many there are.
int cornersOf(const Raster& r, double x, double y, std::size_t index[4], double weight[4]) {
  const double u = (x - r.x0) / r.dx, v = (y - r.y0) / r.dy;
  // The negated form turns NaN away too; past it the floors are at least -1 and below nx or ny, so
  // the casts to int hold them.
  if (!(u > -1.0 && v > -1.0 && u < r.nx && v < r.ny)) return 0;
  const double cu = std::floor(u), cv = std::floor(v);
  const int c = static_cast<int>(cu), row = static_cast<int>(cv);
  const double fu = u - cu, fv = v - cv;
  const double w[4] = {(1.0 - fu) * (1.0 - fv), fu * (1.0 - fv), (1.0 - fu) * fv, fu * fv};
  int n = 0;
  for (int k = 0; k < 4; ++k) {
    const int cc = c + (k & 1), rr = row + (k >> 1);
    // The remaining weights are not rescaled, so values fade to 0 over one step outside: at u =
    // -0.25 on a node row, column 0 counts with weight 0.75.
    if (cc < 0 || rr < 0 || cc >= r.nx || rr >= r.ny) continue;
    index[n] = static_cast<std::size_t>(rr) * static_cast<std::size_t>(r.nx) +
               static_cast<std::size_t>(cc);
    weight[n++] = w[k];
  }
  return n;
}

}  // namespace

Sample sampleAt(const Raster& r, double x, double y) {
  std::size_t index[4];
  double weight[4];
  const int n = cornersOf(r, x, y, index, weight);
  Sample out;
  for (int k = 0; k < n; ++k) {
    out.value += weight[k] * r.value[index[k]];
    out.contact += weight[k] * r.contact[index[k]];
    out.cover += weight[k] * r.cover[index[k]];
  }
  return out;
}

double valueAt(const Raster& r, double x, double y) {
  std::size_t index[4];
  double weight[4];
  const int n = cornersOf(r, x, y, index, weight);
  double value = 0.0;
  for (int k = 0; k < n; ++k) value += weight[k] * r.value[index[k]];
  return value;
}

Carried carry(const Field& model, const Raster& film, const Transform& t, int threads) {
  const Placement p(t);
  Carried out;
  const std::size_t size = model.value.size();
  out.value.resize(size);
  out.contact.resize(size);
  out.cover.resize(size);
  // Each row writes only its own slots of vectors sized beforehand, so the threads need no lock.
  frame::parallelFor(model.ny, threads, [&](int r) {
    for (int c = 0; c < model.nx; ++c) {
      double fx = 0.0, fy = 0.0;
      p.toFilm(model.xAt(c), model.yAt(r), fx, fy);
      const Sample s = sampleAt(film, fx, fy);
      const std::size_t i = model.index(c, r);
      out.value[i] = s.value;
      out.contact[i] = s.contact;
      out.cover[i] = s.cover;
    }
  });
  return out;
}

}  // namespace match
