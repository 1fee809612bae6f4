// The lines that the map programs print about a grid, its figures and a difference.
#pragma once

#include <string>

#include "figures.h"
#include "force.h"
#include "grid.h"

namespace maps {

// Contact below these is no contact: domeflat gives empty bins of the disc
// 1e-6, and rawgrid's default calibration gives a white pixel 1 * 0.0178 +
// 0.3097, written as 0.32750000 (so read as the double nearest 0.3275).
constexpr double kDiscFloor = 1e-6;
constexpr double kFilmZero = 0.3275;

// The contact threshold of a map for which none is given: kDiscFloor for a
// disc deck, kFilmZero for a film deck; and the words that say where it
// came from, for the figures' threshold line.
constexpr double defaultThreshold(bool disc) { return disc ? kDiscFloor : kFilmZero; }
constexpr const char* defaultThresholdOrigin(bool disc) {
  return disc ? "default for a disc deck: the floor of empty bins"
              : "default for a film deck: a white pixel under the default calibration";
}

// How lengths are shown: each grid length times `length`, followed by `name`.
struct LengthUnit {
  double length = 1.0;
  const char* name = "units";
};

void printGrid(const Grid& grid, const LengthUnit& unit, bool disc);

// `origin` says where the threshold came from, for its line.
void printFigures(const Figures& figures, const Grid& grid, const LengthUnit& unit,
                  const char* origin);

// "contact area on the sphere : ..." for the sphere of radius `radius`
// (grid units); `area` is already in the unit squared.
void printSphereArea(double area, double radius, const LengthUnit& unit);

// The unit of a force: the pressure unit (or "(pressure unit)" without
// one) and the length unit squared, "MPa mm^2".
std::string forceUnitText(const char* pressureUnit, const LengthUnit& unit);

// "contact force : ..." in that unit and, where the pair names a force unit
// (forceUnitName), in it too; then "centre of pressure : ...".
void printForce(const ContactForce& force, const LengthUnit& unit, const char* pressureUnit);

// "force on the sphere : ..." (magnitude and angle from the pole) and its
// components.
void printSphereForce(const SphereForce& force, const LengthUnit& unit, const char* pressureUnit);

// The refusal of a figure `what` ("contact force", "centre of pressure")
// of deck `deckNumber` of `path` that is no finite number: the pressures
// and cells that gave it.
void printForceOverflow(const char* what, int deckNumber, const char* path, const Figures& figures,
                        const Grid& grid, const LengthUnit& unit);

// The same for an area `what` ("area of a cell", "contact area", "film
// footprint's area") of `nodes` cells of the grid (0: of one cell).
void printAreaOverflow(const char* what, int deckNumber, const char* path, long long nodes,
                       const Grid& grid, const LengthUnit& unit);

void printDifference(const Difference& diff, const LengthUnit& unit);

}  // namespace maps
