// Colour maps: tables of evenly spaced stops, interpolated linearly in
// between. The sequential maps are perceptually uniform; "coolwarm" is a
// diverging map whose middle stop is a light grey, for differences.
#pragma once

#include <cstdint>

namespace maps {

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// Colours of the picture that do not come from a map.
constexpr Rgb kOutsideGrey{150, 150, 150};  // nodes holding the outside mark
constexpr Rgb kBackground{255, 255, 255};   // around the map, and nodes in no shell
constexpr Rgb kInk{0, 0, 0};                // digits and the frame of the colour bar

struct ColourMap {
  const char* name;
  const Rgb* stops;  // at positions 0, 1/(count-1), ..., 1
  int count;         // at least 2
};

// The map called `name` (exact comparison), or null when there is none.
const ColourMap* findMap(const char* name);

// The names of all maps, comma separated, for messages.
const char* mapNames();

// The colour at position `t` of `map`: t below 0 (or not a number) gives the
// first stop, above 1 the last; in between, each channel is interpolated
// linearly between the two neighbouring stops and rounded to nearest.
Rgb colourAt(const ColourMap& map, double t);

// The position of `v` in the range from `low` to `high`, (v - low) / (high -
// low), not clamped. A range without width (high <= low) gives 0.5, so a
// flat map takes the middle colour.
double positionIn(double v, double low, double high);

}  // namespace maps
