/*
 * Shrinks a film field to a coarser raster by summing pressure, contact and coverage over boxes of
 * nodes, then dividing by the full box area; boxFactor turns two step lengths into the box width
 * that boxAverage takes.
 */
#include "downsample.h"

#include <algorithm>
#include <cmath>

#include "parallel.h"

namespace match {

int boxFactor(double fine, double coarse) {
  const double k = std::round(coarse / fine);
  // Written as a negation so that a NaN ratio also gives 1; a ratio of 8.4 gives 8, and 0.3 rounds
  // to 0 and gives 1.
  if (!(k >= 1.0)) return 1;
  return k < kLargestBox ? static_cast<int>(k) : kLargestBox;
}

Raster boxAverage(const Field& film, int kx, int ky, int threads) {
  Raster r;
  // Rounds up, so 10 columns in boxes of 4 make 3 boxes, the last holding only 2 columns.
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
  const double area = static_cast<double>(kx) * static_cast<double>(ky);
  frame::parallelFor(r.ny, threads, [&](int boxRow) {
    const std::size_t first = static_cast<std::size_t>(boxRow) * static_cast<std::size_t>(r.nx);
    double* value = r.value.data() + first;
    double* contact = r.contact.data() + first;
    double* cover = r.cover.data() + first;
    const int rowEnd = std::min(film.ny, (boxRow + 1) * ky);
    for (int row = boxRow * ky; row < rowEnd; ++row) {
      const std::size_t line = film.index(0, row);
      for (int b = 0, c = 0; b < r.nx; ++b) {
        const int end = std::min(film.nx, c + kx);
        for (; c < end; ++c) {
          const std::size_t i = line + static_cast<std::size_t>(c);
          // A skipped node still counts in the divisor, so it lowers all three fractions.
          if (film.valid[i] == 0) continue;
          value[b] += film.value[i];
          cover[b] += 1.0;
          if (film.value[i] > 0.0) contact[b] += 1.0;
        }
      }
    }
    for (int b = 0; b < r.nx; ++b) {
      value[b] /= area;
      contact[b] /= area;
      cover[b] /= area;
    }
  });
  return r;
}

}  // namespace match
