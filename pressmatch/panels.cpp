#include "panels.h"

#include <algorithm>
#include <cmath>

#include "colourmap.h"
#include "comparison.h"

namespace match {
namespace {

constexpr int kTitleTop = 10;  // the picture's border above the titles
// The strip above the panels: the border, one line of labels, a gap; the
// panels' own border follows.
constexpr int kTitleStrip = kTitleTop + 7 * maps::kLabelSize + 4;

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

maps::Style styleOf(double low, double high, int scale, const maps::LengthUnit& unit,
                    const char* barTitle) {
  maps::Style s;
  s.low = low;
  s.high = high;
  s.scale = scale;
  s.length = unit;
  s.title = barTitle;
  s.labelEnds = true;
  return s;
}

// `g` with the bins that lie off the film given the outside mark.
maps::Grid offFilm(maps::Grid g, const Carried& film) {
  for (std::size_t i = 0; i < g.value.size(); ++i) {
    if (film.cover[i] >= kFilmContactPart) continue;
    g.mark[i] = maps::Mark::outside;
    g.value[i] = maps::kOutsideMark;
  }
  return g;
}

// 1 on the bins on the film, 0 off it, every bin a pressure: its contact's
// boundary is the edge of the film's footprint.
maps::Grid filmEdge(maps::Grid g, const Carried& film) {
  for (std::size_t i = 0; i < g.value.size(); ++i) {
    g.mark[i] = maps::Mark::pressure;
    g.value[i] = film.cover[i] >= kFilmContactPart ? 1.0 : 0.0;
  }
  return g;
}

}  // namespace

int panelScale(int nx, int ny) { return std::clamp(400 / std::max(nx, ny), 1, 16); }

Panels panelsOf(const Field& model, const Carried& film, int scale, bool aligned,
                const maps::LengthUnit& unit, bool footprint) {
  double high = 0.0, largest = 0.0;
  for (std::size_t i = 0; i < model.value.size(); ++i) {
    if (model.valid[i] == 0) continue;
    high = std::max(high, model.value[i]);
    if (footprint && !(film.cover[i] >= kFilmContactPart)) continue;
    high = std::max(high, film.value[i]);
    largest = std::max(largest, std::fabs(model.value[i] - film.value[i]));
  }
  Panels p;
  p.model = {"model", styleOf(0.0, high, scale, unit, "pressure")};
  p.film = {aligned ? "film, aligned" : "film, as placed", p.model.style};
  p.difference = {"model \u2212 film",
                  styleOf(-largest, largest, scale, unit, "difference\nmodel \u2212 film")};
  return p;
}

maps::Picture drawPanels(const maps::Grid& grid, const Field& model, const Carried& film, int scale,
                         bool aligned, const maps::LengthUnit& unit, bool footprint) {
  std::vector<double> difference(model.value.size(), 0.0);
  for (std::size_t i = 0; i < model.value.size(); ++i) {
    if (model.valid[i] != 0) difference[i] = model.value[i] - film.value[i];
  }
  Panels p = panelsOf(model, film, scale, aligned, unit, footprint);
  const maps::ColourMap& sequential = *maps::findMap("viridis");
  const maps::ColourMap& diverging = *maps::findMap("coolwarm");
  const maps::Grid edge = footprint ? filmEdge(grid, film) : maps::Grid{};
  if (footprint) {
    p.film.style.contourOf = &edge;
    p.film.style.threshold = 0.5;
  }
  auto onFilm = [&](maps::Grid g) { return footprint ? offFilm(std::move(g), film) : g; };
  const maps::Picture pictures[3] = {
      maps::drawFigure(withValues(grid, model, model.value), sequential, p.model.style),
      maps::drawFigure(onFilm(withValues(grid, model, film.value)), sequential, p.film.style),
      maps::drawFigure(onFilm(withValues(grid, model, difference)), diverging,
                       p.difference.style)};
  // The model's panel without its bar: the film's beside it serves both.
  const maps::Layout l = maps::layoutOf(grid, p.model.style);
  const int widths[3] = {l.mapX + l.mapW, pictures[1].width, pictures[2].width};
  const std::string* titles[3] = {&p.model.title, &p.film.title, &p.difference.title};

  maps::Picture out;
  out.width = widths[0] + widths[1] + widths[2];
  out.height = kTitleStrip + std::max({pictures[0].height, pictures[1].height, pictures[2].height});
  out.rgb.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 3,
                 255);
  int left = 0;
  for (int k = 0; k < 3; ++k) {
    paste(out, pictures[k], left, kTitleStrip, widths[k]);
    maps::drawText(out, left + l.mapX, kTitleTop, *titles[k], maps::kLabelSize, maps::kInk);
    left += widths[k];
  }
  return out;
}

}  // namespace match
