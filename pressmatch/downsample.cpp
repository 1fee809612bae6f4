#include "downsample.h"

#include <cmath>

namespace match {

int boxFactor(double fine, double coarse) {
  const double k = std::round(coarse / fine);
  if (!(k >= 1.0)) return 1;
  return k < kLargestBox ? static_cast<int>(k) : kLargestBox;
}

Raster boxAverage(const Field& film, int kx, int ky) {
  Raster r;
  r.nx = (film.nx + kx - 1) / kx;
  r.ny = (film.ny + ky - 1) / ky;
  r.dx = film.dx * kx;
  r.dy = film.dy * ky;
  r.x0 = film.x0 + 0.5 * (kx - 1) * film.dx;
  r.y0 = film.y0 + 0.5 * (ky - 1) * film.dy;
  r.footprint = film.footprint;
  const std::size_t size = static_cast<std::size_t>(r.nx) * static_cast<std::size_t>(r.ny);
  r.value.assign(size, 0.0);
  r.contact.assign(size, 0.0);
  r.cover.assign(size, 0.0);
  // Sums per box, one film row at a time, then divided by the box's area.
  for (int row = 0; row < film.ny; ++row) {
    const std::size_t boxRow = static_cast<std::size_t>(row / ky) * static_cast<std::size_t>(r.nx);
    for (int c = 0; c < film.nx; ++c) {
      const std::size_t i = film.index(c, row);
      if (film.valid[i] == 0) continue;
      const std::size_t b = boxRow + static_cast<std::size_t>(c / kx);
      r.value[b] += film.value[i];
      r.cover[b] += 1.0;
      if (film.value[i] > 0.0) r.contact[b] += 1.0;
    }
  }
  const double area = static_cast<double>(kx) * static_cast<double>(ky);
  for (std::size_t b = 0; b < size; ++b) {
    r.value[b] /= area;
    r.contact[b] /= area;
    r.cover[b] /= area;
  }
  return r;
}

}  // namespace match
