#include "pngwrite.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "parallel.h"

namespace maps {
namespace {

// One band of rows deflated: a piece of the file's zlib stream, without
// its header, ending on a byte (a sync flush) or, the last, with the
// stream's end; and the Adler-32 of the bytes it holds.
struct Band {
  std::vector<unsigned char> deflated;
  uLong adler = 0;
  std::size_t length = 0;  // bytes before compression
};

// zlib's output, grown when the bound fell short.
class Deflater {
 public:
  explicit Deflater(std::size_t length) {
    // Large maps are written often and read rarely: zlib's fastest level,
    // rows unfiltered, 0.75 of the time of level 3 for 13 % more bytes on
    // a 2000 x 2000 film map, where filters only cost time and bytes
    // (bench/README.md). Raw deflate: the pieces make one stream.
    if (deflateInit2(&z_, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
    out_.resize(deflateBound(&z_, static_cast<uLong>(length)) + 64);
    z_.next_out = out_.data();
    z_.avail_out = static_cast<uInt>(out_.size());
  }
  ~Deflater() { deflateEnd(&z_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void take(const unsigned char* data, std::size_t n) {
    // zlib reads its input through a pointer to non-const bytes, and never writes it.
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(n);
    while (z_.avail_in > 0) {
      room();
      deflate(&z_, Z_NO_FLUSH);
    }
  }
  // Ends the piece: Z_SYNC_FLUSH (the stream goes on in the next band) or Z_FINISH.
  std::vector<unsigned char> end(int flush) {
    for (;;) {
      room();
      const int status = deflate(&z_, flush);
      if (flush == Z_FINISH ? status == Z_STREAM_END : z_.avail_out > 0) break;
    }
    out_.resize(out_.size() - z_.avail_out);
    out_.shrink_to_fit();
    return std::move(out_);
  }

 private:
  // More than six bytes of room, as a flush needs to end once.
  void room() {
    if (z_.avail_out > 6) return;
    const std::size_t used = out_.size() - z_.avail_out;
    out_.resize(out_.size() * 2);
    z_.next_out = out_.data() + used;
    z_.avail_out = static_cast<uInt>(out_.size() - used);
  }
  z_stream z_{};
  std::vector<unsigned char> out_;
};

// Rows [first, end) as the IDAT data holds them, each behind its filter
// byte (0: none), deflated into `band`.
void deflateBand(const Picture& picture, int first, int end, bool last, Band& band) {
  const std::size_t stride = static_cast<std::size_t>(picture.width) * 3;
  band.length = static_cast<std::size_t>(end - first) * (stride + 1);
  Deflater deflater(band.length);
  static const unsigned char kNoFilter = 0;
  uLong adler = adler32(0, nullptr, 0);
  for (int y = first; y < end; ++y) {
    const unsigned char* row = picture.rgb.data() + static_cast<std::size_t>(y) * stride;
    deflater.take(&kNoFilter, 1);
    deflater.take(row, stride);
    adler = adler32(adler, &kNoFilter, 1);
    adler = adler32(adler, row, static_cast<uInt>(stride));
  }
  band.deflated = deflater.end(last ? Z_FINISH : Z_SYNC_FLUSH);
  band.adler = adler;
}

// libpng's errors end the write by a longjmp back into writeChunks, without
// a line of their own (the caller says which file failed); a shortage of
// libpng's own buffers ("out of memory", "insufficient memory") is noted,
// to be told apart from a failed write. Its warnings are not the run's
// business.
[[noreturn]] void failWrite(png_structp png, png_const_charp message) {
  if (message != nullptr && std::strstr(message, "memory") != nullptr)
    *static_cast<bool*>(png_get_error_ptr(png)) = true;
  png_longjmp(png, 1);
}
void ignoreWarning(png_structp, png_const_charp) {}

const png_byte kIdat[5] = {'I', 'D', 'A', 'T', '\0'};
const png_byte kIend[5] = {'I', 'E', 'N', 'D', '\0'};

// The header, one IDAT chunk a band (the zlib header in the first, the
// stream's Adler-32 in the last) and the end; false when libpng refused.
// Nothing with a destructor lives in this frame, so that its longjmp skips
// none.
bool writeChunks(png_structp png, png_infop info, FILE* out, const Picture& picture,
                 const Band* bands, std::size_t count, uLong adler) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  // Deflate with a 32 KiB window, the fastest level (a check on 31).
  const png_byte header[2] = {0x78, 0x01};
  const png_byte trailer[4] = {static_cast<png_byte>(adler >> 24), static_cast<png_byte>(adler >> 16),
                               static_cast<png_byte>(adler >> 8), static_cast<png_byte>(adler)};
  for (std::size_t i = 0; i < count; ++i) {
    const bool first = i == 0, last = i + 1 == count;
    const std::size_t size = bands[i].deflated.size() + (first ? sizeof header : 0) +
                             (last ? sizeof trailer : 0);
    png_write_chunk_start(png, kIdat, static_cast<png_uint_32>(size));
    if (first) png_write_chunk_data(png, header, sizeof header);
    png_write_chunk_data(png, bands[i].deflated.data(), bands[i].deflated.size());
    if (last) png_write_chunk_data(png, trailer, sizeof trailer);
    png_write_chunk_end(png);
  }
  png_write_chunk(png, kIend, nullptr, 0);
  return true;
}

}  // namespace

bool writePng(FILE* out, const Picture& picture, int threads) {
  const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 3 + 1;
  const int rows = static_cast<int>(std::max<std::size_t>(1, kPngBandBytes / rowBytes));
  const int count = (picture.height + rows - 1) / rows;
  std::vector<Band> bands(static_cast<std::size_t>(count));
  frame::parallelFor(count, threads, [&](int i) {
    deflateBand(picture, i * rows, std::min(picture.height, (i + 1) * rows), i + 1 == count,
                bands[static_cast<std::size_t>(i)]);
  });
  uLong adler = adler32(0, nullptr, 0);
  for (const Band& b : bands) adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.length));

  bool noMemory = false;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &noMemory, failWrite, ignoreWarning);
  if (png == nullptr) throw std::bad_alloc();
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) noMemory = true;
  const bool written =
      info != nullptr && writeChunks(png, info, out, picture, bands.data(), bands.size(), adler);
  png_destroy_write_struct(&png, &info);
  // The caller's stage turns a shortage into its line and status.
  if (noMemory) throw std::bad_alloc();
  return written && std::ferror(out) == 0;
}

}  // namespace maps
