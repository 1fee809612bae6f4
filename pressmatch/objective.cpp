#include "objective.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

Misfit misfit(const Field& model, const Raster& film, const Transform& t, int threads) {
  return misfitOf(model, carry(model, film, t, threads), film.footprint);
}

Misfit misfitOf(const Field& model, const Carried& carried, bool footprint) {
  Misfit out;
  double sum = 0.0;
  for (std::size_t i = 0; i < model.value.size(); ++i) {
    if (model.valid[i] == 0 && !footprint) continue;
    const Sample s{carried.value[i], carried.contact[i], carried.cover[i]};
    const double d = model.value[i] - s.value;
    sum += footprint ? footprintTerm(model, i, s) : d * d;
    if (model.valid[i] == 0) continue;
    ++out.compared;
    if (s.cover > 0.0) ++out.covered;
  }
  out.rms = out.compared > 0 ? std::sqrt(sum / out.compared) : 0.0;
  return out;
}

namespace {

bool vectorRows = true;

// A transform's film points of the model's bins, in the film's node units:
// affine in the column, so worked out once per row and stepped along it.
class RowSampler {
 public:
  RowSampler(const Field& model, const Raster& film, const Transform& t)
      : model_(model), valueAt_(film), p_(t), ix_(1.0 / film.dx), iy_(1.0 / film.dy) {
    uCol_ = p_.m * p_.c * model.dx * ix_;
    vCol_ = -p_.s * model.dx * iy_;
    qx_ = model.x0 - p_.tx;
    fx0_ = film.x0;
    fy0_ = film.y0;
  }
  // Adds (model - film)^2 of the valid bins c0 <= c < c1 of row r to `sum`.
  // The running sum is a local, so that it stays in a register: through the
  // reference it went to memory and back at every bin, the longest chain of
  // the search. The same additions in the same order.
  void add(int r, int c0, int c1, double& sum) const {
    const double qy = model_.yAt(r) - p_.ty;
    const double uRow = (p_.m * (p_.c * qx_ + p_.s * qy) - fx0_) * ix_;
    const double vRow = (-p_.s * qx_ + p_.c * qy - fy0_) * iy_;
    const std::size_t base = model_.index(0, r);
    const std::uint8_t* valid = model_.valid.data() + base;
    const double* value = model_.value.data() + base;
    double s = sum;
    int c = c0;
#if defined(__x86_64__)
    if (vectorRows && hasAvx2()) c = addFoursAvx2(valid, value, c0, c1, uRow, vRow, s);
#endif
    for (; c < c1; ++c) {
      if (valid[c] == 0) continue;
      const double d = value[c] - valueAt_.atNodes(uRow + c * uCol_, vRow + c * vCol_);
      s += d * d;
    }
    sum = s;
  }

 private:
#if defined(__x86_64__)
  static bool hasAvx2() {
    static const bool avx2 = [] {
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
  }
  // The bins of columns c0, c0 + 1, ... four at a time, as the loop of add
  // takes them one by one: the film points, the bilinear weights and the
  // terms as vectors (each lane rounds as the scalar operation does; no fused
  // operations), the terms then added to `s` lane after lane in column order.
  // A group with a point outside the raster's inner nodes goes through
  // atNodes. Returns the first column it left to the caller.
  __attribute__((target("avx2"))) int addFoursAvx2(const std::uint8_t* valid, const double* value,
                                                   int c0, int c1, double uRow, double vRow,
                                                   double& s) const {
    const Raster& r = valueAt_.raster();
    const __m256d uc = _mm256_set1_pd(uCol_), vc = _mm256_set1_pd(vCol_);
    const __m256d u0 = _mm256_set1_pd(uRow), v0 = _mm256_set1_pd(vRow);
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    const __m256d lastU = _mm256_set1_pd(valueAt_.lastU()), lastV = _mm256_set1_pd(valueAt_.lastV());
    const __m256i nx = _mm256_set1_epi64x(r.nx);
    const double* film = r.value.data();
    double sum = s;
    int c = c0;
    for (; c + 4 <= c1; c += 4) {
      std::uint32_t four = 0;
      std::memcpy(&four, valid + c, 4);
      if (four == 0) continue;
      const __m256d cols = _mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(c), _mm_setr_epi32(0, 1, 2, 3)));
      const __m256d u = _mm256_add_pd(u0, _mm256_mul_pd(cols, uc));
      const __m256d v = _mm256_add_pd(v0, _mm256_mul_pd(cols, vc));
      const __m256d inside = _mm256_and_pd(
          _mm256_and_pd(_mm256_cmp_pd(u, zero, _CMP_GE_OQ), _mm256_cmp_pd(v, zero, _CMP_GE_OQ)),
          _mm256_and_pd(_mm256_cmp_pd(u, lastU, _CMP_LT_OQ), _mm256_cmp_pd(v, lastV, _CMP_LT_OQ)));
      alignas(32) double term[4];
      if (_mm256_movemask_pd(inside) == 0xF) {
        const __m128i ci = _mm256_cvttpd_epi32(u), ri = _mm256_cvttpd_epi32(v);
        const __m256d fu = _mm256_sub_pd(u, _mm256_cvtepi32_pd(ci));
        const __m256d fv = _mm256_sub_pd(v, _mm256_cvtepi32_pd(ri));
        const __m256i at = _mm256_add_epi64(_mm256_mul_epi32(_mm256_cvtepi32_epi64(ri), nx),
                                            _mm256_cvtepi32_epi64(ci));
        const __m256d p0 = _mm256_i64gather_pd(film, at, 8), p1 = _mm256_i64gather_pd(film + 1, at, 8);
        const __m256d q0 = _mm256_i64gather_pd(film + r.nx, at, 8),
                      q1 = _mm256_i64gather_pd(film + r.nx + 1, at, 8);
        const __m256d gu = _mm256_sub_pd(one, fu), gv = _mm256_sub_pd(one, fv);
        const __m256d low = _mm256_add_pd(_mm256_mul_pd(gu, p0), _mm256_mul_pd(fu, p1));
        const __m256d high = _mm256_add_pd(_mm256_mul_pd(gu, q0), _mm256_mul_pd(fu, q1));
        const __m256d at4 = _mm256_add_pd(_mm256_mul_pd(gv, low), _mm256_mul_pd(fv, high));
        const __m256d d = _mm256_sub_pd(_mm256_loadu_pd(value + c), at4);
        _mm256_store_pd(term, _mm256_mul_pd(d, d));
      } else {
        for (int l = 0; l < 4; ++l) {
          if (valid[c + l] == 0) continue;
          const double d = value[c + l] - valueAt_.atNodes(uRow + (c + l) * uCol_, vRow + (c + l) * vCol_);
          term[l] = d * d;
        }
      }
      for (int l = 0; l < 4; ++l) {
        if (valid[c + l] != 0) sum += term[l];
      }
    }
    s = sum;
    return c;
  }
#endif

  const Field& model_;
  const FastSampler valueAt_;
  const Placement p_;
  double ix_, iy_, uCol_, vCol_, qx_, fx0_, fy0_;
};

// The index of a grid line at `at` grid steps, within [0, count]: clamped as
// a double first, so that no length of any scale overflows an int.
int gridLine(double at, int count) {
  if (!(at > 0.0)) return 0;  // NaN too
  return at < count ? static_cast<int>(at) : count;
}

}  // namespace

namespace {

// The sum with the film's footprint: every bin of the window, the disc's
// and the rest, with its footprint term. No bin may be passed over here
// (film contact off the disc counts), so it takes the plain walk.
double footprintSumIn(const Field& model, const Raster& film, const Transform& t,
                      const Window& w) {
  const Placement p(t);
  double sum = 0.0;
  for (int r = w.r0; r < w.r1; ++r) {
    const double y = model.yAt(r);
    for (int c = w.c0; c < w.c1; ++c) {
      double fx = 0.0, fy = 0.0;
      p.toFilm(model.xAt(c), y, fx, fy);
      sum += footprintTerm(model, model.index(c, r), sampleAt(film, fx, fy));
    }
  }
  return sum;
}

}  // namespace

double sumOfSquaresIn(const Field& model, const Raster& film, const Transform& t, const Window& w) {
  if (film.footprint) return footprintSumIn(model, film, t, w);
  const RowSampler sampler(model, film, t);
  double sum = 0.0;
  for (int r = w.r0; r < w.r1; ++r) sampler.add(r, w.c0, w.c1, sum);
  return sum;
}

SumOfSquares::SumOfSquares(const Field& model, const Raster& film) : model_(model), film_(film) {
  first_.assign(static_cast<std::size_t>(model.ny), 0);
  last_.assign(static_cast<std::size_t>(model.ny), 0);
  for (int r = 0; r < model.ny; ++r) {
    int lo = model.nx, hi = -1;
    for (int c = 0; c < model.nx; ++c) {
      const std::size_t i = model.index(c, r);
      if (model.valid[i] != 0 && !(model.value[i] == 0.0)) {  // NaN too
        lo = std::min(lo, c);
        hi = c;
      }
    }
    if (hi >= 0) {
      first_[static_cast<std::size_t>(r)] = lo;
      last_[static_cast<std::size_t>(r)] = hi + 1;
    }
  }
  // Two nodes round each row's first and last non-zero node: bilinear
  // sampling reaches one, the other keeps rounding well clear of the edge.
  std::vector<std::pair<double, double>> points;
  for (int r = 0; r < film.ny; ++r) {
    int lo = film.nx, hi = -1;
    for (int c = 0; c < film.nx; ++c) {
      if (!(film.value[static_cast<std::size_t>(r) * static_cast<std::size_t>(film.nx) +
                       static_cast<std::size_t>(c)] == 0.0)) {
        lo = std::min(lo, c);
        hi = c;
      }
    }
    if (hi < 0) continue;
    for (double v : {r - 2.0, r + 2.0}) {
      points.emplace_back(lo - 2.0, v);
      points.emplace_back(hi + 2.0, v);
    }
  }
  if (points.empty()) return;
  // The convex hull (monotone chain), counter-clockwise.
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  auto cross = [](const std::pair<double, double>& o, const std::pair<double, double>& a,
                  const std::pair<double, double>& b) {
    return (a.first - o.first) * (b.second - o.second) -
           (a.second - o.second) * (b.first - o.first);
  };
  std::vector<std::pair<double, double>> hull(2 * points.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0) --k;
    hull[k++] = points[i];
  }
  for (std::size_t i = points.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0) --k;
    hull[k++] = points[i];
  }
  if (k > 1) --k;  // the last is the first again
  for (std::size_t i = 0; i < k; ++i) {
    hullX_.push_back(film.x0 + hull[i].first * film.dx);
    hullY_.push_back(film.y0 + hull[i].second * film.dy);
  }
}

double SumOfSquares::operator()(const Transform& t, const Window& w) const {
  if (film_.footprint) return footprintSumIn(model_, film_, t, w);
  const RowSampler sampler(model_, film_, t);
  const int rows = w.r1 - w.r0;
  if (rows <= 0 || w.c1 <= w.c0) return 0.0;
  // The film's support on each row of the window: where the hull's edges
  // cross the row's line (its bins lie on it), in the model's grid units.
  std::vector<double> lo(static_cast<std::size_t>(rows), INFINITY),
      hi(static_cast<std::size_t>(rows), -INFINITY);
  const Placement p(t);
  const std::size_t n = hullX_.size();
  std::vector<double> gx(n), gy(n);
  for (std::size_t i = 0; i < n; ++i) {
    double x = 0.0, y = 0.0;
    p.toModel(hullX_[i], hullY_[i], x, y);
    gx[i] = (x - model_.x0) / model_.dx;
    gy[i] = (y - model_.y0) / model_.dy;
  }
  bool wide = false;  // a hull beyond any int's reach, or not a number: every column
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    const double ya = std::fmin(gy[i], gy[j]), yb = std::fmax(gy[i], gy[j]);
    if (!(std::fabs(gx[i]) < 1e9 && std::fabs(gy[i]) < 1e9)) wide = true;
    if (wide) break;
    const int k0 = std::max(w.r0, static_cast<int>(std::ceil(std::fmax(ya, -1e9))));
    const int k1 = std::min(w.r1 - 1, static_cast<int>(std::floor(std::fmin(yb, 1e9))));
    for (int k = k0; k <= k1; ++k) {
      const double x = yb > ya ? gx[i] + (gx[j] - gx[i]) * ((k - gy[i]) / (gy[j] - gy[i]))
                               : std::fmin(gx[i], gx[j]);
      const double x2 = yb > ya ? x : std::fmax(gx[i], gx[j]);
      double& l = lo[static_cast<std::size_t>(k - w.r0)];
      double& h = hi[static_cast<std::size_t>(k - w.r0)];
      l = std::fmin(l, x);
      h = std::fmax(h, x2);
    }
  }
  double sum = 0.0;
  for (int r = w.r0; r < w.r1; ++r) {
    if (wide) {
      sampler.add(r, w.c0, w.c1, sum);
      continue;
    }
    const std::size_t i = static_cast<std::size_t>(r - w.r0);
    // Columns [a0, a1) of the model's contact and [b0, b1) of the film's,
    // a column more each way for rounding; in order, each once.
    int a0 = std::max(w.c0, first_[static_cast<std::size_t>(r)]);
    int a1 = std::min(w.c1, last_[static_cast<std::size_t>(r)]);
    int b0 = 0, b1 = 0;
    if (lo[i] <= hi[i]) {
      b0 = std::max(w.c0, gridLine(std::floor(lo[i]) - 1.0, model_.nx));
      b1 = std::min(w.c1, gridLine(std::ceil(hi[i]) + 2.0, model_.nx));
    }
    if (a0 >= a1) a0 = a1 = b0;
    if (b0 >= b1) b0 = b1 = a0;
    if (a0 > b0) {
      std::swap(a0, b0);
      std::swap(a1, b1);
    }
    if (b0 <= a1) {
      sampler.add(r, a0, std::max(a1, b1), sum);
    } else {
      sampler.add(r, a0, a1, sum);
      sampler.add(r, b0, b1, sum);
    }
  }
  return sum;
}

void useVectorRows(bool use) { vectorRows = use; }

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
