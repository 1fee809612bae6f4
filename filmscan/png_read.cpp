// PNG through libpng: every colour type and bit depth, interlaced or not.
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "frame.h"
#include "image.h"

namespace filmscan {
namespace {

// Everything the reading changes lives here, outside the frame that calls
// setjmp, so that it is well defined after libpng jumps back on an error.
struct PngRun {
  char error[256] = {};  // a fixed buffer: the handler runs inside libpng and must not throw
  Status status = ok;
  std::vector<png_byte> rows;   // one row, or the whole image when interlaced
  std::vector<png_bytep> pointers;  // the rows of an interlaced image
  std::vector<std::uint16_t> decoded;
};

void onError(png_structp png, png_const_charp message) {
  PngRun& run = *static_cast<PngRun*>(png_get_error_ptr(png));
  std::snprintf(run.error, sizeof run.error, "%s", message);
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

Resolution resolutionOf(png_structp png, png_infop info) {
  Resolution r;
  png_uint_32 x = 0, y = 0;
  int unit = PNG_RESOLUTION_UNKNOWN;
  if (png_get_pHYs(png, info, &x, &y, &unit) == 0 || unit != PNG_RESOLUTION_METER) return r;
  r.unit = Resolution::metre;
  r.x = x;
  r.y = y;
  return r;
}

const char* kindOf(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY: return "grey";
    case PNG_COLOR_TYPE_GRAY_ALPHA: return "grey with alpha";
    case PNG_COLOR_TYPE_PALETTE: return "palette";
    case PNG_COLOR_TYPE_RGB: return "RGB";
    default: return "RGBA";
  }
}

// One decoded row (8 or 16 bits, big-endian) into the samples of RowLayout.
void widen(const png_byte* row, std::size_t count, int bits, std::uint16_t* out) {
  if (bits == 16) {
    for (std::size_t i = 0; i < count; ++i)
      out[i] = static_cast<std::uint16_t>(row[2 * i] << 8 | row[2 * i + 1]);
  } else {
    for (std::size_t i = 0; i < count; ++i) out[i] = row[i];
  }
}

Status noMemory(const char* name, png_uint_32 width, png_uint_32 height) {
  std::printf("Not enough memory to decode image %s of %u x %u pixels: save it without "
              "interlacing or crop it in the scanner\n",
              name, width, height);
  return imageTooLarge;
}

// The libpng part; returns with run.status set, or jumps back on an error.
void decode(png_structp png, png_infop info, FILE* in, const char* name, Channel channel,
            Image& image, PngRun& run) {
  // libpng's own limits would refuse large images before ours speak.
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_init_io(png, in);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int colourType = png_get_color_type(png, info);
  image.bits = png_get_bit_depth(png, info);
  image.kind = kindOf(colourType);
  image.format = "PNG";
  image.resolution = resolutionOf(png, info);
  run.status = checkSize(width, height, name);
  if (run.status != ok) return;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);

  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && image.bits < 8) png_set_expand_gray_1_2_4_to_8(png);
  const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  if (interlaced) png_set_interlace_handling(png);
  png_read_update_info(png, info);

  RowLayout layout;
  layout.samples = png_get_channels(png, info);
  layout.colour = (png_get_color_type(png, info) & PNG_COLOR_MASK_COLOR) != 0;
  layout.bits = png_get_bit_depth(png, info);
  image.colour = layout.colour;
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  const std::size_t samples = static_cast<std::size_t>(width) * static_cast<std::size_t>(layout.samples);
  try {
    run.rows.resize(interlaced ? rowBytes * height : rowBytes);
    run.decoded.resize(samples);
  } catch (const std::bad_alloc&) {
    run.status = noMemory(name, width, height);
    return;
  }
  run.status = allocatePixels(image, name);
  if (run.status != ok) return;

  if (interlaced) {
    try {
      run.pointers.resize(height);
    } catch (const std::bad_alloc&) {
      run.status = noMemory(name, width, height);
      return;
    }
    for (png_uint_32 r = 0; r < height; ++r) run.pointers[r] = run.rows.data() + r * rowBytes;
    png_read_image(png, run.pointers.data());
  }
  for (png_uint_32 r = 0; r < height; ++r) {
    png_bytep row = run.rows.data();
    if (interlaced) row = run.pointers[r];
    else png_read_row(png, row, nullptr);
    widen(row, samples, layout.bits, run.decoded.data());
    image.range.add(convertRow(layout, run.decoded.data(), image.width, channel,
               image.value.data() + static_cast<std::size_t>(r) * width));
  }
  png_read_end(png, nullptr);
}

// The frame that calls setjmp; `run` belongs to the caller.
void readWith(FILE* in, const char* name, Channel channel, Image& image, PngRun& run) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &run, onError, onWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::printf("Not enough memory to start reading image %s: close other programs and try again\n",
                name);
    run.status = imageTooLarge;
    return;
  }
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    if (tellsOfMemory(run.error)) {
      run.status = libraryOutOfMemory(name, "libpng", run.error);
      return;
    }
    std::printf("Image %s cannot be read, libpng reports: %s; save the scan again and check "
                "that the file is complete\n",
                name, run.error);
    run.status = unreadableImage;
    return;
  }
  decode(png, info, in, name, channel, image, run);
  png_destroy_read_struct(&png, &info, nullptr);
}

// The size IHDR declares, read before libpng, which refuses a side above
// 2^31 - 1 as a damaged header where ours is an image too large.
Status declaredSize(FILE* in, const char* name) {
  unsigned char head[24] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, in);
  // Looked at before the rewind, which clears the stream's error flag.
  if (std::ferror(in) != 0) return static_cast<Status>(frame::failReading(name));
  std::rewind(in);
  if (got < sizeof head || std::memcmp(head + 12, "IHDR", 4) != 0) return ok;  // libpng's to refuse
  auto side = [&](int at) {
    return std::uint64_t{head[at]} << 24 | std::uint64_t{head[at + 1]} << 16 |
           std::uint64_t{head[at + 2]} << 8 | head[at + 3];
  };
  return checkSize(side(16), side(20), name);
}

}  // namespace

Status readPng(FILE* in, const char* name, Channel channel, Image& image) {
  const Status declared = declaredSize(in, name);
  if (declared != ok) return declared;
  PngRun run;
  readWith(in, name, channel, image, run);
  return run.status;
}

}  // namespace filmscan
