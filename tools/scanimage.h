// Writes a raster of samples as the TIFF or PNG file that a flatbed scanner
// would: for the synthetic scans of the samples, the demo and the tests.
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
// writePng for a path ending in ".png", else writeTiff.
bool writeByName(const std::string& path, const Raster& raster, double dpi, std::string& error);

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
