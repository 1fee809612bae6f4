/*
 * Sums the load of the nodes in contact, on the flat map and on the sphere, and names the unit of
 * the result. contactForce marks bands of rows on the threads, then walks them on the calling one.
 * sphereForce scales the load components from sphereContactOf and derives a magnitude and an
 * angle. Both set their centre or angle flag only for a finite result above zero, so the flag has
 * to be read first.
 */
#include "force.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "figures.h"
#include "sphere.h"

namespace maps {
namespace {

constexpr double kDegreesPerRadian = 57.295779513082320877;

// A unit's power of ten against the pascal, the metre or the newton, or
// (for the inch-pound units) its own family.
struct Unit {
  const char* name;
  int power;
};
constexpr Unit kPressures[] = {{"Pa", 0}, {"kPa", 3}, {"MPa", 6}, {"GPa", 9}};
constexpr Unit kLengths[] = {{"m", 0}, {"mm", -3}, {"um", -6}, {"\u00b5m", -6}};
constexpr Unit kForces[] = {{"pN", -12}, {"nN", -9}, {"\u00b5N", -6}, {"mN", -3},
                            {"N", 0},    {"kN", 3},  {"MN", 6},       {"GN", 9}};

const Unit* find(const Unit* units, std::size_t count, const char* name) {
  for (std::size_t i = 0; i < count; ++i)
    if (std::strcmp(units[i].name, name) == 0) return &units[i];
  return nullptr;
}

}  // namespace

ContactForce contactForce(const Grid& grid, double threshold, double unitLength, int threads) {
  ContactForce f;
  const double cellArea = (grid.dx * unitLength) * (grid.dy * unitLength);
  // The nodes in contact found band by band on the threads; their terms
  // added here in row order.
  std::vector<ContactBits> bands(static_cast<std::size_t>(rowBandCount(grid)));
  forRowBands(grid, threads, [&](int b, int first, int end) {
    bands[static_cast<std::size_t>(b)].mark(grid, threshold, first, end);
  });
  std::vector<double> xs(static_cast<std::size_t>(grid.nx));
  for (int c = 0; c < grid.nx; ++c) xs[static_cast<std::size_t>(c)] = grid.xAt(c) * unitLength;
  double force = 0.0, momentX = 0.0, momentY = 0.0;
  // No grid row is -1, so the first node visited sets y, and the other nodes of its row reuse it.
  int row = -1;
  double y = 0.0;
  for (const ContactBits& bits : bands) {
    bits.walk(grid, [&](int c, int r, std::size_t at) {
      if (r != row) {
        row = r;
        y = grid.yAt(r) * unitLength;
      }
      const double load = grid.value[at] * cellArea;
      force += load;
      momentX += load * xs[static_cast<std::size_t>(c)];
      momentY += load * y;
    });
  }
  f.force = force;
  // The moments are tested too, since they can overflow while the force itself stays finite.
  f.finite = std::isfinite(f.force) && std::isfinite(momentX) && std::isfinite(momentY);
  if (f.finite && f.force > 0.0) {
    f.hasCentre = true;
    // Loads of 2 at x = 0 and 6 at x = 4 give 24 / 8 = 3.
    f.centreX = momentX / f.force;
    f.centreY = momentY / f.force;
  }
  return f;
}

SphereForce sphereForce(const Grid& grid, double threshold, double r, double unitLength) {
  const SphereContact contact = sphereContactOf(grid, threshold, r);
  SphereForce f;
  const double squared = unitLength * unitLength;
  f.x = contact.loadX * squared;
  f.y = contact.loadY * squared;
  f.z = contact.loadZ * squared;
  f.magnitude = std::hypot(std::hypot(f.x, f.y), f.z);
  f.finite = std::isfinite(f.magnitude);
  if (f.finite && f.magnitude > 0.0) {
    f.hasAngle = true;
    // A force along the inward normal at the pole has z below 0 and no x or y, so negating z gives
    // an angle of 0; a force with z = 0 gives 90.
    f.angle = std::atan2(std::hypot(f.x, f.y), -f.z) * kDegreesPerRadian;
  }
  return f;
}

const char* forceUnitName(const char* pressure, const char* length) {
  if (pressure == nullptr || length == nullptr) return nullptr;
  // The inch pairs are matched by name, as they have no power of ten in the tables.
  if (std::strcmp(length, "in") == 0) {
    if (std::strcmp(pressure, "psi") == 0) return "lbf";
    if (std::strcmp(pressure, "ksi") == 0) return "kip";
    return nullptr;
  }
  const Unit* p = find(kPressures, std::size(kPressures), pressure);
  const Unit* l = find(kLengths, std::size(kLengths), length);
  if (p == nullptr || l == nullptr) return nullptr;
  const Unit* f = nullptr;
  // Squaring the length doubles its power: MPa with mm is 6 - 6 = 0, so N, and kPa with um is 3 -
  // 12 = -9, so nN. The powers in kForces are distinct, so at most one entry matches.
  for (const Unit& u : kForces)
    if (u.power == p->power + 2 * l->power) f = &u;
  return f != nullptr ? f->name : nullptr;
}

}  // namespace maps
