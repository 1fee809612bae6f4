/*
 * Formats the results of a map run as lines on standard output; apart from counting marks and
 * converting units it computes nothing. Lengths read from a Grid are in grid units and are
 * multiplied by the unit's length as they are printed. Positions and areas in the result structs
 * are printed as they stand beside the unit's name, so they must already be in that unit. Both
 * force printers build their first line in pieces around a shared helper that leaves the line
 * open.
 */
#include "report.h"

#include <cstdio>

namespace maps {

// The three counts add up to the number of marks, since a mark that is neither pressure nor
// outside falls into the last one.
void printGrid(const Grid& g, const LengthUnit& u, bool disc) {
  int withPressure = 0, outside = 0, none = 0;
  for (Mark m : g.mark) {
    if (m == Mark::pressure) ++withPressure;
    else if (m == Mark::outside) ++outside;
    else ++none;
  }
  std::printf("grid : %d x %d nodes, spacing %.6g x %.6g %s\n", g.nx, g.ny, g.dx * u.length,
              g.dy * u.length, u.name);
  // The ranges run from the first node to the last, not to the outer edges of the cells, which
  // reach half a spacing further.
  std::printf("x from %.6g to %.6g %s, y from %.6g to %.6g %s\n", g.x0 * u.length,
              g.xAt(g.nx - 1) * u.length, u.name, g.y0 * u.length, g.yAt(g.ny - 1) * u.length,
              u.name);
  std::printf("nodes : %d with a pressure, %d outside the disc, %d in no shell\n", withPressure,
              outside, none);
  std::printf("kind : %s\n", disc ? "disc deck (holds the outside mark 500)"
                                  : "film deck (holds no outside mark 500)");
  if (g.conflicts > 0) {
    std::printf(" Warning-%d nodes carry different pressures in different shells; each keeps the first\n",
                g.conflicts);
  }
}

// Scales only the spacings of `g`; the peak's position and the contact area come from `f` already
// in `u`.
void printFigures(const Figures& f, const Grid& g, const LengthUnit& u, const char* origin) {
  std::printf("pressure range : %.6g to %.6g\n", f.low, f.high);
  std::printf("peak pressure : %.6g at x %.6g, y %.6g %s\n", f.high, f.peakX, f.peakY, u.name);
  std::printf("contact threshold : above %.6g (%s)\n", f.threshold, origin);
  std::printf("contact area : %.6g %s^2 (%d nodes of %.6g x %.6g %s)\n", f.contactArea, u.name,
              f.contactCells, g.dx * u.length, g.dy * u.length, u.name);
  // Without a contact cell there is no mean to show, so words stand in place of the number.
  if (f.contactCells > 0)
    std::printf("mean contact pressure : %.6g\n", f.meanContact);
  else
    std::printf("mean contact pressure : none (no node above the threshold)\n");
}

// The two arguments differ in unit: `radius` is converted here, `area` is not.
void printSphereArea(double area, double radius, const LengthUnit& u) {
  std::printf("contact area on the sphere : %.6g %s^2 (radius %.6g %s)\n", area, u.name,
              radius * u.length, u.name);
}

// A null `pressureUnit` must be replaced before the string is built, as std::string cannot be made
// from a null pointer.
std::string forceUnitText(const char* pressureUnit, const LengthUnit& u) {
  return std::string(pressureUnit != nullptr ? pressureUnit : "(pressure unit)") + " " + u.name + "^2";
}

namespace {

// "12.5 MPa mm^2 = 12.5 N", or without a force unit's name "12.5 MPa mm^2".
void printForceValue(double v, const LengthUnit& u, const char* pressureUnit) {
  const std::string unit = forceUnitText(pressureUnit, u);
  // The same number is printed under both units, so a named unit must equal the product exactly: 1
  // MPa is 1 N/mm^2, hence no factor.
  const char* named = forceUnitName(pressureUnit, u.name);
  if (named != nullptr)
    std::printf("%.6g %s = %.6g %s", v, unit.c_str(), v, named);
  else
    std::printf("%.6g %s", v, unit.c_str());
}

}  // namespace

void printForce(const ContactForce& f, const LengthUnit& u, const char* pressureUnit) {
  std::printf("contact force : ");
  printForceValue(f.force, u, pressureUnit);
  std::printf("\n");
  // The centre's coordinates are read only when the flag says that there is one.
  if (f.hasCentre)
    std::printf("centre of pressure : x %.6g, y %.6g %s\n", f.centreX, f.centreY, u.name);
  else
    std::printf("centre of pressure : none (no contact force above 0)\n");
}

void printSphereForce(const SphereForce& f, const LengthUnit& u, const char* pressureUnit) {
  std::printf("force on the sphere : ");
  printForceValue(f.magnitude, u, pressureUnit);
  // Either branch ends the line that printForceValue left open.
  if (f.hasAngle)
    std::printf(", %.6g degrees from the pole\n", f.angle);
  else
    std::printf(", no direction (no force)\n");
  std::printf("force on the sphere along x, y, z : %.6g, %.6g, %.6g %s (z from the sphere's centre "
              "to the pole)\n",
              f.x, f.y, f.z, forceUnitText(pressureUnit, u).c_str());
}

// Shows the highest pressure and the cell size instead of the figure itself, which has no finite
// value to print.
void printForceOverflow(const char* what, int deckNumber, const char* path, const Figures& f,
                        const Grid& g, const LengthUnit& u) {
  std::printf("The %s of deck %d of %s is beyond the range of numbers: pressures up to %.6g on "
              "cells of %.6g x %.6g %s\n",
              what, deckNumber, path, f.high, g.dx * u.length, g.dy * u.length, u.name);
}

void printAreaOverflow(const char* what, int deckNumber, const char* path, long long nodes,
                       const Grid& g, const LengthUnit& u) {
  std::printf("The %s of deck %d of %s is beyond the range of numbers: ", what, deckNumber, path);
  // With 40 nodes the line ends "40 cells of ...", with 0 just "cells of ...".
  if (nodes > 0) std::printf("%lld ", nodes);
  std::printf("cells of %.6g x %.6g %s\n", g.dx * u.length, g.dy * u.length, u.name);
}

void printDifference(const Difference& d, const LengthUnit& u) {
  std::printf("compared : %d nodes with a pressure in both decks\n", d.compared);
  // Printed only when some node was left out, so the line's absence means that none was.
  if (d.oneSided > 0)
    std::printf(" Warning-%d nodes carry a pressure in one deck only and are left out\n", d.oneSided);
  std::printf("largest difference : %.6g at x %.6g, y %.6g %s\n", d.largest, d.largestX, d.largestY,
              u.name);
  std::printf("root-mean-square difference : %.6g\n", d.rms);
}

}  // namespace maps
