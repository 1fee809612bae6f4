#include "render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "font.h"

namespace maps {
namespace {

constexpr int kPad = 10;        // white border around everything
constexpr int kBarGap = 16;     // between the map and the bar frame
constexpr int kBarWidth = 20;
constexpr int kTickLength = 5;  // tick marks right of the bar frame
constexpr int kLabelGap = 3;    // between a tick mark and its label
constexpr int kTextHeight = kGlyphHeight * kLabelSize;
constexpr int kLineGap = 4;       // between lines of text
constexpr int kScaleGap = 10;     // between the map and the scale bar
constexpr int kScaleThick = 3;    // the scale bar's thickness
constexpr double kScaleShare = 0.3;  // the scale bar is at most this share of the map's width

bool sameSpacing(const Grid& g) { return std::fabs(g.dx - g.dy) <= 1e-9 * std::fmax(g.dx, g.dy); }

// The node shown at each map pixel of a map w x h pixels: its column per
// pixel column and its row per pixel row (the top pixel row shows the last).
struct PixelNodes {
  std::vector<int> column, row;
  PixelNodes(const Grid& g, int w, int h) : column(static_cast<std::size_t>(w)), row(static_cast<std::size_t>(h)) {
    for (int x = 0; x < w; ++x)
      column[static_cast<std::size_t>(x)] = std::min(g.nx - 1, static_cast<int>(static_cast<long long>(x) * g.nx / w));
    for (int y = 0; y < h; ++y)
      row[static_cast<std::size_t>(y)] =
          g.ny - 1 - std::min(g.ny - 1, static_cast<int>(static_cast<long long>(y) * g.ny / h));
  }
  std::size_t at(const Grid& g, int x, int y) const {
    return g.index(column[static_cast<std::size_t>(x)], row[static_cast<std::size_t>(y)]);
  }
};

// Dark lines on light colours, light lines on dark ones.
Rgb lineOn(Rgb c) { return 299 * c.r + 587 * c.g + 114 * c.b > 140000 ? kInk : kBackground; }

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

void mapSize(const Grid& g, int scale, double& width, double& height) {
  if (sameSpacing(g)) {
    width = static_cast<double>(g.nx) * scale;
    height = static_cast<double>(g.ny) * scale;
    return;
  }
  const double perLength = scale / std::fmin(g.dx, g.dy);
  width = std::round(g.nx * g.dx * perLength);
  height = std::round(g.ny * g.dy * perLength);
}

std::vector<double> ticksOf(double low, double high) {
  if (!(high > low)) return {low};
  const double range = high - low;
  // Preferred multipliers first; each decade around the range is tried.
  // Sorted, neighbouring multipliers differ by at most 1.5 times, so some
  // step lies in (range / 7, range / 5], which gives 5 to 7 ticks.
  constexpr double kSteps[] = {1.0, 2.0, 5.0, 2.5, 4.0, 3.0, 1.5, 6.0, 8.0};
  const int top = static_cast<int>(std::floor(std::log10(range)));
  for (double m : kSteps) {
    for (int e = top + 1; e >= top - 2; --e) {
      const double step = m * std::pow(10.0, e);
      const double first = std::ceil(low / step - 1e-9);
      const double last = std::floor(high / step + 1e-9);
      const double count = last - first + 1.0;
      if (count < 5.0 || count > 7.0) continue;
      std::vector<double> ticks;
      for (double k = first; k <= last; k += 1.0) ticks.push_back(k == 0.0 ? 0.0 : k * step);
      return ticks;
    }
  }
  // Not reached for finite ranges (see above); six equal parts keep the bar labelled.
  std::vector<double> ticks;
  for (int k = 0; k <= 6; ++k) ticks.push_back(low + range * k / 6.0);
  return ticks;
}

double roundLength(double most) {
  const double decade = std::pow(10.0, std::floor(std::log10(most)));
  for (double m : {5.0, 2.0, 1.0}) {
    if (m * decade <= most) return m * decade;
  }
  return decade;
}

std::string labelOf(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", v == 0.0 ? 0.0 : v);
  return text;
}

Layout layoutOf(const Grid& grid, const Style& s) {
  Layout l;
  double w = 0.0, h = 0.0;
  mapSize(grid, s.scale, w, h);
  const int baseW = static_cast<int>(w), baseH = static_cast<int>(h);
  if (baseH < kMinMapHeight) {
    l.magnify = (kMinMapHeight + baseH - 1) / baseH;
    l.magnify = std::max(1, std::min(l.magnify, kMaxMapSide / baseW));
  }
  l.mapX = kPad;
  l.mapY = kPad;
  l.mapW = baseW * l.magnify;
  l.mapH = baseH * l.magnify;

  // The title's lines (and the unit) stand over the bar; the bar spans the
  // rest of the map's height, half a label short at each end so its end
  // labels fit.
  l.titleX = l.mapX + l.mapW + kBarGap;
  l.titleY = l.mapY;
  for (std::size_t at = 0;;) {
    const std::size_t end = s.title.find('\n', at);
    l.titleLines.push_back(s.title.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  if (!s.unit.empty()) l.titleLines.push_back(s.unit);
  const int below = l.titleY + static_cast<int>(l.titleLines.size()) * (kTextHeight + kLineGap);
  l.barX = l.titleX + 1;  // + 1: the frame's left column
  l.barW = kBarWidth;
  l.barY = std::max(below + kTextHeight / 2, l.mapY + 1);
  l.barH = std::max(2, l.mapY + l.mapH - 1 - kTextHeight / 2 - l.barY);
  l.tickX = l.barX + l.barW + 1;
  l.labelX = l.tickX + kTickLength + kLabelGap;
  const auto rowOf = [&](double v) {
    const double t = std::clamp(positionIn(v, s.low, s.high), 0.0, 1.0);
    return l.barY + static_cast<int>(std::lround((1.0 - t) * (l.barH - 1)));
  };
  const std::vector<double> round = ticksOf(s.low, s.high);
  if (s.labelEnds && s.high > s.low) {
    const int bottom = rowOf(s.low), top = rowOf(s.high);
    l.ticks.push_back(s.low);
    for (double v : round) {
      const int y = rowOf(v);
      if (bottom - y >= kTextHeight + kLineGap && y - top >= kTextHeight + kLineGap) l.ticks.push_back(v);
    }
    l.ticks.push_back(s.high);
  } else {
    l.ticks = round;
  }
  int labelW = 0;
  for (double v : l.ticks) {
    l.tickLabels.push_back(labelOf(v));
    labelW = std::max(labelW, textWidth(l.tickLabels.back().c_str(), kLabelSize));
    l.tickY.push_back(rowOf(v));
  }

  // The scale bar under the map's left end, a round length in the unit.
  const double perPixel = grid.nx * grid.dx * s.length.length / l.mapW;
  l.scaleLength = roundLength(kScaleShare * l.mapW * perPixel);
  l.scaleW = std::max(1, static_cast<int>(std::lround(l.scaleLength / perPixel)));
  l.scaleX = l.mapX;
  l.scaleY = l.mapY + l.mapH + kScaleGap + (kTextHeight - kScaleThick) / 2;
  l.scaleLabel = labelOf(l.scaleLength) + " " + s.length.name;
  l.scaleLabelX = l.scaleX + l.scaleW + 2 * kLabelGap;
  l.scaleLabelY = l.mapY + l.mapH + kScaleGap;

  int textRight = l.labelX + labelW;
  for (const std::string& line : l.titleLines)
    textRight = std::max(textRight, l.titleX + textWidth(line.c_str(), kLabelSize));
  const int scaleRight = l.scaleLabelX + textWidth(l.scaleLabel.c_str(), kLabelSize);
  l.width = std::max(textRight, scaleRight) + kPad;
  l.height = l.scaleLabelY + kTextHeight + kPad;
  return l;
}

Status checkPictureSize(const Grid& grid, const Style& style) {
  double w = 0.0, h = 0.0;
  mapSize(grid, style.scale, w, h);
  if (w <= kMaxMapSide && h <= kMaxMapSide && w >= 1.0 && h >= 1.0) return ok;
  std::printf("A map of %.0f x %.0f pixels is too large (at most %d a side); use a smaller -scale\n",
              w, h, kMaxMapSide);
  return pictureTooLarge;
}

Status checkPictureSize(int nx, int ny, int scale) {
  Grid g;
  g.nx = nx;
  g.ny = ny;
  g.dx = g.dy = 1.0;
  Style s;
  s.scale = scale;
  return checkPictureSize(g, s);
}

void drawText(Picture& picture, int x, int y, const std::string& text, int size, Rgb ink) {
  int left = x;
  for (const char* p = text.c_str(); *p != '\0';) {
    if (const std::uint8_t* rows = nextGlyph(p)) {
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

Picture drawFigure(const Grid& grid, const ColourMap& map, const Style& s) {
  const Layout l = layoutOf(grid, s);
  Picture p;
  p.width = l.width;
  p.height = l.height;
  p.rgb.assign(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 3, 255);

  const PixelNodes nodes(grid, l.mapW, l.mapH);
  for (int y = 0; y < l.mapH; ++y) {
    for (int x = 0; x < l.mapW; ++x) {
      const std::size_t at = nodes.at(grid, x, y);
      Rgb colour = kBackground;
      if (grid.mark[at] == Mark::outside) colour = kOutsideGrey;
      else if (grid.mark[at] == Mark::pressure)
        colour = colourAt(map, positionIn(grid.value[at], s.low, s.high));
      p.put(l.mapX + x, l.mapY + y, colour);
    }
  }
  if (s.contourOf != nullptr) {
    // A pixel whose node differs in contact from the node of the pixel to
    // its right or below it lies on the boundary.
    const Grid& g = *s.contourOf;
    for (int y = 0; y < l.mapH; ++y) {
      for (int x = 0; x < l.mapW; ++x) {
        const bool here = inContact(g, nodes.at(g, x, y), s.threshold);
        const bool right = x + 1 < l.mapW && inContact(g, nodes.at(g, x + 1, y), s.threshold) != here;
        const bool down = y + 1 < l.mapH && inContact(g, nodes.at(g, x, y + 1), s.threshold) != here;
        if (right || down) p.put(l.mapX + x, l.mapY + y, lineOn(p.at(l.mapX + x, l.mapY + y)));
      }
    }
  }

  for (std::size_t i = 0; i < l.titleLines.size(); ++i) {
    drawText(p, l.titleX, l.titleY + static_cast<int>(i) * (kTextHeight + kLineGap), l.titleLines[i],
             kLabelSize, kInk);
  }
  p.fill(l.barX - 1, l.barY - 1, l.barW + 2, l.barH + 2, kInk);
  for (int row = 0; row < l.barH; ++row) {
    const double t = 1.0 - static_cast<double>(row) / (l.barH - 1);
    p.fill(l.barX, l.barY + row, l.barW, 1, colourAt(map, t));
  }
  for (std::size_t i = 0; i < l.ticks.size(); ++i) {
    p.fill(l.tickX, l.tickY[i], kTickLength, 1, kInk);
    drawText(p, l.labelX, l.tickY[i] - kTextHeight / 2, l.tickLabels[i], kLabelSize, kInk);
  }
  p.fill(l.scaleX, l.scaleY, l.scaleW, kScaleThick, kInk);
  drawText(p, l.scaleLabelX, l.scaleLabelY, l.scaleLabel, kLabelSize, kInk);
  return p;
}

}  // namespace maps
