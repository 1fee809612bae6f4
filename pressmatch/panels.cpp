#include "panels.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "colourmap.h"

namespace match {
namespace {

constexpr int kTitleSize = 2;                     // font pixels of the titles
constexpr int kTitleHeight = 7 * kTitleSize + 8;  // the strip above the panels

maps::Grid withValues(const maps::Grid& grid, const Field& model,
                      const std::vector<double>& values) {
  maps::Grid g = grid;
  for (std::size_t i = 0; i < g.value.size(); ++i) {
    if (model.valid[i] != 0) g.value[i] = values[i];
  }
  return g;
}

// `p` drawn into `into` with its top left corner at (x, y), `width` columns of it.
void paste(maps::Picture& into, const maps::Picture& p, int x, int y, int width) {
  for (int row = 0; row < p.height; ++row) {
    for (int col = 0; col < width; ++col) into.put(x + col, y + row, p.at(col, row));
  }
}

}  // namespace

int panelScale(int nx, int ny) { return std::clamp(400 / std::max(nx, ny), 1, 16); }

maps::Picture drawPanels(const maps::Grid& grid, const Field& model, const Carried& film, int scale,
                         bool aligned) {
  std::vector<double> difference(model.value.size(), 0.0);
  double high = 0.0, largest = 0.0;
  for (std::size_t i = 0; i < model.value.size(); ++i) {
    if (model.valid[i] == 0) continue;
    difference[i] = model.value[i] - film.value[i];
    high = std::max({high, model.value[i], film.value[i]});
    largest = std::max(largest, std::fabs(difference[i]));
  }
  const maps::ColourMap& sequential = *maps::findMap("viridis");
  const maps::ColourMap& diverging = *maps::findMap("coolwarm");
  const maps::Picture panels[3] = {
      maps::drawMap(withValues(grid, model, model.value), sequential, 0.0, high, scale),
      maps::drawMap(withValues(grid, model, film.value), sequential, 0.0, high, scale),
      maps::drawMap(withValues(grid, model, difference), diverging, -largest, largest, scale)};
  // The model's panel without its bar: the film's beside it serves both.
  maps::Style style;
  style.low = 0.0;
  style.high = high;
  style.scale = scale;
  const maps::Layout l = maps::layoutOf(grid, style);
  const int widths[3] = {l.mapX + l.mapW, panels[1].width, panels[2].width};
  const char* titles[3] = {"MODEL", aligned ? "FILM ALIGNED" : "FILM AS PLACED", "MODEL - FILM"};

  maps::Picture out;
  out.width = widths[0] + widths[1] + widths[2];
  out.height = kTitleHeight + std::max({panels[0].height, panels[1].height, panels[2].height});
  out.rgb.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 3,
                 255);
  int left = 0;
  for (int k = 0; k < 3; ++k) {
    maps::drawText(out, left + l.mapX, l.mapY, titles[k], kTitleSize, maps::kInk);
    paste(out, panels[k], left, kTitleHeight, widths[k]);
    left += widths[k];
  }
  return out;
}

}  // namespace match
