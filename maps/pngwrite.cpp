#include "pngwrite.h"

#include <png.h>

#include <cstring>
#include <new>

namespace maps {

bool writePng(FILE* out, const Picture& picture) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  // Large maps are written often and read rarely: speed over size.
  image.flags = PNG_IMAGE_FLAG_FAST;
  // The simplified interface reports errors through its result, so no
  // longjmp crosses this function.
  const int written = png_image_write_to_stdio(&image, out, 0, picture.rgb.data(), 0, nullptr);
  // libpng's and zlib's own buffers: their failures come back as a message
  // ("out of memory", zlib's "insufficient memory"), told apart from a
  // failed write, which is the stream's error.
  const bool noMemory = written == 0 && std::strstr(image.message, "memory") != nullptr;
  png_image_free(&image);
  if (noMemory) throw std::bad_alloc();
  return written != 0 && std::ferror(out) == 0;
}

}  // namespace maps
