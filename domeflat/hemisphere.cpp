/*
 * Owns the model's storage and holds the small geometry helpers. A failed allocation throws
 * nothing: it leaves a null array, which allocated() reports, so callers test that before any
 * stage.
 */
#include "hemisphere.h"

#include <cstddef>
#include <new>

#include "nearest.h"

namespace domeflat {
namespace {

DoubleArray allocate(long long count) {
  return DoubleArray(
      std::unique_ptr<double[]>(new (std::nothrow) double[static_cast<std::size_t>(count)]));
}

}  // namespace

// xres is widened before the multiplication, so the bin count is not computed in int.
Hemisphere::Hemisphere(int numNodes_, int nodeStart_, int xres, int yres, double ox, double oy,
                       double oz)
    : numNodes(numNodes_),
      nodeStart(nodeStart_),
      x(allocate(numNodes_)),
      y(allocate(numNodes_)),
      z(allocate(numNodes_)),
      pressure(allocate(numNodes_)),
      image(allocate(static_cast<long long>(xres) * yres)),
      radius(0.0),
      originX(ox),
      originY(oy),
      originZ(oz),
      width(0.0),
      height(0.0) {}

Hemisphere::~Hemisphere() {
  numNodes = 0;
  nodeStart = 1;
  x.reset();
  y.reset();
  z.reset();
  pressure.reset();
  image.reset();
  radius = originX = originY = originZ = width = height = 0.0;
}

bool Hemisphere::cross(const Point3& a, const Point3& b, Point3& out) {
  // The result is complete before out is written, so out may be the same point as a or b.
  const Point3 r{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  out = r;
  return true;
}

bool Hemisphere::nearestThree(double px, double py, double pz, int& nn1, int& nn2, int& nn3) const {
  // The radius bounds the search, so the fit has to come first: while it is 0.0, no node qualifies
  // and all three indexes are 0.
  nearestThreePlain(x.get(), y.get(), z.get(), numNodes, radius, px, py, pz, nn1, nn2, nn3);
  return true;
}

}  // namespace domeflat
