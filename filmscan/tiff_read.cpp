// TIFF through libtiff: any page, grey, RGB(A) or palette, in strips
// (samples interleaved or in separate planes) or tiles (interleaved), any
// compression the library decodes.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "frame.h"
#include "image.h"

namespace filmscan {
namespace {

// The first error libtiff reported since the file was opened; the later
// ones are usually its consequences. Warnings are dropped: a scanner's
// private tags must not reach the console.
std::string& firstError() {
  static std::string message;
  return message;
}

void onError(const char* module, const char* format, va_list args) {
  if (!firstError().empty()) return;
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  firstError() = module != nullptr && *module != '\0' ? std::string(module) + ": " + text : text;
}

void onWarning(const char*, const char*, va_list) {}

// libtiff reads through the caller's stream (a file or, in the fuzz
// target, memory), so the frame keeps owning it. A read error is noted here:
// libtiff seeks and reads again after a short read and may then succeed, and
// the stream's own error flag does not outlive that.
struct Source {
  FILE* file;
  bool failed = false;
};

tmsize_t readProc(thandle_t h, void* buffer, tmsize_t size) {
  Source& s = *static_cast<Source*>(h);
  const std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(size), s.file);
  if (got < static_cast<std::size_t>(size) && std::ferror(s.file) != 0) s.failed = true;
  return static_cast<tmsize_t>(got);
}
tmsize_t writeProc(thandle_t, void*, tmsize_t) { return -1; }
toff_t seekProc(thandle_t h, toff_t offset, int whence) {
  FILE* f = static_cast<Source*>(h)->file;
  if (offset > static_cast<toff_t>(INT64_MAX) || fseeko(f, static_cast<off_t>(offset), whence) != 0)
    return static_cast<toff_t>(-1);
  return static_cast<toff_t>(ftello(f));
}
int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t h) {
  FILE* f = static_cast<Source*>(h)->file;
  const off_t at = ftello(f);
  if (fseeko(f, 0, SEEK_END) != 0) return 0;
  const off_t size = ftello(f);
  fseeko(f, at, SEEK_SET);
  return size < 0 ? 0 : static_cast<toff_t>(size);
}
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

// The few tags of one directory read straight from the file, as stored,
// to hold libtiff's reading against: it refuses a huge declared size only
// once it sizes the strips (as unreadable, not too large), and it reads a
// palette image whose colour map it cannot read in full as grey, with no
// more than a warning.
struct RawDirectory {
  bool found = false;  // the directory could be read
  bool hasWidth = false, hasHeight = false, hasPhotometric = false;
  std::uint64_t width = 0, height = 0, photometric = 0;
  std::uint64_t next = 0;  // the next directory's offset, 0 none
};

class RawReader {
 public:
  explicit RawReader(Source& in) : in_(in) {}

  // Reads the header; false for none of a TIFF's.
  bool start() {
    unsigned char h[16] = {};
    if (!at(0, h, 8)) return false;
    bigEndian_ = h[0] == 'M';
    big_ = number(h + 2, 2) == 43;
    if (big_ && !at(8, h + 8, 8)) return false;
    first_ = big_ ? number(h + 8, 8) : number(h + 4, 4);
    return true;
  }
  std::uint64_t first() const { return first_; }

  RawDirectory read(std::uint64_t offset) {
    RawDirectory d;
    const std::size_t countBytes = big_ ? 8 : 2, entryBytes = big_ ? 20 : 12;
    unsigned char c[8] = {};
    if (offset == 0 || !at(offset, c, countBytes)) return d;
    const std::uint64_t count = number(c, countBytes);
    if (count > 4096) return d;  // beyond any real directory: left to libtiff
    // The entries and the next directory's offset behind them.
    std::vector<unsigned char> e(static_cast<std::size_t>(count) * entryBytes + (big_ ? 8 : 4));
    if (!at(offset + countBytes, e.data(), e.size())) return d;
    d.found = true;
    for (std::uint64_t i = 0; i < count; ++i) {
      const unsigned char* p = e.data() + i * entryBytes;
      const std::uint64_t tag = number(p, 2), type = number(p + 2, 2);
      const std::uint64_t n = big_ ? number(p + 4, 8) : number(p + 4, 4);
      const unsigned char* value = p + (big_ ? 12 : 8);
      // One inline integer: (S)BYTE, (S)SHORT, (S)LONG or (BigTIFF) LONG8.
      const std::size_t bytes = type == 1 || type == 6   ? 1
                                : type == 3 || type == 8 ? 2
                                : type == 4 || type == 9 ? 4
                                : type == 16 && big_     ? 8
                                                         : 0;
      if (n != 1 || bytes == 0) continue;
      const std::uint64_t v = number(value, bytes);
      if (tag == 256) d.hasWidth = true, d.width = v;
      if (tag == 257) d.hasHeight = true, d.height = v;
      if (tag == 262) d.hasPhotometric = true, d.photometric = v;
    }
    d.next = number(e.data() + count * entryBytes, big_ ? 8 : 4);
    return d;
  }

 private:
  bool at(std::uint64_t offset, unsigned char* buffer, std::size_t size) {
    if (seekProc(&in_, offset, SEEK_SET) != offset) return false;
    return readProc(&in_, buffer, static_cast<tmsize_t>(size)) == static_cast<tmsize_t>(size);
  }
  std::uint64_t number(const unsigned char* p, std::size_t size) const {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < size; ++i) v |= std::uint64_t{p[bigEndian_ ? size - 1 - i : i]} << (8 * i);
    return v;
  }

  Source& in_;
  bool bigEndian_ = false, big_ = false;
  std::uint64_t first_ = 0;
};

class TiffGuard {
 public:
  explicit TiffGuard(TIFF* t) : tif_(t) {}
  ~TiffGuard() {
    if (tif_ != nullptr) TIFFClose(tif_);
  }
  TiffGuard(const TiffGuard&) = delete;
  TiffGuard& operator=(const TiffGuard&) = delete;

 private:
  TIFF* tif_;
};

Status libraryFailure(const char* name) {
  const std::string& reason = firstError().empty() ? std::string("no reason given") : firstError();
  std::printf("Image %s cannot be read, libtiff reports: %s; save the scan again and check "
              "that the file is complete\n",
              name, reason.c_str());
  return unreadableImage;
}

Status colourMapDamaged(const char* name) {
  std::printf("Image %s has a damaged colour map (ColorMap): libtiff cannot read all of its "
              "entries, so its pixels have no values; save the scan again and check that the "
              "file is complete\n",
              name);
  return unreadableImage;
}

Status notRead(const char* name, const char* what) {
  std::printf("Image %s is %s, which is not read: save the scan as grey, RGB or palette TIFF "
              "with 8 or 16 bits per sample\n",
              name, what);
  return unreadableImage;
}

// The decoded pixels of one row in the layout of RowLayout.
struct Decoder {
  int bits = 8;          // as stored
  int samples = 1;       // per pixel as stored
  bool whiteIsZero = false;
  const std::uint16_t* map[3] = {nullptr, nullptr, nullptr};  // palette, 16-bit entries
  std::vector<std::uint16_t> widened[3];  // the palette's entries when it holds 8-bit values
  RowLayout layout;

  Decoder() = default;
  Decoder(const Decoder&) = delete;  // map may point into widened
  Decoder& operator=(const Decoder&) = delete;

  // The palette of 2^bits entries. A 16-bit colour map none of whose
  // entries is above 255 was written with 8-bit values (as some writers
  // do); libtiff's own tools then take it as 8-bit, and so is it read here:
  // each entry v stands for v * 257 of 16 bits, which turns back into v.
  void setPalette(const std::uint16_t* r, const std::uint16_t* g, const std::uint16_t* b) {
    const std::size_t entries = std::size_t{1} << bits;
    const std::uint16_t* given[3] = {r, g, b};
    bool eightBit = true;
    for (const std::uint16_t* channel : given)
      for (std::size_t i = 0; i < entries; ++i) eightBit = eightBit && channel[i] <= 255;
    for (int c = 0; c < 3; ++c) {
      map[c] = given[c];
      if (!eightBit) continue;
      widened[c].assign(given[c], given[c] + entries);
      for (std::uint16_t& v : widened[c]) v = static_cast<std::uint16_t>(v * 257u);
      map[c] = widened[c].data();
    }
  }

  void row(const unsigned char* raw, int width, std::uint16_t* out) const {
    const long n = static_cast<long>(width) * samples;
    if (map[0] != nullptr) {
      for (long i = 0; i < width; ++i) {
        const unsigned index = sampleAt(raw, i);
        out[3 * i] = map[0][index];
        out[3 * i + 1] = map[1][index];
        out[3 * i + 2] = map[2][index];
      }
      return;
    }
    const unsigned top = (1u << bits) - 1u;
    for (long i = 0; i < n; ++i) {
      unsigned v = sampleAt(raw, i);
      if (whiteIsZero) v = top - v;
      // Fewer than 8 bits are spread over 0..255 (1, 2 and 4 divide 8 evenly).
      if (bits < 8) v = v * 255u / top;
      out[i] = static_cast<std::uint16_t>(v);
    }
  }

  unsigned sampleAt(const unsigned char* raw, long i) const {
    if (bits == 16) {
      std::uint16_t v;
      std::memcpy(&v, raw + 2 * i, sizeof v);  // libtiff has swapped it to host order
      return v;
    }
    if (bits == 8) return raw[i];
    const long bit = i * bits;
    return (raw[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1u);
  }
};

// The largest band of tiles or strips held to take rows out of it.
constexpr std::uint64_t kMaxBand = std::uint64_t{1} << 28;

// Sizes the two buffers of a band of `what` ("tiles", "strips"); a failed
// allocation prints its line and gives imageTooLarge.
Status sizeBand(std::vector<unsigned char>& first, std::size_t firstBytes,
                std::vector<unsigned char>& second, std::size_t secondBytes, const char* what,
                const char* name) {
  try {
    first.resize(firstBytes);
    second.resize(secondBytes);
  } catch (const std::bad_alloc&) {
    std::printf("Not enough memory for a band of %s of image %s: crop it in the scanner\n", what,
                name);
    return imageTooLarge;
  }
  return ok;
}

// The rows of a tiled image, one band of tiles across the image at a time.
class TileRows {
 public:
  // Reads the tile layout and sizes the band; a layout that cannot be
  // taken apart into rows, or a band above kMaxBand, is refused.
  Status start(TIFF* tif, const char* name, std::uint32_t width, int bitsPerPixel);
  // Row `r` as the bytes of a scanline, or null when a tile cannot be read.
  const unsigned char* row(TIFF* tif, std::uint32_t r);

 private:
  std::uint32_t width_ = 0, tileWidth_ = 0, tileLength_ = 0;
  std::size_t tileRowBytes_ = 0, lineBytes_ = 0;
  std::uint32_t bandTop_ = UINT32_MAX;
  std::vector<unsigned char> tile_, band_;
};

// The rows of an image whose samples lie in separate planes, one strip per
// plane and band of rows at a time, interleaved into a scanline.
class PlaneRows {
 public:
  // Sizes the strips of one band; samples of fewer than 8 bits, or a band
  // above kMaxBand, are refused.
  Status start(TIFF* tif, const char* name, std::uint32_t width, std::uint32_t height, int samples,
               int bits);
  // Row `r` as a scanline of interleaved samples, or null when a strip
  // cannot be read (or holds fewer rows than it must).
  const unsigned char* row(TIFF* tif, std::uint32_t r);

 private:
  std::uint32_t width_ = 0, height_ = 0, rowsPerStrip_ = 0;
  int samples_ = 0, bytes_ = 0;
  std::size_t planeLine_ = 0, stripBytes_ = 0;
  std::uint32_t bandTop_ = UINT32_MAX;
  std::vector<unsigned char> planes_, line_;
};

bool oneOf(int v, std::initializer_list<int> allowed) {
  for (int a : allowed)
    if (v == a) return true;
  return false;
}

Status TileRows::start(TIFF* tif, const char* name, std::uint32_t width, int bitsPerPixel) {
  width_ = width;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth_);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength_);
  const tmsize_t rowBytes = TIFFTileRowSize(tif);
  const tmsize_t tileBytes = TIFFTileSize(tif);
  // Tile rows laid side by side must make a scanline: whole bytes each.
  if (tileWidth_ == 0 || tileLength_ == 0 || rowBytes <= 0 || tileBytes <= 0 ||
      static_cast<std::uint64_t>(tileWidth_) * static_cast<std::uint64_t>(bitsPerPixel) % 8 != 0)
    return notRead(name, "stored in tiles of an odd size");
  const std::uint64_t across = (std::uint64_t{width} + tileWidth_ - 1) / tileWidth_;
  tileRowBytes_ = static_cast<std::size_t>(rowBytes);
  if (across * tileRowBytes_ * tileLength_ > kMaxBand ||
      static_cast<std::uint64_t>(tileBytes) < std::uint64_t{tileRowBytes_} * tileLength_)
    return notRead(name, "stored in tiles too large to take a band of them");
  lineBytes_ = static_cast<std::size_t>(across) * tileRowBytes_;
  return sizeBand(tile_, static_cast<std::size_t>(tileBytes), band_, lineBytes_ * tileLength_, "tiles",
                  name);
}

const unsigned char* TileRows::row(TIFF* tif, std::uint32_t r) {
  const std::uint32_t top = r / tileLength_ * tileLength_;
  if (top != bandTop_) {
    bandTop_ = UINT32_MAX;
    for (std::uint32_t x = 0, i = 0; x < width_; x += tileWidth_, ++i) {
      if (TIFFReadTile(tif, tile_.data(), x, top, 0, 0) < 0) return nullptr;
      for (std::uint32_t k = 0; k < tileLength_; ++k)
        std::memcpy(band_.data() + k * lineBytes_ + i * tileRowBytes_, tile_.data() + k * tileRowBytes_,
                    tileRowBytes_);
    }
    bandTop_ = top;
  }
  return band_.data() + static_cast<std::size_t>(r - top) * lineBytes_;
}

Status PlaneRows::start(TIFF* tif, const char* name, std::uint32_t width, std::uint32_t height,
                        int samples, int bits) {
  if (bits < 8) return notRead(name, "of samples below 8 bits in separate planes");
  width_ = width;
  height_ = height;
  samples_ = samples;
  bytes_ = bits / 8;
  rowsPerStrip_ = height;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip_);
  if (rowsPerStrip_ == 0 || rowsPerStrip_ > height) rowsPerStrip_ = height;
  planeLine_ = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytes_);
  stripBytes_ = planeLine_ * rowsPerStrip_;
  if (static_cast<std::uint64_t>(stripBytes_) * static_cast<std::uint64_t>(samples) > kMaxBand)
    return notRead(name, "stored in strips too large to take a band of them");
  return sizeBand(planes_, stripBytes_ * static_cast<std::size_t>(samples), line_,
                  planeLine_ * static_cast<std::size_t>(samples), "strips", name);
}

const unsigned char* PlaneRows::row(TIFF* tif, std::uint32_t r) {
  const std::uint32_t top = r / rowsPerStrip_ * rowsPerStrip_;
  if (top != bandTop_) {
    bandTop_ = UINT32_MAX;
    const std::size_t need = planeLine_ * std::min(rowsPerStrip_, height_ - top);
    for (int s = 0; s < samples_; ++s) {
      unsigned char* plane = planes_.data() + static_cast<std::size_t>(s) * stripBytes_;
      const tmsize_t got = TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, top, static_cast<std::uint16_t>(s)),
                                                plane, static_cast<tmsize_t>(stripBytes_));
      if (got < 0 || static_cast<std::size_t>(got) < need) {
        if (firstError().empty()) firstError() = "a strip holds fewer rows than the image says";
        return nullptr;
      }
    }
    bandTop_ = top;
  }
  const std::size_t at = static_cast<std::size_t>(r - top) * planeLine_;
  const auto bytes = static_cast<std::size_t>(bytes_);
  for (std::size_t i = 0; i < width_; ++i)
    for (int s = 0; s < samples_; ++s)
      std::memcpy(line_.data() + (i * static_cast<std::size_t>(samples_) + static_cast<std::size_t>(s)) * bytes,
                  planes_.data() + static_cast<std::size_t>(s) * stripBytes_ + at + i * bytes, bytes);
  return line_.data();
}

Resolution resolutionOf(TIFF* tif) {
  Resolution r;
  float x = 0.0f, y = 0.0f;
  std::uint16_t unit = RESUNIT_INCH;
  if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) || !TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y))
    return r;
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  if (unit == RESUNIT_INCH) r.unit = Resolution::inch;
  else if (unit == RESUNIT_CENTIMETER) r.unit = Resolution::centimetre;
  else return r;
  r.x = x;
  r.y = y;
  return r;
}

Status decodeTiff(Source& in, const char* name, Channel channel, Image& image, int page) {
  TIFFSetErrorHandler(onError);
  TIFFSetWarningHandler(onWarning);
  firstError().clear();
  // The declared size, before libtiff sizes any strip of it.
  RawReader file(in);
  if (file.start() && page <= 65535) {
    RawDirectory dir;
    std::uint64_t at = file.first();
    for (int p = 1; p <= page && at != 0; ++p, at = dir.next) dir = file.read(at);
    if (dir.found && dir.hasWidth && dir.hasHeight) {
      const Status status = checkSize(dir.width, dir.height, name);
      if (status != ok) return status;
    }
  }
  std::rewind(in.file);
  TIFF* tif = TIFFClientOpen(name, "rm", &in, readProc, writeProc, seekProc, closeProc, sizeProc,
                             mapProc, unmapProc);
  if (tif == nullptr) return libraryFailure(name);
  TiffGuard guard(tif);
  // Pages beyond the first are the directories behind it.
  const tdir_t pages = TIFFNumberOfDirectories(tif);
  image.pages = pages < 1 ? 1 : static_cast<int>(pages);
  image.page = page;
  if (page > image.pages) return noSuchPage(name, page, image.pages);
  if (page > 1 && TIFFSetDirectory(tif, static_cast<tdir_t>(page - 1)) != 1) return libraryFailure(name);
  // The page as stored; libtiff seeks before each read, so reading it here
  // moves nothing it relies on.
  const RawDirectory stored = file.read(TIFFCurrentDirOffset(tif));

  std::uint32_t width = 0, height = 0;
  std::uint16_t bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
  std::uint16_t photometric = 0;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height))
    return libraryFailure(name);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) || (stored.found && !stored.hasPhotometric))
    return notRead(name, "an image without a colour kind (PhotometricInterpretation)");
  // libtiff takes a palette image whose colour map it cannot read (cut, or
  // of a wrong count or type) for grey, and says so only in a warning.
  if (stored.found && stored.photometric != photometric) {
    if (stored.photometric == PHOTOMETRIC_PALETTE) return colourMapDamaged(name);
    std::printf("Image %s is damaged: it says colour kind %llu (PhotometricInterpretation), which "
                "libtiff cannot keep and reads as %u; save the scan again and check that the file "
                "is complete\n",
                name, static_cast<unsigned long long>(stored.photometric), unsigned{photometric});
    return unreadableImage;
  }

  Decoder d;
  d.bits = bits;
  d.samples = samples;
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      if (!oneOf(bits, {1, 2, 4, 8, 16})) return notRead(name, "grey of an odd bit depth");
      d.whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
      image.kind = samples > 1 ? "grey with alpha" : "grey";
      d.layout = {samples, false, bits == 16 ? 16 : 8};
      break;
    case PHOTOMETRIC_RGB:
      if (samples < 3 || !oneOf(bits, {8, 16})) return notRead(name, "RGB of an odd layout");
      image.kind = samples > 3 ? "RGBA" : "RGB";
      d.layout = {samples, true, bits};
      break;
    case PHOTOMETRIC_PALETTE: {
      if (samples != 1 || !oneOf(bits, {1, 2, 4, 8})) return notRead(name, "a palette of an odd layout");
      std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
      if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b))
        return notRead(name, "a palette image without its palette (ColorMap)");
      d.setPalette(r, g, b);
      image.kind = "palette";
      d.layout = {3, true, 16};
      break;
    }
    case PHOTOMETRIC_YCBCR: {
      // What a scanner's "TIFF with JPEG compression" stores: libjpeg turns
      // it back into RGB on reading.
      std::uint16_t compression = COMPRESSION_NONE;
      TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
      if (compression != COMPRESSION_JPEG || samples != 3 || bits != 8)
        return notRead(name, "YCbCr that is not JPEG-compressed");
      if (TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) != 1) return libraryFailure(name);
      image.kind = "RGB (JPEG YCbCr)";
      d.layout = {3, true, 8};
      break;
    }
    default:
      return notRead(name, "of a colour kind other than grey, RGB or palette");
  }
  if (samples > 16) return notRead(name, "of more than 16 samples per pixel");
  if (format != SAMPLEFORMAT_UINT) return notRead(name, "of samples that are no unsigned integers");
  const bool separate = samples > 1 && planar == PLANARCONFIG_SEPARATE;
  if (separate && TIFFIsTiled(tif)) return notRead(name, "stored in tiles of separate colour planes");

  Status status = checkSize(width, height, name);
  if (status != ok) return status;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.format = "TIFF";
  image.bits = bits;
  image.colour = d.layout.colour;
  image.resolution = resolutionOf(tif);
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  image.orientation = orientation;
  // What the directory reading complained about and survived is no damage
  // of the pixels; from here on any report is.
  firstError().clear();

  const bool tiled = TIFFIsTiled(tif) != 0;
  TileRows tiles;
  PlaneRows planes;
  std::vector<unsigned char> line;
  if (tiled) {
    status = tiles.start(tif, name, width, samples * bits);
    if (status != ok) return status;
  } else if (separate) {
    status = planes.start(tif, name, width, height, samples, bits);
    if (status != ok) return status;
  } else {
    const tmsize_t lineSize = TIFFScanlineSize(tif);
    const long need = (static_cast<long>(width) * samples * bits + 7) / 8;
    if (lineSize < need) return libraryFailure(name);
    line.resize(static_cast<std::size_t>(lineSize));
  }
  status = allocatePixels(image, name);
  if (status != ok) return status;
  std::vector<std::uint16_t> decoded(static_cast<std::size_t>(width) *
                                     static_cast<std::size_t>(d.layout.samples));
  for (std::uint32_t r = 0; r < height; ++r) {
    const unsigned char* raw = nullptr;
    if (tiled) raw = tiles.row(tif, r);
    else if (separate) raw = planes.row(tif, r);
    else if (TIFFReadScanline(tif, line.data(), r, 0) >= 0) raw = line.data();
    if (raw == nullptr || !firstError().empty()) return libraryFailure(name);
    d.row(raw, image.width, decoded.data());
    convertRow(d.layout, decoded.data(), image.width, channel,
               image.value.data() + static_cast<std::size_t>(r) * width);
  }
  return ok;
}

}  // namespace

Status readTiff(FILE* in, const char* name, Channel channel, Image& image, int page) {
  Source source{in};
  const Status status = decodeTiff(source, name, channel, image, page);
  if (source.failed) return static_cast<Status>(frame::failReading(name));
  return status;
}

}  // namespace filmscan
