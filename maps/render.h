// Drawing the picture: the map to scale with the largest y at the top, a
// scale bar under it, and to its right the colour bar with its title, its
// unit and round tick values from the low end (bottom) to the high end (top).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "colourmap.h"
#include "grid.h"
#include "report.h"
#include "status.h"

namespace maps {

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // row-major from the top row, three bytes per pixel

  Rgb at(int x, int y) const;
  void put(int x, int y, Rgb c);
  void fill(int x, int y, int w, int h, Rgb c);
};

// What the picture shows besides the map's colours.
struct Style {
  double low = 0.0, high = 0.0;  // the pressures at the ends of the bar
  int scale = 2;                 // pixels per node along the shorter spacing
  std::string title = "pressure";  // lines parted by "\n"
  std::string unit;                // the pressure unit under the title; empty: none
  LengthUnit length;             // the unit of the scale bar
  const Grid* contourOf = nullptr;  // draw the boundary of its contact, when given
  double threshold = 0.0;           // contact is a pressure above it
  // Label the bar's two ends with low and high themselves; a round tick too
  // near an end for its label to stand apart gives way to the end's.
  bool labelEnds = false;
};

// The label size, in font pixels per glyph pixel.
constexpr int kLabelSize = 2;
// The map is magnified (by a whole factor) to at least this height, so that
// the bar beside it holds its ticks legibly, unless its width forbids.
constexpr int kMinMapHeight = 180;
// The largest map side in pixels that a picture may have.
constexpr int kMaxMapSide = 8192;

// Places in the picture, in pixels from its top left corner.
struct Layout {
  int mapX = 0, mapY = 0, mapW = 0, mapH = 0;
  int magnify = 1;  // the whole factor applied to the map at its scale
  int titleX = 0, titleY = 0;
  std::vector<std::string> titleLines;  // the title's lines, then the unit
  int barX = 0, barY = 0, barW = 0, barH = 0;  // the colour bar inside its frame
  int tickX = 0, labelX = 0;                   // tick marks start at tickX
  std::vector<double> ticks;                   // from the low end up
  std::vector<std::string> tickLabels;
  std::vector<int> tickY;                      // the bar row of each tick
  int scaleX = 0, scaleY = 0, scaleW = 0;      // the scale bar, scaleW pixels long
  double scaleLength = 0.0;                    // what it stands for, in the length unit
  std::string scaleLabel;
  int scaleLabelX = 0, scaleLabelY = 0;
  int width = 0, height = 0;
};

// The map's size in pixels at `scale` before any magnification: nx x ny
// squares of scale pixels when the spacings are equal, else each side
// proportional to the grid's extent (nx dx by ny dy), the shorter spacing
// taking `scale` pixels.
void mapSize(const Grid& grid, int scale, double& width, double& height);

// 5 to 7 round values (k times 1, 2, 5, 2.5, 4, 3, 1.5, 6 or 8 times a
// power of ten, the first of these that gives 5 to 7)
// within low..high, from the lowest up; a range without width gives low only.
std::vector<double> ticksOf(double low, double high);

// A round length (1, 2 or 5 times a power of ten) of at most `most`, which is
// above 0.
double roundLength(double most);

// A tick value as written beside the bar ("%.6g", with -0 written as 0).
std::string labelOf(double v);

Layout layoutOf(const Grid& grid, const Style& style);

// ok when the map stays within kMaxMapSide on both sides; else prints the
// size and returns pictureTooLarge.
Status checkPictureSize(const Grid& grid, const Style& style);
// The same for a map of nx x ny nodes with equal spacings.
Status checkPictureSize(int nx, int ny, int scale);

// Draws `grid` with `map` over style.low..style.high (values beyond it take
// the end colours), outside marks in kOutsideGrey, nodes in no shell in the
// background colour. Precondition: checkPictureSize accepted the size.
Picture drawFigure(const Grid& grid, const ColourMap& map, const Style& style);

// Writes the UTF-8 `text` with its top left corner at (x, y), each font
// pixel size x size; characters without a glyph are left blank; pixels
// beyond the picture are dropped.
void drawText(Picture& picture, int x, int y, const std::string& text, int size, Rgb ink);

}  // namespace maps
