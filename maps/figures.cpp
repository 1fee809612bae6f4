/*
 * Computes the figures of a pressure grid and compares two grids. computeFigures has bands of rows
 * scanned side by side by bandFigures, then joins their counts, ranges and contact bits in row
 * order on the calling thread, so the result does not depend on the thread count. For a
 * comparison, sameGrid has to accept the two grids before subtract runs, because subtract uses one
 * index for both.
 */
#include "figures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace maps {

// One outside node is enough to make a disc deck. The search goes byte by byte over size() bytes,
// which is why a mark has to be one byte wide.
bool isDiscDeck(const Grid& grid) {
  static_assert(sizeof(Mark) == 1, "marks are bytes");
  return !grid.mark.empty() &&
         std::memchr(grid.mark.data(), static_cast<int>(Mark::outside), grid.mark.size()) != nullptr;
}

// Covers rows firstRow up to but not including endRow. A node exactly at the threshold is not in
// contact.
void ContactBits::mark(const Grid& grid, double threshold, int firstRow, int endRow) {
  first = firstRow;
  end = endRow;
  // Rounded up so that each row starts on a new word: 130 columns take (130 + 63) / 64 = 3 words,
  // the last using 2 bits. Column 70 is bit 6 of word 1.
  words = (static_cast<std::size_t>(grid.nx) + 63) / 64;
  bits.assign(static_cast<std::size_t>(end - first) * words, 0);
  const Mark* marks = grid.mark.data();
  const double* values = grid.value.data();
  std::uint64_t* row = bits.data();
  for (int r = first; r < end; ++r, row += words) {
    const Mark* m = marks + grid.index(0, r);
    const double* v = values + grid.index(0, r);
    // A word at a time, in a register.
    for (std::size_t w = 0; w < words; ++w) {
      const int from = static_cast<int>(w * 64), to = std::min(grid.nx, from + 64);
      std::uint64_t word = 0;
      for (int c = from; c < to; ++c) {
        const bool in = m[c] == Mark::pressure && v[c] > threshold;
        word |= std::uint64_t{in} << (c - from);
      }
      row[w] = word;
    }
  }
}

namespace {

// One band's figures: its counts, its range with the first node of its
// peak, and its nodes in contact, for the sum.
struct BandFigures {
  int withPressure = 0, outside = 0, withoutValue = 0;
  double low = 0.0, high = 0.0;
  int peakC = 0, peakR = 0;
  ContactBits contact;
};

// Builds the same bit layout as ContactBits::mark, but gathers counts and range in the same pass;
// a change to the layout has to be made in both.
void bandFigures(const Grid& grid, double threshold, int first, int end, BandFigures& f) {
  // Counted here, stored once: the slots of the bands share cache lines.
  int withPressure = 0, outside = 0, withoutValue = 0, peakC = 0, peakR = 0;
  // These zeros mean nothing until withPressure is above 0; the merge skips a band where it stays
  // 0.
  double low = 0.0, high = 0.0;
  ContactBits& contact = f.contact;
  contact.first = first;
  contact.end = end;
  contact.words = (static_cast<std::size_t>(grid.nx) + 63) / 64;
  contact.bits.assign(static_cast<std::size_t>(end - first) * contact.words, 0);
  std::uint64_t* word = contact.bits.data();
  for (int r = first; r < end; ++r) {
    const Mark* marks = grid.mark.data() + grid.index(0, r);
    const double* values = grid.value.data() + grid.index(0, r);
    // word moves on with each group of 64 columns and is not reset per row, so the loop must take
    // exactly contact.words steps a row.
    for (int from = 0; from < grid.nx; from += 64, ++word) {
      const int to = std::min(grid.nx, from + 64);
      std::uint64_t in = 0;
      for (int c = from; c < to; ++c) {
        if (marks[c] == Mark::none) {
          ++withoutValue;
          continue;
        }
        if (marks[c] == Mark::outside) {
          ++outside;
          continue;
        }
        const double p = values[c];
        // The first pressure node sets the range whatever its sign, so a band of only negative
        // pressures gets a right peak. The strict comparison keeps the first of equal peaks.
        if (withPressure == 0 || p > high) {
          high = p;
          peakC = c;
          peakR = r;
        }
        if (withPressure == 0 || p < low) low = p;
        // Counted only after both range tests, which read 0 as "no node yet".
        ++withPressure;
        in |= std::uint64_t{p > threshold} << (c - from);
      }
      *word = in;
    }
  }
  f.withPressure = withPressure;
  f.outside = outside;
  f.withoutValue = withoutValue;
  f.low = low;
  f.high = high;
  f.peakC = peakC;
  f.peakR = peakR;
}

}  // namespace

Status computeFigures(const Grid& grid, double threshold, double unitLength, int deckNumber,
                      const char* path, Figures& f, int threads) {
  f = Figures{};
  f.threshold = threshold;
  // One slot per band, sized before the threads start, lets each band write its result without a
  // lock. The number of bands comes from the grid alone, not from threads.
  std::vector<BandFigures> bands(static_cast<std::size_t>(rowBandCount(grid)));
  forRowBands(grid, threads, [&](int b, int first, int end) {
    bandFigures(grid, threshold, first, end, bands[static_cast<std::size_t>(b)]);
  });
  // The bands in row order, as one pass over the rows meets their nodes:
  // a later band's peak or low only wins when it is beyond the earlier ones.
  double sum = 0.0;
  for (const BandFigures& b : bands) {
    f.withoutValue += b.withoutValue;
    f.outside += b.outside;
    if (b.withPressure > 0) {
      if (f.withPressure == 0 || b.high > f.high) {
        f.high = b.high;
        f.peakX = grid.xAt(b.peakC) * unitLength;
        f.peakY = grid.yAt(b.peakR) * unitLength;
      }
      if (f.withPressure == 0 || b.low < f.low) f.low = b.low;
      f.withPressure += b.withPressure;
    }
    // The sum is taken here and not within the bands because floating-point addition depends on
    // its order; one sequence over all bands gives the same last digits for any thread count.
    b.contact.walk(grid, [&](int, int, std::size_t at) {
      ++f.contactCells;
      sum += grid.value[at];
    });
  }
  // The node counts are filled in by now, but contactArea and meanContact keep their defaults on
  // this return.
  if (f.withPressure == 0) {
    std::printf("No node of deck %d of %s carries a pressure\n", deckNumber, path);
    return noPressure;
  }
  // Each contact node stands for one whole cell, at the grid's border too: 40 nodes at a scaled
  // spacing of 0.5 by 0.5 give 10.
  const double cellArea = (grid.dx * unitLength) * (grid.dy * unitLength);
  f.contactArea = f.contactCells * cellArea;
  if (f.contactCells > 0) f.meanContact = sum / f.contactCells;
  return ok;
}

bool sameGrid(const Grid& a, const char* pathA, const Grid& b, const char* pathB) {
  // The tolerance is a thousandth of a's spacing. The last nodes are compared as well as the first
  // because a small error in spacing adds up: 1 against 1.00001 over 200 steps is 0.002 apart,
  // beyond the 0.001 allowed.
  const double tx = 1e-3 * a.dx;
  const double ty = 1e-3 * a.dy;
  const bool same = a.nx == b.nx && a.ny == b.ny && std::fabs(a.x0 - b.x0) <= tx &&
                    std::fabs(a.y0 - b.y0) <= ty &&
                    std::fabs(a.xAt(a.nx - 1) - b.xAt(b.nx - 1)) <= tx &&
                    std::fabs(a.yAt(a.ny - 1) - b.yAt(b.ny - 1)) <= ty;
  if (same) return true;
  std::printf("The decks are not on the same grid:\n");
  for (const auto& [g, path] : {std::pair{&a, pathA}, std::pair{&b, pathB}}) {
    std::printf(" %s: %d x %d nodes, x from %.8g to %.8g, y from %.8g to %.8g\n", path, g->nx,
                g->ny, g->x0, g->xAt(g->nx - 1), g->y0, g->yAt(g->ny - 1));
  }
  return false;
}

// Both grids must have the same nx and ny. The result is a minus b, placed on a's geometry.
Status subtract(const Grid& a, const Grid& b, double unitLength, Difference& d) {
  d = Difference{};
  d.grid.nx = a.nx;
  d.grid.ny = a.ny;
  d.grid.x0 = a.x0;
  d.grid.y0 = a.y0;
  d.grid.dx = a.dx;
  d.grid.dy = a.dy;
  d.grid.value.assign(a.value.size(), 0.0);
  // A node keeps this mark when neither branch below sets it, as when one deck has a pressure and
  // the other no value.
  d.grid.mark.assign(a.mark.size(), Mark::none);
  double squares = 0.0;
  for (int r = 0; r < a.ny; ++r) {
    for (int c = 0; c < a.nx; ++c) {
      const std::size_t at = a.index(c, r);
      const Mark ma = a.mark[at];
      const Mark mb = b.mark[at];
      if (ma == Mark::pressure && mb == Mark::pressure) {
        const double v = a.value[at] - b.value[at];
        d.grid.value[at] = v;
        d.grid.mark[at] = Mark::pressure;
        // Compared by size but stored with its sign, so -3 replaces 2 and is reported as -3.
        if (d.compared == 0 || std::fabs(v) > std::fabs(d.largest)) {
          d.largest = v;
          d.largestX = a.xAt(c) * unitLength;
          d.largestY = a.yAt(r) * unitLength;
        }
        squares += v * v;
        ++d.compared;
        continue;
      }
      if (ma == Mark::pressure || mb == Mark::pressure) ++d.oneSided;
      // Outside in either deck wins: a node with a pressure in one and outside in the other is
      // counted as one-sided and marked outside.
      if (ma == Mark::outside || mb == Mark::outside) d.grid.mark[at] = Mark::outside;
    }
  }
  // Returning here also keeps the division below from dividing by zero.
  if (d.compared == 0) {
    std::printf("No node carries a pressure in both decks\n");
    return noPressure;
  }
  d.rms = std::sqrt(squares / d.compared);
  // Differences beyond the range of doubles are refused, never printed as "inf".
  if (!std::isfinite(d.rms)) {
    std::printf("The root-mean-square difference of the decks is beyond the range of numbers: "
                "%d nodes compared\n",
                d.compared);
    return notFinite;
  }
  return ok;
}

}  // namespace maps
