// A tiny built-in bitmap font for the numbers beside the colour bar.
#pragma once

#include <cstdint>

namespace maps {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kGlyphAdvance = kGlyphWidth + 1;  // one blank column between glyphs

// The rows of the glyph of `c` (top row first, bit 4 the leftmost column),
// or null when the font has no glyph for it. The font holds the digits,
// '.', '-', '+', 'e', ' ' (an empty glyph)
// and the capitals A to Z (letters.h).
const std::uint8_t* glyphOf(char c);

// Width in pixels of `text` drawn with each font pixel `size` by `size`:
// size * (kGlyphAdvance * length - 1), 0 for an empty text.
int textWidth(const char* text, int size);

}  // namespace maps
