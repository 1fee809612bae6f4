// filmscan's image reading on any bytes, TIFF, PNG and JPEG alike (the first byte
// picks the channel): it must end with a status of its list, never crash
// or trip a sanitizer, and a success must hold one value per pixel of an
// image within the size limits.
#include <cstdlib>

#include "fuzz_support.h"
#include "image.h"

using namespace filmscan;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto channel = static_cast<Channel>(data[0] % 5);
  fuzz::MemInput in(data + 1, size - 1);
  Image image;
  const Status status = readImage(in.get(), "fuzz", channel, image);
  if (status == ok) {
    const auto w = static_cast<std::uint64_t>(image.width), h = static_cast<std::uint64_t>(image.height);
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || w * h > kMaxPixels ||
        image.value.size() != w * h)
      std::abort();
  } else if (status != unreadableImage && status != imageTooLarge) {
    std::abort();
  }
  return 0;
}
