// The figure of a comparison: three panels side by side on the model's
// grid, (a) the model, (b) the aligned film and (c) model minus film, each
// under its letter and title. The first two share one colour bar (beside
// the film); the difference has its own, symmetric about 0 with round ends
// on a diverging map. Each bar names its ends and the pressure unit; each
// panel has a scale bar in the common length unit.
#pragma once

#include <string>

#include "contact.h"
#include "grid.h"
#include "render.h"
#include "report.h"
#include "resample.h"

namespace match {

// What the panels show besides the values.
struct PanelOptions {
  bool aligned = true;   // the film's default title says aligned, else as placed
  maps::LengthUnit unit;  // of the scale bars
  // The film's footprint: the film and the difference count only on the
  // bins at least kFilmContactPart on the film; the others are grey in
  // their panels, and the film's panel draws the footprint's edge.
  bool footprint = false;
  const char* titles[3] = {nullptr, nullptr, nullptr};  // null: the default title
  const char* pressureUnit = nullptr;                   // under both bars' titles
};

// The three panels, their grids unset, from the model's valid bins only:
// the model and the film from 0 to the larger of their peaks, the
// difference from -m to m, m the least round end (maps::roundSymmetricEnd)
// of its largest size (both 0 when there is none).
struct Panels {
  maps::Panel model, film, difference;
};
Panels panelsOf(const Field& model, const Carried& film, const PanelOptions& options);

// The figure. `grid` gives the marks (outside the disc, in no shell) of the
// model's bins. `layout`, when given, receives where everything stands.
maps::Status drawPanels(const maps::Grid& grid, const Field& model, const Carried& film,
                        const PanelOptions& options, const maps::Print& print, maps::Drawn& drawn,
                        maps::Layout* layout = nullptr);

}  // namespace match
