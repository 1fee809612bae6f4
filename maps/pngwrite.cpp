#include "pngwrite.h"

#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace maps {
namespace {

// libpng's errors end the write by a longjmp back into writeRows, without
// a line of their own (the caller says which file failed); a shortage of
// libpng's or zlib's own buffers ("out of memory", "insufficient memory") is
// noted, to be told apart from a failed write. Its warnings are not the
// run's business.
[[noreturn]] void failWrite(png_structp png, png_const_charp message) {
  if (message != nullptr && std::strstr(message, "memory") != nullptr)
    *static_cast<bool*>(png_get_error_ptr(png)) = true;
  png_longjmp(png, 1);
}
void ignoreWarning(png_structp, png_const_charp) {}

// The rows written with `png`; false when libpng refused. Nothing with a
// destructor lives in this frame, so that its longjmp skips none.
bool writeRows(png_structp png, png_infop info, FILE* out, const Picture& picture,
               png_bytep* rows) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  // Large maps are written often and read rarely: rows unfiltered and
  // zlib's fastest level, 0.75 of the time of level 3 for 13 % more bytes
  // on a 2000 x 2000 film map, where filters only cost time and bytes
  // (bench/README.md).
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

}  // namespace

bool writePng(FILE* out, const Picture& picture) {
  std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height));
  const std::size_t stride = static_cast<std::size_t>(picture.width) * 3;
  for (std::size_t y = 0; y < rows.size(); ++y)
    rows[y] = const_cast<png_bytep>(picture.rgb.data() + y * stride);
  bool noMemory = false;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &noMemory, failWrite, ignoreWarning);
  if (png == nullptr) throw std::bad_alloc();
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) noMemory = true;
  const bool written = info != nullptr && writeRows(png, info, out, picture, rows.data());
  png_destroy_write_struct(&png, &info);
  // The caller's stage turns a shortage into its line and status.
  if (noMemory) throw std::bad_alloc();
  return written && std::ferror(out) == 0;
}

}  // namespace maps
