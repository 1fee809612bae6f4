// Drawing the picture: the map, one square of scale x scale pixels per grid
// node with the largest y at the top, and to its right a colour bar from the
// low end (bottom) to the high end (top) with both end values written beside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "colourmap.h"
#include "grid.h"
#include "status.h"

namespace maps {

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // row-major from the top row, three bytes per pixel

  Rgb at(int x, int y) const;
  void put(int x, int y, Rgb c);
  void fill(int x, int y, int w, int h, Rgb c);
};

// Places in the picture, in pixels from its top left corner.
struct Layout {
  int mapX = 0, mapY = 0, mapW = 0, mapH = 0;
  int barX = 0, barY = 0, barW = 0, barH = 0;  // the colour bar inside its frame
  int labelX = 0, highLabelY = 0, lowLabelY = 0, labelSize = 0;
  int width = 0, height = 0;
};

// The largest map side in pixels that a picture may have.
constexpr int kMaxMapSide = 8192;

// The end value as written beside the colour bar ("%.5g").
std::string labelOf(double v);

// The layout for a grid of nx x ny nodes drawn at `scale` with the two labels.
Layout layoutOf(int nx, int ny, int scale, const std::string& lowLabel, const std::string& highLabel);

// ok when the map of nx x ny nodes at `scale` stays within kMaxMapSide on
// both sides; else prints the size and returns pictureTooLarge.
Status checkPictureSize(int nx, int ny, int scale);

// Draws `grid` with `map` over the range low..high (values beyond it take
// the end colours), outside marks in kOutsideGrey, nodes in no shell in the
// background colour. Precondition: checkPictureSize accepted the size.
Picture drawMap(const Grid& grid, const ColourMap& map, double low, double high, int scale);

// Writes `text` with its top left corner at (x, y), each font pixel size x
// size; characters without a glyph are left blank; pixels beyond the
// picture are dropped.
void drawText(Picture& picture, int x, int y, const std::string& text, int size, Rgb ink);

}  // namespace maps
