// rawgrid's reader through a file: any bytes at small resolutions, every
// pressure (256 - b) * slope + intercept with missing bytes taken as 255,
// and the two grid writers over the result.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "pressure_image.h"

namespace {
std::string rawPath;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietConsole();
  rawPath = (std::filesystem::temp_directory_path() /
             ("jdt-fuzz-raw-" + std::to_string(getpid()) + ".raw")).string();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // Sizes from -2 to 61, so empty and refused images come up too.
  const int xres = data[0] % 64 - 2;
  const int yres = data[1] % 64 - 2;
  const double slope = 0.0178, intercept = 0.3097;
  PressureImage image(slope, intercept, xres, yres);
  if (!image.allocated()) {
    if (xres >= 0 && yres >= 0) std::abort();  // a tiny image always fits
    return 0;
  }
  const std::string bytes = fuzz::textFrom(data, size, 2);
  fuzz::writeFile(rawPath, bytes);
  const bool read = image.readRaw(rawPath.c_str());
  // Gone before any check can abort, so no run leaves its file behind.
  std::remove(rawPath.c_str());
  if (!read) std::abort();
  for (int i = 0; i < yres; ++i)
    for (int j = 0; j < xres; ++j) {
      const std::size_t at = static_cast<std::size_t>((yres - 1 - i) * xres + j);
      const int b = at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 255;
      const double want = static_cast<double>(256 - b) * slope + intercept;
      const double got = image.pressure()[i * xres + j];
      if (std::memcmp(&got, &want, sizeof got) != 0) std::abort();
    }
  fuzz::MemOutput out;
  if (!image.writeGridNodes(out.get(), data[0]) ||
      !image.writeGridShells(out.get(), 2.5, data[0]))
    std::abort();
  return 0;
}
