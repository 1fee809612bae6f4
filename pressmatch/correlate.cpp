#include "correlate.h"

#include <fftw3.h>

#include <atomic>
#include <cstring>
#include <new>

namespace match {
namespace {

std::size_t spectrumSize(int cx, int cy) {
  return static_cast<std::size_t>(cy) * static_cast<std::size_t>(cx / 2 + 1);
}

// fftw_malloc's answer, or std::bad_alloc for the search's stage: FFTW hands
// back null where it could not allocate.
double* fftwDoubles(std::size_t doubles) {
  void* p = fftw_malloc(sizeof(double) * doubles);
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<double*>(p);
}

// Buffers from fftw_malloc, so that every array has the alignment the plans
// were made for.
struct Buffer {
  explicit Buffer(std::size_t doubles) : data(fftwDoubles(doubles)) {}
  ~Buffer() { fftw_free(data); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  double* data;
};

// Which scan's workspace the thread holds: a plain value, as a thread_local
// with a destructor is registered with an allocation that, failing, ends
// the program.
struct Current {
  unsigned long serial = 0;
  void* workspace = nullptr;
};
thread_local Current current;
std::atomic<unsigned long> scans{0};

// FFTW ends the program, too, where a plan cannot allocate the buffers it
// takes while it runs (rows of a transform, at most an array of each
// kind): the room is had and given back just before, so that a run short
// of it ends as its stage. Threads running at once can still take that
// room between the check and the plan's own allocation; parallelFor's
// rerun of a starved thread's index on the caller's thread alone, where
// the check holds, is what the memory sweeps see.
void makeRoom(std::size_t real, std::size_t spectrum) { const Buffer room(2 * real + 2 * spectrum); }

}  // namespace

struct ShiftScan::Workspace {
  double* data[4] = {nullptr, nullptr, nullptr, nullptr};
  Workspace() = default;
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  ~Workspace() {
    for (double* d : data) fftw_free(d);
  }
};

ShiftScan::Workspace& ShiftScan::workspace() const {
  if (current.serial != serial_) {
    const std::size_t real = static_cast<std::size_t>(cx_) * static_cast<std::size_t>(cy_);
    const std::size_t spectrum = spectrumSize(cx_, cy_);
    auto w = std::make_unique<Workspace>();
    w->data[0] = fftwDoubles(real);
    w->data[1] = fftwDoubles(real);
    w->data[2] = fftwDoubles(2 * spectrum);
    w->data[3] = fftwDoubles(2 * spectrum);
    const std::lock_guard<std::mutex> hold(poolLock_);
    pool_.push_back(std::move(w));
    current = {serial_, pool_.back().get()};
  }
  return *static_cast<Workspace*>(current.workspace);
}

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
    : cx_(cx), cy_(cy), constant_(constant), serial_(++scans) {
  const std::size_t real = static_cast<std::size_t>(cx_) * static_cast<std::size_t>(cy_);
  const std::size_t spectrum = spectrumSize(cx_, cy_);
  Buffer in(real);
  Buffer out(2 * spectrum);
  // FFTW ends the program where its planner cannot allocate; its memory,
  // less than the arrays' (twiddle factors, the plans), is made sure of
  // by taking that much once and giving it back.
  makeRoom(real, spectrum);
  // FFTW_ESTIMATE plans without trial runs: the same plan, so the same
  // arithmetic and the same bytes, on every run.
  forward_ = fftw_plan_dft_r2c_2d(cy_, cx_, in.data, reinterpret_cast<fftw_complex*>(out.data),
                                  FFTW_ESTIMATE);
  backward_ = fftw_plan_dft_c2r_2d(cy_, cx_, reinterpret_cast<fftw_complex*>(out.data), in.data,
                                   FFTW_ESTIMATE);
  // A plan that comes back null could not be made.
  if (forward_ == nullptr || backward_ == nullptr) {
    release();
    throw std::bad_alloc();
  }
  try {
    weightedHat_ = fftwDoubles(2 * spectrum);
    weightHat_ = fftwDoubles(2 * spectrum);
  } catch (const std::bad_alloc&) {
    release();
    throw;
  }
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

ShiftScan::~ShiftScan() { release(); }

void ShiftScan::release() {
  if (forward_ != nullptr) fftw_destroy_plan(static_cast<fftw_plan>(forward_));
  if (backward_ != nullptr) fftw_destroy_plan(static_cast<fftw_plan>(backward_));
  fftw_free(weightedHat_);
  fftw_free(weightHat_);
  forward_ = backward_ = nullptr;
  weightedHat_ = weightHat_ = nullptr;
}

ShiftScan::Best ShiftScan::best(const std::vector<double>& film, const Lags& lags) const {
  const std::size_t real = static_cast<std::size_t>(cx_) * static_cast<std::size_t>(cy_);
  const std::size_t spectrum = spectrumSize(cx_, cy_);
  struct View {
    double* data;
  };
  const Workspace& w = workspace();
  const View f{w.data[0]}, f2{w.data[1]}, fHat{w.data[2]}, f2Hat{w.data[3]};
  for (std::size_t i = 0; i < real; ++i) {
    f.data[i] = film[i];
    f2.data[i] = film[i] * film[i];
  }
  makeRoom(real, spectrum);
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
