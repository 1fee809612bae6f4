// Model and film maps for the pressmatch tests, built in memory the way
// domeflat and rawgrid lay out their decks.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "filmsynth.h"
#include "grid.h"

namespace matchfixture {

// A domeflat-like disc of n x n bins of size `bin`, centred on the origin:
// bins whose centre is farther than n * bin / 2 from it hold the outside
// mark, the others max(pressure(x, y), 1e-6).
maps::Grid disc(int n, double bin, const std::function<double(double, double)>& pressure);

// The same with nx x ny bins of dx x dy: the disc's diameter is the
// shorter side of the grid.
maps::Grid disc(int nx, int ny, double dx, double dy,
                const std::function<double(double, double)>& pressure);

// The grid rawgrid makes of the scan: node (j, i) at (j - hx, i - hy) one
// unit apart, file row 0 on top, pressure (256 - byte) * slope + intercept.
maps::Grid rawgridGrid(const std::vector<std::uint8_t>& bytes, int width, int height,
                       const filmsynth::Calibration& calibration);

// The number behind "key": in `json`, from `from` on; NaN when the key is not there.
double numberOf(const std::string& json, const std::string& key, std::size_t from = 0);

}  // namespace matchfixture
