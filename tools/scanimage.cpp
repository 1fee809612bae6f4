/*
 * Encodes a raster through libtiff, libpng or libjpeg and builds the film-coloured pixels such a
 * raster holds. The encoders check the raster with one shared test before indexing its samples.
 * libpng and libjpeg leave a failed call by longjmp, so each runs in a small function whose caller
 * owns the strings, vectors and buffers; libtiff reports through process-wide handlers that write
 * to a shared pointer. On the JPEG path the samples are turned for their orientation, compressed
 * in memory with an optional EXIF block, and only then written to disk.
 */
#include "scanimage.h"

#include <png.h>
#include <tiffio.h>
// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>
#include <jpeglib.h>

#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace scanimage {
namespace {

// libjpeg knows only the address of `pub`; it must stay the first member, because the error
// callback casts that address back to the whole struct.
struct JpegFailure {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  std::string message;
};

// Replaces libjpeg's default fatal handler, which would end the process. It must not return, so it
// saves the message first and then jumps to the setjmp in jpegInto.
void jpegFail(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  auto* failure = reinterpret_cast<JpegFailure*>(cinfo->err);
  failure->message = std::string("libjpeg: ") + text;
  std::longjmp(failure->jump, 1);
}

// Takes the place of libjpeg's handler for warnings and trace messages, so that nothing is
// printed.
void jpegQuiet(j_common_ptr, int) {}

// Bytes in the order of a TIFF header's byte order.
class ExifWriter {
 public:
  explicit ExifWriter(bool big) : big_(big) {}
  void u16(std::uint32_t v) { put(v, 2); }
  void u32(std::uint32_t v) { put(v, 4); }
  std::string bytes;

 private:
  // Writes the low n bytes of v. For 0x0112 and n = 2 the shifts are 8 then 0 when big (01 12),
  // and 0 then 8 when little (12 01).
  void put(std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) {
      const int shift = big_ ? 8 * (n - 1 - i) : 8 * i;
      bytes.push_back(static_cast<char>((v >> shift) & 0xff));
    }
  }
  bool big_;
};

// The frame that calls setjmp; everything it changes belongs to the caller.
void jpegInto(const Raster& r, const JpegLayout& l, const std::string& exif,
              std::vector<JSAMPLE>& row, JpegFailure& failure, unsigned char*& out,
              unsigned long& size) {
  // Zeroed, so that jpeg_destroy_compress finds no memory manager to release if creating the
  // compressor is what fails.
  jpeg_compress_struct cinfo{};
  cinfo.err = jpeg_std_error(&failure.pub);
  // The two overrides follow jpeg_std_error, which fills in every handler and would undo them.
  failure.pub.error_exit = jpegFail;
  failure.pub.emit_message = jpegQuiet;
  // Set before the first call that can fail. An error in any later libjpeg call comes back here
  // with failure.message already filled; libjpeg's own memory is released and the caller reads the
  // message.
  if (setjmp(failure.jump) != 0) {
    jpeg_destroy_compress(&cinfo);
    return;
  }
  jpeg_create_compress(&cinfo);
  // With `out` null and `size` 0, libjpeg allocates the buffer itself with malloc; the caller has
  // to free it.
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(r.width);
  cinfo.image_height = static_cast<JDIMENSION>(r.height);
  cinfo.input_components = r.channels;
  // The colour space has to be known before jpeg_set_defaults, which derives the stored one from
  // it. Four channels go in as CMYK; encodeJpeg has already refused two.
  cinfo.in_color_space = r.channels == 1 ? JCS_GRAYSCALE : r.channels == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, l.quality, TRUE);
  // The defaults store colour at half resolution each way by giving brightness a factor of 2; a
  // factor of 1 for each component keeps them all at full size.
  if (l.fullChroma)
    for (int c = 0; c < cinfo.num_components; ++c)
      cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  if (l.progressive) jpeg_simple_progression(&cinfo);
  cinfo.restart_in_rows = l.restartRows;
  cinfo.write_JFIF_header = l.densityUnit >= 0 ? TRUE : FALSE;
  if (l.densityUnit >= 0) {
    cinfo.density_unit = static_cast<UINT8>(l.densityUnit);
    cinfo.X_density = static_cast<UINT16>(l.xDensity);
    cinfo.Y_density = static_cast<UINT16>(l.yDensity);
  }
  jpeg_start_compress(&cinfo, TRUE);
  // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline, which
  // also puts the EXIF block behind the JFIF header.
  if (!exif.empty())
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.data()),
                      static_cast<unsigned>(exif.size()));
  const std::size_t n = static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.channels);
  for (int y = 0; y < r.height; ++y) {
    for (std::size_t i = 0; i < n; ++i) {
      // Rounds 16 bits to the nearest of 0 to 255. A stored 200 * 257 = 51400 gives (13107000 +
      // 32767) / 65535 = 200, and the largest product still fits in 32 bits.
      const std::uint32_t v = r.samples[static_cast<std::size_t>(y) * n + i];
      row[i] = static_cast<JSAMPLE>(r.bits == 16 ? (v * 255u + 32767u) / 65535u : v);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
}

// One pointer serves the whole process, so writeTiff calls must run one at a time. It is null
// outside such a call.
std::string* tiffError = nullptr;  // where the handler puts libtiff's message

void keepTiffError(const char* module, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  // Keeps the first message only; later ones from the same call do not overwrite it.
  if (tiffError != nullptr && tiffError->empty())
    *tiffError = std::string(module != nullptr ? module : "libtiff") + ": " + text;
}

void dropMessage(const char*, const char*, va_list) {}

// The signs are tested before the product, so a negative size never reaches the conversion to
// size_t, and the product is formed in size_t because 30000 * 30000 * 3 exceeds a 32-bit int.
// Sample values are not checked: at 8 bits a value above 255 loses its high byte when written.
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
      // A sample of 0x1234 becomes 12 34 when bigEndian is set, else 34 12.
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

// libpng requires that this does not return. The message is copied before the jump to the setjmp
// in pngInto.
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
  // info is null when either creation failed, so one test covers both, and the destroy call
  // accepts a null png.
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    failure.message = "out of memory";
    return;
  }
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return;
  }
  // Indexed by channels - 1, which valid() has limited to 0 to 3.
  static const int kTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                               PNG_COLOR_TYPE_RGB_ALPHA};
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(r.width), static_cast<png_uint_32>(r.height),
               r.bits, kTypes[r.channels - 1], PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (dpi > 0.0) {
    // An inch is 0.0254 m: 50.8 dpi gives 2000 per metre, and 300 dpi gives 11811.02, stored as
    // 11811.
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
  // Set before TIFFOpen so that the reason for a failed open is caught too. The handlers stay
  // installed after the return, which is why each way out from here sets tiffError back to null: a
  // later message must not be written to a string that may be gone.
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
  // The photometric tag accounts for one or three samples, so the extra one has to be declared. It
  // is marked as alpha that is not multiplied into the colours.
  if (r.channels == 2 || r.channels == 4) {
    const std::uint16_t alpha[1] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, alpha);
  }
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  // libtiff works out the strip size from the width, bits and samples per pixel, so those tags
  // have to be set first.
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
  // The call stands left of && so that the directory is written even after a row has failed.
  written = TIFFWriteDirectory(tif) == 1 && written;
  // Closing can still flush data and report an error, so tiffError is cleared only afterwards.
  TIFFClose(tif);
  tiffError = nullptr;
  if (!written && error.empty()) error = "writing " + path + " failed";
  // A message from libtiff counts as failure even if each call reported success.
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
  // The rows are converted here, in the order PNG stores 16-bit samples, so that pngInto creates
  // no vector that a longjmp would skip. This holds a second copy of the image in memory.
  for (int row = 0; row < r.height; ++row) rows.push_back(rowBytes(r, row, true));
  PngFailure failure;
  pngInto(out, r, dpi, rows, failure);
  const bool flushed = std::fflush(out) == 0 && std::ferror(out) == 0;
  // The file is closed whatever happened before; a message from libpng takes precedence over a
  // failed flush or close.
  const bool closed = std::fclose(out) == 0;
  error = failure.message;
  if (error.empty() && !(flushed && closed)) error = "writing " + path + " failed";
  return error.empty();
}

// Endings are compared with case, so a name in ".PNG" or ".JPG" is written as a TIFF.
bool writeByName(const std::string& path, const Raster& raster, double dpi, std::string& error) {
  const bool png = path.size() >= 4 && path.compare(path.size() - 4, 4, ".png") == 0;
  if (isJpegName(path)) return writeJpeg(path, raster, dpi, 1, error);
  return png ? writePng(path, raster, dpi, error) : writeTiff(path, raster, dpi, error);
}

bool isJpegName(const std::string& path) {
  for (const char* tail : {".jpg", ".jpeg"}) {
    const std::size_t n = std::strlen(tail);
    if (path.size() >= n && path.compare(path.size() - n, n, tail) == 0) return true;
  }
  return false;
}

std::string exifBlock(int orientation, int unit, double x, double y, bool bigEndian) {
  struct Tag {
    std::uint16_t tag, type;
    std::uint32_t value;
  };
  std::vector<Tag> tags;
  // The rationals stand behind the directory: 8 header bytes, the count,
  // the entries and the next-directory offset.
  const std::uint32_t count = (orientation != 0 ? 1u : 0u) + (unit != 0 ? 3u : 0u);
  // Offset of the first rational, counted from the byte-order mark. With an orientation and a unit
  // there are 4 entries: 8 + 2 + 48 + 4 = 62, so x lies at 62 and y, 8 bytes on, at 70.
  const std::uint32_t data = 8 + 2 + 12 * count + 4;
  if (orientation != 0) tags.push_back({0x0112, 3, static_cast<std::uint32_t>(orientation)});
  if (unit != 0) {
    // Entries must stand in ascending tag order, so the orientation goes before these and the unit
    // comes last.
    tags.push_back({0x011a, 5, data});
    tags.push_back({0x011b, 5, data + 8});
    tags.push_back({0x0128, 3, static_cast<std::uint32_t>(unit)});
  }
  ExifWriter w(bigEndian);
  w.u16(bigEndian ? 0x4d4d : 0x4949);  // "MM" or "II"
  w.u16(42);
  // The directory follows directly on the 8-byte header.
  w.u32(8);
  w.u16(count);
  for (const Tag& t : tags) {
    w.u16(t.tag);
    w.u16(t.type);
    w.u32(1);
    if (t.type == 3) {
      // A SHORT sits in the first two of the four bytes.
      w.u16(t.value);
      w.u16(0);
    } else {
      w.u32(t.value);
    }
  }
  w.u32(0);
  // The values must come in the order of the offsets above, x then y. A resolution of 50.8 is
  // stored as 5080 over 100.
  if (unit != 0) {
    // Hundredths, as cameras store 72/1 or 30000/100.
    w.u32(static_cast<std::uint32_t>(x * 100.0 + 0.5));
    w.u32(100);
    w.u32(static_cast<std::uint32_t>(y * 100.0 + 0.5));
    w.u32(100);
  }
  // The explicit length keeps the two zero bytes, where a plain C string would end at the first.
  // The offsets inside the directory do not count these six bytes.
  return std::string("Exif\0\0", 6) + w.bytes;
}

bool encodeJpeg(const Raster& r, const JpegLayout& l, std::string& bytes, std::string& error) {
  error.clear();
  bytes.clear();
  if (!valid(r, error)) return false;
  // Two channels pass valid(), but jpegInto would label them CMYK.
  if (r.channels == 2) {
    error = "a JPEG holds grey, RGB or CMYK samples";
    return false;
  }
  // Declared outside the frame of setjmp: libjpeg's jump back must not pass them by.
  std::vector<JSAMPLE> row(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.channels));
  const std::string exif = l.orientation != 0 || l.exifUnit != 0
                               ? exifBlock(l.orientation, l.exifUnit, l.exifX, l.exifY, l.exifBigEndian)
                               : std::string();
  JpegFailure failure;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpegInto(r, l, exif, row, failure, out, size);
  // The bytes are handed over only on success; the buffer is freed either way, and free accepts
  // null.
  if (failure.message.empty() && out != nullptr) bytes.assign(reinterpret_cast<const char*>(out), size);
  std::free(out);
  error = failure.message;
  return error.empty();
}

Raster storedFor(const Raster& shown, int orientation) {
  if (orientation < 2 || orientation > 8) return shown;
  // Where a stored pixel shows: its row and column mirrored as the
  // orientation says, then swapped for the turns by a quarter.
  struct Move {
    bool mirrorRows, mirrorColumns, swap;
  };
  // Entry 0 is orientation 2. Orientation 6 takes entry 4, mirrored rows and a swap: for a shown
  // raster 3 wide and 2 high the stored one is 2 wide and 3 high, and its pixel (0, 0) gives r0 =
  // 2, c0 = 0, thus shown row 0, column 2, the top right corner.
  static constexpr Move kMoves[] = {{false, true, false}, {true, true, false}, {true, false, false},
                                    {false, false, true}, {true, false, true},  {true, true, true},
                                    {false, true, true}};
  const Move m = kMoves[orientation - 2];
  // The copy brings channels, bits and a sample vector of the right length, since turning does not
  // change the number of pixels.
  Raster s = shown;
  const std::size_t w = static_cast<std::size_t>(m.swap ? shown.height : shown.width);
  const std::size_t h = static_cast<std::size_t>(m.swap ? shown.width : shown.height);
  s.width = static_cast<int>(w);
  s.height = static_cast<int>(h);
  const std::size_t ch = static_cast<std::size_t>(shown.channels);
  const std::size_t shownWidth = static_cast<std::size_t>(shown.width);
  for (std::size_t sr = 0; sr < h; ++sr)
    for (std::size_t sc = 0; sc < w; ++sc) {
      // Mirroring uses the stored height and width, so it has to come before the swap to shown
      // coordinates.
      const std::size_t r0 = m.mirrorRows ? h - 1 - sr : sr, c0 = m.mirrorColumns ? w - 1 - sc : sc;
      const std::size_t r = m.swap ? c0 : r0, c = m.swap ? r0 : c0;
      for (std::size_t k = 0; k < ch; ++k)
        s.samples[(sr * w + sc) * ch + k] = shown.samples[(r * shownWidth + c) * ch + k];
    }
  return s;
}

bool writeJpeg(const std::string& path, const Raster& shown, double dpi, int orientation,
               std::string& error) {
  JpegLayout l;
  l.quality = 100;
  l.fullChroma = true;
  l.orientation = orientation == 1 ? 0 : orientation;
  // JFIF densities are 16-bit whole numbers. The tolerance absorbs floating-point error in dpi /
  // 2.54: 50.8 dpi is not whole but gives 20 per cm, while 72.5 fits neither way and goes to EXIF
  // as 7250 over 100.
  const auto whole = [](double v) { return v >= 1.0 && v <= 65535.0 && std::fabs(v - std::round(v)) < 1e-9; };
  if (dpi > 0.0 && whole(dpi)) {
    l.densityUnit = 1;
    l.xDensity = l.yDensity = static_cast<int>(std::lround(dpi));
  } else if (dpi > 0.0 && whole(dpi / 2.54)) {
    l.densityUnit = 2;
    l.xDensity = l.yDensity = static_cast<int>(std::lround(dpi / 2.54));
  } else if (dpi > 0.0) {
    l.exifUnit = 2;
    l.exifX = l.exifY = dpi;
  }
  std::string bytes;
  // Encoding finishes before the file is opened, so a failed encode leaves an existing file as it
  // was.
  if (!encodeJpeg(storedFor(shown, orientation), l, bytes, error)) return false;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    error = "cannot create " + path;
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  const bool closed = std::fclose(out) == 0;
  if (!(written && closed)) error = "writing " + path + " failed";
  return error.empty();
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

// For green 40, dark is 215, so red is 255 - 43 = 212 and blue 255 - 129 = 126. With green from 0
// to 255 red stays at 204 or above and blue at 102 or above, so no clamping is needed.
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

// The loop runs over the size of `green`, so the raster must have at least that many pixels and
// three channels.
void putFilmBytes(Raster& r, const std::vector<std::uint8_t>& green) {
  for (std::size_t i = 0; i < green.size(); ++i) putFilmPixel(r, i, green[i]);
}

}  // namespace scanimage
