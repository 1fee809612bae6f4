/*
 * Finds the sphere's centre and radius by fixed-point iteration. Each pass takes the mean distance
 * from the current centre to the nodes and the mean unit vector from nodes to centre, then sets
 * the new centre to node mean plus distance times vector. The members receive the result that the
 * later stages read.
 */
#include <cmath>

#include "fit_pass.h"
#include "hemisphere.h"

namespace domeflat {

bool Hemisphere::fitSphere(int maxitrs) {
  double sumX = 0.0, sumY = 0.0, sumZ = 0.0;
  for (int i = 0; i < numNodes; ++i) {
    sumX += x[i];
    sumY += y[i];
    sumZ += z[i];
  }
  const double mx = sumX / numNodes;
  const double my = sumY / numNodes;
  const double mz = sumZ / numNodes;

  double a = originX, b = originY, c = originZ;
  // Exactly 0, 0, 0 means that no guess was given; one nonzero coordinate is enough to keep the
  // guess.
  if (originX == 0.0 && originY == 0.0 && originZ == 0.0) {
    a = mx;
    b = my;
    c = mz;
  }
  std::printf(" Intitial origin guess: %lf %lf %lf\n", a, b, c);

  radius = originX = originY = originZ = 0.0;
  int passes = 0;
  while (passes < maxitrs) {
    const FitSums sums = fitPass(x.get(), y.get(), z.get(), numNodes, a, b, c);
    // The pass prints nothing else, so its warnings may follow it.
    for (int k = 0; k < sums.zeroTerms; ++k) std::printf(" warning: found Li term equal to 0\n");
    const double lMean = sums.sumL / numNodes;
    const double sa = sums.sa / numNodes;
    const double sb = sums.sb / numNodes;
    const double sc = sums.sc / numNodes;
    radius = lMean;
    originX = lMean * sa + mx;
    originY = lMean * sb + my;
    originZ = lMean * sc + mz;
    // Leaving here skips the reset and the count below, so passes < maxitrs holds only for a
    // settled centre. Without nodes the means are NaN, no comparison holds, and the fit returns
    // false.
    if (std::fabs(originX - a) <= 1e-8 && std::fabs(originY - b) <= 1e-8 &&
        std::fabs(originZ - c) <= 1e-8)
      break;
    a = originX;
    b = originY;
    c = originZ;
    radius = originX = originY = originZ = 0.0;
    ++passes;
  }

  std::printf(" Fit sphere with\n");
  std::printf("    radius:%g\n", radius);
  std::printf("    origin: a=%g b=%g c=%g\n", originX, originY, originZ);
  std::printf(" after %d iterrations\n", passes);
  return passes < maxitrs;
}

}  // namespace domeflat
