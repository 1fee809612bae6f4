/*
 * Moves the mesh nodes of a Hemisphere in stages, rewriting their coordinates in place. toSphere
 * pushes them radially onto the sphere, toFemurFrame turns and shifts them into axes built from
 * three landmarks, and toPlane lays them out at z = 0. toPlane measures from the coordinate origin
 * and not from the stored centre, so it relies on toFemurFrame having put the pole there. The
 * later two stages also rewrite the stored centre.
 */
#include <cfloat>
#include <cmath>

#include "hemisphere.h"

namespace domeflat {
namespace {

double dot(const Point3& v, const Point3& q) { return (v.x * q.x + v.y * q.y) + v.z * q.z; }

double length(const Point3& v) { return Hemisphere::distance(v.x, v.y, v.z, 0, 0, 0); }

// An axis must have a length to be divided by; NaN fails too.
bool usable(double len) { return len > 0.0 && len <= DBL_MAX; }

}  // namespace

// Scales the offset from the centre by radius / distance, which keeps its direction. With the
// centre at 0 and radius 10, (0, 3, 4) lies at distance 5 and becomes (0, 6, 8). A point on the
// centre has no direction: the result is false and the arguments stay as they were.
bool Hemisphere::toSphereSurface(double& px, double& py, double& pz) const {
  const double cx = originX, cy = originY, cz = originZ;
  const double r = radius;
  const double d = distance(px, py, pz, cx, cy, cz);
  if (!usable(d)) return false;
  px = (px - cx) * r / d + cx;
  py = (py - cy) * r / d + cy;
  pz = (pz - cz) * r / d + cz;
  return true;
}

bool Hemisphere::toSphere() {
  for (int i = 0; i < numNodes; ++i) {
    if (!toSphereSurface(x[i], y[i], z[i])) return false;
  }
  return true;
}

bool Hemisphere::toFemurFrame(Point3 anterior, Point3 lateral, Point3 posterior) {
  Point3& a = anterior;
  Point3& l = lateral;
  Point3& p = posterior;
  const double r = radius;
  if (!toSphereSurface(a.x, a.y, a.z) || !toSphereSurface(l.x, l.y, l.z) ||
      !toSphereSurface(p.x, p.y, p.z))
    return false;
  std::printf(" Fit anterior  to sphere: %lf %lf %lf\n", a.x, a.y, a.z);
  std::printf(" Fit lateral   to sphere: %lf %lf %lf\n", l.x, l.y, l.z);
  std::printf(" Fit posterior to sphere: %lf %lf %lf\n", p.x, p.y, p.z);

  const Point3 m{(p.x - a.x) / 2.0 + a.x, (p.y - a.y) / 2.0 + a.y, (p.z - a.z) / 2.0 + a.z};
  std::printf(" Calculated midpoint to sphere: %lf %lf %lf\n", m.x, m.y, m.z);

  Point3 yvector{l.x - m.x, l.y - m.y, l.z - m.z};
  Point3 xvector{p.x - m.x, p.y - m.y, p.z - m.z};
  Point3 zvector;
  cross(xvector, yvector, zvector);
  // The posterior direction need not be at right angles to the lateral one, so x is rebuilt from y
  // and z; y keeps pointing from the midpoint to the lateral point.
  cross(yvector, zvector, xvector);
  for (Point3* axis : {&xvector, &yvector, &zvector}) {
    const double len = length(*axis);
    if (!usable(len)) return false;
    axis->x = axis->x / len;
    axis->y = axis->y / len;
    axis->z = axis->z / len;
  }

  const Point3 centre{originX, originY, originZ};
  originX = dot(xvector, centre);
  originY = dot(yvector, centre);
  originZ = dot(zvector, centre);
  // Reads originX to originZ at the time of the call, so they must hold the turned centre until
  // the last landmark is carried. Taking off r as well puts the centre at (0, 0, -r).
  auto carry = [&](const Point3& q) {
    return Point3{dot(xvector, q) - originX, dot(yvector, q) - originY, dot(zvector, q) - originZ - r};
  };
  for (int i = 0; i < numNodes; ++i) {
    const Point3 q = carry(Point3{x[i], y[i], z[i]});
    x[i] = q.x;
    y[i] = q.y;
    z[i] = q.z;
  }

  const Point3 l2 = carry(l);
  std::printf(" Fit lateral to femur: %10.6lf %10.6lf %10.6lf\n", l2.x, l2.y, l2.z);
  std::printf("      should be about: %10.6lf %10.6lf %10.6lf\n", 0.0, r, -r);
  const Point3 p2 = carry(p);
  std::printf(" Fit posterior to femur: %10.6lf %10.6lf %10.6lf\n", p2.x, p2.y, p2.z);
  std::printf("        should be about: %10.6lf %10.6lf %10.6lf\n", r, 0.0, -r);

  originX = originX - originX;
  originY = originY - originY;
  originZ = originZ - originZ - r;
  std::printf(" Fit origin to femur: %10.6lf %10.6lf %10.6lf\n", originX, originY, originZ);
  std::printf("          should be : %10.6lf %10.6lf %10.6lf\n", 0.0, 0.0, -r);
  return true;
}

bool Hemisphere::toPlane() {
  const double r = radius;
  double maxX = 0.0, maxY = 0.0;
  for (int i = 0; i < numNodes; ++i) {
    const double d = distance(x[i], y[i], z[i], 0, 0, 0);
    const double t = std::atan(d / (2.0 * r));
    const double rho = (t + t) * r;
    // The pole itself has no direction: it takes the angle 0 and lands at
    // the centre of the disc.
    const double phi = (x[i] == 0.0 && y[i] == 0.0) ? 0.0 : std::atan(y[i] / x[i]);
    // atan gives opposite points the same angle, so the sign restores the left half: (-1, -1) has
    // phi = pi/4 and s = -1, which makes both coordinates negative.
    const double s = x[i] < 0.0 ? -1.0 : 1.0;
    x[i] = std::cos(phi) * rho * s;
    y[i] = std::sin(phi) * rho * s;
    z[i] = 0.0;
    if (std::fabs(x[i]) > maxX) maxX = std::fabs(x[i]);
    if (std::fabs(y[i]) > maxY) maxY = std::fabs(y[i]);
  }
  originX = 0.0;
  originY = 0.0;
  originZ = -2.0;
  width = maxX + maxX;
  height = maxY + maxY;
  return true;
}

}  // namespace domeflat
