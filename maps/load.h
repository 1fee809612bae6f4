// One map from its file: the deck chosen, read and placed on its grid.
#pragma once

#include <cstddef>
#include <cstdio>

#include "figures.h"
#include "footprint.h"
#include "grid.h"
#include "report.h"
#include "status.h"

namespace maps {

// Finds the decks of `in`, picks deck `wanted` (1-based; 0 for the last
// complete one), reads it and builds its grid, announcing each stage
// ("Reading deck of %s ...", "Building grid ..."). Returns ok with `grid`
// and the 1-based `deckNumber` filled, or the status of the stage that
// failed after it printed why; out of memory, "Not enough memory for
// reading the decks of %s" and notEnoughMemory. The file is read in blocks
// of `blockSize` bytes (0: blockSizeFor(threads)), the first of `firstBlock`
// (0: firstBlockFor of the block size), on `threads` threads, or
// again on one with the least memory when that was too little; neither
// changes a byte of what it gives or prints.
Status loadGrid(FILE* in, const char* path, int wanted, Grid& grid, int& deckNumber,
                int threads = 1, std::size_t blockSize = 0, std::size_t firstBlock = 0);

// loadGrid, then the grid's lines, "Computing figures ..." and the figures
// at `threshold` when `option` (the option that gave it) is not null, else
// at the default of the deck's kind. Returns ok with `grid`, `figures`, the
// 1-based `deckNumber` and `disc` (isDiscDeck) filled, or the status of the
// stage that failed after it printed why. With a `mask` (filmscan's mask
// raw, see readFootprint), the nodes off the film are marked outside
// before the figures, after a line that says how many (printFootprint),
// and mask->footprint is the footprint laid on the grid. The deck is read
// on `threads` threads.
Status loadAndMeasure(FILE* in, const char* path, int wanted, const LengthUnit& unit,
                      const char* option, double threshold, Grid& grid, Figures& figures,
                      int& deckNumber, bool& disc, int threads, FilmMask* mask = nullptr);

}  // namespace maps
