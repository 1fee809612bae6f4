// One map from its file: the deck chosen, read and placed on its grid.
#pragma once

#include <cstdio>

#include "grid.h"
#include "status.h"

namespace maps {

// Finds the decks of `in`, picks deck `wanted` (1-based; 0 for the last
// complete one), reads it and builds its grid, announcing each stage
// ("Reading deck of %s ...", "Building grid ..."). Returns ok with `grid`
// and the 1-based `deckNumber` filled, or the status of the stage that
// failed after it printed why.
Status loadGrid(FILE* in, const char* path, int wanted, Grid& grid, int& deckNumber);

}  // namespace maps
