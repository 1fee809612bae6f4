// The pixel size that the file's recorded resolution gives.
#pragma once

#include <string>

#include "image.h"

namespace filmscan {

struct PixelSize {
  bool known = false;
  double mm = 0.0;      // the side of one pixel in millimetres
  std::string source;   // the file's own figure, e.g. "300 dpi"
  std::string missing;  // when not known: why, and what to do instead
};

// Inches give 25.4 / dpi, centimetres 10 / (pixels per cm), metres
// 1000 / (pixels per metre). No pixel size when nothing is recorded, when
// the value is no positive finite number, or when x and y differ.
PixelSize pixelSize(const Resolution& r);

}  // namespace filmscan
