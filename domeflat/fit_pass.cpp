#include "fit_pass.h"

#include <cmath>
#include <cstring>

namespace domeflat {

namespace {

// One node of the plain pass.
inline void addNode(FitSums& s, double px, double py, double pz, double a, double b, double c) {
  const double dx = px - a;
  const double dy = py - b;
  const double dz = pz - c;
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

}  // namespace

FitSums fitPassPlain(const double* x, const double* y, const double* z, int numNodes, double a, double b,
                     double c) {
  FitSums s;
  for (int i = 0; i < numNodes; ++i) addNode(s, x[i], y[i], z[i], a, b, c);
  return s;
}

namespace {

typedef double V2 __attribute__((vector_size(16)));
typedef double V4 __attribute__((vector_size(32)));

// N nodes at a time: their terms as vectors (lane by lane, every operation
// rounds as its scalar form), then added to the sums lane after lane, so
// each sum takes the terms in node order. The divisions of the next nodes
// overlap the additions of these. This file is built without errno for
// sqrt, which changes no value and lets the roots be taken as vectors.
template <class V, int N>
inline __attribute__((always_inline)) FitSums passBody(const double* x, const double* y, const double* z, int n,
                                                       double a, double b, double c) {
  FitSums s;
  V va, vb, vc;
  for (int l = 0; l < N; ++l) {
    va[l] = a;
    vb[l] = b;
    vc[l] = c;
  }
  int k = 0;
  for (; k + N <= n; k += N) {
    V vx, vy, vz;
    std::memcpy(&vx, x + k, sizeof vx);
    std::memcpy(&vy, y + k, sizeof vy);
    std::memcpy(&vz, z + k, sizeof vz);
    const V dx = vx - va, dy = vy - vb, dz = vz - vc;
    const V squares = dx * dx + dy * dy + dz * dz;
    V li;
    for (int l = 0; l < N; ++l) li[l] = std::sqrt(squares[l]);
    const V qa = (-dx) / li, qb = (-dy) / li, qc = (-dz) / li;
    bool allAbove = true;
    for (int l = 0; l < N; ++l) allAbove = allAbove && li[l] > kFitEpsilon;
    for (int l = 0; l < N; ++l) {
      if (allAbove || li[l] > kFitEpsilon) {
        s.sumL += li[l];
        s.sa += qa[l];
        s.sb += qb[l];
        s.sc += qc[l];
      } else {
        ++s.zeroTerms;
      }
    }
  }
  for (; k < n; ++k) addNode(s, x[k], y[k], z[k], a, b, c);
  return s;
}

FitSums passBaseline(const double* x, const double* y, const double* z, int n, double a, double b, double c) {
  return passBody<V2, 2>(x, y, z, n, a, b, c);
}

__attribute__((target("avx2"))) FitSums passAvx2(const double* x, const double* y, const double* z, int n,
                                                  double a, double b, double c) {
  return passBody<V4, 4>(x, y, z, n, a, b, c);
}

bool hasAvx2() {
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return avx2;
}

}  // namespace

FitSums fitPass(const double* x, const double* y, const double* z, int numNodes, double a, double b, double c,
                FitKernel kernel) {
  const bool avx2 = kernel == FitKernel::avx2 || (kernel == FitKernel::automatic && hasAvx2());
  return avx2 ? passAvx2(x, y, z, numNodes, a, b, c) : passBaseline(x, y, z, numNodes, a, b, c);
}

}  // namespace domeflat
