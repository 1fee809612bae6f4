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

// The film as it was cut to fit the joint: a disc of `radius` pixels
// about (cx, cy) (from the scan's top-left corner, y down), less a notch:
// the wedge of `notchDeg` degrees from the disc's centre, centred on the
// direction `notchAtDeg` (counter-clockwise from +x, as the picture shows
// it). A disc that reaches past the scan's edge is cut there too.
struct FilmCut {
  double cx = 0.0, cy = 0.0, radius = 0.0;
  double notchDeg = 0.0, notchAtDeg = 90.0;
};

// True when the point (x, y) of the scan (pixel centres at +0.5) is film.
bool onFilm(const FilmCut& cut, double x, double y);

// What lies behind the film: the scanner's black lid or a white sheet,
// each with a little noise.
enum class Backdrop { black, white };
// The backdrop's grey at pixel `at`: 18 or 250, plus -2 to 2 from a fixed
// stream of `at`, so the same scan gives the same bytes.
int backdropLevel(Backdrop backdrop, std::size_t at);

// Scales film bytes so that unstained film (255) reads `unstained`, as
// real film reads 230 to 236 where a white sheet reads 250 and more.
void dimFilm(std::vector<std::uint8_t>& bytes, int unstained);

// A film that darkens as real film does, ever less for each further MPa:
// its optical density is D = 0.85 (1 - exp(-(p - 0.3275) / 1.5)) above
// the lowest pressure it shows, 0.3275 (rawgrid's white), and 0 below; a
// pixel reads unstained * 10^-D (unrounded), from `unstained` at 0.3275
// to 0.141 of it as the pressure grows.
constexpr double kSaturatingLowest = 0.3275, kSaturatingDensity = 0.85, kSaturatingScale = 1.5;
double saturatingValue(double pressure, int unstained);

// The raster's bytes on the saturating response, each rounded to the
// nearest value.
std::vector<std::uint8_t> saturatingBytes(const FilmRaster& raster, int unstained);

}  // namespace filmsynth
