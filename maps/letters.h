// Capital letters for the titles of pictures, in the font's 5 x 7 cells.
#pragma once

#include <cstdint>

namespace maps {

// The rows of the capital `c` (top row first, bit 4 the leftmost column),
// or null when `c` is no capital A to Z.
const std::uint8_t* letterGlyphOf(char c);

}  // namespace maps
