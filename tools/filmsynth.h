// A synthetic pressure film exposed to a model's disc map: the film lies on
// the disc turned, shifted and perhaps face down, records the pressure with
// grain up to its detection limit, and is scanned into bytes through an
// inverted calibration. The raster of pressures is kept apart from the bytes
// so that other scanner formats can be written from the same exposure.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "grid.h"

namespace filmsynth {

struct FilmPlan {
  int width = 512, height = 512;  // pixels
  double pixel = 0.1;             // model length of one pixel
  // model = R(rotationDeg) * M * film + shift, M: x -> -x when mirrored.
  // Film coordinates are those rawgrid gives the pixels (centred on the
  // origin, y up) times `pixel`.
  double rotationDeg = 0.0;
  double shiftX = 0.0, shiftY = 0.0;
  bool mirrored = false;
  double grain = 0.0;  // standard deviation of the grain, in pressure
  double limit = std::numeric_limits<double>::infinity();  // detection limit
  std::uint32_t seed = 1;
};

// Pressures of every pixel, row-major from the top row of the scan (the
// first row of the file), each row from the left.
struct FilmRaster {
  int width = 0, height = 0;
  std::vector<double> pressure;
};

// The film exposed to `disc`: at each pixel centre the disc's pressure
// (bilinear between its bins; at or below `threshold`, outside the disc and
// beyond the grid 0), plus grain, cut at the limit and at 0.
FilmRaster exposeFilm(const maps::Grid& disc, double threshold, const FilmPlan& plan);

// rawgrid reads a byte b as (256 - b) * slope + intercept.
struct Calibration {
  double slope = 0.0178, intercept = 0.3097;
};

// The bytes that rawgrid turns back into the raster's pressures (to the
// nearest step; pressures below a white pixel's become white, 255).
std::vector<std::uint8_t> scanBytes(const FilmRaster& raster, const Calibration& calibration);

}  // namespace filmsynth
