#include <cmath>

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
  if (originX == 0.0 && originY == 0.0 && originZ == 0.0) {
    a = mx;
    b = my;
    c = mz;
  }
  std::printf(" Intitial origin guess: %lf %lf %lf\n", a, b, c);

  radius = originX = originY = originZ = 0.0;
  const double epsilon = 2.220446049250313e-16;
  int passes = 0;
  while (passes < maxitrs) {
    double sumL = 0.0, sa = 0.0, sb = 0.0, sc = 0.0;
    for (int i = 0; i < numNodes; ++i) {
      const double dx = x[i] - a;
      const double dy = y[i] - b;
      const double dz = z[i] - c;
      const double li = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (li > epsilon) {
        sumL += li;
        sa += (-dx) / li;
        sb += (-dy) / li;
        sc += (-dz) / li;
      } else {
        std::printf(" warning: found Li term equal to 0\n");
      }
    }
    const double lMean = sumL / numNodes;
    sa /= numNodes;
    sb /= numNodes;
    sc /= numNodes;
    radius = lMean;
    originX = lMean * sa + mx;
    originY = lMean * sb + my;
    originZ = lMean * sc + mz;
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
