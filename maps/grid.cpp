#include "grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>

namespace maps {
namespace {

struct Axis {
  int count = 0;
  double origin = 0.0;
  double step = 0.0;
};

// The columns (or rows) that the coordinates `v` fall into. On a regular grid
// the gaps between sorted coordinates are either about zero (the same
// column) or about the spacing, so half the largest gap separates the two.
// Whether every coordinate then sits on its column is checked by the caller.
Axis axisOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  Axis axis;
  axis.origin = v.front();
  double largest = 0.0;
  for (std::size_t i = 1; i < v.size(); ++i) largest = std::max(largest, v[i] - v[i - 1]);
  axis.count = 1;
  for (std::size_t i = 1; i < v.size(); ++i) {
    if (v[i] - v[i - 1] > largest / 2.0) ++axis.count;
  }
  if (axis.count > 1) axis.step = (v.back() - v.front()) / (axis.count - 1);
  return axis;
}

// The place of coordinate `v` along `axis`, or -1 when it is off its place.
int placeOf(const Axis& axis, double v) {
  const double at = (v - axis.origin) / axis.step;
  const long place = std::lround(at);
  if (place < 0 || place >= axis.count) return -1;
  if (std::fabs(v - (axis.origin + static_cast<double>(place) * axis.step)) > 1e-3 * axis.step)
    return -1;
  return static_cast<int>(place);
}

Status refuse(int deckNumber, const char* path, const std::string& reason) {
  std::printf("Deck %d of %s holds no regular grid: %s\n", deckNumber, path, reason.c_str());
  return irregularGrid;
}

}  // namespace

Status buildGrid(const PressureDeck& deck, int deckNumber, const char* path, Grid& grid) {
  const std::vector<GridNode>& nodes = deck.nodes;
  std::vector<double> xs, ys;
  xs.reserve(nodes.size());
  ys.reserve(nodes.size());
  for (const GridNode& n : nodes) {
    if (n.z != 0.0)
      return refuse(deckNumber, path, "node " + std::to_string(n.number) + " is not in the plane z = 0");
    xs.push_back(n.x);
    ys.push_back(n.y);
  }
  const Axis ax = axisOf(xs);
  const Axis ay = axisOf(ys);
  if (ax.count < 2 || ay.count < 2) {
    return refuse(deckNumber, path,
                  "it needs at least 2 columns and 2 rows, it has " + std::to_string(ax.count) +
                      " x " + std::to_string(ay.count));
  }
  const long long places = static_cast<long long>(ax.count) * ay.count;
  if (places != static_cast<long long>(nodes.size())) {
    return refuse(deckNumber, path,
                  std::to_string(nodes.size()) + " nodes do not fill " + std::to_string(ax.count) +
                      " columns by " + std::to_string(ay.count) + " equally spaced rows");
  }

  grid.nx = ax.count;
  grid.ny = ay.count;
  grid.x0 = ax.origin;
  grid.y0 = ay.origin;
  grid.dx = ax.step;
  grid.dy = ay.step;
  const std::size_t size = nodes.size();
  grid.value.assign(size, 0.0);
  grid.mark.assign(size, Mark::none);

  std::vector<int> holder(size, -1);  // the node standing at each place
  std::unordered_map<int, std::size_t> byNumber;
  byNumber.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    const GridNode& n = nodes[i];
    const int c = placeOf(ax, n.x);
    const int r = placeOf(ay, n.y);
    if (c < 0 || r < 0) {
      return refuse(deckNumber, path,
                    "node " + std::to_string(n.number) + " is off the equally spaced columns and rows");
    }
    const std::size_t at = grid.index(c, r);
    if (holder[at] >= 0) {
      return refuse(deckNumber, path,
                    "nodes " + std::to_string(nodes[static_cast<std::size_t>(holder[at])].number) +
                        " and " + std::to_string(n.number) + " stand at the same place");
    }
    holder[at] = static_cast<int>(i);
    if (!byNumber.emplace(n.number, at).second)
      return refuse(deckNumber, path, "node number " + std::to_string(n.number) + " is given twice");
  }

  std::vector<bool> conflicted(size, false);
  for (const PressureShell& s : deck.shells) {
    for (int k = 0; k < 4; ++k) {
      const auto found = byNumber.find(s.node[k]);
      if (found == byNumber.end()) {
        return refuse(deckNumber, path,
                      "shell " + std::to_string(s.number) + " uses node " + std::to_string(s.node[k]) +
                          ", which is not a grid node");
      }
      const std::size_t at = found->second;
      const double p = s.pressure[k];
      if (grid.mark[at] == Mark::none) {
        grid.value[at] = p;
        grid.mark[at] = p == kOutsideMark ? Mark::outside : Mark::pressure;
      } else if (grid.value[at] != p && !conflicted[at]) {
        conflicted[at] = true;
        ++grid.conflicts;
      }
    }
  }
  return ok;
}

}  // namespace maps
