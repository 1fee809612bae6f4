/*
 * Turns a byte mask into a per-node record of what lies on the film, then applies and reports it.
 * readFootprint checks the mask's size against the grid and flips its rows into grid order.
 * offFilmMarked needs that same grid afterwards, since flags and nodes are matched by index alone.
 */
#include "footprint.h"

#include <string>

#include "deckfile.h"

namespace maps {

FootprintRead readFootprint(FILE* in, const char* maskPath, const Grid& grid, int deckNumber,
                            const char* deckPath) {
  FootprintRead read;
  const std::size_t nodes = static_cast<std::size_t>(grid.nx) * static_cast<std::size_t>(grid.ny);
  // One byte more than the grid takes is enough to tell a mask too long.
  std::vector<unsigned char> bytes(nodes + 1);
  // Besides going back to the start, rewind clears the stream's error and end-of-file flags, so
  // none are left over from an earlier read.
  std::rewind(in);
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
  // This comes before the byte count is judged, because a failed read also comes up short and
  // would be reported as a mask of the wrong size.
  read.status = readFailureOf(in, maskPath);
  if (read.status != ok) return read;
  if (got != nodes) {
    const std::string held = got > nodes ? "more than " + std::to_string(nodes) : std::to_string(got);
    std::printf("Mask %s does not fit the grid of deck %d of %s: it holds %s bytes, and the "
                "grid's %d x %d nodes take one byte each (%zu): give the mask filmscan wrote with "
                "this film's raw\n",
                maskPath, deckNumber, deckPath, held.c_str(), grid.nx, grid.ny, nodes);
    read.status = differentGrids;
    return read;
  }
  Footprint& f = read.footprint;
  f.nx = grid.nx;
  f.ny = grid.ny;
  f.film.assign(nodes, false);
  for (int j = 0; j < grid.ny; ++j) {
    // With ny = 4, file row 0 goes to grid row 3 and file row 3 to grid row 0.
    const int r = grid.ny - 1 - j;
    for (int i = 0; i < grid.nx; ++i) {
      const bool film =
          bytes[static_cast<std::size_t>(j) * static_cast<std::size_t>(grid.nx) +
                static_cast<std::size_t>(i)] >= kFilmByte;
      f.film[grid.index(i, r)] = film;
      if (film) ++f.onFilm;
    }
  }
  return read;
}

Grid offFilmMarked(const Grid& grid, const Footprint& footprint) {
  Grid masked = grid;
  for (std::size_t at = 0; at < masked.mark.size(); ++at) {
    if (footprint.film[at]) continue;
    // Mark and value change together, the same pairing GridBuilder::addShell keeps.
    masked.mark[at] = Mark::outside;
    masked.value[at] = kOutsideMark;
  }
  return masked;
}

double filmArea(const Footprint& footprint, const Grid& grid, double unitLength) {
  // unitLength enters once per side: 300 nodes of 2 by 1 at 0.1 give 300 * 0.2 * 0.1 = 6.
  return static_cast<double>(footprint.onFilm) * grid.dx * unitLength * grid.dy * unitLength;
}

void printFootprint(const Footprint& footprint, const Grid& grid, const char* maskPath,
                    double unitLength, const char* unitName) {
  const std::size_t nodes = footprint.film.size();
  std::printf("film footprint : %s, %zu of %zu nodes on the film (%.6g %s^2), %zu off it: not "
              "measured\n",
              maskPath, footprint.onFilm, nodes, filmArea(footprint, grid, unitLength), unitName,
              nodes - footprint.onFilm);
}

}  // namespace maps
