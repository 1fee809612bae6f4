// Writes a synthetic raw 8-bit pressure film scan: a nearly white film with a
// little grain and one dark elliptical pressure patch whose darkness grows
// smoothly towards its centre. The same arguments give the same bytes.
//
// Usage: gen_raw <out.raw> [-res <width> <height>] [-peak <darkest byte>]
//                [-seed <n>]
#include <cstdint>
#include <cstdio>
#include <vector>

#include "frame.h"

namespace {

[[noreturn]] void usage() {
  frame::printUsage("Writes a synthetic raw 8-bit pressure film scan\n",
                    "Usage: gen_raw [output file (.raw)] [OPTIONS]\n",
                    {"  -res <width height (int)>\t= image size in pixels; default '64 48'\n",
                     "  -peak <byte (int)>\t\t= darkest byte at the patch centre; default '20'\n",
                     "  -seed <n (int)>\t\t= seed of the film grain; default '1'\n"});
}

// Small deterministic generator for the grain (the same on every platform).
struct Grain {
  std::uint32_t state;
  int next() {  // -3 .. 3
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 16) % 7u) - 3;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) usage();
  int width = 64;
  int height = 48;
  int peak = 20;
  int seed = 1;
  frame::OptionWalk walk(argc, argv, 2, usage);
  while (walk.more()) {
    if (walk.take("-res")) {
      width = walk.intValue("entered invalid width");
      height = walk.intValue("entered invalid height");
    } else if (walk.take("-peak")) {
      peak = walk.intValue("entered invalid peak byte");
    } else if (walk.take("-seed")) {
      seed = walk.intValue("entered invalid seed");
    } else {
      walk.skip();
    }
  }
  if (width < 0 || height < 0 || width > 65536 || height > 65536 || peak < 0 || peak > 255) usage();

  const int background = 236;
  const double cx = 0.55 * width, cy = 0.45 * height;
  const double rx = 0.3 * width, ry = 0.25 * height;
  Grain grain{static_cast<std::uint32_t>(seed)};
  std::vector<unsigned char> bytes;
  bytes.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int i = 0; i < height; ++i) {
    for (int j = 0; j < width; ++j) {
      const double dx = (j + 0.5 - cx) / rx, dy = (i + 0.5 - cy) / ry;
      const double r2 = dx * dx + dy * dy;
      double value = background;
      if (r2 < 1.0) value -= (background - peak) * (1.0 - r2) * (1.0 - r2);
      int b = static_cast<int>(value + 0.5) + grain.next();
      b = b < 0 ? 0 : (b > 255 ? 255 : b);
      bytes.push_back(static_cast<unsigned char>(b));
    }
  }

  FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::printf("Failure opening file %s\n", argv[1]);
    return -13;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  const bool ok = frame::flushedOk(out);
  std::fclose(out);
  if (!ok) {
    std::printf("Failure writing file %s\n", argv[1]);
    return -15;
  }
  std::printf("wrote %d x %d film scan to %s\n", width, height, argv[1]);
  return 0;
}
