// One pass of the iterative sphere fit: the sums over the nodes that a pass
// adds up from the current centre (a, b, c). With, for each node i in index
// order,
//   dx = x[i] - a, dy = y[i] - b, dz = z[i] - c,
//   li = sqrt(dx * dx + dy * dy + dz * dz),
// a node whose li is above kFitEpsilon adds li to sumL and (-dx) / li,
// (-dy) / li, (-dz) / li to sa, sb, sc, each sum one node after the other;
// any other node (li zero, tiny or NaN) adds nothing and counts as a zero
// term. Plain double arithmetic in exactly this order, no fused operations.
#pragma once

namespace domeflat {

constexpr double kFitEpsilon = 2.220446049250313e-16;

struct FitSums {
  double sumL = 0.0;
  double sa = 0.0;
  double sb = 0.0;
  double sc = 0.0;
  int zeroTerms = 0;
};

// The pass node by node, as written above; the reference of fitPass.
FitSums fitPassPlain(const double* x, const double* y, const double* z, int numNodes, double a, double b,
                     double c);

// Which build of the vector pass runs: the one the processor supports best
// (AVX2 where it has it, else the x86-64 baseline), or one of them by name
// (avx2 only on a processor that has it).
enum class FitKernel { automatic, baseline, avx2 };

// The same sums, bit for bit, faster: the per-node terms of two or four nodes
// at a time are computed as vectors, then added in index order.
// Square root, division, subtraction and multiplication round each lane as
// the scalar operation does, so every term and every partial sum is the
// plain pass's.
FitSums fitPass(const double* x, const double* y, const double* z, int numNodes, double a, double b, double c,
                FitKernel kernel = FitKernel::automatic);

}  // namespace domeflat
