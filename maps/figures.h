// The figures of a pressure map and of the difference of two maps.
#pragma once

#include "grid.h"
#include "status.h"

namespace maps {

// Lengths are grid lengths times `unitLength` (the -pixel size, 1 without it).
struct Figures {
  int withPressure = 0;  // nodes with a pressure (outside marks not counted)
  int outside = 0;       // nodes holding the outside mark
  int withoutValue = 0;  // nodes in no shell
  double low = 0.0, high = 0.0;      // pressure range
  double peakX = 0.0, peakY = 0.0;   // the first node at `high`, in row order from the smallest y
  double threshold = 0.0;
  int contactCells = 0;     // nodes whose pressure is above the threshold
  double contactArea = 0.0; // contactCells * (dx * unitLength) * (dy * unitLength)
  double meanContact = 0.0; // mean pressure of those nodes; 0 when there are none
};

// Whether node `at` is in contact: it carries a pressure above `threshold`.
// Every contact figure (area, force, on the map and on the sphere) counts
// the nodes this gives.
inline bool inContact(const Grid& grid, std::size_t at, double threshold) {
  return grid.mark[at] == Mark::pressure && grid.value[at] > threshold;
}

// True when the grid holds any outside mark: once its marks are settled
// (settleOutsideMarks), a disc deck; else a film deck.
bool isDiscDeck(const Grid& grid);

// The figures of `grid`. Returns noPressure (after printing why, naming deck
// `deckNumber` of `path`) when no node carries a pressure, else ok.
Status computeFigures(const Grid& grid, double threshold, double unitLength, int deckNumber,
                      const char* path, Figures& figures);

struct Difference {
  Grid grid;             // first minus second where both carry a pressure
  int compared = 0;      // nodes with a pressure in both decks
  int oneSided = 0;      // nodes with a pressure in one deck only
  double largest = 0.0;  // the difference of largest magnitude, with its sign
  double largestX = 0.0, largestY = 0.0;  // where it is (first in row order)
  double rms = 0.0;      // sqrt(sum of squares / compared)
};

// True when `a` and `b` have the same columns and rows at the same places
// (origin and far corner within a thousandth of the spacing); otherwise
// prints both grids and returns false.
bool sameGrid(const Grid& a, const char* pathA, const Grid& b, const char* pathB);

// The node-by-node difference a - b of two grids that sameGrid accepted.
// Nodes without a pressure in either deck are marked outside when either is
// an outside mark, else without value. Returns noPressure (after printing)
// when no node carries a pressure in both, notFinite (after printing) when
// their root-mean-square difference is beyond the range of doubles, else ok.
Status subtract(const Grid& a, const Grid& b, double unitLength, Difference& diff);

}  // namespace maps
