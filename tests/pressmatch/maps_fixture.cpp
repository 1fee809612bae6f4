/*
 * Builds pressure grids in memory and reads single numbers back out of JSON text. The square disc
 * passes its size on to the rectangular one, which fills value and mark side by side. The scan's
 * grid takes its size from the bytes, so these must number width times height.
 */
#include "maps_fixture.h"

#include <cmath>
#include <cstdlib>

namespace matchfixture {

maps::Grid disc(int n, double bin, const std::function<double(double, double)>& pressure) {
  return disc(n, n, bin, bin, pressure);
}

maps::Grid disc(int nx, int ny, double dx, double dy,
                const std::function<double(double, double)>& pressure) {
  maps::Grid g;
  g.nx = nx;
  g.ny = ny;
  g.dx = dx;
  g.dy = dy;
  // Puts the bin centres evenly about 0: 48 bins of 0.5 start at -11.75.
  g.x0 = -(nx - 1) * dx / 2.0;
  g.y0 = -(ny - 1) * dy / 2.0;
  const double radius = std::fmin(nx * dx, ny * dy) / 2.0;
  const std::size_t size = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
  g.value.resize(size);
  g.mark.resize(size);
  for (int r = 0; r < ny; ++r) {
    for (int c = 0; c < nx; ++c) {
      const double x = g.xAt(c), y = g.yAt(r);
      const std::size_t i = g.index(c, r);
      if (std::hypot(x, y) > radius) {
        g.value[i] = maps::kOutsideMark;
        g.mark[i] = maps::Mark::outside;
      } else {
        // fmax also turns a NaN pressure into 1e-6.
        g.value[i] = std::fmax(pressure(x, y), 1e-6);
        g.mark[i] = maps::Mark::pressure;
      }
    }
  }
  return g;
}

maps::Grid rawgridGrid(const std::vector<std::uint8_t>& bytes, int width, int height,
                       const filmsynth::Calibration& cal) {
  maps::Grid g;
  g.nx = width;
  g.ny = height;
  g.dx = g.dy = 1.0;
  g.x0 = -(width - 1) / 2.0;
  g.y0 = -(height - 1) / 2.0;
  g.value.resize(bytes.size());
  g.mark.assign(bytes.size(), maps::Mark::pressure);
  for (int i = 0; i < height; ++i) {
    for (int j = 0; j < width; ++j) {
      // Grid row 0 reads the last file row, as y grows upwards from y0.
      const std::uint8_t b =
          bytes[static_cast<std::size_t>(height - 1 - i) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(j)];
      g.value[g.index(j, i)] = (256 - b) * cal.slope + cal.intercept;
    }
  }
  return g;
}

double numberOf(const std::string& json, const std::string& key, std::size_t from) {
  const std::size_t at = json.find("\"" + key + "\": ", from);
  if (at == std::string::npos) return NAN;
  // The 4 skips two quotes, the colon and the space; a null reads as 0, not NaN.
  return std::strtod(json.c_str() + at + key.size() + 4, nullptr);
}

}  // namespace matchfixture
