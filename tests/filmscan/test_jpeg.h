// JPEG test images written and decoded straight through libjpeg,
// independently of filmscan's reader, with the JFIF density and an EXIF
// block (orientation, resolution) built byte by byte.
#pragma once

#include <string>

#include "scanimage.h"
#include "test_images.h"

namespace testjpeg {

// The writer is the generators' own (tools/scanimage), so that tests and
// tools make their JPEGs one way; the tests' layouts default to quality 90.
using Layout = scanimage::JpegLayout;

// The JPEG bytes of `pixels` (8 bits, 1 sample grey, 3 RGB or 4 CMYK) at
// quality 90.
std::string write(const testimages::Pixels& pixels, const Layout& layout);

// libjpeg's own decode of `bytes`, as stored (EXIF not applied): grey or
// RGB samples.
testimages::Pixels decode(const std::string& bytes);

}  // namespace testjpeg
