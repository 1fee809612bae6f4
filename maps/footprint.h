// The film's footprint: which nodes of a film deck lie on the film. It comes
// from the mask raw that filmscan -mask writes beside the film's raw (one
// byte per pixel, rows from the picture's top down, 0 where there is no
// film) and is laid on the deck rawgrid made of that raw, one node per
// pixel, so that the nodes off the film can be left unmeasured.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

#include "grid.h"
#include "status.h"

namespace maps {

// A mask byte at or above this is film: filmscan writes 0 and 255, and an
// image editor's soft edge splits halfway.
constexpr unsigned kFilmByte = 128;

struct Footprint {
  int nx = 0, ny = 0;       // the grid it was laid on
  std::vector<bool> film;   // in grid order: index r * nx + c, row 0 the smallest y
  std::size_t onFilm = 0;   // nodes on the film

  bool covers(int c, int r) const {
    return film[static_cast<std::size_t>(r) * static_cast<std::size_t>(nx) +
                static_cast<std::size_t>(c)];
  }
};

// A node's cell on the film: dx by dy, in the lengths of `unitLength`,
// times the nodes on the film.
double filmArea(const Footprint& footprint, const Grid& grid, double unitLength);

// A mask to lay on a deck as it is loaded (loadAndMeasure): its stream and
// name in, the footprint laid on the deck's grid out.
struct FilmMask {
  FILE* in = nullptr;
  const char* path = nullptr;
  Footprint footprint;
};

struct FootprintRead {
  Status status = ok;
  Footprint footprint;
};

// Reads the mask `in` (from its start) and lays it on `grid`: the mask's
// row j from the file's top is the grid's row ny - 1 - j, as rawgrid puts a
// raw's first row at the largest y, and column i is column i. A mask that
// does not hold exactly nx * ny bytes is refused with one line ("Mask %s
// does not fit the grid of deck %d of %s: it holds %s bytes, and the grid's
// %d x %d nodes take one byte each (%zu): give the mask filmscan wrote with
// this film's raw\n") and status differentGrids; a read error gives
// readFailure after its line.
FootprintRead readFootprint(FILE* in, const char* maskPath, const Grid& grid, int deckNumber,
                            const char* deckPath);

// `grid` with every node off the film given the outside mark, so that no
// figure counts it and the picture draws it in the outside grey.
// Precondition: the footprint was laid on this grid.
Grid offFilmMarked(const Grid& grid, const Footprint& footprint);

// The line that tells what the footprint leaves out: " film footprint : %s,
// N of M nodes on the film (AREA UNIT^2), K off it: not measured\n", the
// area in the lengths of `unitLength` (a node's cell dx by dy each).
void printFootprint(const Footprint& footprint, const Grid& grid, const char* maskPath,
                    double unitLength, const char* unitName);

}  // namespace maps
