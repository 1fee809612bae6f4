// The transform from film to model coordinates and the film carried onto
// the model's bins by bilinear interpolation of its averaged raster.
#pragma once

#include <vector>

#include "contact.h"
#include "downsample.h"

namespace match {

// model = R(rotation) * M * film + shift; M mirrors x (x -> -x) when
// `mirrored`, else it is the identity. Rotation counter-clockwise, degrees.
struct Transform {
  double rotationDeg = 0.0;
  double shiftX = 0.0, shiftY = 0.0;
  bool mirrored = false;
};

// The transform's matrix and shift, worked out once for many points.
struct Placement {
  explicit Placement(const Transform& t);
  // The model point of the film point (fx, fy), and back.
  void toModel(double fx, double fy, double& x, double& y) const;
  void toFilm(double x, double y, double& fx, double& fy) const;

  double c, s, m, tx, ty;
};

// An angle in degrees brought into (-180, 180].
double wrapDegrees(double deg);

struct Sample {
  double value = 0.0, contact = 0.0, cover = 0.0;
};

// Bilinear interpolation of the raster's three fractions at (x, y) between
// its four neighbouring nodes; nodes beyond the raster count as 0.
Sample sampleAt(const Raster& raster, double x, double y);

// The value of sampleAt alone (the same bits).
double valueAt(const Raster& raster, double x, double y);

// The value of sampleAt for the search's many samples: the same weights up to
// rounding (the steps' inverses are multiplied, not divided by), the four
// nodes read directly where all lie inside the raster.
class FastSampler {
 public:
  explicit FastSampler(const Raster& r)
      : r_(r), ix_(1.0 / r.dx), iy_(1.0 / r.dy), lastU_(r.nx - 1), lastV_(r.ny - 1) {}
  double operator()(double x, double y) const { return atNodes((x - r_.x0) * ix_, (y - r_.y0) * iy_); }
  // The same at raster coordinates: node (c, r) at (c, r).
  double atNodes(double u, double v) const {
    if (!(u >= 0.0 && v >= 0.0 && u < lastU_ && v < lastV_)) {
      // Beyond a node of the edge nothing (NaN too); within it the nodes inside.
      if (!(u > -1.0 && v > -1.0 && u <= lastU_ + 1.0 && v <= lastV_ + 1.0)) return 0.0;
      return valueAt(r_, r_.x0 + u * r_.dx, r_.y0 + v * r_.dy);
    }
    const int c = static_cast<int>(u), row = static_cast<int>(v);
    const double fu = u - c, fv = v - row;
    const double* p = r_.value.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(r_.nx) +
                      static_cast<std::size_t>(c);
    const double* q = p + r_.nx;
    return (1.0 - fv) * ((1.0 - fu) * p[0] + fu * p[1]) + fv * ((1.0 - fu) * q[0] + fu * q[1]);
  }
  const Raster& raster() const { return r_; }
  // The largest raster coordinates that atNodes reads directly (below them).
  double lastU() const { return lastU_; }
  double lastV() const { return lastV_; }

 private:
  const Raster& r_;
  double ix_, iy_, lastU_, lastV_;
};

// The film under `t` at every node of `model` (valid or not); rows of the
// model shared over `threads`, each node sampled as alone.
struct Carried {
  std::vector<double> value, contact, cover;
};
Carried carry(const Field& model, const Raster& film, const Transform& t, int threads = 1);

}  // namespace match
