#include "background.h"

#include <array>

namespace filmscan {

bool findBackground(const Image& image, const Rect& kept, const std::vector<std::uint8_t>* film,
                    Background& background) {
  std::array<std::size_t, 256> count{};
  std::size_t pixels = 0;
  for (int row = 0; row < kept.h; ++row)
    for (int col = 0; col < kept.w; ++col) {
      const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(kept.w) +
                             static_cast<std::size_t>(col);
      if (film != nullptr && (*film)[at] == 0) continue;
      ++count[image.value[static_cast<std::size_t>(kept.y + row) * static_cast<std::size_t>(image.width) +
                          static_cast<std::size_t>(kept.x + col)]];
      ++pixels;
    }
  if (pixels == 0) return false;
  int mode = 0;
  for (int v = 1; v < 256; ++v)
    if (count[static_cast<std::size_t>(v)] > count[static_cast<std::size_t>(mode)]) mode = v;

  // The median of v - mode over v >= mode, from the histogram: the distance
  // d at which the cumulative count first passes half of the upper side.
  std::size_t upper = 0;
  for (int v = mode; v < 256; ++v) upper += count[static_cast<std::size_t>(v)];
  std::size_t below = 0;
  double median = 0.0;
  int last = mode;  // the highest value below v that holds any pixel
  for (int v = mode; v < 256; ++v) {
    const std::size_t c = count[static_cast<std::size_t>(v)];
    if (c == 0) continue;
    // An even count whose middle falls between two values takes their mean.
    if (2 * (below + c) > upper) {
      median = 2 * below == upper ? 0.5 * ((v - mode) + (last - mode)) : v - mode;
      break;
    }
    below += c;
    last = v;
  }
  background.level = mode;
  background.spread = 1.4826 * median;
  background.pixels = pixels;
  return true;
}

}  // namespace filmscan
