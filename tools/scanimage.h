// Writes a raster of samples as the TIFF, PNG or JPEG file that a flatbed
// scanner would: for the synthetic scans of the samples, the demo and the
// tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scanimage {

// `channels` samples per pixel (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA),
// rows from the top down, each sample from 0 to 2^bits - 1 (bits 8 or 16).
struct Raster {
  int width = 0;
  int height = 0;
  int channels = 3;
  int bits = 16;
  std::vector<std::uint16_t> samples;  // width * height * channels
};

// Writes `raster` to `path` as a TIFF (LZW-compressed strips, interleaved
// samples) recording `dpi` as its resolution in inches, or as a PNG
// recording it in pixels per metre (rounded); dpi 0 records none. Returns
// false with the library's reason in `error` when the file could not be
// written; the libraries print nothing.
bool writeTiff(const std::string& path, const Raster& raster, double dpi, std::string& error);
bool writePng(const std::string& path, const Raster& raster, double dpi, std::string& error);
// writePng for a path ending in ".png", writeJpeg (orientation 1) for one
// ending in ".jpg" or ".jpeg", else writeTiff.
bool writeByName(const std::string& path, const Raster& raster, double dpi, std::string& error);
bool isJpegName(const std::string& path);

// How a JPEG is stored besides its samples.
struct JpegLayout {
  int quality = 90;
  bool fullChroma = false;  // colour samples at full resolution, not halved each way
  bool progressive = false;
  int restartRows = 0;  // a restart marker every this many MCU rows; 0 none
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

// The JPEG bytes of `raster` (1 sample grey, 3 RGB, 4 CMYK; 16-bit
// samples rounded to 8 bits) as stored: the layout's
// orientation is written, the samples are not turned. False with
// libjpeg's reason in `error`.
bool encodeJpeg(const Raster& raster, const JpegLayout& layout, std::string& bytes,
                std::string& error);

// The APP1 payload "Exif\0\0" + a TIFF directory with the given tags; an
// orientation or unit of 0 leaves its tags out. Resolutions in hundredths.
std::string exifBlock(int orientation, int unit, double x, double y, bool bigEndian);

// The raster a file of `orientation` (1 to 8) stores so that a viewer,
// turning it as the orientation says, shows `shown`.
Raster storedFor(const Raster& shown, int orientation);

// Writes `shown` as a JPEG of quality 100 with full-resolution colour, as a
// scanner's best setting saves it, stored turned for `orientation` (1 to
// 8; other than 1 recorded in an EXIF block), recording `dpi` in the JFIF
// density (per inch when it is whole, per cm when that is whole) or else
// in the EXIF resolution; dpi 0 records none.
bool writeJpeg(const std::string& path, const Raster& shown, double dpi, int orientation,
               std::string& error);

// A width x height RGB raster at `bits` (8 or 16), every sample 0.
Raster blankRgb(int width, int height, int bits);

// Pressure film darkens to red-magenta: green falls the most, blue less,
// red hardly. Puts the colour of a film pixel whose green is `green` (0 to
// 255) at pixel `at` of an RGB raster; at 16 bits each 8-bit value v is
// stored as v * 257, which 8-bit conversion turns back into v.
void putFilmPixel(Raster& raster, std::size_t at, int green);

// A grey pixel (every channel `level`, 0 to 255): what the scanner sees
// of its lid or of a sheet around the film.
void putGreyPixel(Raster& raster, std::size_t at, int level);

// putFilmPixel for every pixel of `raster`, its green from the raw scan
// `green` (width * height bytes, rows from the top).
void putFilmBytes(Raster& raster, const std::vector<std::uint8_t>& green);

}  // namespace scanimage
