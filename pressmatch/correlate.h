// The sum of squared differences between a model image and a film image for
// every whole shift of the film at once, by FFT cross-correlation.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace match {

// The model image stands at the origin of a canvas of cx x cy nodes; the
// film is given on the whole canvas. At a lag (lx, ly) model node (i, j)
// meets canvas node (i + lx, j + ly), taken circularly (modulo the canvas),
// and
//   sse(l) = sum over model nodes of weight * (model - film)^2
//          = sum w m^2 - 2 sum (w m) f(. + l) + sum w f(. + l)^2,
// whose two shifted sums are circular correlations. A film that fills L
// canvas columns (zero elsewhere) is read without wrap-around at every lag
// from -(nx - 1) to L - 1 when cx >= L + nx - 1; likewise for rows.
class ShiftScan {
 public:
  // `weighted` holds w * m and `weight` w for the nx x ny model nodes (row-major);
  // `constant` is the sum of w * m^2; cx >= nx, cy >= ny. The FFT plans are
  // made here, in the calling thread: the planner is not thread-safe,
  // executing a plan is. Throws std::bad_alloc when FFTW's buffers or plans
  // cannot be had (fftw_malloc or a planner that gives null).
  ShiftScan(const std::vector<double>& weighted, const std::vector<double>& weight, double constant,
            int nx, int ny, int cx, int cy);
  ~ShiftScan();
  ShiftScan(const ShiftScan&) = delete;
  ShiftScan& operator=(const ShiftScan&) = delete;

  int canvasX() const { return cx_; }
  int canvasY() const { return cy_; }

  struct Lags {
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // x0 <= lx <= x1, y0 <= ly <= y1
  };
  struct Best {
    int lx = 0, ly = 0;
    double sse = 0.0;
  };
  // The lag of least sse within `lags` for the film canvas (cx * cy,
  // row-major); of equal ones the first in row order of (ly, lx) from the
  // least. May be called from several threads at once.
  // Throws std::bad_alloc when its thread's buffers cannot be had.
  Best best(const std::vector<double>& film, const Lags& lags) const;

 private:
  void release();
  // Each thread's buffers for best(), kept from one call to the next (a
  // fresh large allocation each time costs more in page faults than the
  // transforms) and freed with the scan.
  struct Workspace;
  Workspace& workspace() const;
  int cx_, cy_;
  double constant_;
  void* forward_ = nullptr;        // fftw_plan, real to complex
  void* backward_ = nullptr;       // fftw_plan, complex to real
  double* weightedHat_ = nullptr;  // transforms of the model images
  double* weightHat_ = nullptr;
  unsigned long serial_;  // tells this scan's workspaces from an earlier scan's
  mutable std::mutex poolLock_;
  mutable std::vector<std::unique_ptr<Workspace>> pool_;
};

// The least size >= n whose only prime factors are 2, 3, 5 and 7: FFTW's fast sizes.
int fastSize(int n);

}  // namespace match
