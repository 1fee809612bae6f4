/*
 * Finds the pixel rows of a character and the width of a text for the picture's labels. glyphOf
 * asks letterGlyphOf first and falls back on the digits and signs held here.
 */
#include "font.h"

#include <cstring>

#include "letters.h"

namespace maps {
namespace {

struct Glyph {
  char c;
  std::uint8_t rows[kGlyphHeight];
};

// Each row reads as it is drawn: 0b01100 in the '1' sets the second and third columns from the
// left. The space is a real entry of seven blank rows, so it does not reach the null return.
constexpr Glyph kGlyphs[] = {
    {'0', {0b01110, 0b10001, 0b10011, 0b10101, 0b11001, 0b10001, 0b01110}},
    {'1', {0b00100, 0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'2', {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b01000, 0b11111}},
    {'3', {0b11111, 0b00010, 0b00100, 0b00010, 0b00001, 0b10001, 0b01110}},
    {'4', {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010}},
    {'5', {0b11111, 0b10000, 0b11110, 0b00001, 0b00001, 0b10001, 0b01110}},
    {'6', {0b00110, 0b01000, 0b10000, 0b11110, 0b10001, 0b10001, 0b01110}},
    {'7', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b01000, 0b01000}},
    {'8', {0b01110, 0b10001, 0b10001, 0b01110, 0b10001, 0b10001, 0b01110}},
    {'9', {0b01110, 0b10001, 0b10001, 0b01111, 0b00001, 0b00010, 0b01100}},
    {'.', {0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b01100, 0b01100}},
    {'-', {0b00000, 0b00000, 0b00000, 0b11111, 0b00000, 0b00000, 0b00000}},
    {'+', {0b00000, 0b00100, 0b00100, 0b11111, 0b00100, 0b00100, 0b00000}},
    {'e', {0b00000, 0b00000, 0b01110, 0b10001, 0b11111, 0b10000, 0b01110}},
    {' ', {0, 0, 0, 0, 0, 0, 0}},
};

}  // namespace

const std::uint8_t* glyphOf(char c) {
  if (const std::uint8_t* letter = letterGlyphOf(c)) return letter;
  for (const Glyph& g : kGlyphs) {
    // The pointer leads into the constant table, so it stays valid for the whole run.
    if (g.c == c) return g.rows;
  }
  return nullptr;
}

int textWidth(const char* text, int size) {
  const int length = static_cast<int>(std::strlen(text));
  return length == 0 ? 0 : size * (kGlyphAdvance * length - 1);
}

}  // namespace maps
