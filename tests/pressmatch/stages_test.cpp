// The stages of pressmatch against hand values, closed forms and brute force.
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "comparison.h"
#include "contact.h"
#include "correlate.h"
#include "downsample.h"
#include "jsonwrite.h"
#include "objective.h"
#include "panels.h"
#include "resample.h"

namespace {

using namespace match;

const double kInf = std::numeric_limits<double>::infinity();

TEST(CompareField, ThresholdLimitMarksAndUnit) {
  maps::Grid g;
  g.nx = 3;
  g.ny = 2;
  g.x0 = -1.0;
  g.y0 = 2.0;
  g.dx = 1.0;
  g.dy = 2.0;
  g.value = {1e-6, 0.3, 0.31, 2.0, 500.0, 7.0};
  g.mark = {maps::Mark::pressure, maps::Mark::pressure, maps::Mark::pressure,
            maps::Mark::pressure, maps::Mark::outside,  maps::Mark::none};
  const Field f = compareField(g, 0.3, 0.5, 1.5);
  // At the threshold is no contact; above the limit counts as the limit.
  EXPECT_EQ(f.value, (std::vector<double>{0.0, 0.0, 0.31, 1.5, 0.0, 0.0}));
  EXPECT_EQ(f.valid, (std::vector<std::uint8_t>{1, 1, 1, 1, 0, 0}));
  EXPECT_EQ(f.aboveLimit, 1);
  EXPECT_DOUBLE_EQ(f.x0, -0.5);
  EXPECT_DOUBLE_EQ(f.y0, 1.0);
  EXPECT_DOUBLE_EQ(f.dx, 0.5);
  EXPECT_DOUBLE_EQ(f.dy, 1.0);
  EXPECT_EQ(compareField(g, 0.3, 1.0, kInf).value[3], 2.0);
}

// A film's grid of several parts (parts of 65536 nodes): each node as alone,
// and the count of nodes above the limit whole, on any number of threads,
// from a copy of the grid's values or from the values themselves.
TEST(CompareField, PartsOnThreadsGiveEachNodeAndTheWholeCount) {
  maps::Grid g;
  g.nx = 400;
  g.ny = 350;  // 140000 nodes: three parts, the last short
  g.dx = g.dy = 1.0;
  const std::size_t n = static_cast<std::size_t>(g.nx) * static_cast<std::size_t>(g.ny);
  g.value.resize(n);
  g.mark.resize(n);
  int expectedAbove = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // 0.5: at or below the threshold; 1.5: kept; 4.0: cut to the limit.
    const double levels[3] = {0.5, 1.5, 4.0};
    g.value[i] = levels[i % 3];
    g.mark[i] = i % 7 == 0 ? maps::Mark::outside : maps::Mark::pressure;
    if (i % 3 == 2 && i % 7 != 0) ++expectedAbove;
  }
  for (int threads : {1, 2, 8}) {
    // The grid's values taken for the field's, in place, give the same field.
    for (const bool taken : {false, true}) {
      const Field f = taken ? compareField(maps::Grid(g), 1.0, 1.0, 2.5, threads)
                            : compareField(g, 1.0, 1.0, 2.5, threads);
      EXPECT_EQ(f.aboveLimit, expectedAbove) << threads << taken;
      std::size_t wrong = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const bool on = i % 7 != 0;
        const double expected = !on || i % 3 == 0 ? 0.0 : i % 3 == 1 ? 1.5 : 2.5;
        if (f.valid[i] != (on ? 1 : 0) || f.value[i] != expected) ++wrong;
      }
      EXPECT_EQ(wrong, 0u) << threads << taken;
    }
  }
}

TEST(BoxFactor, NearestWholeNumberAtLeastOne) {
  EXPECT_EQ(boxFactor(0.06, 0.24619), 4);
  EXPECT_EQ(boxFactor(0.1, 0.25), 3);  // 2.5 rounds away from zero
  EXPECT_EQ(boxFactor(0.5, 0.25), 1);
  EXPECT_EQ(boxFactor(1.0, 1.0), 1);
  EXPECT_EQ(boxFactor(1e-300, 1.0), kLargestBox);
  EXPECT_EQ(boxFactor(0.0, 0.0), 1);  // no number
}

// Each box against a scan of every film node whose cell lies inside the
// box's rectangle; the part of the box beyond the scan counts as uncovered.
// Shared over threads, the same bits.
TEST(BoxAverage, EqualsAScanOfTheCellsInsideEachBox) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(0.0, 3.0);
  Field film;
  film.nx = 7;
  film.ny = 5;
  film.x0 = 10.0;
  film.y0 = -3.0;
  film.dx = 0.5;
  film.dy = 0.25;
  for (int i = 0; i < film.nx * film.ny; ++i) {
    const double v = value(random);
    film.value.push_back(v < 1.0 ? 0.0 : v);
    film.valid.push_back(i % 6 == 5 ? 0 : 1);
  }
  const int kx = 3, ky = 2;
  const Raster r = boxAverage(film, kx, ky);
  for (int threads : {2, 3, 5}) {
    const Raster shared = boxAverage(film, kx, ky, threads);
    EXPECT_EQ(shared.value, r.value) << threads;
    EXPECT_EQ(shared.contact, r.contact) << threads;
    EXPECT_EQ(shared.cover, r.cover) << threads;
  }
  ASSERT_EQ(r.nx, 3);
  ASSERT_EQ(r.ny, 3);
  EXPECT_DOUBLE_EQ(r.dx, 1.5);
  EXPECT_DOUBLE_EQ(r.dy, 0.5);
  for (int b = 0; b < r.ny; ++b) {
    for (int a = 0; a < r.nx; ++a) {
      const double cx = r.x0 + a * r.dx, cy = r.y0 + b * r.dy;
      double sum = 0.0, cover = 0.0, contact = 0.0;
      for (int row = 0; row < film.ny; ++row) {
        for (int c = 0; c < film.nx; ++c) {
          const double x = film.xAt(c), y = film.yAt(row);
          if (std::fabs(x - cx) > r.dx / 2 || std::fabs(y - cy) > r.dy / 2) continue;
          const std::size_t i = film.index(c, row);
          if (film.valid[i] == 0) continue;
          sum += film.value[i] * film.dx * film.dy;
          cover += film.dx * film.dy;
          if (film.value[i] > 0.0) contact += film.dx * film.dy;
        }
      }
      const double area = r.dx * r.dy;
      const std::size_t i = static_cast<std::size_t>(b * r.nx + a);
      EXPECT_NEAR(r.value[i], sum / area, 1e-12) << a << " " << b;
      EXPECT_NEAR(r.cover[i], cover / area, 1e-12) << a << " " << b;
      EXPECT_NEAR(r.contact[i], contact / area, 1e-12) << a << " " << b;
    }
  }
}

Raster planeRaster() {
  Raster r;
  r.nx = 4;
  r.ny = 3;
  r.x0 = 1.0;
  r.y0 = -1.0;
  r.dx = 2.0;
  r.dy = 0.5;
  for (int row = 0; row < r.ny; ++row) {
    for (int c = 0; c < r.nx; ++c) {
      const double x = r.x0 + c * r.dx, y = r.y0 + row * r.dy;
      r.value.push_back(1.0 + 2.0 * x - 3.0 * y);
      r.contact.push_back(0.25);
      r.cover.push_back(1.0);
    }
  }
  return r;
}

TEST(SampleAt, ReproducesAPlaneInsideAndFadesToZeroBeyond) {
  const Raster r = planeRaster();
  for (const auto& [x, y] :
       std::vector<std::pair<double, double>>{{1.0, -1.0}, {2.3, -0.8}, {6.9, -0.01}, {7.0, 0.0}}) {
    const Sample s = sampleAt(r, x, y);
    EXPECT_NEAR(s.value, 1.0 + 2.0 * x - 3.0 * y, 1e-12) << x << " " << y;
    EXPECT_NEAR(s.contact, 0.25, 1e-12);
    EXPECT_NEAR(s.cover, 1.0, 1e-12);
  }
  // Half a step beyond the first column: half of the edge node's weight.
  const Sample half = sampleAt(r, 0.0, -0.5);
  EXPECT_NEAR(half.value, 0.5 * (1.0 + 2.0 * 1.0 - 3.0 * -0.5), 1e-12);
  EXPECT_NEAR(half.cover, 0.5, 1e-12);
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{
           {-1.0, 0.0}, {9.0, 0.0}, {3.0, -1.5}, {3.0, 0.5}, {NAN, 0.0}}) {
    const Sample s = sampleAt(r, x, y);
    EXPECT_EQ(s.value, 0.0) << x << " " << y;
    EXPECT_EQ(s.cover, 0.0) << x << " " << y;
  }
}

TEST(Placement, QuarterTurnsMirrorAndRoundTrip) {
  struct Row {
    Transform t;
    double fx, fy, x, y;
  };
  const Row rows[] = {
      {{90.0, 0.0, 0.0, false}, 1.0, 0.0, 0.0, 1.0},
      {{90.0, 0.0, 0.0, true}, 1.0, 0.0, 0.0, -1.0},  // x -> -x first, then the turn
      {{180.0, 2.0, -1.0, false}, 1.0, 2.0, 1.0, -3.0},
      {{-90.0, 0.5, 0.5, true}, 0.0, 1.0, 1.5, 0.5},
      {{0.0, 3.0, 4.0, true}, 1.0, 1.0, 2.0, 5.0},
  };
  for (const Row& r : rows) {
    const Placement p(r.t);
    double x = 0.0, y = 0.0, fx = 0.0, fy = 0.0;
    p.toModel(r.fx, r.fy, x, y);
    EXPECT_NEAR(x, r.x, 1e-12);
    EXPECT_NEAR(y, r.y, 1e-12);
    p.toFilm(x, y, fx, fy);
    EXPECT_NEAR(fx, r.fx, 1e-12);
    EXPECT_NEAR(fy, r.fy, 1e-12);
  }
}

TEST(WrapDegrees, IntoTheHalfOpenTurn) {
  EXPECT_EQ(wrapDegrees(180.0), 180.0);
  EXPECT_EQ(wrapDegrees(-180.0), 180.0);
  EXPECT_EQ(wrapDegrees(190.0), -170.0);
  EXPECT_EQ(wrapDegrees(-190.0), 170.0);
  EXPECT_EQ(wrapDegrees(720.5), 0.5);
  EXPECT_EQ(wrapDegrees(-45.0), -45.0);
}

// At the identity on the same nodes the film is read node for node, and on
// nodes half a step apart as the mean of its two neighbours.
TEST(Misfit, AsPlacedEqualsTheDirectSum) {
  Field model;
  model.nx = 4;
  model.ny = 3;
  model.dx = model.dy = 1.0;
  model.value = {0, 1, 2, 3, 0.5, 0, 0, 4, 1, 1, 0, 2};
  model.valid = {1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1};
  Raster film;
  film.nx = 4;
  film.ny = 3;
  film.dx = film.dy = 1.0;
  film.value = {1, 1, 0, 0, 2, 2, 0, 1, 0, 3, 3, 3};
  film.contact.assign(12, 1.0);
  film.cover.assign(12, 1.0);
  double sum = 0.0;
  int n = 0;
  for (std::size_t i = 0; i < 12; ++i) {
    if (model.valid[i] == 0) continue;
    sum += (model.value[i] - film.value[i]) * (model.value[i] - film.value[i]);
    ++n;
  }
  const Misfit same = misfit(model, film, Transform{});
  EXPECT_EQ(same.compared, 10);
  EXPECT_EQ(same.covered, 10);
  EXPECT_NEAR(same.rms, std::sqrt(sum / n), 1e-12);

  film.x0 = -0.5;  // each model node halfway between two film nodes; the last beyond
  sum = 0.0;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      const std::size_t i = static_cast<std::size_t>(r * 4 + c);
      if (model.valid[i] == 0) continue;
      const double right = c + 1 < 4 ? film.value[i + 1] : 0.0;
      const double f = 0.5 * (film.value[i] + right);
      sum += (model.value[i] - f) * (model.value[i] - f);
    }
  }
  EXPECT_NEAR(misfit(model, film, Transform{}).rms, std::sqrt(sum / n), 1e-12);
}

// A model grid of nx x ny valid bins of 0 from (x0, y0).
Field zeroModel(int nx, int ny, double dx, double dy, double x0, double y0) {
  Field model;
  model.nx = nx;
  model.ny = ny;
  model.dx = dx;
  model.dy = dy;
  model.x0 = x0;
  model.y0 = y0;
  model.value.assign(static_cast<std::size_t>(nx * ny), 0.0);
  model.valid.assign(static_cast<std::size_t>(nx * ny), 1);
  return model;
}

// The sum of (model - film)^2 over every valid bin, the film by sampleAt.
double directSum(const Field& model, const Raster& film, const Transform& t) {
  double direct = 0.0;
  const Placement p(t);
  for (int r = 0; r < model.ny; ++r) {
    for (int c = 0; c < model.nx; ++c) {
      if (model.valid[model.index(c, r)] == 0) continue;
      double fx = 0.0, fy = 0.0;
      p.toFilm(model.xAt(c), model.yAt(r), fx, fy);
      const double d = model.value[model.index(c, r)] - sampleAt(film, fx, fy).value;
      direct += d * d;
    }
  }
  return direct;
}

// The window of the refinement holds every bin that the film's one contact
// node can touch from any transform within reach (the corners of the box
// of reach included): the sum over it is the sum over the whole grid.
TEST(ReachWindow, HoldsEveryBinThatAnyTransformWithinReachTouches) {
  Field model = zeroModel(30, 40, 1.0, 0.5, -15.0, -10.0);
  model.value[model.index(5, 5)] = 1.0;
  Raster film;
  film.nx = film.ny = 20;
  film.dx = film.dy = 1.6;  // a film node's footprint wider than a bin
  film.x0 = film.y0 = -16.0;
  film.value.assign(400, 0.0);
  film.value[12 * 20 + 10] = 2.0;
  film.contact = film.cover = std::vector<double>(400, 1.0);
  const struct {
    Transform start;
    Reach reach;
  } cases[] = {{{45.0, 0.5, 0.25, false}, {0.0, 0.0, 0.0}},  // the footprint's corners alone
               {{25.0, 3.0, -2.0, true}, {3.0, 1.0, 0.8}}};
  std::mt19937 random(5);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (const auto& [start, reach] : cases) {
    const Window w = reachWindow(model, film, start, reach);
    for (int k = 0; k < 108; ++k) {
      // The 8 corners of the box first, then points inside it.
      const double a = k < 8 ? ((k & 1) ? 1.0 : -1.0) : unit(random);
      const double b = k < 8 ? ((k & 2) ? 1.0 : -1.0) : unit(random);
      const double c = k < 8 ? ((k & 4) ? 1.0 : -1.0) : unit(random);
      const Transform t{start.rotationDeg + a * reach.rotationDeg,
                        start.shiftX + b * reach.shiftX, start.shiftY + c * reach.shiftY,
                        start.mirrored};
      EXPECT_NEAR(sumOfSquaresIn(model, film, t, w), directSum(model, film, t), 1e-12) << k;
    }
  }
  // A film node at a length beyond any int's reach of bins: the window runs
  // to the grid's edge, from the model's contact.
  film.x0 = 1e300;
  const Window far = reachWindow(model, film, Transform{}, Reach{1.0, 1.0, 1.0});
  EXPECT_EQ(far.c1, model.nx);
  EXPECT_LE(far.c0, 5);
  EXPECT_LE(far.r0, 5);
  EXPECT_GT(far.r1, 5);
}

// Leaving out the bins beyond the model's contact and the film's support
// changes no bit of the sum: against the plain windowed sum (every bin) and
// the direct sum by sampleAt, for films of two blobs far apart (a row with
// two runs), a film with nothing on it, one under the model and one far off.
TEST(SumOfSquares, EqualsTheSumOverEveryBinToTheBit) {
  std::mt19937 random(23);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Field model = zeroModel(50, 36, 0.5, 1.0, -12.0, -18.0);
  for (int r = 0; r < model.ny; ++r) {
    for (int c = 0; c < model.nx; ++c) {
      const std::size_t i = model.index(c, r);
      if ((c - 25) * (c - 25) / 4 + (r - 18) * (r - 18) > 300) model.valid[i] = 0;  // off the disc
      if ((c > 8 && c < 14 && r > 10 && r < 20) || (c > 30 && c < 40 && r > 14 && r < 18))
        model.value[i] = unit(random);
    }
  }
  auto filmOf = [&](double x0, bool blobs) {
    Raster f;
    f.nx = 60;
    f.ny = 40;
    f.dx = 0.4;
    f.dy = 0.7;
    f.x0 = x0;
    f.y0 = -14.0;
    f.value.assign(2400, 0.0);
    f.contact = f.cover = std::vector<double>(2400, 1.0);
    for (int r = 0; blobs && r < f.ny; ++r) {
      for (int c = 0; c < f.nx; ++c) {
        if ((c > 5 && c < 12 && r > 8 && r < 30) || (c > 44 && c < 50 && r > 20 && r < 26))
          f.value[static_cast<std::size_t>(r * f.nx + c)] = unit(random);
      }
    }
    return f;
  };
  const Raster films[] = {filmOf(-12.0, true), filmOf(-12.0, false), filmOf(40.0, true),
                          filmOf(1e300, true)};
  const Window all{0, model.nx, 0, model.ny}, part{5, 33, 7, 30};
  for (const Raster& film : films) {
    const SumOfSquares sum(model, film);
    for (int k = 0; k < 40; ++k) {
      const Transform t{360.0 * unit(random) - 180.0, 8.0 * unit(random) - 4.0,
                        8.0 * unit(random) - 4.0, k % 2 == 1};
      for (const Window& w : {all, part})
        EXPECT_EQ(sum(t, w), sumOfSquaresIn(model, film, t, w)) << k;
      EXPECT_NEAR(sum(t, all), directSum(model, film, t), 1e-12) << k;
    }
  }
}

// The row's bins taken four at a time as vectors give the one-by-one sum to
// the bit: films reaching past the model's edges (groups with points off the
// raster's inner nodes), bins off the disc inside groups, rows whose length
// is no multiple of four, every rotation and both sides.
TEST(SumOfSquares, VectorRowsGiveTheOneByOneSumToTheBit) {
  std::mt19937 random(31);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Field model = zeroModel(47, 33, 0.5, 0.75, -11.0, -12.0);
  for (std::size_t i = 0; i < model.value.size(); ++i) {
    model.value[i] = unit(random) < 0.8 ? unit(random) : 0.0;
    if (unit(random) < 0.15) model.valid[i] = 0;
  }
  Raster film;
  film.nx = 37;
  film.ny = 29;
  film.dx = 0.55;
  film.dy = 0.6;
  film.x0 = -9.0;
  film.y0 = -8.0;
  film.value.resize(static_cast<std::size_t>(film.nx * film.ny));
  for (double& v : film.value) v = unit(random);
  film.contact = film.cover = std::vector<double>(film.value.size(), 1.0);
  const Window windows[] = {{0, model.nx, 0, model.ny}, {3, 30, 2, 31}, {1, 6, 0, 33}};
  for (int k = 0; k < 200; ++k) {
    const Transform t{360.0 * unit(random) - 180.0, 10.0 * unit(random) - 5.0,
                      10.0 * unit(random) - 5.0, k % 2 == 1};
    for (const Window& w : windows) {
      useVectorRows(false);
      const double one = sumOfSquaresIn(model, film, t, w);
      useVectorRows(true);
      const double four = sumOfSquaresIn(model, film, t, w);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(four), std::bit_cast<std::uint64_t>(one)) << k;
    }
  }
  useVectorRows(true);
}

// Every lag's sum of squares by the FFT against the direct sum, with the
// film beyond its content 0 (no wrap-around): on the least canvas that
// holds every lag at which film and model meet, and on a larger one.
TEST(ShiftScan, EqualsTheDirectSumAtEveryLag) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> value(0.0, 2.0);
  const int nx = 9, ny = 6, lx = 5, ly = 4;  // model and film content sizes
  std::vector<double> m(nx * ny), w(nx * ny), wm(nx * ny);
  double constant = 0.0;
  for (int i = 0; i < nx * ny; ++i) {
    m[static_cast<std::size_t>(i)] = value(random);
    w[static_cast<std::size_t>(i)] = i % 7 == 3 ? 0.0 : (i % 5 == 0 ? 0.5 : 1.0);
    wm[static_cast<std::size_t>(i)] =
        w[static_cast<std::size_t>(i)] * m[static_cast<std::size_t>(i)];
    constant += w[static_cast<std::size_t>(i)] * m[static_cast<std::size_t>(i)] *
                m[static_cast<std::size_t>(i)];
  }
  std::vector<double> content(lx * ly);
  for (double& f : content) f = value(random);
  auto filmAt = [&](int c, int r) {
    return c < 0 || r < 0 || c >= lx || r >= ly
               ? 0.0
               : content[static_cast<std::size_t>(r * lx + c)];
  };
  for (const int extra : {0, 7}) {
    const int cx = lx + nx - 1 + extra, cy = ly + ny - 1 + extra;
    const ShiftScan scan(wm, w, constant, nx, ny, cx, cy);
    std::vector<double> film(static_cast<std::size_t>(cx * cy), 0.0);
    for (int r = 0; r < ly; ++r) {
      for (int c = 0; c < lx; ++c) film[static_cast<std::size_t>(r * cx + c)] = filmAt(c, r);
    }
    ShiftScan::Best direct;
    bool first = true;
    for (int gy = -(ny - 1); gy <= ly - 1; ++gy) {
      for (int gx = -(nx - 1); gx <= lx - 1; ++gx) {
        double sse = 0.0;
        for (int r = 0; r < ny; ++r) {
          for (int c = 0; c < nx; ++c) {
            const double f = filmAt(c + gx, r + gy);
            const std::size_t i = static_cast<std::size_t>(r * nx + c);
            sse += w[i] * (m[i] - f) * (m[i] - f);
          }
        }
        const ShiftScan::Best one = scan.best(film, {gx, gx, gy, gy});
        EXPECT_EQ(one.lx, gx);
        EXPECT_EQ(one.ly, gy);
        EXPECT_NEAR(one.sse, sse, 1e-9 * constant) << gx << " " << gy << " extra " << extra;
        if (first || sse < direct.sse) direct = {gx, gy, sse};
        first = false;
      }
    }
    const ShiftScan::Best best = scan.best(film, {-(nx - 1), lx - 1, -(ny - 1), ly - 1});
    EXPECT_EQ(best.lx, direct.lx);
    EXPECT_EQ(best.ly, direct.ly);
    EXPECT_NEAR(best.sse, direct.sse, 1e-9 * direct.sse);
  }
}

// FFTW's fast sizes: the least number at or above n with no prime factor above 7.
TEST(FastSize, LeastSizeOfSmallPrimes) {
  const int cases[][2] = {{0, 1}, {1, 1}, {11, 12}, {97, 98}, {121, 125}, {420, 420}, {421, 432}};
  for (const auto& c : cases) EXPECT_EQ(fastSize(c[0]), c[1]) << c[0];
}

// The ratios come from the maps' own figures; the film's peak is carried
// by the transform before its distance to the model's is taken.
TEST(Compare, RatiosAndPeakDistance) {
  Field model;
  model.nx = model.ny = 2;
  model.dx = model.dy = 1.0;
  model.value = {1.0, 0.0, 0.0, 0.0};
  model.valid = {1, 1, 1, 1};
  Raster film;
  film.nx = film.ny = 2;
  film.dx = film.dy = 1.0;
  film.value = {1.0, 0.0, 0.0, 0.0};
  film.contact = {1.0, 0.0, 0.0, 0.0};
  film.cover = {1.0, 1.0, 1.0, 1.0};
  maps::Figures m, f;
  m.high = 3.0;
  m.peakX = 2.0;
  m.peakY = 3.0;
  m.meanContact = 1.5;
  m.contactArea = 10.0;
  f.high = 2.0;
  f.peakX = 1.0;
  f.peakY = 0.0;
  f.meanContact = 1.0;
  f.contactArea = 4.0;
  const Comparison c = compare(model, film, Transform{90.0, 2.0, 0.0, false}, true, m, f);
  EXPECT_DOUBLE_EQ(c.peakRatio, 1.5);
  EXPECT_DOUBLE_EQ(c.meanRatio, 1.5);
  EXPECT_DOUBLE_EQ(c.areaRatio, 2.5);
  EXPECT_NEAR(c.peakDistance, 2.0, 1e-12);  // (1, 0) -> (0, 1) + (2, 0) = (2, 1)
  // As placed both maps agree on every bin.
  EXPECT_EQ(c.rmsPlaced, 0.0);
  EXPECT_EQ(compare(model, film, Transform{}, true, m, f).dice, 1.0);
}

// A model bin is in film contact when at least half of its footprint is:
// contact parts of 0.3, 0.45, 0.5 and 0.7 under four model contact bins
// give |B| = 2, |A and B| = 2, Dice 2 * 2 / (4 + 2).
TEST(Compare, DiceTakesFilmContactFromHalfAFootprint) {
  Field model;
  model.nx = 4;
  model.ny = 1;
  model.dx = model.dy = 1.0;
  model.value = {1.0, 1.0, 1.0, 1.0};
  model.valid = {1, 1, 1, 1};
  Raster film;
  film.nx = 4;
  film.ny = 1;
  film.dx = film.dy = 1.0;
  film.value = {1.0, 1.0, 1.0, 1.0};
  film.contact = {0.3, 0.45, 0.5, 0.7};
  film.cover = {1.0, 1.0, 1.0, 1.0};
  maps::Figures m, f;
  m.high = f.high = 1.0;
  EXPECT_DOUBLE_EQ(compare(model, film, Transform{}, true, m, f).dice, 2.0 / 3.0);
}

// The difference's bar runs to the largest difference of either sign, out
// to its round end (by hand: 2 and 1.5 are their own, ticks 1 and 0.5 apart).
TEST(Panels, DifferenceBarReachesTheLargestDifferenceEitherWay) {
  const struct {
    std::vector<double> model, film;
    double largest;
  } cases[] = {
      {{3.0, 1.0, 0.0}, {1.0, 1.5, 0.25}, 2.0},   // model above the film most
      {{1.0, 1.0, 0.0}, {1.5, 0.25, 2.0}, 2.0},   // film above the model most
      {{2.0, 0.0, 1.0}, {0.5, 1.5, 1.0}, 1.5},    // a tie of the two signs
  };
  for (const auto& k : cases) {
    Field model;
    model.nx = 3;
    model.ny = 1;
    model.value = k.model;
    model.valid = {1, 1, 1};
    Carried film;
    film.value = k.film;
    PanelOptions o;
    o.unit = maps::LengthUnit{1.0, "mm"};
    const Panels p = panelsOf(model, film, o);
    EXPECT_EQ(p.difference.low, -k.largest);
    EXPECT_EQ(p.difference.high, k.largest);
  }
}

// The panels' ranges come from the compared bins alone: a bin with no value
// (here one with a huge film value) must not stretch either bar.
TEST(Panels, SharedRangeSymmetricDifferenceAndTheRunsUnit) {
  Field model;
  model.nx = model.ny = 2;
  model.value = {1.0, 2.5, 0.0, 9.0};
  model.valid = {1, 1, 1, 0};
  Carried film;
  film.value = {1.5, 2.0, 0.75, 99.0};
  PanelOptions o;
  o.unit = maps::LengthUnit{0.5, "mm"};
  o.pressureUnit = "MPa";
  const Panels p = panelsOf(model, film, o);
  EXPECT_EQ(p.model.title, "model");
  EXPECT_EQ(p.film.title, "film, aligned");
  EXPECT_EQ(p.difference.title, "model \u2212 film");
  EXPECT_EQ(p.model.letter + p.film.letter + p.difference.letter, "(a)(b)(c)");
  EXPECT_FALSE(p.model.bar);
  o.aligned = false;
  EXPECT_EQ(panelsOf(model, film, o).film.title, "film, as placed");
  o.titles[0] = "FE";
  o.titles[1] = "scan";
  o.titles[2] = "FE \u2212 scan";
  const Panels given = panelsOf(model, film, o);
  EXPECT_EQ(given.model.title + given.film.title + given.difference.title, "FEscanFE \u2212 scan");
  for (const maps::Panel* s : {&p.model, &p.film}) {
    EXPECT_EQ(s->low, 0.0);
    EXPECT_EQ(s->high, 2.5);
    EXPECT_EQ(s->barTitle, "pressure");
    EXPECT_EQ(s->unit, "MPa");
  }
  // |0 - 0.75|, the largest, out to 1: 0.75 and 0.8 are no ticks of their bars.
  EXPECT_EQ(p.difference.low, -1.0);
  EXPECT_EQ(p.difference.high, 1.0);
  EXPECT_EQ(p.difference.unit, "MPa");
  EXPECT_EQ(p.difference.barTitle, "difference");
  for (const maps::Panel* s : {&p.model, &p.film, &p.difference}) {
    EXPECT_STREQ(s->length.name, "mm");
    EXPECT_EQ(s->length.length, 0.5);
    EXPECT_TRUE(s->labelEnds);
  }
}

TEST(JsonWriter, NestedObjectsEscapesAndNoNumberForNaN) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  {
    maps::JsonWriter json(f);
    json.number("a", 0.1);
    json.text("s", "q\"b\\\n");
    json.beginObject("o");
    json.integer("n", -3);
    json.boolean("t", true);
    json.endObject();
    json.beginObject("e");
    json.endObject();
    json.number("nan", std::nan(""));
    json.number("inf", kInf);
    json.finish();
  }
  std::rewind(f);
  std::string text;
  for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) text += static_cast<char>(c);
  std::fclose(f);
  EXPECT_EQ(text,
            "{\n  \"a\": 0.10000000000000001,\n  \"s\": \"q\\\"b\\\\\\u000a\",\n  \"o\": {\n"
            "    \"n\": -3,\n    \"t\": true\n  },\n  \"e\": {},\n  \"nan\": null,\n"
            "  \"inf\": null\n}\n");
}

}  // namespace
