// The picture of a comparison: three panels side by side on the model's
// grid, the model, the aligned film and model minus film, each under its
// title. The first two share one colour bar (beside the film); the
// difference has its own, symmetric about 0 on a diverging map. Each bar
// names its ends; each panel has a scale bar in the common length unit.
#pragma once

#include <string>

#include "contact.h"
#include "grid.h"
#include "render.h"
#include "report.h"
#include "resample.h"

namespace match {

// Pixels per model bin: about 400 pixels a panel, 1 to 16.
int panelScale(int nx, int ny);

// One panel: its title over the map and the style it is drawn in.
struct Panel {
  std::string title;
  maps::Style style;
};

// The three panels' titles and styles, from the model's valid bins only:
// the model and the film from 0 to the larger of their peaks, the
// difference from -m to m, m its largest size (both 0 when there is none).
// `aligned` names the film's panel as aligned, else as placed. With the
// film's `footprint`, the film and the difference count only on the bins at
// least kFilmContactPart on the film.
struct Panels {
  Panel model, film, difference;
};
Panels panelsOf(const Field& model, const Carried& film, int scale, bool aligned,
                const maps::LengthUnit& unit, bool footprint = false);

// `grid` gives the marks (outside the disc, in no shell) of the model's bins.
// With the film's `footprint`, the bins less than kFilmContactPart on the
// film are drawn in the outside grey in the film's and the difference's
// panels, and the film's panel draws the edge of the film's footprint.
maps::Picture drawPanels(const maps::Grid& grid, const Field& model, const Carried& film, int scale,
                         bool aligned, const maps::LengthUnit& unit, bool footprint = false);

}  // namespace match
