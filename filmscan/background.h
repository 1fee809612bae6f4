// The unstained film's own level and noise, found on the scan itself: real
// film is not white, so a threshold has to start from where it lies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image.h"
#include "raster.h"

namespace filmscan {

struct Background {
  double level = 0.0;   // the mode of the values over the film
  double spread = 0.0;  // robust noise, in scanner values
  std::size_t pixels = 0;  // the film's pixels it was taken over
};

// Spreads at or below the level that separate stain from unstained film.
constexpr double kThresholdSpreads = 3.0;

// The background over `kept` (inside the image), on the pixels where
// `film` (null: every pixel; else kept.w * kept.h bytes, rows from the top,
// non-zero where there is film) says there is film. level: the most
// frequent value, the lowest on a tie. spread: 1.4826 times the median of
// the distance above the level, each value taken as spread evenly over its
// width of 1 (the level's own pixels from 0 to 0.5): the standard
// deviation of normal noise, taken from the side of the peak that stains,
// which only darken, do not reach. False when there is no film pixel.
// The values are counted in bands of rows on up to `threads` threads; the
// counts, and so the result, are the same for any number.
bool findBackground(const Image& image, const Rect& kept, const std::vector<std::uint8_t>* film,
                    Background& background, int threads = 1);

}  // namespace filmscan
