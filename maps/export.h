// The figures of a run as files for other programs: one JSON object with
// the printed figures, and one CSV row per node of the map.
#pragma once

#include <cstdio>
#include <string>

#include "figures.h"
#include "force.h"
#include "grid.h"
#include "report.h"

namespace maps {

// The place of a grid, without its values.
struct Geometry {
  int nx = 0, ny = 0;
  double x0 = 0.0, y0 = 0.0, dx = 0.0, dy = 0.0;
};
Geometry geometryOf(const Grid& grid);

// Everything printed about one deck.
struct MapFigures {
  const char* path = "";
  int deck = 0;
  bool disc = false;
  Geometry geometry;
  Figures figures;
  ContactForce force;
  bool onSphere = false;    // -radius on a disc deck
  double sphereArea = 0.0;  // in the length unit squared
  // With a mask: its file, the nodes on the film and off it, the film's area.
  const char* maskPath = nullptr;
  int onFilm = 0, offFilm = 0;
  double filmArea = 0.0;
  SphereForce sphereForce;
};

// A deck's name for a picture: the file's name without folders and without
// ".k", cut to 12 characters ("~" standing for the rest), then ":" and the
// deck's number.
std::string shortName(const char* path, int deck);

// The figures of `a` (and with a difference, those of `b` under "difference
// with file" and the difference's) as one JSON object whose names are those
// of the printed lines, through JsonWriter (numbers in full precision, null
// for a figure that is no number). Lengths carry `unit`; `pressureUnit` may
// be null.
void writeJson(FILE* out, const MapFigures& a, const MapFigures* b, const Difference* d,
               const LengthUnit& unit, const char* pressureUnit);

// "x,y,pressure,mark" and one row per node, rows from the smallest y, each
// left to right: place in the length unit, the value (empty for a node in
// no shell) and "pressure", "outside" or "none".
void writeCsv(FILE* out, const Grid& grid, const LengthUnit& unit);

}  // namespace maps
