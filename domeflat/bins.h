// The bin geometry that the image mapping and the circle grid share: bins
// of width / xres by height / yres over the disc's bounding rectangle.
#pragma once

#include "hemisphere.h"

namespace domeflat {

struct BinGrid {
  double dx, dy, offX, offY;

  BinGrid(double width, double height, int xres, int yres)
      : dx(width / xres), dy(height / yres), offX((dx - width) / 2.0), offY((dy - height) / 2.0) {}

  // Centre of the bin in row j (along y), column k (along x).
  Point3 center(int j, int k) const { return Point3{k * dx + offX, j * dy + offY, 0.0}; }
};

}  // namespace domeflat
