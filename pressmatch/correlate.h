// The sum of squared differences between a model image and a film image for
// every whole shift of the film at once, by FFT cross-correlation.
#pragma once

#include <vector>

namespace match {

// The model stands in the middle of a canvas twice its size; the film is
// given on the whole canvas. For a shift (sx, sy) in whole nodes the film
// node (i - sx, j - sy) lies on the model node (i, j), and
//   sse(s) = sum over model nodes of weight * (model - film)^2
//          = sum w m^2 - 2 sum (w m) f(. - s) + sum w f(. - s)^2,
// whose two shifted sums are circular correlations. Shifts up to half the
// model's size along each axis never wrap around the canvas.
class ShiftScan {
 public:
  // `weighted` holds w * m and `weight` w for the nx x ny model nodes (row-major);
  // `constant` is the sum of w * m^2. The FFT plans are made here, in the
  // calling thread: the planner is not thread-safe, executing a plan is.
  ShiftScan(const std::vector<double>& weighted, const std::vector<double>& weight, double constant,
            int nx, int ny);
  ~ShiftScan();
  ShiftScan(const ShiftScan&) = delete;
  ShiftScan& operator=(const ShiftScan&) = delete;

  int canvasX() const { return cx_; }
  int canvasY() const { return cy_; }
  // Canvas column and row of model node (0, 0).
  int offsetX() const { return ox_; }
  int offsetY() const { return oy_; }

  struct Best {
    int sx = 0, sy = 0;
    double sse = 0.0;
  };
  // The shift of least sse for the film canvas (cx * cy, row-major); of equal
  // ones the first in row order of (sy, sx) from the most negative. May be
  // called from several threads at once.
  Best best(const std::vector<double>& film) const;

 private:
  int nx_, ny_, cx_, cy_, ox_, oy_;
  double constant_;
  void* forward_ = nullptr;        // fftw_plan, real to complex
  void* backward_ = nullptr;       // fftw_plan, complex to real
  double* weightedHat_ = nullptr;  // transforms of the model images
  double* weightHat_ = nullptr;
};

}  // namespace match
