// The contact force of a pressure map and its centre of pressure, on the
// map and, for a disc deck, on the sphere it was flattened from.
#pragma once

#include "grid.h"

namespace maps {

// Forces are pressures times areas: the deck's pressure unit times the
// length unit squared.
struct ContactForce {
  double force = 0.0;  // the sum of pressure times cell area over the nodes in contact
  // The centre of pressure: the sum of pressure times cell area times the
  // node's place, over the force, in the length unit and the map's
  // coordinates (those of the peak). Only when the force is above 0.
  bool hasCentre = false;
  double centreX = 0.0, centreY = 0.0;
  bool finite = true;  // the force and the centre are finite numbers
};

// Over the nodes inContact at `threshold`, each with its cell of dx by dy;
// lengths are grid lengths times `unitLength`. The nodes' terms are made on
// `threads` threads and added in row order on this one: the same sums for
// any count.
ContactForce contactForce(const Grid& grid, double threshold, double unitLength, int threads = 1);

// The resultant of the pressures on the sphere of radius `r` (grid units)
// that a disc deck was flattened from: each node in contact presses on its
// cell's area on the sphere along the sphere's inward normal there (both
// integrated as the sphere's contact area integrates the area). Components
// in the frame whose origin is the sphere's centre, x and y those of the
// map and z from the centre to the pole, in the unit of ContactForce.
struct SphereForce {
  double x = 0.0, y = 0.0, z = 0.0;
  double magnitude = 0.0;
  // Degrees between the force and the inward normal at the pole (0 for a
  // load centred on the pole, 90 for one along the rim's plane); only when
  // the magnitude is above 0.
  bool hasAngle = false;
  double angle = 0.0;
  bool finite = true;
};
SphereForce sphereForce(const Grid& grid, double threshold, double r, double unitLength);

// The force unit that pressure unit `pressure` times length unit `length`
// squared is, when the pair makes one exactly (MPa with mm: N); null for
// any other pair. The pairs are listed in the README.
const char* forceUnitName(const char* pressure, const char* length);

}  // namespace maps
