#include "correlate.h"

#include <fftw3.h>

#include <cstring>

namespace match {
namespace {

std::size_t spectrumSize(int cx, int cy) {
  return static_cast<std::size_t>(cy) * static_cast<std::size_t>(cx / 2 + 1);
}

// Buffers from fftw_malloc, so that every array has the alignment the plans
// were made for.
struct Buffer {
  explicit Buffer(std::size_t doubles)
      : data(static_cast<double*>(fftw_malloc(sizeof(double) * doubles))) {}
  ~Buffer() { fftw_free(data); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  double* data;
};

// Buffers kept by each thread from one scan to the next: a fresh large
// allocation each time costs more in page faults than the transforms.
struct Workspace {
  std::size_t size = 0;
  double* data = nullptr;
  Workspace() = default;
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  ~Workspace() { fftw_free(data); }
  double* get(std::size_t doubles) {
    if (doubles > size) {
      fftw_free(data);
      data = static_cast<double*>(fftw_malloc(sizeof(double) * doubles));
      size = doubles;
    }
    return data;
  }
};

thread_local Workspace workspaces[4];

}  // namespace

int fastSize(int n) {
  for (int m = n > 1 ? n : 1;; ++m) {
    int k = m;
    for (int p : {2, 3, 5, 7}) {
      while (k % p == 0) k /= p;
    }
    if (k == 1) return m;
  }
}

ShiftScan::ShiftScan(const std::vector<double>& weighted, const std::vector<double>& weight,
                     double constant, int nx, int ny, int cx, int cy)
    : cx_(cx), cy_(cy), constant_(constant) {
  const std::size_t real = static_cast<std::size_t>(cx_) * static_cast<std::size_t>(cy_);
  const std::size_t spectrum = spectrumSize(cx_, cy_);
  Buffer in(real);
  Buffer out(2 * spectrum);
  // FFTW_ESTIMATE plans without trial runs: the same plan, so the same
  // arithmetic and the same bytes, on every run.
  forward_ = fftw_plan_dft_r2c_2d(cy_, cx_, in.data, reinterpret_cast<fftw_complex*>(out.data),
                                  FFTW_ESTIMATE);
  backward_ = fftw_plan_dft_c2r_2d(cy_, cx_, reinterpret_cast<fftw_complex*>(out.data), in.data,
                                   FFTW_ESTIMATE);
  weightedHat_ = static_cast<double*>(fftw_malloc(sizeof(double) * 2 * spectrum));
  weightHat_ = static_cast<double*>(fftw_malloc(sizeof(double) * 2 * spectrum));
  const double* images[2] = {weighted.data(), weight.data()};
  double* hats[2] = {weightedHat_, weightHat_};
  for (int k = 0; k < 2; ++k) {
    std::memset(in.data, 0, sizeof(double) * real);
    for (int r = 0; r < ny; ++r) {
      for (int c = 0; c < nx; ++c) {
        in.data[static_cast<std::size_t>(r) * static_cast<std::size_t>(cx_) +
                static_cast<std::size_t>(c)] =
            images[k][static_cast<std::size_t>(r) * static_cast<std::size_t>(nx) +
                      static_cast<std::size_t>(c)];
      }
    }
    fftw_execute_dft_r2c(static_cast<fftw_plan>(forward_), in.data,
                         reinterpret_cast<fftw_complex*>(hats[k]));
  }
}

ShiftScan::~ShiftScan() {
  fftw_destroy_plan(static_cast<fftw_plan>(forward_));
  fftw_destroy_plan(static_cast<fftw_plan>(backward_));
  fftw_free(weightedHat_);
  fftw_free(weightHat_);
}

ShiftScan::Best ShiftScan::best(const std::vector<double>& film, const Lags& lags) const {
  const std::size_t real = static_cast<std::size_t>(cx_) * static_cast<std::size_t>(cy_);
  const std::size_t spectrum = spectrumSize(cx_, cy_);
  struct View {
    double* data;
  };
  const View f{workspaces[0].get(real)}, f2{workspaces[1].get(real)},
      fHat{workspaces[2].get(2 * spectrum)}, f2Hat{workspaces[3].get(2 * spectrum)};
  for (std::size_t i = 0; i < real; ++i) {
    f.data[i] = film[i];
    f2.data[i] = film[i] * film[i];
  }
  fftw_execute_dft_r2c(static_cast<fftw_plan>(forward_), f.data,
                       reinterpret_cast<fftw_complex*>(fHat.data));
  fftw_execute_dft_r2c(static_cast<fftw_plan>(forward_), f2.data,
                       reinterpret_cast<fftw_complex*>(f2Hat.data));
  // conj(w^) f2^ - 2 conj((wm)^) f^: one inverse transform gives both sums.
  for (std::size_t k = 0; k < spectrum; ++k) {
    const double ar = weightHat_[2 * k], ai = weightHat_[2 * k + 1];
    const double br = f2Hat.data[2 * k], bi = f2Hat.data[2 * k + 1];
    const double cr = weightedHat_[2 * k], ci = weightedHat_[2 * k + 1];
    const double dr = fHat.data[2 * k], di = fHat.data[2 * k + 1];
    const double pr = (ar * br + ai * bi) - 2.0 * (cr * dr + ci * di);
    const double pi = (ar * bi - ai * br) - 2.0 * (cr * di - ci * dr);
    f2Hat.data[2 * k] = pr;
    f2Hat.data[2 * k + 1] = pi;
  }
  fftw_execute_dft_c2r(static_cast<fftw_plan>(backward_),
                       reinterpret_cast<fftw_complex*>(f2Hat.data), f.data);
  const double scale = 1.0 / static_cast<double>(real);
  Best b;
  bool first = true;
  const int firstCol = ((lags.x0 % cx_) + cx_) % cx_;
  for (int ly = lags.y0; ly <= lags.y1; ++ly) {
    const int row = ((ly % cy_) + cy_) % cy_;
    const double* line = f.data + static_cast<std::size_t>(row) * static_cast<std::size_t>(cx_);
    int col = firstCol;
    for (int lx = lags.x0; lx <= lags.x1; ++lx) {
      const double sse = constant_ + line[col] * scale;
      if (first || sse < b.sse) {
        b = {lx, ly, sse};
        first = false;
      }
      if (++col == cx_) col = 0;
    }
  }
  return b;
}

}  // namespace match
