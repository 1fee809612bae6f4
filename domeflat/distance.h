// The straight-line distance that every stage of the flattening measures
// with. The fast nearest-node search must compare exactly these values, so
// there is one definition, evaluated in this order.
#pragma once

#include <cmath>

namespace domeflat {

// The sum under the square root of pointDistance.
inline double squaredDistance(double x1, double y1, double z1, double x2, double y2, double z2) {
  return (x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2) + (z1 - z2) * (z1 - z2);
}

inline double pointDistance(double x1, double y1, double z1, double x2, double y2, double z2) {
  return std::sqrt(squaredDistance(x1, y1, z1, x2, y2, z2));
}

}  // namespace domeflat
