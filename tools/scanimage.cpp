#include "scanimage.h"

#include <png.h>
#include <tiffio.h>

#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace scanimage {
namespace {

std::string* tiffError = nullptr;  // where the handler puts libtiff's message

void keepTiffError(const char* module, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  if (tiffError != nullptr && tiffError->empty())
    *tiffError = std::string(module != nullptr ? module : "libtiff") + ": " + text;
}

void dropMessage(const char*, const char*, va_list) {}

bool valid(const Raster& r, std::string& error) {
  const bool ok = r.width > 0 && r.height > 0 && r.channels >= 1 && r.channels <= 4 &&
                  (r.bits == 8 || r.bits == 16) &&
                  r.samples.size() == static_cast<std::size_t>(r.width) *
                                          static_cast<std::size_t>(r.height) *
                                          static_cast<std::size_t>(r.channels);
  if (!ok) error = "the raster's size, channels or bits do not match its samples";
  return ok;
}

// Row `row` of the raster as the bytes of a file row: 8-bit samples as they
// are, 16-bit ones in the order `bigEndian` asks for.
std::vector<unsigned char> rowBytes(const Raster& r, int row, bool bigEndian) {
  const std::size_t n = static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.channels);
  const std::uint16_t* in = r.samples.data() + static_cast<std::size_t>(row) * n;
  std::vector<unsigned char> out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint16_t v = in[i];
    if (r.bits == 8) {
      out.push_back(static_cast<unsigned char>(v));
    } else {
      const unsigned char hi = static_cast<unsigned char>(v >> 8), lo = static_cast<unsigned char>(v);
      out.push_back(bigEndian ? hi : lo);
      out.push_back(bigEndian ? lo : hi);
    }
  }
  return out;
}

bool hostIsBigEndian() {
  const std::uint16_t one = 1;
  unsigned char first;
  std::memcpy(&first, &one, 1);
  return first == 0;
}

struct PngFailure {
  std::string message;
};

void pngError(png_structp png, png_const_charp message) {
  static_cast<PngFailure*>(png_get_error_ptr(png))->message = message;
  png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// The frame that calls setjmp; everything it changes belongs to the caller.
void pngInto(FILE* out, const Raster& r, double dpi, std::vector<std::vector<unsigned char>>& rows,
             PngFailure& failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, pngError, pngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    failure.message = "out of memory";
    return;
  }
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return;
  }
  static const int kTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                               PNG_COLOR_TYPE_RGB_ALPHA};
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(r.width), static_cast<png_uint_32>(r.height),
               r.bits, kTypes[r.channels - 1], PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (dpi > 0.0) {
    const auto perMetre = static_cast<png_uint_32>(std::lround(dpi / 0.0254));
    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
  }
  png_write_info(png, info);
  for (std::vector<unsigned char>& row : rows) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
}

}  // namespace

bool writeTiff(const std::string& path, const Raster& r, double dpi, std::string& error) {
  error.clear();
  if (!valid(r, error)) return false;
  tiffError = &error;
  TIFFSetErrorHandler(keepTiffError);
  TIFFSetWarningHandler(dropMessage);
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) {
    if (error.empty()) error = "cannot create " + path;
    tiffError = nullptr;
    return false;
  }
  const bool grey = r.channels < 3;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(r.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(r.height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(r.bits));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(r.channels));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  if (r.channels == 2 || r.channels == 4) {
    const std::uint16_t alpha[1] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, alpha);
  }
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  if (dpi > 0.0) {
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  }
  bool written = true;
  // libtiff takes 16-bit samples in the host's order and swaps them itself.
  const bool big = hostIsBigEndian();
  for (int row = 0; row < r.height && written; ++row) {
    std::vector<unsigned char> bytes = rowBytes(r, row, big);
    written = TIFFWriteScanline(tif, bytes.data(), static_cast<std::uint32_t>(row), 0) == 1;
  }
  written = TIFFWriteDirectory(tif) == 1 && written;
  TIFFClose(tif);
  tiffError = nullptr;
  if (!written && error.empty()) error = "writing " + path + " failed";
  return written && error.empty();
}

bool writePng(const std::string& path, const Raster& r, double dpi, std::string& error) {
  error.clear();
  if (!valid(r, error)) return false;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    error = "cannot create " + path;
    return false;
  }
  std::vector<std::vector<unsigned char>> rows;
  for (int row = 0; row < r.height; ++row) rows.push_back(rowBytes(r, row, true));
  PngFailure failure;
  pngInto(out, r, dpi, rows, failure);
  const bool flushed = std::fflush(out) == 0 && std::ferror(out) == 0;
  const bool closed = std::fclose(out) == 0;
  error = failure.message;
  if (error.empty() && !(flushed && closed)) error = "writing " + path + " failed";
  return error.empty();
}

bool writeByName(const std::string& path, const Raster& raster, double dpi, std::string& error) {
  const bool png = path.size() >= 4 && path.compare(path.size() - 4, 4, ".png") == 0;
  return png ? writePng(path, raster, dpi, error) : writeTiff(path, raster, dpi, error);
}

Raster blankRgb(int width, int height, int bits) {
  Raster r;
  r.width = width;
  r.height = height;
  r.channels = 3;
  r.bits = bits;
  r.samples.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3u, 0);
  return r;
}

void putFilmPixel(Raster& r, std::size_t at, int green) {
  const int dark = 255 - green;
  const int rgb[3] = {255 - dark / 5, green, 255 - dark * 3 / 5};
  for (int c = 0; c < 3; ++c)
    r.samples[at * 3 + static_cast<std::size_t>(c)] =
        static_cast<std::uint16_t>(r.bits == 16 ? rgb[c] * 257 : rgb[c]);
}

void putGreyPixel(Raster& r, std::size_t at, int level) {
  for (int c = 0; c < 3; ++c)
    r.samples[at * 3 + static_cast<std::size_t>(c)] =
        static_cast<std::uint16_t>(r.bits == 16 ? level * 257 : level);
}

void putFilmBytes(Raster& r, const std::vector<std::uint8_t>& green) {
  for (std::size_t i = 0; i < green.size(); ++i) putFilmPixel(r, i, green[i]);
}

}  // namespace scanimage
