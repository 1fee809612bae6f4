#include "background.h"

#include <algorithm>
#include <array>
#include <vector>

#include "parallel.h"

namespace filmscan {

namespace {

using Counts = std::array<std::size_t, 256>;

// The film's values of rows [first, end) of `kept` counted into `count`.
void countRows(const Image& image, const Rect& kept, const std::vector<std::uint8_t>* film, int first,
               int end, Counts& count) {
  for (int row = first; row < end; ++row) {
    const std::uint8_t* values = image.value.data() +
                                 static_cast<std::size_t>(kept.y + row) * static_cast<std::size_t>(image.width) +
                                 static_cast<std::size_t>(kept.x);
    const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(kept.w);
    for (int col = 0; col < kept.w; ++col)
      if (film == nullptr || (*film)[at + static_cast<std::size_t>(col)] != 0) ++count[values[col]];
  }
}

}  // namespace

bool findBackground(const Image& image, const Rect& kept, const std::vector<std::uint8_t>* film,
                    Background& background, int threads) {
  // Bands of at least 64 rows, a few a thread, so that a slow thread holds
  // up little.
  const int bands = std::max(1, std::min(4 * threads, kept.h / 64));
  std::vector<Counts> counts(static_cast<std::size_t>(bands), Counts{});
  frame::parallelFor(bands, threads, [&](int b) {
    countRows(image, kept, film, static_cast<int>(static_cast<long>(kept.h) * b / bands),
              static_cast<int>(static_cast<long>(kept.h) * (b + 1) / bands),
              counts[static_cast<std::size_t>(b)]);
  });
  Counts count{};
  std::size_t pixels = 0;
  for (const Counts& band : counts)
    for (std::size_t v = 0; v < count.size(); ++v) {
      count[v] += band[v];
      pixels += band[v];
    }
  if (pixels == 0) return false;
  int mode = 0;
  for (int v = 1; v < 256; ++v)
    if (count[static_cast<std::size_t>(v)] > count[static_cast<std::size_t>(mode)]) mode = v;

  // The median distance above the mode, each value spread evenly over its
  // width of 1: the mode's own pixels lie from 0 to 0.5 (half of them above
  // it), those of value v from v - mode - 0.5 to v - mode + 0.5. Film grain
  // of a value or two would otherwise give a median of 0 whenever the mode
  // holds more pixels than all values above it.
  double upper = 0.5 * static_cast<double>(count[static_cast<std::size_t>(mode)]);
  for (int v = mode + 1; v < 256; ++v) upper += static_cast<double>(count[static_cast<std::size_t>(v)]);
  const double half = 0.5 * upper;
  double below = 0.5 * static_cast<double>(count[static_cast<std::size_t>(mode)]);
  double median = below > 0.0 ? 0.5 * half / below : 0.0;
  for (int v = mode + 1; below < half && v < 256; ++v) {
    const double c = static_cast<double>(count[static_cast<std::size_t>(v)]);
    if (below + c >= half) median = (v - mode - 0.5) + (half - below) / c;
    below += c;
  }
  background.level = mode;
  background.spread = 1.4826 * median;
  background.pixels = pixels;
  return true;
}

}  // namespace filmscan
