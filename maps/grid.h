// Building the regular grid of node pressures from a read deck.
#pragma once

#include <cstdint>
#include <vector>

#include "deckfile.h"
#include "status.h"

namespace maps {

// The value that marks the bins outside the disc in disc decks.
constexpr double kOutsideMark = 500.0;

enum class Mark : std::uint8_t {
  none,      // the node is in no shell
  pressure,  // the node carries a pressure
  outside,   // the node carries exactly kOutsideMark
};

// A regular grid: column c, row r stands at (x0 + c * dx, y0 + r * dy); row
// 0 has the smallest y. Values are row-major, index r * nx + c.
struct Grid {
  int nx = 0, ny = 0;
  double x0 = 0.0, y0 = 0.0;
  double dx = 0.0, dy = 0.0;
  std::vector<double> value;  // meaningful where mark is pressure or outside
  std::vector<Mark> mark;
  int conflicts = 0;  // nodes whose shells gave them different pressures

  double xAt(int c) const { return x0 + c * dx; }
  double yAt(int r) const { return y0 + r * dy; }
  std::size_t index(int c, int r) const {
    return static_cast<std::size_t>(r) * static_cast<std::size_t>(nx) + static_cast<std::size_t>(c);
  }
};

// Places the nodes of `deck` on a regular grid and gives each node the
// pressure that the first shell using it carries at that corner. The nodes
// must lie in the plane z = 0 (exactly), have distinct numbers and places,
// and fill at least 2 columns by 2 rows, equally spaced along x and along y
// (each node within a thousandth of the spacing of its place). Every shell
// corner must be a grid node. Returns ok, or irregularGrid after printing
// the reason. Conflicting pressures are counted, not refused.
Status buildGrid(const PressureDeck& deck, int deckNumber, const char* path, Grid& grid);

}  // namespace maps
