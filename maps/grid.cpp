#include "grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "message.h"

namespace maps {
namespace {

struct Axis {
  long long count = 0;
  double origin = 0.0;
  double step = 0.0;
};

// The columns (or rows) of coordinates running from `lowest` to `highest`
// whose nearest coordinate above the lowest column is `next`. Two columns
// of n nodes lie at least (highest - lowest) / (n - 1) apart, so anything
// closer to the lowest than a thousandth of that counts as the lowest
// column itself. Whether every coordinate then sits on its column is checked
// by the caller.
Axis axisOf(double lowest, double highest, double next) {
  Axis axis;
  axis.origin = lowest;
  axis.count = 1;
  if (!(highest > lowest) || !(next < std::numeric_limits<double>::infinity())) return axis;
  const double gaps = std::round((highest - lowest) / (next - lowest));
  // More columns than nodes can never be filled; the caller refuses them.
  axis.count = gaps < 1e15 ? static_cast<long long>(gaps) + 1 : 1000000000000000LL;
  axis.step = (highest - lowest) / static_cast<double>(axis.count - 1);
  return axis;
}

// The place of coordinate `v` along `axis`, or -1 when it is off its place.
long long placeAlong(const Axis& axis, double v) {
  const double at = (v - axis.origin) / axis.step;
  if (!(at > -0.5 && at < static_cast<double>(axis.count) - 0.5)) return -1;
  const long long place = std::llround(at);
  if (std::fabs(v - (axis.origin + static_cast<double>(place) * axis.step)) > 1e-3 * axis.step)
    return -1;
  return place;
}

}  // namespace

void GridBuilder::clearNodes() {
  nodes_.clear();
  anyOffPlane_ = false;
}

void GridBuilder::addNode(int number, double x, double y, double z) {
  if (z != 0.0 && !anyOffPlane_) {
    anyOffPlane_ = true;
    offPlane_ = number;
  }
  nodes_.push_back({number, x, y});
}

Status GridBuilder::refuse(const std::string& reason) const {
  say(log_, "Deck %d of %s holds no regular grid: %s\n", deck_, path_, reason.c_str());
  return irregularGrid;
}

long long GridBuilder::placeOf(int number) const {
  if (!dense_.empty()) {
    const long long i = static_cast<long long>(number) - lowest_;
    if (i < 0 || i >= static_cast<long long>(dense_.size())) return -1;
    return dense_[static_cast<std::size_t>(i)];
  }
  const auto found = std::lower_bound(sparse_.begin(), sparse_.end(), std::pair{number, std::int32_t{-1}});
  if (found == sparse_.end() || found->first != number) return -1;
  return found->second;
}

Status GridBuilder::placeNodes(Grid& grid) {
  if (anyOffPlane_) return refuse("node " + std::to_string(offPlane_) + " is not in the plane z = 0");
  const std::size_t size = nodes_.size();
  const double inf = std::numeric_limits<double>::infinity();
  double xLow = inf, xHigh = -inf, yLow = inf, yHigh = -inf;
  int numberLow = std::numeric_limits<int>::max(), numberHigh = std::numeric_limits<int>::min();
  for (const Node& n : nodes_) {
    xLow = std::min(xLow, n.x);
    xHigh = std::max(xHigh, n.x);
    yLow = std::min(yLow, n.y);
    yHigh = std::max(yHigh, n.y);
    numberLow = std::min(numberLow, n.number);
    numberHigh = std::max(numberHigh, n.number);
  }
  const double spread = size > 1 ? 1e-3 / static_cast<double>(size - 1) : 0.0;
  const double xSame = xLow + spread * (xHigh - xLow), ySame = yLow + spread * (yHigh - yLow);
  double xNext = inf, yNext = inf;
  for (const Node& n : nodes_) {
    if (n.x > xSame) xNext = std::min(xNext, n.x);
    if (n.y > ySame) yNext = std::min(yNext, n.y);
  }
  const Axis ax = axisOf(xLow, xHigh, xNext);
  const Axis ay = axisOf(yLow, yHigh, yNext);
  if (ax.count < 2 || ay.count < 2) {
    return refuse("it needs at least 2 columns and 2 rows, it has " + std::to_string(ax.count) +
                  " x " + std::to_string(ay.count));
  }
  if (ax.count > static_cast<long long>(size) || ay.count > static_cast<long long>(size) ||
      ax.count * ay.count != static_cast<long long>(size)) {
    return refuse(std::to_string(size) + " nodes do not fill " + std::to_string(ax.count) +
                  " columns by " + std::to_string(ay.count) + " equally spaced rows");
  }

  // Numbers to places: dense when the numbers span at most four per node.
  const long long span = static_cast<long long>(numberHigh) - numberLow + 1;
  dense_.clear();
  sparse_.clear();
  lowest_ = numberLow;
  if (span <= 4 * static_cast<long long>(size) + 16) dense_.assign(static_cast<std::size_t>(span), -1);
  else sparse_.reserve(size);

  std::vector<std::int32_t> holder(size, -1);  // the node (index) standing at each place
  for (std::size_t i = 0; i < size; ++i) {
    const Node& n = nodes_[i];
    const long long c = placeAlong(ax, n.x);
    const long long r = placeAlong(ay, n.y);
    if (c < 0 || r < 0)
      return refuse("node " + std::to_string(n.number) + " is off the equally spaced columns and rows");
    const std::size_t at = static_cast<std::size_t>(r * ax.count + c);
    if (holder[at] >= 0) {
      return refuse("nodes " + std::to_string(nodes_[static_cast<std::size_t>(holder[at])].number) +
                    " and " + std::to_string(n.number) + " stand at the same place");
    }
    holder[at] = static_cast<std::int32_t>(i);
    if (!dense_.empty()) {
      std::int32_t& slot = dense_[static_cast<std::size_t>(static_cast<long long>(n.number) - lowest_)];
      if (slot >= 0) return refuse("node number " + std::to_string(n.number) + " is given twice");
      slot = static_cast<std::int32_t>(at);
    } else {
      sparse_.emplace_back(n.number, static_cast<std::int32_t>(at));
    }
  }
  if (dense_.empty()) {
    std::sort(sparse_.begin(), sparse_.end());
    for (std::size_t i = 1; i < sparse_.size(); ++i) {
      if (sparse_[i].first == sparse_[i - 1].first)
        return refuse("node number " + std::to_string(sparse_[i].first) + " is given twice");
    }
  }
  std::vector<std::int32_t>().swap(holder);
  std::vector<Node>().swap(nodes_);

  grid.nx = static_cast<int>(ax.count);
  grid.ny = static_cast<int>(ay.count);
  grid.x0 = ax.origin;
  grid.y0 = ay.origin;
  grid.dx = ax.step;
  grid.dy = ay.step;
  grid.conflicts = 0;
  grid.value.assign(size, 0.0);
  grid.mark.assign(size, Mark::none);
  conflicted_.assign(size, false);
  return ok;
}

Status GridBuilder::addShell(Grid& grid, int number, const int node[4], const double pressure[4]) {
  for (int k = 0; k < 4; ++k) {
    const long long place = placeOf(node[k]);
    if (place < 0) {
      return refuse("shell " + std::to_string(number) + " uses node " + std::to_string(node[k]) +
                    ", which is not a grid node");
    }
    const std::size_t at = static_cast<std::size_t>(place);
    const double p = pressure[k];
    if (grid.mark[at] == Mark::none) {
      grid.value[at] = p;
      grid.mark[at] = p == kOutsideMark ? Mark::outside : Mark::pressure;
    } else if (grid.value[at] != p && !conflicted_[at]) {
      conflicted_[at] = true;
      ++grid.conflicts;
    }
  }
  return ok;
}

Status buildGrid(const PressureDeck& deck, int deckNumber, const char* path, Grid& grid) {
  GridBuilder builder(deckNumber, path);
  builder.reserve(deck.nodes.size());
  for (const GridNode& n : deck.nodes) builder.addNode(n.number, n.x, n.y, n.z);
  Status status = builder.placeNodes(grid);
  for (std::size_t i = 0; status == ok && i < deck.shells.size(); ++i) {
    const PressureShell& s = deck.shells[i];
    status = builder.addShell(grid, s.number, s.node, s.pressure);
  }
  return status;
}

}  // namespace maps
