// JPEG test images written and decoded straight through libjpeg,
// independently of filmscan's reader, with the JFIF density and an EXIF
// block (orientation, resolution) built byte by byte.
#pragma once

#include <string>

#include "test_images.h"

namespace testjpeg {

struct Layout {
  bool progressive = false;
  int restartRows = 0;  // a restart marker every this many MCU rows; 0 none
  bool cmyk = false;    // four samples per pixel, stored as CMYK
  // JFIF density: unit 0 (an aspect ratio only), 1 dots per inch, 2 per
  // cm; -1 no JFIF marker at all.
  int densityUnit = 0;
  int xDensity = 1, yDensity = 1;
  // EXIF orientation 1 to 8 (or a wrong value); 0 no EXIF block.
  int orientation = 0;
  // EXIF resolution: unit 0 no tags, 2 inch, 3 cm.
  int exifUnit = 0;
  double exifX = 0.0, exifY = 0.0;
  bool exifBigEndian = false;
};

// The JPEG bytes of `pixels` (8 bits, 1 sample grey, 3 RGB or 4 CMYK) at
// quality 90.
std::string write(const testimages::Pixels& pixels, const Layout& layout);

// libjpeg's own decode of `bytes`, as stored (EXIF not applied): grey or
// RGB samples.
testimages::Pixels decode(const std::string& bytes);

// The APP1 payload "Exif\0\0" + a TIFF directory with the given tags; an
// orientation or unit of 0 leaves its tags out.
std::string exifBlock(int orientation, int unit, double x, double y, bool bigEndian);

}  // namespace testjpeg
