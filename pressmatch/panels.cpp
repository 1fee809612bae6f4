/*
 * Turns a comparison's bins into three panels and has them laid out and drawn. Titles, ranges and
 * the difference's round end are settled first, from the valid bins; then each panel gets a copy
 * of the model's grid with its own values, and a colour map. The grid, the model and the film are
 * read by one shared bin index, so they must have the same size and order.
 */
#include "panels.h"

#include <algorithm>
#include <cmath>

#include "colourmap.h"
#include "comparison.h"

namespace match {
namespace {

// Bins that are not valid keep the value and mark they had in `grid`, so `values` is not read
// there.
maps::Grid withValues(const maps::Grid& grid, const Field& model,
                      const std::vector<double>& values) {
  maps::Grid g = grid;
  for (std::size_t i = 0; i < g.value.size(); ++i) {
    if (model.valid[i] != 0) g.value[i] = values[i];
  }
  return g;
}

maps::Panel panelOf(const char* letter, const char* given, const char* title, double low,
                    double high, const char* barTitle, const PanelOptions& o) {
  maps::Panel p;
  p.letter = letter;
  p.title = given != nullptr ? given : title;
  p.low = low;
  p.high = high;
  p.barTitle = barTitle;
  if (o.pressureUnit != nullptr) p.unit = o.pressureUnit;
  p.length = o.unit;
  return p;
}

// `g` with the bins that lie off the film given the outside mark.
maps::Grid offFilm(maps::Grid g, const Carried& film) {
  for (std::size_t i = 0; i < g.value.size(); ++i) {
    // Written so that a cover that is not a number also falls through to the outside mark, as the
    // test in panelsOf skips it.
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

Panels panelsOf(const Field& model, const Carried& film, const PanelOptions& o) {
  double high = 0.0, largest = 0.0;
  for (std::size_t i = 0; i < model.value.size(); ++i) {
    if (model.valid[i] == 0) continue;
    high = std::max(high, model.value[i]);
    // The model's peak is taken before this test, so it counts off the film too. With a bin off
    // the film at model 9 and one on it at model 5, film 7, high is 9 and largest is 2.
    if (o.footprint && !(film.cover[i] >= kFilmContactPart)) continue;
    high = std::max(high, film.value[i]);
    largest = std::max(largest, std::fabs(model.value[i] - film.value[i]));
  }
  const double end = maps::roundSymmetricEnd(largest);
  Panels p;
  p.model = panelOf("(a)", o.titles[0], "model", 0.0, high, "pressure", o);
  p.model.bar = false;  // the film's bar beside it serves both
  p.film = panelOf("(b)", o.titles[1], o.aligned ? "film, aligned" : "film, as placed", 0.0, high,
                   "pressure", o);
  p.difference = panelOf("(c)", o.titles[2], "model \u2212 film", -end, end, "difference", o);
  return p;
}

maps::Status drawPanels(const maps::Grid& grid, const Field& model, const Carried& film,
                        const PanelOptions& o, const maps::Print& print, maps::Drawn& drawn,
                        maps::Layout* layout) {
  std::vector<double> difference(model.value.size(), 0.0);
  for (std::size_t i = 0; i < model.value.size(); ++i) {
    if (model.valid[i] != 0) difference[i] = model.value[i] - film.value[i];
  }
  Panels p = panelsOf(model, film, o);
  auto onFilm = [&](maps::Grid g) { return o.footprint ? offFilm(std::move(g), film) : g; };
  const maps::Grid grids[3] = {withValues(grid, model, model.value),
                               onFilm(withValues(grid, model, film.value)),
                               onFilm(withValues(grid, model, difference))};
  const maps::Grid edge = o.footprint ? filmEdge(grid, film) : maps::Grid{};
  // The level 0.5 lies between filmEdge's 0 and 1. The panel holds only a pointer, so `edge`, like
  // `grids` below, must live until drawFigure returns.
  if (o.footprint) p.film.edges.push_back({&edge, 0.5, maps::kInk});
  p.model.map = p.film.map = maps::findMap("viridis");
  p.difference.map = maps::findMap("coolwarm");
  p.model.grid = &grids[0];
  p.film.grid = &grids[1];
  p.difference.grid = &grids[2];
  const std::vector<maps::Panel> panels = {p.model, p.film, p.difference};
  maps::Layout l;
  const maps::Status status = maps::layoutFigure(panels, print, l);
  if (status != maps::ok) return status;
  // The caller's layout is left untouched when the layout fails, but is already set if the drawing
  // then fails.
  if (layout != nullptr) *layout = l;
  return maps::drawFigure(panels, print, l, drawn);
}

}  // namespace match
