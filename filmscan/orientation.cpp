/*
 * Rearranges a decoded image from its stored order into the one to be shown, and prints what was
 * done. applyOrientation goes through the shown picture, fetches each pixel from its stored place
 * into a second buffer, then exchanges buffers and sizes. Neither function changes
 * image.orientation: the report can follow the turn, but a second applyOrientation would turn the
 * picture again.
 */
#include "orientation.h"

#include <cstdio>
#include <new>
#include <vector>

namespace filmscan {
namespace {

struct Turn {
  const char* stored;  // how the file stores the picture
  const char* read;    // what reading it does
};

// Indexed by orientation 2 to 8.
constexpr Turn kTurns[] = {
    {"mirrored", "mirrored left to right"},
    {"turned", "turned 180°"},
    {"mirrored", "mirrored top to bottom"},
    {"turned and mirrored", "mirrored left to right and turned 90° anticlockwise"},
    {"turned", "turned 90° clockwise"},
    {"turned and mirrored", "mirrored left to right and turned 90° clockwise"},
    {"turned", "turned 90° anticlockwise"},
};

// Keeps kTurns[o - 2] within its seven entries (2 gives 0, 8 gives 6) and leaves 8 alone to the
// switch's default.
bool turns(int orientation) { return orientation >= 2 && orientation <= 8; }

}  // namespace

Status applyOrientation(Image& image, const char* name) {
  const int o = image.orientation;
  if (!turns(o)) return ok;
  const std::size_t w = static_cast<std::size_t>(image.width), h = static_cast<std::size_t>(image.height);
  Values shown;
  try {
    shown.resize(w * h);
  } catch (const std::bad_alloc&) {
    std::printf("Not enough memory to turn image %s of %d x %d pixels as it is shown: crop it in "
                "the scanner\n",
                name, image.width, image.height);
    return imageTooLarge;
  }
  const bool swap = o >= 5;
  const std::size_t outW = swap ? h : w, outH = swap ? w : h;
  // Each shown pixel (r, c) from its stored row and column.
  for (std::size_t r = 0; r < outH; ++r)
    for (std::size_t c = 0; c < outW; ++c) {
      // For orientation 6 with w = 3 and h = 2 the result is 2 wide and 3 high; shown (0, 0) reads
      // stored row 1, column 0, so the bottom-left pixel moves to the top left.
      std::size_t sr = r, sc = c;
      switch (o) {
        case 2: sc = w - 1 - c; break;
        case 3: sr = h - 1 - r; sc = w - 1 - c; break;
        case 4: sr = h - 1 - r; break;
        case 5: sr = c; sc = r; break;
        case 6: sr = h - 1 - c; sc = r; break;
        case 7: sr = h - 1 - c; sc = w - 1 - r; break;
        default: sr = c; sc = w - 1 - r; break;  // 8
      }
      shown[r * outW + c] = image.value[sr * w + sc];
    }
  image.value.swap(shown);
  image.width = static_cast<int>(outW);
  image.height = static_cast<int>(outH);
  return ok;
}

void printOrientation(const Image& image) {
  const int o = image.orientation;
  if (o == 1) return;
  if (!turns(o)) {
    std::printf("orientation : the file gives orientation %d, which is none of 1 to 8: read as "
                "stored\n",
                o);
    return;
  }
  const Turn& t = kTurns[o - 2];
  std::printf("orientation : the file stores the picture %s (orientation %d): read %s, as a "
              "viewer shows it\n",
              t.stored, o, t.read);
}

}  // namespace filmscan
