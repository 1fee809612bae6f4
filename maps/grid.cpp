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

// The smallest coordinate (x or y, as `coordinate` takes it) above `floor`.
template <class Nodes, class Coordinate>
double lowestAbove(const Nodes& nodes, Coordinate coordinate, double floor) {
  double found = std::numeric_limits<double>::infinity();
  for (const auto& n : nodes) {
    const double v = coordinate(n);
    if (v > floor) found = std::min(found, v);
  }
  return found;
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

// The columns (or rows) of coordinates running from `lowest` to `highest`,
// anchored on both: the spacing is found from the lowest column and the one
// above it. Each node lies within a thousandth of the spacing of its place,
// so the lowest column's nodes lie within 2e-3 spacings of the lowest; the
// spacing is not known beforehand, so the bound starts from the whole
// extent and shrinks with the spacing found until the column above stays.
// The spacing so found is then made good on ever farther columns (its error
// grows with the column count) before it counts the columns. Whether every
// coordinate then sits on its column is checked by the caller.
template <class Nodes, class Coordinate>
Axis axisOf(const Nodes& nodes, Coordinate coordinate, double lowest, double highest) {
  Axis axis;
  axis.origin = lowest;
  axis.count = 1;
  if (!(highest > lowest)) return axis;
  const double extent = highest - lowest;
  double step = extent, next = std::numeric_limits<double>::infinity();
  for (int round = 0; round < 64; ++round) {
    const double found = lowestAbove(nodes, coordinate, lowest + 2.5e-3 * step);
    if (!(found < next)) break;
    next = found;
    step = next - lowest;
  }
  for (double window = 32.0; window < extent / step - 0.5; window *= 16.0) {
    // A straight line through the coordinates of the columns up to `window`.
    double n = 0.0, sc = 0.0, sv = 0.0, scc = 0.0, scv = 0.0;
    for (const auto& node : nodes) {
      const double v = coordinate(node) - lowest;
      const double c = std::round(v / step);
      if (c > window) continue;
      n += 1.0;
      sc += c;
      sv += v;
      scc += c * c;
      scv += c * v;
    }
    const double slope = (n * scv - sc * sv) / (n * scc - sc * sc);
    if (!(slope > 0.0)) break;
    step = slope;
  }
  const double gaps = std::round(extent / step);
  // More columns than nodes can never be filled; the caller refuses them.
  axis.count = gaps < 1e15 ? static_cast<long long>(gaps) + 1 : 1000000000000000LL;
  axis.step = extent / static_cast<double>(axis.count - 1);
  return axis;
}

// The columns of `anchored` with origin and spacing fitted by least squares
// to every node's coordinate at its place: a grid whose nodes all stand off
// their places by up to a thousandth of the spacing is not anchored on its
// extreme nodes.
template <class Nodes, class Coordinate>
Axis fittedAxis(const Nodes& nodes, Coordinate coordinate, const Axis& anchored) {
  double n = 0.0, sc = 0.0, sv = 0.0, scc = 0.0, scv = 0.0;
  for (const auto& node : nodes) {
    const double v = coordinate(node) - anchored.origin;
    const double c = std::round(v / anchored.step);
    n += 1.0;
    sc += c;
    sv += v;
    scc += c * c;
    scv += c * v;
  }
  Axis fitted = anchored;
  fitted.step = (n * scv - sc * sv) / (n * scc - sc * sc);
  fitted.origin = anchored.origin + (sv - fitted.step * sc) / n;
  return fitted;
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
  const auto xOf = [](const Node& n) { return n.x; };
  const auto yOf = [](const Node& n) { return n.y; };
  Axis ax = axisOf(nodes_, xOf, xLow, xHigh);
  Axis ay = axisOf(nodes_, yOf, yLow, yHigh);
  if (ax.count < 2 || ay.count < 2) {
    return refuse("it needs at least 2 columns and 2 rows, it has " + std::to_string(ax.count) +
                  " x " + std::to_string(ay.count));
  }
  if (ax.count > static_cast<long long>(size) || ay.count > static_cast<long long>(size) ||
      ax.count * ay.count != static_cast<long long>(size)) {
    return refuse(std::to_string(size) + " nodes do not fill " + std::to_string(ax.count) +
                  " columns by " + std::to_string(ay.count) + " equally spaced rows");
  }
  // The first node off its place, or -1.
  const auto firstOff = [this](const Axis& x, const Axis& y) -> long long {
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      if (placeAlong(x, nodes_[i].x) < 0 || placeAlong(y, nodes_[i].y) < 0) return static_cast<long long>(i);
    }
    return -1;
  };
  // Anchored on the extreme nodes, as a deck printed with rounded
  // coordinates places exactly; else fitted, for nodes that stand off their
  // places all over. A node off both is named as the anchored grid sees it.
  const long long off = firstOff(ax, ay);
  if (off >= 0) {
    const Axis fx = fittedAxis(nodes_, xOf, ax), fy = fittedAxis(nodes_, yOf, ay);
    if (firstOff(fx, fy) >= 0) {
      return refuse("node " + std::to_string(nodes_[static_cast<std::size_t>(off)].number) +
                    " is off the equally spaced columns and rows");
    }
    ax = fx;
    ay = fy;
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

double discRadiusOf(const Grid& grid) { return std::max(grid.nx * grid.dx, grid.ny * grid.dy) / 2.0; }

bool settleOutsideMarks(Grid& grid) {
  const double beyond = discRadiusOf(grid) + 1e-3 * std::max(grid.dx, grid.dy);
  const double cx = grid.xAt(0) + (grid.nx - 1) * grid.dx / 2.0;
  const double cy = grid.yAt(0) + (grid.ny - 1) * grid.dy / 2.0;
  bool anyBeyond = false, allMarked = true;
  for (int r = 0; r < grid.ny && allMarked; ++r) {
    for (int c = 0; c < grid.nx; ++c) {
      if (!(std::hypot(grid.xAt(c) - cx, grid.yAt(r) - cy) > beyond)) continue;
      anyBeyond = true;
      if (grid.mark[grid.index(c, r)] != Mark::outside) {
        allMarked = false;
        break;
      }
    }
  }
  if (anyBeyond && allMarked) return true;
  for (Mark& m : grid.mark) {
    if (m == Mark::outside) m = Mark::pressure;
  }
  return false;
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
  if (status == ok) settleOutsideMarks(grid);
  return status;
}

}  // namespace maps
