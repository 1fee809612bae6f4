// TIFF through libtiff: any page, grey, RGB(A) or palette, in strips
// (samples interleaved or in separate planes) or tiles (interleaved), any
// compression the library decodes.
#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "frame.h"
#include "image.h"
#include "parallel.h"

namespace filmscan {
namespace {

// The first error libtiff reported on this thread since it was cleared;
// the later ones are usually its consequences. A fixed buffer, so that the
// handler (called from inside libtiff) can never throw. Each thread that
// decodes has its own. Warnings are dropped: a scanner's private tags must
// not reach the console.
struct LibraryError {
  char text[512] = {};
  bool empty() const { return text[0] == '\0'; }
  void clear() { text[0] = '\0'; }
  void set(const char* message) {
    if (empty()) std::snprintf(text, sizeof text, "%s", message);
  }
};

LibraryError& firstError() {
  thread_local LibraryError error;
  return error;
}

void onError(const char* module, const char* format, va_list args) {
  LibraryError& e = firstError();
  if (!e.empty()) return;
  char text[400];
  std::vsnprintf(text, sizeof text, format, args);
  if (module != nullptr && *module != '\0')
    std::snprintf(e.text, sizeof e.text, "%s: %s", module, text);
  else
    std::snprintf(e.text, sizeof e.text, "%s", text);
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

// The line for what libtiff reported (`reason`, empty: none): a failure
// to get memory, or damage.
Status libraryFailure(const char* name, const char* reason) {
  if (*reason != '\0' && tellsOfMemory(reason)) return libraryOutOfMemory(name, "libtiff", reason);
  std::printf("Image %s cannot be read, libtiff reports: %s; save the scan again and check "
              "that the file is complete\n",
              name, *reason == '\0' ? "no reason given" : reason);
  return unreadableImage;
}
Status libraryFailure(const char* name) { return libraryFailure(name, firstError().text); }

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
    // The common depths as they are: a copy (libtiff has swapped 16-bit
    // samples to the host's order) and a widening.
    if (bits == 16 && !whiteIsZero) {
      std::memcpy(out, raw, static_cast<std::size_t>(n) * sizeof *out);
      return;
    }
    if (bits == 8 && !whiteIsZero) {
      for (long i = 0; i < n; ++i) out[i] = raw[i];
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

// How the pixels of an image with interleaved samples fall into pieces
// that libtiff decodes independently: its strips (the rows of one strip a
// piece) or its tiles (row by row of tiles, left to right).
struct Pieces {
  bool tiled = false;
  std::uint32_t width = 0, height = 0;
  std::uint32_t rows = 0;       // rows of a strip, or the tile length
  std::uint32_t tileWidth = 0;  // tiled only
  std::uint32_t across = 1;     // tiles across the image
  std::size_t rowBytes = 0;     // of a scanline, or of a tile's row
  std::size_t bufferBytes = 0;  // what one decode needs: a scanline or a tile
  int count = 0;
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

// The tile layout; one that cannot be taken apart into rows, or a band
// of tiles across the image above kMaxBand, is refused.
Status tilePieces(TIFF* tif, const char* name, std::uint32_t width, std::uint32_t height,
                  int bitsPerPixel, Pieces& p) {
  p.tiled = true;
  p.width = width;
  p.height = height;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &p.tileWidth);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &p.rows);
  const tmsize_t rowBytes = TIFFTileRowSize(tif);
  const tmsize_t tileBytes = TIFFTileSize(tif);
  // Tile rows laid side by side must make a scanline: whole bytes each.
  if (p.tileWidth == 0 || p.rows == 0 || rowBytes <= 0 || tileBytes <= 0 ||
      static_cast<std::uint64_t>(p.tileWidth) * static_cast<std::uint64_t>(bitsPerPixel) % 8 != 0)
    return notRead(name, "stored in tiles of an odd size");
  const std::uint64_t across = (std::uint64_t{width} + p.tileWidth - 1) / p.tileWidth;
  const std::uint64_t down = (std::uint64_t{height} + p.rows - 1) / p.rows;
  p.rowBytes = static_cast<std::size_t>(rowBytes);
  if (across * p.rowBytes * p.rows > kMaxBand ||
      static_cast<std::uint64_t>(tileBytes) < std::uint64_t{p.rowBytes} * p.rows)
    return notRead(name, "stored in tiles too large to take a band of them");
  // At most the pixels, which checkSize has held to kMaxPixels.
  p.across = static_cast<std::uint32_t>(across);
  p.count = static_cast<int>(across * down);
  p.bufferBytes = static_cast<std::size_t>(tileBytes);
  return ok;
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
        firstError().set("a strip holds fewer rows than the image says");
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

// One libtiff handle of its own on the input, for a thread that decodes
// pieces beside the caller's: the file opened again through /proc (its own
// offset, and every read still a read of the same file), unbuffered as the
// caller's stream is.
class Handle {
 public:
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (tif_ != nullptr) TIFFClose(tif_);
    if (source_.file != nullptr) std::fclose(source_.file);
  }

  // False when the file cannot be opened again or is not the image the
  // caller's handle reads (then the thread decodes nothing).
  bool open(int fd, const char* name, int page, bool rgbJpeg, const Pieces& p) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    const int own = ::open(path, O_RDONLY | O_CLOEXEC);
    if (own < 0) return false;
    source_.file = fdopen(own, "rb");
    if (source_.file == nullptr) {
      ::close(own);
      return false;
    }
    std::setvbuf(source_.file, nullptr, _IONBF, 0);
    tif_ = TIFFClientOpen(name, "rm", &source_, readProc, writeProc, seekProc, closeProc, sizeProc,
                          mapProc, unmapProc);
    if (tif_ == nullptr) return false;
    if (page > 1 && TIFFSetDirectory(tif_, static_cast<tdir_t>(page - 1)) != 1) return false;
    if (rgbJpeg && TIFFSetField(tif_, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) != 1) return false;
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif_, TIFFTAG_IMAGELENGTH, &height);
    const bool tiled = TIFFIsTiled(tif_) != 0;
    return width == p.width && height == p.height && tiled == p.tiled &&
           static_cast<std::size_t>(tiled ? TIFFTileSize(tif_) : TIFFScanlineSize(tif_)) == p.bufferBytes;
  }
  TIFF* tif() const { return tif_; }
  bool readFailed() const { return source_.failed; }

 private:
  Source source_{nullptr};
  TIFF* tif_ = nullptr;
};

// The buffers of one decoding thread.
struct PieceBuffers {
  std::vector<unsigned char> raw;
  std::vector<std::uint16_t> decoded;
  // False (nothing held) when they cannot be had.
  bool size(const Pieces& p, const Decoder& d) {
    const std::size_t across = p.tiled ? p.tileWidth : p.width;
    try {
      raw.resize(p.bufferBytes);
      decoded.resize(static_cast<std::size_t>(across) * static_cast<std::size_t>(d.layout.samples));
    } catch (const std::bad_alloc&) {
      raw = {};
      decoded = {};
      return false;
    }
    return true;
  }
};

// Decodes piece `i` through `tif` into the image's values and gives the
// range of what it wrote; false when libtiff failed or reported an error
// (in firstError()).
bool decodePiece(TIFF* tif, const Pieces& p, const Decoder& d, Channel channel, int i,
                 PieceBuffers& b, Image& image, ValueRange& range) {
  const auto width = static_cast<std::size_t>(p.width);
  if (!p.tiled) {
    const std::uint32_t top = static_cast<std::uint32_t>(i) * p.rows;
    const std::uint32_t end = std::min(p.height, top + p.rows);
    for (std::uint32_t r = top; r < end; ++r) {
      if (TIFFReadScanline(tif, b.raw.data(), r, 0) < 0 || !firstError().empty()) return false;
      d.row(b.raw.data(), image.width, b.decoded.data());
      range.add(convertRow(d.layout, b.decoded.data(), image.width, channel,
                           image.value.data() + r * width));
    }
    return true;
  }
  const std::uint32_t x = static_cast<std::uint32_t>(i) % p.across * p.tileWidth;
  const std::uint32_t y = static_cast<std::uint32_t>(i) / p.across * p.rows;
  if (TIFFReadTile(tif, b.raw.data(), x, y, 0, 0) < 0 || !firstError().empty()) return false;
  const int w = static_cast<int>(std::min(p.tileWidth, p.width - x));
  const std::uint32_t rows = std::min(p.rows, p.height - y);
  for (std::uint32_t k = 0; k < rows; ++k) {
    d.row(b.raw.data() + k * p.rowBytes, w, b.decoded.data());
    range.add(convertRow(d.layout, b.decoded.data(), w, channel,
                         image.value.data() + (y + k) * width + x));
  }
  return true;
}

// Decodes every piece: up to `threads` threads, the caller's handle and one
// of their own for each further thread. The values do not depend on the
// split; the first piece in the file's order that fails decides the
// report, as if they were decoded one after the other. A thread or handle
// that cannot be had, or a handle that runs out of memory, leaves its
// pieces to the caller's handle after the threads have ended, when only
// that handle runs out of memory for good. A read error of any handle is a read
// error of the file.
Status decodePieces(TIFF* tif, Source& in, const char* name, int page, bool rgbJpeg,
                    const Pieces& p, const Decoder& d, Channel channel, int threads, Image& image) {
  enum : unsigned char { pending, done };
  std::vector<unsigned char> state(static_cast<std::size_t>(p.count), pending);
  std::vector<ValueRange> ranges(static_cast<std::size_t>(p.count));
  std::atomic<int> next{0};
  std::atomic<int> failedAt{p.count};  // the first piece known to fail
  std::atomic<bool> readFailed{false};
  LibraryError failure;
  std::mutex failureLock;
  auto fail = [&](int i) {
    std::lock_guard<std::mutex> hold(failureLock);
    if (i >= failedAt.load()) return;
    failedAt = i;
    failure.clear();
    failure.set(firstError().text);
  };
  PieceBuffers mine;  // the caller's handle's
  // Its own handle for every slot but the first (opened even when the
  // others have left it no piece, so that a run makes the same reads of the
  // file whichever thread is quickest); pieces until none is left.
  auto slot = [&](int t) {
    Handle other;
    TIFF* handle = tif;
    if (t > 0) {
      const bool opened = other.open(fileno(in.file), name, page, rgbJpeg, p);
      if (other.readFailed()) readFailed = true;
      if (!opened) return;
      handle = other.tif();
    }
    PieceBuffers theirs;
    if (t > 0 && !theirs.size(p, d)) return;
    PieceBuffers& buffers = t > 0 ? theirs : mine;
    for (int i = next++; i < p.count && i < failedAt.load(); i = next++) {
      firstError().clear();
      ValueRange range;
      const bool good = decodePiece(handle, p, d, channel, i, buffers, image, range);
      if (t > 0 && other.readFailed()) readFailed = true;
      if (good) {
        ranges[static_cast<std::size_t>(i)] = range;
        state[static_cast<std::size_t>(i)] = done;
      } else if (tellsOfMemory(firstError().text)) {
        // This piece and the rest of this slot's wait for the caller's
        // handle, once the other threads have ended.
        return;
      } else {
        fail(i);
      }
    }
  };
  // The caller's buffers, and libtiff's own of its handle, are had first,
  // on the first piece: what the other threads take later cannot starve
  // the handle that finishes their pieces when they cannot.
  if (!mine.size(p, d)) {
    std::printf("Not enough memory for decoding image %s of %d x %d pixels: close other "
                "programs or crop it in the scanner\n",
                name, image.width, image.height);
    return imageTooLarge;
  }
  firstError().clear();
  if (decodePiece(tif, p, d, channel, 0, mine, image, ranges[0])) state[0] = done;
  else fail(0);
  next = 1;
  int slots = std::max(1, std::min(threads, p.count - 1));
  // A further handle reads through a descriptor of its own, which only a
  // regular file on disk has (not a stream in memory).
  struct stat info {};
  const int fd = fileno(in.file);
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) slots = 1;
  if (failedAt.load() > 0) frame::parallelFor(slots, slots, slot);
  if (readFailed) in.failed = true;
  // What no thread did, on the caller's handle, in order.
  for (int i = 0; i < failedAt.load(); ++i) {
    if (state[static_cast<std::size_t>(i)] == done) continue;
    firstError().clear();
    if (!decodePiece(tif, p, d, channel, i, mine, image, ranges[static_cast<std::size_t>(i)])) {
      fail(i);
      break;
    }
    state[static_cast<std::size_t>(i)] = done;
  }
  if (failedAt.load() < p.count) return libraryFailure(name, failure.text);
  for (const ValueRange& r : ranges) image.range.add(r);
  return ok;
}

Status decodeTiff(Source& in, const char* name, Channel channel, Image& image, int page,
                  int threads) {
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
  Pieces pieces;
  PlaneRows planes;
  if (tiled) {
    status = tilePieces(tif, name, width, height, samples * bits, pieces);
    if (status != ok) return status;
  } else if (separate) {
    status = planes.start(tif, name, width, height, samples, bits);
    if (status != ok) return status;
  } else {
    const tmsize_t lineSize = TIFFScanlineSize(tif);
    const long need = (static_cast<long>(width) * samples * bits + 7) / 8;
    if (lineSize < need) return libraryFailure(name);
    pieces.width = width;
    pieces.height = height;
    pieces.rows = height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &pieces.rows);
    if (pieces.rows == 0 || pieces.rows > height) pieces.rows = height;
    pieces.rowBytes = pieces.bufferBytes = static_cast<std::size_t>(lineSize);
    pieces.count = static_cast<int>((height + pieces.rows - 1) / pieces.rows);
  }
  status = allocatePixels(image, name);
  if (status != ok) return status;
  if (!separate)
    return decodePieces(tif, in, name, page, photometric == PHOTOMETRIC_YCBCR, pieces, d, channel,
                        threads, image);
  std::vector<std::uint16_t> decoded(static_cast<std::size_t>(width) *
                                     static_cast<std::size_t>(d.layout.samples));
  for (std::uint32_t r = 0; r < height; ++r) {
    const unsigned char* raw = planes.row(tif, r);
    if (raw == nullptr || !firstError().empty()) return libraryFailure(name);
    d.row(raw, image.width, decoded.data());
    image.range.add(convertRow(d.layout, decoded.data(), image.width, channel,
                               image.value.data() + static_cast<std::size_t>(r) * width));
  }
  return ok;
}

}  // namespace

Status readTiff(FILE* in, const char* name, Channel channel, Image& image, int page, int threads) {
  Source source{in};
  Status status = ok;
  try {
    status = decodeTiff(source, name, channel, image, page, threads);
  } catch (const std::bad_alloc&) {
    // A buffer of the directory or of the decoding that grows with the file.
    if (!source.failed) {
      std::printf("Not enough memory for decoding image %s: close other programs or crop it in "
                  "the scanner\n",
                  name);
    }
    status = imageTooLarge;
  }
  if (source.failed) return static_cast<Status>(frame::failReading(name));
  return status;
}

}  // namespace filmscan
