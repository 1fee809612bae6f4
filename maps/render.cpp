#include "render.h"

#include <algorithm>
#include <cstdio>

#include "font.h"

namespace maps {
namespace {

constexpr int kPad = 10;         // white border around everything
constexpr int kBarGap = 14;      // between the map and the bar frame
constexpr int kBarWidth = 20;
constexpr int kLabelGap = 6;     // between the bar frame and the labels
constexpr int kLabelSize = 2;    // font pixels are 2 x 2
constexpr int kMinBarHeight = 120;

}  // namespace

Rgb Picture::at(int x, int y) const {
  const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x)) * 3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

void Picture::put(int x, int y, Rgb c) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x)) * 3;
  rgb[i] = c.r;
  rgb[i + 1] = c.g;
  rgb[i + 2] = c.b;
}

void Picture::fill(int x, int y, int w, int h, Rgb c) {
  for (int yy = y; yy < y + h; ++yy) {
    for (int xx = x; xx < x + w; ++xx) put(xx, yy, c);
  }
}

std::string labelOf(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.5g", v);
  return text;
}

Layout layoutOf(int nx, int ny, int scale, const std::string& lowLabel,
                const std::string& highLabel) {
  Layout l;
  l.mapX = kPad;
  l.mapY = kPad;
  l.mapW = nx * scale;
  l.mapH = ny * scale;
  l.labelSize = kLabelSize;
  l.barX = l.mapX + l.mapW + kBarGap + 1;  // + 1: the frame's left column
  l.barY = kPad + 1;
  l.barW = kBarWidth;
  const int textHeight = kGlyphHeight * kLabelSize;
  l.barH = std::max(l.mapH - 2, kMinBarHeight);
  l.labelX = l.barX + l.barW + 1 + kLabelGap;
  l.highLabelY = l.barY;
  l.lowLabelY = l.barY + l.barH - textHeight;
  const int labelW = std::max(textWidth(lowLabel.c_str(), kLabelSize),
                              textWidth(highLabel.c_str(), kLabelSize));
  l.width = l.labelX + labelW + kPad;
  l.height = std::max(l.mapY + l.mapH, l.barY + l.barH + 1) + kPad;
  return l;
}

Status checkPictureSize(int nx, int ny, int scale) {
  const long long w = static_cast<long long>(nx) * scale;
  const long long h = static_cast<long long>(ny) * scale;
  if (w <= kMaxMapSide && h <= kMaxMapSide) return ok;
  std::printf("A map of %lld x %lld pixels is too large (at most %d a side); use a smaller -scale\n",
              w, h, kMaxMapSide);
  return pictureTooLarge;
}

void drawText(Picture& picture, int x, int y, const std::string& text, int size, Rgb ink) {
  int left = x;
  for (char c : text) {
    if (const std::uint8_t* rows = glyphOf(c)) {
      for (int r = 0; r < kGlyphHeight; ++r) {
        for (int col = 0; col < kGlyphWidth; ++col) {
          if ((rows[r] >> (kGlyphWidth - 1 - col)) & 1)
            picture.fill(left + col * size, y + r * size, size, size, ink);
        }
      }
    }
    left += kGlyphAdvance * size;
  }
}

Picture drawMap(const Grid& grid, const ColourMap& map, double low, double high, int scale) {
  const std::string lowLabel = labelOf(low);
  const std::string highLabel = labelOf(high);
  const Layout l = layoutOf(grid.nx, grid.ny, scale, lowLabel, highLabel);
  Picture p;
  p.width = l.width;
  p.height = l.height;
  p.rgb.assign(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 3, 255);

  // y up: the top row of squares shows the grid's last row.
  for (int r = 0; r < grid.ny; ++r) {
    const int top = l.mapY + (grid.ny - 1 - r) * scale;
    for (int c = 0; c < grid.nx; ++c) {
      const std::size_t at = grid.index(c, r);
      Rgb colour = kBackground;
      if (grid.mark[at] == Mark::outside) colour = kOutsideGrey;
      else if (grid.mark[at] == Mark::pressure)
        colour = colourAt(map, positionIn(grid.value[at], low, high));
      p.fill(l.mapX + c * scale, top, scale, scale, colour);
    }
  }

  p.fill(l.barX - 1, l.barY - 1, l.barW + 2, l.barH + 2, kInk);
  for (int row = 0; row < l.barH; ++row) {
    const double t = 1.0 - static_cast<double>(row) / (l.barH - 1);
    p.fill(l.barX, l.barY + row, l.barW, 1, colourAt(map, t));
  }
  drawText(p, l.labelX, l.highLabelY, highLabel, l.labelSize, kInk);
  drawText(p, l.labelX, l.lowLabelY, lowLabel, l.labelSize, kInk);
  return p;
}

}  // namespace maps
