#include "fit_pass.h"

#include <cmath>

namespace domeflat {

FitSums fitPassPlain(const double* x, const double* y, const double* z, int numNodes, double a, double b,
                     double c) {
  FitSums s;
  for (int i = 0; i < numNodes; ++i) {
    const double dx = x[i] - a;
    const double dy = y[i] - b;
    const double dz = z[i] - c;
    const double li = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (li > kFitEpsilon) {
      s.sumL += li;
      s.sa += (-dx) / li;
      s.sb += (-dy) / li;
      s.sc += (-dz) / li;
    } else {
      ++s.zeroTerms;
    }
  }
  return s;
}

namespace {

// Nodes per block: the four term arrays stay in the first-level cache.
constexpr int kBlock = 256;

struct Terms {
  double li[kBlock], qa[kBlock], qb[kBlock], qc[kBlock];
};

// Lane-wise, every operation rounds as its scalar form, so the baseline
// (SSE2) and the AVX2 build of this loop give the same bits. This file is
// built without errno for sqrt, which changes no value and lets the loop
// vectorise.
inline __attribute__((always_inline)) void termsBody(const double* x, const double* y, const double* z, int n,
                                                     double a, double b, double c, Terms& t) {
  for (int k = 0; k < n; ++k) {
    const double dx = x[k] - a;
    const double dy = y[k] - b;
    const double dz = z[k] - c;
    const double li = std::sqrt(dx * dx + dy * dy + dz * dz);
    t.li[k] = li;
    t.qa[k] = (-dx) / li;
    t.qb[k] = (-dy) / li;
    t.qc[k] = (-dz) / li;
  }
}

void termsBaseline(const double* x, const double* y, const double* z, int n, double a, double b, double c,
                   Terms& t) {
  termsBody(x, y, z, n, a, b, c, t);
}

__attribute__((target("avx2"))) void termsAvx2(const double* x, const double* y, const double* z, int n,
                                                double a, double b, double c, Terms& t) {
  termsBody(x, y, z, n, a, b, c, t);
}

using TermsFn = void (*)(const double*, const double*, const double*, int, double, double, double, Terms&);

TermsFn termsFor(FitKernel kernel) {
  if (kernel == FitKernel::baseline) return termsBaseline;
  if (kernel == FitKernel::avx2) return termsAvx2;
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return avx2 ? termsAvx2 : termsBaseline;
}

}  // namespace

FitSums fitPass(const double* x, const double* y, const double* z, int numNodes, double a, double b, double c,
                FitKernel kernel) {
  const TermsFn terms = termsFor(kernel);
  FitSums s;
  Terms t;
  for (int first = 0; first < numNodes; first += kBlock) {
    const int n = numNodes - first < kBlock ? numNodes - first : kBlock;
    terms(x + first, y + first, z + first, n, a, b, c, t);
    // The four sums are four chains, each in index order as the plain pass.
    for (int k = 0; k < n; ++k) {
      if (t.li[k] > kFitEpsilon) {
        s.sumL += t.li[k];
        s.sa += t.qa[k];
        s.sb += t.qb[k];
        s.sc += t.qc[k];
      } else {
        ++s.zeroTerms;
      }
    }
  }
  return s;
}

}  // namespace domeflat
