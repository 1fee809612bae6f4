#include "fit_pass.h"

#include <cmath>
#include <cstring>

#include <immintrin.h>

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

// Four nodes at a time as in passBody, but the four sums are the lanes of
// one vector: the terms of the group are transposed to one vector a node,
// (li, qa, qb, qc), and added node after node, so each lane takes its terms
// in node order as the scalar sums do. A group with a term left out goes
// node by node through the scalar sums.
__attribute__((target("avx2"))) FitSums passAvx2(const double* x, const double* y, const double* z, int n,
                                                  double a, double b, double c) {
  FitSums s;
  const __m256d va = _mm256_set1_pd(a), vb = _mm256_set1_pd(b), vc = _mm256_set1_pd(c);
  const __m256d eps = _mm256_set1_pd(kFitEpsilon);
  __m256d sums = _mm256_setzero_pd();  // sumL, sa, sb, sc
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    // a - x is -(x - a) exactly (rounding is symmetric), and squares the
    // same, so the negated differences are taken directly.
    const __m256d ndx = _mm256_sub_pd(va, _mm256_loadu_pd(x + k));
    const __m256d ndy = _mm256_sub_pd(vb, _mm256_loadu_pd(y + k));
    const __m256d ndz = _mm256_sub_pd(vc, _mm256_loadu_pd(z + k));
    const __m256d squares = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(ndx, ndx), _mm256_mul_pd(ndy, ndy)),
                                          _mm256_mul_pd(ndz, ndz));
    const __m256d li = _mm256_sqrt_pd(squares);
    const __m256d qa = _mm256_div_pd(ndx, li);
    const __m256d qb = _mm256_div_pd(ndy, li);
    const __m256d qc = _mm256_div_pd(ndz, li);
    if (_mm256_movemask_pd(_mm256_cmp_pd(li, eps, _CMP_GT_OQ)) == 0xF) {
      // Rows (l0 l1 l2 l3), (a0 ..), (b0 ..), (c0 ..) to columns (l0 a0 b0 c0), ...
      const __m256d la01 = _mm256_unpacklo_pd(li, qa), la23 = _mm256_unpackhi_pd(li, qa);
      const __m256d bc01 = _mm256_unpacklo_pd(qb, qc), bc23 = _mm256_unpackhi_pd(qb, qc);
      const __m256d t0 = _mm256_permute2f128_pd(la01, bc01, 0x20);
      const __m256d t1 = _mm256_permute2f128_pd(la23, bc23, 0x20);
      const __m256d t2 = _mm256_permute2f128_pd(la01, bc01, 0x31);
      const __m256d t3 = _mm256_permute2f128_pd(la23, bc23, 0x31);
      sums = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_add_pd(sums, t0), t1), t2), t3);
      continue;
    }
    alignas(32) double part[4];
    _mm256_store_pd(part, sums);
    s.sumL = part[0], s.sa = part[1], s.sb = part[2], s.sc = part[3];
    for (int l = 0; l < 4; ++l) addNode(s, x[k + l], y[k + l], z[k + l], a, b, c);
    sums = _mm256_setr_pd(s.sumL, s.sa, s.sb, s.sc);
  }
  alignas(32) double part[4];
  _mm256_store_pd(part, sums);
  s.sumL = part[0], s.sa = part[1], s.sb = part[2], s.sc = part[3];
  for (; k < n; ++k) addNode(s, x[k], y[k], z[k], a, b, c);
  return s;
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
