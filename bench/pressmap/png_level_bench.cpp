// The PNG writer's compression, time against size: a picture that pressmap
// wrote (bench/README.md's "PNG compression" says how to make the 2000 x
// 2000 film's) encoded again in memory with each row filter and zlib level
// as one stream through libpng, in interleaved rounds (every setting once a
// round), and the writer itself (its bands on 1, 2, 4 and 8 threads, to a
// temporary file). Prints one line a setting: the median time, the median
// ratio to the writer on one thread within each round, and the size.
//
//   bench_png_level <picture.png> [rounds]
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "pngwrite.h"

namespace {

// Measures how long PNG encoding takes and how large the result is, for a list of libpng settings
// and for maps::writePng. main decodes the input picture to raw RGB once, and every encoder then
// starts from those same pixels. Each round times the writer on its thread counts first, then
// encode() with each Setting, and divides every time by that round's one-thread writer time. The
// medians over the rounds are printed as a table.
struct Setting {
  const char* name;
  int filters;  // png_set_filter's mask
  int level;    // zlib's 0 to 9
  int strategy = -1;  // zlib's strategy; -1 libpng's choice
};

// libpng hands over the encoded stream piece by piece; the io pointer is the vector that encode()
// registered, and each piece is appended to it.
void toMemory(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// A real function that does nothing, because given a null flush callback libpng may fall back to
// its own, which treats the io pointer as a FILE.
void flushNothing(png_structp) {}

// The picture as `setting` encodes it; empty when libpng refused.
std::vector<unsigned char> encode(const std::vector<unsigned char>& rgb, int width, int height,
                                  const Setting& setting) {
  std::vector<unsigned char> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  // The row pointers lead into rgb itself, so no pixels are copied. Rows are packed at three bytes
  // a pixel: with a width of 2000, row 2 starts at byte 12000. The cast only satisfies libpng's
  // non-const parameter type.
  for (int y = 0; y < height; ++y)
    rows[static_cast<std::size_t>(y)] =
        const_cast<png_bytep>(rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3);
  // libpng reports errors by jumping back here, so this must be set before the calls below. The
  // empty result tells main that the encoding failed.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, toMemory, flushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, setting.filters);
  png_set_compression_level(png, setting.level);
  // A negative strategy skips the call and leaves the choice to libpng.
  if (setting.strategy >= 0) png_set_compression_strategy(png, setting.strategy);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Takes a copy, so sorting leaves the caller's round order alone. The list must not be empty; for
// an even count the upper middle value is returned, index 2 of 4.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double seconds() {
  // A steady clock never steps backwards, so differences between two calls are valid durations; a
  // single value means nothing by itself.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_png_level <picture.png> [rounds]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  png_image image;
  // libpng's simplified API requires a cleared structure with its version set before reading
  // begins.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, argv[1]) == 0) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  // Must be set before the buffer is sized, since PNG_IMAGE_SIZE depends on the format. A 2000 x
  // 2000 picture takes 12000000 bytes, and libpng converts other pixel layouts to this one.
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return 2;
  const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);

  const std::vector<Setting> settings = {
      {"no filter, level 1", PNG_FILTER_NONE, 1},
      {"no filter, level 3", PNG_FILTER_NONE, 3},
      {"no filter, level 6", PNG_FILTER_NONE, 6},
      {"no filter, level 1, run lengths only (Z_RLE)", PNG_FILTER_NONE, 1, 3},
      {"up filter, level 1, run lengths only (Z_RLE)", PNG_FILTER_UP, 1, 3},
      {"sub filter, level 1, run lengths only (Z_RLE)", PNG_FILTER_SUB, 1, 3},
      {"no filter, level 2", PNG_FILTER_NONE, 2},
      {"up filter, level 1", PNG_FILTER_UP, 1},
      {"up filter, level 3", PNG_FILTER_UP, 3},
      {"sub filter, level 1", PNG_FILTER_SUB, 1},
      {"all filters (adaptive), level 1", PNG_ALL_FILTERS, 1},
      {"all filters (adaptive), level 6 (libpng's default)", PNG_ALL_FILTERS, 6},
      {"all filters (adaptive), level 9", PNG_ALL_FILTERS, 9},
  };
  // The writer itself, by the file it writes, on each thread count.
  const int writerThreads[] = {1, 2, 4, 8};
  constexpr std::size_t kWriters = std::size(writerThreads);
  // The outer index is the thread setting and the inner one the round.
  std::vector<std::vector<double>> writer(kWriters), writerRatios(kWriters);
  std::vector<std::size_t> writerSizes(kWriters);
  std::vector<std::vector<double>> times(settings.size()), ratios(settings.size());
  std::vector<std::size_t> sizes(settings.size());
  maps::Picture picture;
  picture.width = width;
  picture.height = height;
  picture.rgb = rgb;
  for (int round = 0; round < rounds; ++round) {
    // The one-thread time of this round. It is filled by the first writer pass, so 1 must stay
    // first in writerThreads and the writers must run before the settings.
    double one = 0.0;
    for (std::size_t w = 0; w < kWriters; ++w) {
      // Created before the clock starts, so only encoding, writing and flushing are timed.
      FILE* f = std::tmpfile();
      const double t1 = seconds();
      if (f == nullptr || !maps::writePng(f, picture, writerThreads[w]) || std::fflush(f) != 0) return 2;
      const double t2 = seconds();
      // The file was written from its start, so the position is its size; it has to be read before
      // fclose, which deletes the temporary file.
      writerSizes[w] = static_cast<std::size_t>(std::ftell(f));
      std::fclose(f);
      if (w == 0) one = t2 - t1;
      writer[w].push_back(t2 - t1);
      writerRatios[w].push_back((t2 - t1) / one);
    }
    for (std::size_t i = 0; i < settings.size(); ++i) {
      const double a = seconds();
      const std::vector<unsigned char> out = encode(rgb, width, height, settings[i]);
      const double b = seconds();
      if (out.empty()) return 2;
      sizes[i] = out.size();
      times[i].push_back(b - a);
      // Dividing within the round cancels slow drift of the machine: 0.5 s against a writer time
      // of 0.2 s gives 2.5.
      ratios[i].push_back((b - a) / one);
    }
  }
  std::printf("%d x %d picture, %d rounds; raw RGB %zu bytes\n", width, height, rounds, rgb.size());
  std::printf("| setting | time | / writer on 1 thread (rounds) | size | size / raw |\n|---|---|---|---|---|\n");
  for (std::size_t w = 0; w < kWriters; ++w) {
    // The ratio column is the median of the per-round ratios, so it can differ slightly from the
    // quotient of two median times.
    std::printf("| maps::writePng, %d thread%s | %.1f ms | %.2f | %zu | %.3f |\n", writerThreads[w],
                writerThreads[w] == 1 ? "" : "s", median(writer[w]) * 1e3, median(writerRatios[w]),
                writerSizes[w], static_cast<double>(writerSizes[w]) / static_cast<double>(rgb.size()));
  }
  for (std::size_t i = 0; i < settings.size(); ++i) {
    std::printf("| %s | %.1f ms | %.2f | %zu | %.3f |\n", settings[i].name, median(times[i]) * 1e3,
                median(ratios[i]), sizes[i],
                static_cast<double>(sizes[i]) / static_cast<double>(rgb.size()));
  }
  return 0;
}
