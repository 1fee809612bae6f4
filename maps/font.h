// A small built-in 5 x 7 bitmap font for the labels of the picture.
#pragma once

#include <cstdint>

namespace maps {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kGlyphAdvance = kGlyphWidth + 1;  // one blank column between glyphs

// The rows of the glyph of `c` (top row first, bit 4 the leftmost column),
// or null when the font has no glyph for it. The font holds the printable
// ASCII characters, ' ' as an empty glyph.
const std::uint8_t* glyphOf(char c);

// The glyph of the UTF-8 character at `p`, stepping `p` behind it: the
// ASCII glyphs, U+2212 (minus sign) as a dash; null for characters without
// a glyph (each still takes one place).
const std::uint8_t* nextGlyph(const char*& p);

// The number of characters (places) of the UTF-8 `text`.
int glyphCount(const char* text);

// Width in pixels of `text` drawn with each font pixel `size` by `size`:
// size * (kGlyphAdvance * places - 1), 0 for an empty text.
int textWidth(const char* text, int size);

}  // namespace maps
