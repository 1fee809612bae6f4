// The picture of a comparison: three panels side by side on the model's
// grid, the model, the aligned film and model minus film, each under its
// title. The first two share one colour bar (beside the film); the
// difference has its own, symmetric about 0 on a diverging map.
#pragma once

#include "contact.h"
#include "grid.h"
#include "render.h"
#include "resample.h"

namespace match {

// Pixels per model bin: about 400 pixels a panel, 1 to 16.
int panelScale(int nx, int ny);

// `grid` gives the marks (outside the disc, in no shell) of the model's bins;
// `aligned` names the film's panel as aligned, else as placed.
maps::Picture drawPanels(const maps::Grid& grid, const Field& model, const Carried& film, int scale,
                         bool aligned);

}  // namespace match
