// The figures of a pressure map and of the difference of two maps.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "grid.h"
#include "parallel.h"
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

// Runs work(band, first, end) for the rows of `grid` in bands of kFigureBandRows
// (the last one shorter), on `threads` threads, each band once. A band's
// results go to a slot of its own, for the caller to join in row order, so
// that sums keep the order of one pass over the rows whatever the count.
constexpr int kFigureBandRows = 16;
inline int rowBandCount(const Grid& grid) { return (grid.ny + kFigureBandRows - 1) / kFigureBandRows; }
template <class Work>
void forRowBands(const Grid& grid, int threads, const Work& work) {
  frame::parallelFor(rowBandCount(grid), threads, [&](int b) {
    work(b, b * kFigureBandRows, std::min(grid.ny, (b + 1) * kFigureBandRows));
  });
}

// The nodes inContact in rows [first, end) of a grid, one bit each, every
// row in whole words: made on any thread, walked in row order on one.
struct ContactBits {
  int first = 0, end = 0;
  std::size_t words = 0;  // a row's
  std::vector<std::uint64_t> bits;

  void mark(const Grid& grid, double threshold, int firstRow, int endRow);
  // visit(c, r, at) for each node in contact, in row order.
  template <class Visit>
  void walk(const Grid& grid, const Visit& visit) const {
    for (int r = first; r < end; ++r) {
      const std::uint64_t* row = bits.data() + static_cast<std::size_t>(r - first) * words;
      for (std::size_t w = 0; w < words; ++w) {
        for (std::uint64_t b = row[w]; b != 0; b &= b - 1) {
          const int c = static_cast<int>(w * 64) + std::countr_zero(b);
          visit(c, r, grid.index(c, r));
        }
      }
    }
  }
};

// The figures of `grid`, the nodes scanned on `threads` threads (the same
// figures for any count; the grid's values are finite, as the readers
// keep them). Returns noPressure (after printing why, naming deck
// `deckNumber` of `path`) when no node carries a pressure, else ok.
Status computeFigures(const Grid& grid, double threshold, double unitLength, int deckNumber,
                      const char* path, Figures& figures, int threads = 1);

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
