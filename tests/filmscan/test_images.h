// Test images written straight through libtiff and libpng (or by hand, byte
// by byte), independently of filmscan's readers, and the values a correct
// conversion gives for them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testimages {

// Stored samples, rows from the top, `samples` per pixel, each from 0 to
// 2^bits - 1 (for palette images: the indices).
struct Pixels {
  int width = 0;
  int height = 0;
  int samples = 1;
  int bits = 8;
  std::vector<std::uint32_t> v;
  std::uint32_t at(int row, int col, int sample) const {
    return v[(static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
              static_cast<std::size_t>(col)) * static_cast<std::size_t>(samples) +
             static_cast<std::size_t>(sample)];
  }
};

// Values spread over the whole range, from a fixed pseudo-random stream;
// the first pixels hold 0 and the top value so both ends come up.
Pixels pattern(int width, int height, int samples, int bits, std::uint32_t seed);

enum class Format { tiff, png };

// What a file stores besides its samples.
struct Layout {
  Format format = Format::tiff;
  enum Colour { grey, greyAlpha, rgb, rgba, palette } colour = grey;
  bool whiteIsZero = false;  // TIFF grey stored as PhotometricInterpretation 0
  bool interlaced = false;   // PNG Adam7
  int compression = 1;       // TIFF Compression tag (1 none, 5 LZW, 8 deflate)
  bool jpeg = false;         // TIFF RGB stored as JPEG-compressed YCbCr (lossy)
  int tile = 0;              // TIFF tiles of tile x tile pixels (a multiple of 16), 0 strips
  bool planes = false;       // TIFF samples in separate planes (8 or 16 bits, strips)
  // Palette entries r, g, b (16-bit for TIFF, 8-bit for PNG), 2^bits each.
  std::vector<std::uint32_t> entries[3];
  // Resolution: TIFF unit 0 (no tags), 1 none, 2 inch, 3 cm; PNG unit 0
  // (no pHYs), 1 unknown, 2 metre.
  int resolutionUnit = 0;
  double xres = 0.0, yres = 0.0;
  int orientation = 0;  // TIFF Orientation tag; 0 none
  // libtiff's mode: "w" the host's byte order, "wb" big-endian, "w8" and
  // "wb8" the same as BigTIFF.
  const char* tiffMode = "w";
};

// The palette of a test: entries spread over the range from a fixed stream.
void fillPalette(Layout& layout, int bits, int entryBits, std::uint32_t seed);

// Writes the image to `path`; false (with a failed test) when the library
// refused it.
bool write(const std::string& path, const Pixels& pixels, const Layout& layout);
// A TIFF of several pages, one directory each.
bool writePages(const std::string& path, const std::vector<Pixels>& pages,
                const std::vector<Layout>& layouts);

// The 8-bit value the file's pixel gives through `channel` ("grey", "red",
// "green", "blue", "luminance"), computed from the stored samples by the
// formulas of the format: 16-bit values round to v * 255 / 65535 (a TIFF
// colour map of values up to 255 holds 8-bit values), fewer
// than 8 bits spread to v * 255 / (2^bits - 1), white-is-zero turned over,
// luminance (2126 R + 7152 G + 722 B) / 10000 rounded, at the stored depth.
std::uint8_t expected(const Pixels& pixels, const Layout& layout, const std::string& channel,
                      int row, int col);

// A TIFF made by hand: little-endian, one directory of `entries` (sorted by
// tag, as written), then `data`. An entry whose value is kData points at
// the data.
struct Entry {
  std::uint16_t tag;
  std::uint16_t type;  // 3 SHORT, 4 LONG, 5 RATIONAL
  std::uint32_t count;
  std::uint32_t value;
};
constexpr std::uint32_t kData = 0xffffffffu;
std::string handTiff(const std::vector<Entry>& entries, const std::string& data);
// Where handTiff puts the data behind a directory of `entries` entries.
std::uint32_t handTiffDataAt(std::size_t entries);

// The entries of a plain uncompressed 8-bit grey image of width x height in
// one strip of `stripBytes` bytes.
std::vector<Entry> greyEntries(std::uint32_t width, std::uint32_t height, std::uint32_t stripBytes);

// A PNG made by hand: the signature, IHDR with these values, one IDAT of
// `rows` (the filter bytes included) compressed by zlib, IEND; every chunk
// with its correct CRC, so only what the values say is wrong.
std::string handPng(std::uint32_t width, std::uint32_t height, int bitDepth, int colourType,
                    const std::string& rows);

}  // namespace testimages
