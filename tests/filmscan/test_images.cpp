/*
 * Makes the images the tests feed in and works out the samples they should get back. pattern() and
 * fillPalette() fill rasters and colour maps from a seed, and write() or writePages() stores them
 * through libtiff or libpng, with packRow() turning each row into the bytes those libraries take.
 * expected() then computes the 8-bit result from the same raster and layout without opening the
 * file, so the writers and expected() have to read a layout alike. handPng() and handTiff()
 * assemble files byte by byte instead, for contents given directly by the caller.
 */
#include "test_images.h"

#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

namespace testimages {
namespace {

// A linear congruential generator that wraps at 32 bits. The low bits of such a state repeat after
// short periods, so the lowest eight are dropped: state 0 becomes 12345 and returns 48.
std::uint32_t next(std::uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return state >> 8;
}

// The largest sample of a depth: 1 for 1 bit, 15 for 4, 65535 for 16. The depth has to stay below
// 32, where the shift would be undefined.
std::uint32_t top(int bits) { return (1u << bits) - 1u; }

// One row packed as the file stores it: below 8 bits, most significant bit
// first, padded to a byte; 16 bits in `bigEndian` order or the host's.
std::vector<unsigned char> packRow(const Pixels& p, int row, bool bigEndian) {
  std::vector<unsigned char> out;
  const int n = p.width * p.samples;
  if (p.bits < 8) {
    // Rounded up to whole bytes: 7 samples of 2 bits are 14 bits and take 2 bytes. The zero fill
    // matters, because the samples are merged in with OR.
    out.assign(static_cast<std::size_t>((n * p.bits + 7) / 8), 0);
    for (int i = 0; i < n; ++i) {
      const int bit = i * p.bits;
      const std::uint32_t v = p.v[static_cast<std::size_t>(row * n + i)];
      // For 2-bit samples, sample 2 starts at bit 4 and is shifted left by 8 - 2 - 4 = 2. This
      // needs a depth of 1, 2 or 4, so that no sample crosses a byte, and values within the depth,
      // or they would run into their neighbour.
      out[static_cast<std::size_t>(bit / 8)] |= static_cast<unsigned char>(v << (8 - p.bits - bit % 8));
    }
    return out;
  }
  for (int i = 0; i < n; ++i) {
    const std::uint32_t v = p.v[static_cast<std::size_t>(row * n + i)];
    if (p.bits == 8) {
      out.push_back(static_cast<unsigned char>(v));
    } else if (bigEndian) {
      out.push_back(static_cast<unsigned char>(v >> 8));
      out.push_back(static_cast<unsigned char>(v & 0xff));
    } else {
      // Copying the bytes as they lie in memory gives the host's order, which libtiff expects in a
      // scanline whatever the order of the file.
      const std::uint16_t s = static_cast<std::uint16_t>(v);
      unsigned char b[2];
      std::memcpy(b, &s, 2);
      out.push_back(b[0]);
      out.push_back(b[1]);
    }
  }
  return out;
}

// One directory of `tif`, written when the next begins or the file closes.
bool tiffPage(TIFF* tif, const Pixels& p, const Layout& l) {
  // Indexed by l.colour, so its order has to follow that enum, as kTypes in pngInto() does too.
  // All the tags are set before the first row is written, since libtiff refuses to change the
  // layout after that.
  static const std::uint16_t kPhotometric[] = {PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_MINISBLACK,
                                               PHOTOMETRIC_RGB, PHOTOMETRIC_RGB,
                                               PHOTOMETRIC_PALETTE};
  std::uint16_t photometric = kPhotometric[l.colour];
  if (l.whiteIsZero) photometric = PHOTOMETRIC_MINISWHITE;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(p.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(p.height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(p.bits));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(p.samples));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, l.planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, static_cast<std::uint16_t>(l.compression));
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2u);  // several strips
  if (l.jpeg) {
    // JPEG strips hold whole 16-row blocks of subsampled YCbCr; libjpeg
    // takes the RGB rows.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    // These replace the values set above. The colour mode is a setting of the JPEG codec and is
    // known to libtiff only once that compression has been chosen.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16u);
  }
  // Tells readers that the last sample is alpha; without it the file would hold more samples than
  // its photometric kind accounts for.
  if (l.colour == Layout::greyAlpha || l.colour == Layout::rgba) {
    const std::uint16_t extra[1] = {EXTRASAMPLE_ASSOCALPHA};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  std::vector<std::uint16_t> map[3];
  if (l.colour == Layout::palette) {
    // libtiff takes three 16-bit arrays and reads 2^bits entries from each, so the bit depth has
    // to be set beforehand and the entries filled for that same depth.
    for (int c = 0; c < 3; ++c) map[c].assign(l.entries[c].begin(), l.entries[c].end());
    TIFFSetField(tif, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
  }
  // A unit of 0 writes no resolution tags at all, so a file without any resolution can be made.
  // Orientation 0 below works the same way.
  if (l.resolutionUnit != 0) {
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(l.xres));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(l.yres));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, static_cast<std::uint16_t>(l.resolutionUnit));
  }
  if (l.orientation != 0) TIFFSetField(tif, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(l.orientation));
  bool ok = true;
  const std::uint16_t one = 1;
  unsigned char first;
  // Looks at the first byte of a 16-bit 1: it is 0 only on a big-endian host. Either way packRow()
  // then delivers the host's order.
  std::memcpy(&first, &one, 1);
  std::vector<std::vector<unsigned char>> rows;
  for (int r = 0; r < p.height; ++r) rows.push_back(packRow(p, r, first == 0));
  if (l.planes) {
    // Plane by plane: every row of the first sample, then of the next.
    const std::size_t bytes = static_cast<std::size_t>(p.bits / 8);
    for (int s = 0; s < p.samples; ++s)
      for (int r = 0; r < p.height; ++r) {
        const std::vector<unsigned char>& row = rows[static_cast<std::size_t>(r)];
        std::vector<unsigned char> plane;
        for (int i = 0; i < p.width; ++i) {
          // The byte where sample s of pixel i starts: for 16-bit RGB, i = 2 and s = 1 give (6 +
          // 1) * 2 = 14. It works in whole bytes, so separate planes need 8 or 16 bits per sample.
          const std::size_t at = (static_cast<std::size_t>(i * p.samples + s)) * bytes;
          plane.insert(plane.end(), row.begin() + static_cast<long>(at), row.begin() + static_cast<long>(at + bytes));
        }
        // Once a write has failed, ok stays false and the remaining rows are skipped.
        ok = ok && TIFFWriteScanline(tif, plane.data(), static_cast<std::uint32_t>(r), static_cast<std::uint16_t>(s)) == 1;
      }
  } else if (l.tile == 0) {
    for (int r = 0; r < p.height; ++r)
      ok = ok && TIFFWriteScanline(tif, rows[static_cast<std::size_t>(r)].data(), static_cast<std::uint32_t>(r), 0) == 1;
  } else {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, static_cast<std::uint32_t>(l.tile));
    TIFFSetField(tif, TIFFTAG_TILELENGTH, static_cast<std::uint32_t>(l.tile));
    // Tile rows are byte slices of the packed image rows; the parts of a
    // tile past the image's edge are zero.
    const std::size_t tileRow = static_cast<std::size_t>(l.tile * p.samples * p.bits / 8);
    for (int y = 0; y < p.height; y += l.tile)
      for (int x = 0; x < p.width; x += l.tile) {
        // With 16-pixel tiles of 8-bit RGB a tile row is 48 bytes. An image 20 pixels wide has
        // rows of 60 bytes, so the second tile copies 12 of them from byte 48 on and keeps zeros
        // for the rest.
        std::vector<unsigned char> tile(tileRow * static_cast<std::size_t>(l.tile), 0);
        for (int k = 0; k < l.tile && y + k < p.height; ++k) {
          const std::vector<unsigned char>& row = rows[static_cast<std::size_t>(y + k)];
          const std::size_t from = static_cast<std::size_t>(x / l.tile) * tileRow;
          for (std::size_t b = 0; b < tileRow && from + b < row.size(); ++b)
            tile[static_cast<std::size_t>(k) * tileRow + b] = row[from + b];
        }
        ok = ok && TIFFWriteTile(tif, tile.data(), static_cast<std::uint32_t>(x),
                                 static_cast<std::uint32_t>(y), 0, 0) > 0;
      }
  }
  return ok;
}

bool writeTiff(const std::string& path, const Pixels& p, const Layout& l) {
  TIFF* tif = TIFFOpen(path.c_str(), l.tiffMode);
  if (tif == nullptr) return false;
  const bool ok = tiffPage(tif, p, l);
  // Closing also writes the directory, and it is done after a failed page too so that the handle
  // is released.
  TIFFClose(tif);
  return ok;
}

// Owned by writePng(), outside the function that libpng's error jump returns into, so the file can
// still be closed and the rows freed after a failure.
struct PngState {
  FILE* out = nullptr;
  std::vector<std::vector<unsigned char>> rows;
  std::vector<png_color> palette;
};

// libpng doesn't allow an error handler to return. The jump lands at the setjmp in pngInto(),
// which then frees the structures and returns false.
void pngFail(png_structp png, png_const_charp message) {
  ADD_FAILURE() << "libpng: " << message;
  png_longjmp(png, 1);
}

bool pngInto(const Pixels& p, const Layout& l, PngState& s) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, nullptr);
  png_infop info = png_create_info_struct(png);
  // Zero on the way in, 1 when pngFail() jumps back. Both pointers are set before this point and
  // not reassigned until they are destroyed, so their values still hold after the jump.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  static const int kTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                               PNG_COLOR_TYPE_RGB_ALPHA, PNG_COLOR_TYPE_PALETTE};
  png_init_io(png, s.out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height),
               p.bits, kTypes[l.colour], l.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (l.colour == Layout::palette) {
    for (std::size_t i = 0; i < l.entries[0].size(); ++i)
      s.palette.push_back({static_cast<png_byte>(l.entries[0][i]), static_cast<png_byte>(l.entries[1][i]),
                           static_cast<png_byte>(l.entries[2][i])});
    // The palette's length comes from the layout's entries, which need all three channels equally
    // long.
    png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  }
  if (l.resolutionUnit != 0)
    png_set_pHYs(png, info, static_cast<png_uint_32>(l.xres), static_cast<png_uint_32>(l.yres),
                 l.resolutionUnit == 2 ? PNG_RESOLUTION_METER : PNG_RESOLUTION_UNKNOWN);
  // The size, palette and resolution have to be set by now, because this call writes the chunks
  // that precede the pixels.
  png_write_info(png, info);
  std::vector<png_bytep> pointers;
  for (auto& row : s.rows) pointers.push_back(row.data());
  // Takes all rows at once and runs the Adam7 passes itself, so interlaced and plain files share
  // this path.
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool writePng(const std::string& path, const Pixels& p, const Layout& l) {
  PngState s;
  s.out = std::fopen(path.c_str(), "wb");
  if (s.out == nullptr) return false;
  for (int r = 0; r < p.height; ++r) s.rows.push_back(packRow(p, r, true));
  const bool ok = pngInto(p, l, s);
  // fclose comes first in the condition so that it runs even after a failed write. Its own result
  // counts, since buffered bytes may reach the disk only here.
  return std::fclose(s.out) == 0 && ok;
}

// The factor equals 1 / 257: 128 gives 0.498 and becomes 0, 129 gives 0.502 and becomes 1.
std::uint32_t round16(std::uint32_t v) { return static_cast<std::uint32_t>(std::lround(v * 255.0 / 65535.0)); }

}  // namespace

// Needs a layout for every page. The file is opened with plain "w", so the tiffMode of the layouts
// has no effect here.
bool writePages(const std::string& path, const std::vector<Pixels>& pages,
                const std::vector<Layout>& layouts) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) return false;
  bool ok = true;
  for (std::size_t i = 0; i < pages.size() && ok; ++i) {
    ok = tiffPage(tif, pages[i], layouts[i]);
    // Ends a directory only between pages; the last one is written by TIFFClose, which avoids an
    // empty directory at the end.
    if (i + 1 < pages.size()) ok = ok && TIFFWriteDirectory(tif) == 1;
  }
  TIFFClose(tif);
  return ok;
}

// The same seed gives the same raster each time. The first pixel is then set to 0 and the second
// to the top value, so both extremes occur in any image of two pixels or more; a single pixel is
// left at 0.
Pixels pattern(int width, int height, int samples, int bits, std::uint32_t seed) {
  Pixels p;
  p.width = width;
  p.height = height;
  p.samples = samples;
  p.bits = bits;
  std::uint32_t state = seed;
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                        static_cast<std::size_t>(samples);
  for (std::size_t i = 0; i < n; ++i) p.v.push_back(next(state) & top(bits));
  for (std::size_t i = 0; i < static_cast<std::size_t>(samples) && i < n; ++i) p.v[i] = 0;
  for (std::size_t i = static_cast<std::size_t>(samples); i < 2u * static_cast<std::size_t>(samples) && i < n; ++i)
    p.v[i] = top(bits);
  return p;
}

// Gives each channel 2^bits entries, one for every index a sample can hold. The generator runs on
// from channel to channel, so the three differ. entryBits decides whether a TIFF map is 8-bit or
// 16-bit in the eyes of expected().
void fillPalette(Layout& layout, int bits, int entryBits, std::uint32_t seed) {
  std::uint32_t state = seed;
  for (auto& channel : layout.entries) {
    channel.clear();
    for (std::uint32_t i = 0; i <= top(bits); ++i) channel.push_back(next(state) & top(entryBits));
  }
}

bool write(const std::string& path, const Pixels& pixels, const Layout& layout) {
  const bool ok = layout.format == Format::tiff ? writeTiff(path, pixels, layout)
                                                : writePng(path, pixels, layout);
  // Records the failure with its path here, and the return value lets a test stop as well.
  EXPECT_TRUE(ok) << "the test writer could not write " << path;
  return ok;
}

std::uint8_t expected(const Pixels& p, const Layout& l, const std::string& channel, int row, int col) {
  std::uint32_t rgb[3] = {0, 0, 0};
  int depth = p.bits;
  if (l.colour == Layout::grey || l.colour == Layout::greyAlpha) {
    std::uint32_t g = p.at(row, col, 0);
    // Inverted at the file's own depth, before any scaling: a 2-bit 1 becomes 2 and then 170.
    // Alpha is never looked at.
    if (l.whiteIsZero) g = top(p.bits) - g;
    if (p.bits < 8) {
      // Exact in integers, because 255 is a multiple of 1, 3 and 15, the top values of 1, 2 and 4
      // bits.
      g = g * 255u / top(p.bits);
      depth = 8;
    }
    return static_cast<std::uint8_t>(depth == 16 ? round16(g) : g);
  }
  if (l.colour == Layout::palette) {
    const std::uint32_t index = p.at(row, col, 0);
    for (int c = 0; c < 3; ++c) rgb[c] = l.entries[c][index];
    // A TIFF colour map is 16-bit, but one whose entries are all at most
    // 255 holds 8-bit values: libtiff's own tools take it so.
    bool eightBitMap = true;
    for (const auto& entries : l.entries)
      for (std::uint32_t v : entries) eightBitMap = eightBitMap && v <= 255;
    // For a palette the depth is that of the entries, not of the index in the pixel. PNG palette
    // entries are bytes.
    depth = l.format == Format::tiff && !eightBitMap ? 16 : 8;
  } else {
    for (int c = 0; c < 3; ++c) rgb[c] = p.at(row, col, c);
  }
  // A name other than the three colours gives the luminance, with weights in ten-thousandths and
  // 5000 added to round: pure red 255 gives 547130 / 10000 = 54. At 16 bits this sum is rounded
  // first and the reduction to 8 bits rounds again.
  std::uint32_t v = 0;
  if (channel == "red") v = rgb[0];
  else if (channel == "green") v = rgb[1];
  else if (channel == "blue") v = rgb[2];
  else v = static_cast<std::uint32_t>((2126ull * rgb[0] + 7152ull * rgb[1] + 722ull * rgb[2] + 5000ull) / 10000ull);
  return static_cast<std::uint8_t>(depth == 16 ? round16(v) : v);
}

namespace {
// Low byte first, as the "II" mark in handTiff() promises; put32() keeps that order by writing the
// low half first.
void put16(std::string& s, std::uint32_t v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>((v >> 8) & 0xff));
}
void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xffff);
  put16(s, v >> 16);
}
// High byte first, the order PNG uses for its lengths, sizes and checksums.
void putBig32(std::string& s, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xff));
}
// The length counts the data alone, while the checksum covers the type and the data. An empty IEND
// therefore has length 0 and a checksum over four bytes.
void chunk(std::string& png, const char* type, const std::string& data) {
  putBig32(png, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  png += body;
  putBig32(png, static_cast<std::uint32_t>(
                    crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}
}  // namespace

// The rows are the bytes to be compressed, each line led by its filter byte. Nothing is checked
// against the header, so the caller decides whether size, depth and data agree.
std::string handPng(std::uint32_t width, std::uint32_t height, int bitDepth, int colourType,
                    const std::string& rows) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  putBig32(header, width);
  putBig32(header, height);
  // The three zeros are the compression method, the filter method and no interlacing.
  header += {static_cast<char>(bitDepth), static_cast<char>(colourType), 0, 0, 0};
  chunk(png, "IHDR", header);
  // Room for the worst case; compress() then sets size to the length it really used, and the
  // buffer is cut to that.
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
           static_cast<uLong>(rows.size()));
  packed.resize(size);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  return png;
}

// The 8-byte header, a 2-byte entry count, 12 bytes per entry and the 4-byte link to the next
// directory. Nine entries put the data at 122.
std::uint32_t handTiffDataAt(std::size_t entries) {
  return 8 + 2 + 12 * static_cast<std::uint32_t>(entries) + 4;
}

std::string handTiff(const std::vector<Entry>& entries, const std::string& data) {
  std::string s = "II";
  put16(s, 42);
  put32(s, 8);
  const std::uint32_t dataAt = handTiffDataAt(entries.size());
  put16(s, static_cast<std::uint32_t>(entries.size()));
  for (const Entry& e : entries) {
    put16(s, e.tag);
    put16(s, e.type);
    put32(s, e.count);
    // kData stands for the place where the data begins, which depends on the number of entries, so
    // a caller needn't work it out.
    const std::uint32_t v = e.value == kData ? dataAt : e.value;
    // Type 3 is a 16-bit value: a single one sits in the first half of the 4-byte field and the
    // rest is padding. Other entries fill the field with a value or an offset.
    if (e.type == 3 && e.count == 1) {
      put16(s, v);
      put16(s, 0);
    } else {
      put32(s, v);
    }
  }
  put32(s, 0);  // no next directory
  return s + data;
}

// The tags ascend, as TIFF requires. The picture is a single strip whose offset is kData, so the
// samples have to come first in the data given to handTiff(). stripBytes is taken as it is and
// need not equal width times height.
std::vector<Entry> greyEntries(std::uint32_t width, std::uint32_t height, std::uint32_t stripBytes) {
  return {{256, 4, 1, width},  {257, 4, 1, height},      {258, 3, 1, 8},
          {259, 3, 1, 1},      {262, 3, 1, 1},           {273, 4, 1, kData},
          {277, 3, 1, 1},      {278, 4, 1, height},      {279, 4, 1, stripBytes}};
}

}  // namespace testimages
