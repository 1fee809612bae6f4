// Drawing a figure: one or more panels side by side, each a map to scale
// (every node a cell of its colour, no smoothing) with the largest y at the
// top, a scale bar under it and, where asked, a colour bar at its right with
// its title, its unit, labelled ends and round ticks. One drawing code
// writes a PNG, a PDF or an SVG; the sizes are those of print: the figure's
// width in millimetres, the type in points. The layout measures every text
// it places, so that none leaves the figure or runs into another.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "colourmap.h"
#include "grid.h"
#include "report.h"
#include "status.h"
#include "ticks.h"

namespace maps {

// Pixels of a PNG: row-major from the top row, three bytes per pixel.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;

  Rgb at(int x, int y) const;
};

enum class Format { png, pdf, svg };

// The format that the end of `path` names: ".png", ".pdf" or ".svg"; false
// for anything else.
bool formatOf(const char* path, Format& format);

// The defaults of a figure: one journal column, labels of 8 pt and titles
// of 9 pt, 300 pixels per inch in a PNG.
constexpr double kDefaultWidthMm = 85.0;
constexpr int kDefaultDpi = 300;
constexpr double kDefaultFontSize = 8.0;
constexpr double kTitleToLabel = 9.0 / 8.0;
constexpr double kPointsPerMm = 72.0 / 25.4;

// With a scale the map is magnified (by a whole factor) to at least this
// height in pixels, so that the bar beside it holds its ticks.
constexpr int kMinMapHeight = 180;
// The largest map side in pixels that a scaled picture may have.
constexpr int kMaxMapSide = 8192;
// The largest side in pixels of any PNG.
constexpr int kMaxPictureSide = 20000;

// How the figure is printed.
struct Print {
  Format format = Format::png;
  double widthMm = kDefaultWidthMm;  // the whole figure's width, unless scale is given
  // Above 0: the old pictures, the map scale pixels per node along the
  // shorter spacing (see mapSize), magnified to kMinMapHeight; the figure
  // is as wide as that map and its labels at `dpi`.
  int scale = 0;
  int dpi = kDefaultDpi;  // pixels per inch of a PNG
  double fontSize = kDefaultFontSize;  // labels; titles take kTitleToLabel of it
  // The threads that colour the maps' cells and take the picture's pixels
  // (the same pixels for any count).
  int threads = 1;
};

// A line along the boundary of the nodes of `of` that are in contact
// (inContact at `threshold`), between the cells.
struct Edge {
  const Grid* of = nullptr;
  double threshold = 0.0;
  Rgb colour = kInk;
};

// One panel: a map and what stands around it.
struct Panel {
  const Grid* grid = nullptr;  // values and marks of the map
  const ColourMap* map = nullptr;
  double low = 0.0, high = 0.0;  // the colours' range; values beyond take the end colours
  std::string letter;            // e.g. "(a)", in bold before the title; empty: none
  std::string title;             // over the map; empty: none
  bool bar = true;               // the panel has its own colour bar
  std::string barTitle = "pressure";  // lines parted by "\n"
  std::string unit;                   // under the bar's title; empty: none
  // Label the bar's two ends with low and high themselves; a round tick too
  // near an end for its label to stand apart gives way to the end's.
  bool labelEnds = true;
  LengthUnit length;          // the unit of the scale bar
  std::vector<Edge> edges;    // lines drawn over the map
  // The femur frame's directions at the map's rim, for a disc of domeflat:
  // its x points posterior, its y lateral.
  bool directions = false;
};

// A text as placed: the left end of its baseline at (x, y), in points from
// the figure's top left corner.
struct Text {
  std::string text;
  double x = 0.0, y = 0.0, size = 0.0;
  bool bold = false;
};

// Where a panel's parts stand, in points from the figure's top left corner.
struct PanelPlace {
  double mapX = 0.0, mapY = 0.0, mapW = 0.0, mapH = 0.0;
  double barX = 0.0, barY = 0.0, barW = 0.0, barH = 0.0;  // barW 0: no bar
  double tickRight = 0.0;     // the right end of the tick marks
  std::vector<double> ticks;  // from the low end up
  std::vector<std::string> tickLabels;
  std::vector<double> tickY;
  double scaleX = 0.0, scaleY = 0.0, scaleW = 0.0, scaleThick = 0.0;  // the scale bar's box
  double scaleLength = 0.0;  // what it stands for, in its length unit
};

struct Layout {
  double width = 0.0, height = 0.0;  // points
  double pixelsPerPoint = 1.0;       // dpi / 72
  int pixelWidth = 0, pixelHeight = 0;  // of a PNG
  std::vector<PanelPlace> panels;
  std::vector<Text> texts;
};

// The map's size in pixels at `scale` before any magnification: nx x ny
// squares of scale pixels when the spacings are equal, else each side
// proportional to the grid's extent (nx dx by ny dy), the shorter spacing
// taking `scale` pixels.
void mapSize(const Grid& grid, int scale, double& width, double& height);

// ok when a scaled map stays within kMaxMapSide on both sides; else prints
// the size and returns pictureTooLarge.
Status checkPictureSize(const Grid& grid, int scale);

// Measures the texts and places everything. Panels stand side by side and
// share one grid size. Prints one line and returns pictureTooLarge when the
// width leaves the maps too little room beside their labels (the line says
// the least width that serves) or a PNG would exceed kMaxPictureSide.
Status layoutFigure(const std::vector<Panel>& panels, const Print& print, Layout& layout);

// A drawn figure: a PNG's pixels, or the bytes of a PDF or SVG file.
struct Drawn {
  Format format = Format::png;
  Picture picture;
  std::string bytes;
  double widthMm = 0.0, heightMm = 0.0;
};

// Draws the panels as `layout` places them. A surface that cannot be made
// or drawn (no memory) prints "Not enough memory for ..." and gives
// notEnoughMemory.
Status drawFigure(const std::vector<Panel>& panels, const Print& print, const Layout& layout,
                  Drawn& drawn);

// layoutFigure, then drawFigure.
Status makeFigure(const std::vector<Panel>& panels, const Print& print, Drawn& drawn);

// Writes the figure to `out` (opened "wb"), a PNG compressed on `threads`
// threads (the same bytes for any count); false when a write failed. The
// caller still checks the stream with frame::flushedOk.
bool writeDrawn(FILE* out, const Drawn& drawn, int threads = 1);

// The pixels of `surface`, a cairo image surface of CAIRO_FORMAT_RGB24 that
// is flushed, as a Picture for the PNG writer, taken on `threads` threads;
// std::bad_alloc when there is no room for them.
Picture pictureOf(cairo_surface_t* surface, int threads = 1);

// What the line after the write tells of its size: "W x H pixels" for a
// PNG, "W x H mm" (one decimal) for a PDF or an SVG.
std::string sizeText(const Drawn& drawn);

}  // namespace maps
