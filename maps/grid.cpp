#include "grid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>

#include "message.h"
#include "parallel.h"

namespace maps {
namespace {

struct Axis {
  long long count = 0;
  double origin = 0.0;
  double step = 0.0;
};

// Runs part(from, to, k) over `parts` pieces of [0, size) on `threads`
// threads; part k writes only its own results, which the caller then takes
// in order, so that nothing depends on the split.
template <class Part>
void inParts(std::size_t size, int parts, int threads, const Part& part) {
  frame::parallelFor(parts, threads, [&](int k) {
    const std::size_t n = static_cast<std::size_t>(parts), i = static_cast<std::size_t>(k);
    part(size * i / n, size * (i + 1) / n, k);
  });
}

// The pieces a pass over `size` nodes is cut into: one for a few thousand.
int partsFor(std::size_t size, int threads) {
  return threads <= 1 ? 1 : static_cast<int>(std::clamp<std::size_t>(size / 65536, 1, 64));
}

// The smallest coordinate (x or y, as `coordinate` takes it) above `floor`
// (a least value, the same in any order).
template <class Nodes, class Coordinate>
double lowestAbove(const Nodes& nodes, Coordinate coordinate, double floor, int threads) {
  const int parts = partsFor(nodes.size(), threads);
  std::vector<double> found(static_cast<std::size_t>(parts), std::numeric_limits<double>::infinity());
  inParts(nodes.size(), parts, threads, [&](std::size_t from, std::size_t to, int k) {
    double least = std::numeric_limits<double>::infinity();
    for (std::size_t i = from; i < to; ++i) {
      const double v = coordinate(nodes[i]);
      if (v > floor) least = std::min(least, v);
    }
    found[static_cast<std::size_t>(k)] = least;
  });
  return *std::min_element(found.begin(), found.end());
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
Axis axisOf(const Nodes& nodes, Coordinate coordinate, double lowest, double highest, int threads) {
  Axis axis;
  axis.origin = lowest;
  axis.count = 1;
  if (!(highest > lowest)) return axis;
  const double extent = highest - lowest;
  double step = extent, next = std::numeric_limits<double>::infinity();
  for (int round = 0; round < 64; ++round) {
    const double found = lowestAbove(nodes, coordinate, lowest + 2.5e-3 * step, threads);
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

template <class Work>
void GridBuilder::sideBySide(int count, const Work& work) {
  if (team_ != nullptr) team_->parallelFor(count, work);
  else frame::parallelFor(count, threads_, work);
}

void GridBuilder::addNodes(const std::vector<const std::vector<GridNode>*>& lists) {
  std::vector<std::size_t> offset(lists.size() + 1, nodes_.size());
  for (std::size_t i = 0; i < lists.size(); ++i) offset[i + 1] = offset[i] + lists[i]->size();
  nodes_.resize(offset.back());
  // Each list's first node off the plane z = 0 (its index in the node
  // list), the first of them in the lists' order named as addNode names it.
  const std::size_t none = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> firstOff(lists.size(), none);
  sideBySide(static_cast<int>(lists.size()), [&](int l) {
    const std::size_t i = static_cast<std::size_t>(l);
    const std::vector<GridNode>& list = *lists[i];
    Node* to = nodes_.data() + offset[i];
    for (std::size_t k = 0; k < list.size(); ++k) {
      const GridNode& n = list[k];
      to[k] = Node(n.number, n.x, n.y);
      if (n.z != 0.0 && firstOff[i] == none) firstOff[i] = offset[i] + k;
    }
  });
  if (anyOffPlane_) return;
  for (std::size_t at : firstOff) {
    if (at != none) {
      anyOffPlane_ = true;
      offPlane_ = nodes_[at].number;
      return;
    }
  }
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
  // The extremes (least and largest values, the same in any order).
  struct Extremes {
    double xLow, xHigh, yLow, yHigh;
    int numberLow, numberHigh;
  };
  const Extremes none{inf, -inf, inf, -inf, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
  const int parts = partsFor(size, threads_);
  std::vector<Extremes> partExtremes(static_cast<std::size_t>(parts), none);
  inParts(size, parts, threads_, [&](std::size_t from, std::size_t to, int k) {
    Extremes e = none;
    for (std::size_t i = from; i < to; ++i) {
      const Node& n = nodes_[i];
      e.xLow = std::min(e.xLow, n.x);
      e.xHigh = std::max(e.xHigh, n.x);
      e.yLow = std::min(e.yLow, n.y);
      e.yHigh = std::max(e.yHigh, n.y);
      e.numberLow = std::min(e.numberLow, n.number);
      e.numberHigh = std::max(e.numberHigh, n.number);
    }
    partExtremes[static_cast<std::size_t>(k)] = e;
  });
  double xLow = inf, xHigh = -inf, yLow = inf, yHigh = -inf;
  int numberLow = none.numberLow, numberHigh = none.numberHigh;
  for (const Extremes& e : partExtremes) {
    xLow = std::min(xLow, e.xLow);
    xHigh = std::max(xHigh, e.xHigh);
    yLow = std::min(yLow, e.yLow);
    yHigh = std::max(yHigh, e.yHigh);
    numberLow = std::min(numberLow, e.numberLow);
    numberHigh = std::max(numberHigh, e.numberHigh);
  }
  const auto xOf = [](const Node& n) { return n.x; };
  const auto yOf = [](const Node& n) { return n.y; };
  Axis ax = axisOf(nodes_, xOf, xLow, xHigh, threads_);
  Axis ay = axisOf(nodes_, yOf, yLow, yHigh, threads_);
  if (ax.count < 2 || ay.count < 2) {
    return refuse("it needs at least 2 columns and 2 rows, it has " + std::to_string(ax.count) +
                  " x " + std::to_string(ay.count));
  }
  if (ax.count > static_cast<long long>(size) || ay.count > static_cast<long long>(size) ||
      ax.count * ay.count != static_cast<long long>(size)) {
    return refuse(std::to_string(size) + " nodes do not fill " + std::to_string(ax.count) +
                  " columns by " + std::to_string(ay.count) + " equally spaced rows");
  }
  // Each node's place, -1 for a node off its place; the first node off its
  // place (the first of the first piece that has one), or -1.
  std::vector<std::int32_t> places(size);
  const auto firstOff = [&](const Axis& x, const Axis& y) -> long long {
    std::vector<long long> first(static_cast<std::size_t>(parts), -1);
    inParts(size, parts, threads_, [&](std::size_t from, std::size_t to, int k) {
      for (std::size_t i = from; i < to; ++i) {
        const long long c = placeAlong(x, nodes_[i].x), r = placeAlong(y, nodes_[i].y);
        places[i] = c < 0 || r < 0 ? -1 : static_cast<std::int32_t>(r * x.count + c);
        if (places[i] < 0 && first[static_cast<std::size_t>(k)] < 0)
          first[static_cast<std::size_t>(k)] = static_cast<long long>(i);
      }
    });
    for (long long f : first) {
      if (f >= 0) return f;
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
    const std::size_t at = static_cast<std::size_t>(places[i]);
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
  std::vector<std::int32_t>().swap(places);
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
      conflicted_[at] = 1;
      ++grid.conflicts;
    }
  }
  return ok;
}

Status GridBuilder::addShells(Grid& grid, const std::vector<ShellRun>& runs) {
  std::vector<std::size_t> first(runs.size() + 1, 0);  // each run's first shell in the batch
  for (std::size_t r = 0; r < runs.size(); ++r)
    first[r + 1] = first[r] + (runs[r].hasLead ? 1 : 0) + runs[r].count;
  const std::size_t total = first.back();
  const auto oneByOne = [&] {
    for (const ShellRun& run : runs) {
      if (run.hasLead) {
        const Status s = addShell(grid, run.lead.number, run.lead.node, run.lead.pressure);
        if (s != ok) return s;
      }
      for (std::size_t i = 0; i < run.count; ++i) {
        const PressureShell& shell = run.shells[i];
        const Status s = addShell(grid, shell.number, shell.node, shell.pressure);
        if (s != ok) return s;
      }
    }
    return ok;
  };
  // A corner's key, shell * 4 + corner, fits 32 bits below the unclaimed mark.
  const std::uint32_t unclaimed = std::numeric_limits<std::uint32_t>::max();
  if (threads_ <= 1 || total >= (std::size_t{1} << 30) - 1) return oneByOne();
  const std::size_t size = grid.value.size();
  if (claimSize_ != size) {
    claim_.reset(new std::uint32_t[size]);
    claimSize_ = size;
    inParts(size, partsFor(size, threads_), threads_, [&](std::size_t from, std::size_t to, int) {
      std::fill(claim_.get() + from, claim_.get() + to, unclaimed);
    });
  }
  corners_.resize(4 * total);
  // Run r's shells in turn: each(shell in the batch, shell).
  const auto eachShell = [&](std::size_t r, const auto& each) {
    const ShellRun& run = runs[r];
    std::size_t q = first[r];
    if (run.hasLead) each(q++, run.lead);
    for (std::size_t i = 0; i < run.count; ++i) each(q++, run.shells[i]);
  };
  const int count = static_cast<int>(runs.size());
  // Each corner's place, flagged `fresh` when the place had no value before
  // the batch; such a place is claimed by its first corner in the batch (the
  // least key, whatever the order the claims come in).
  const std::uint32_t fresh = 0x80000000u, noPlace = 0x7fffffffu;
  std::vector<char> faulty(runs.size(), 0);
  sideBySide(count, [&](int r) {
    eachShell(static_cast<std::size_t>(r), [&](std::size_t q, const PressureShell& shell) {
      for (int k = 0; k < 4; ++k) {
        const long long place = placeOf(shell.node[k]);
        std::uint32_t& corner = corners_[4 * q + static_cast<std::size_t>(k)];
        if (place < 0) {
          faulty[static_cast<std::size_t>(r)] = 1;
          corner = noPlace;
          continue;
        }
        const std::size_t at = static_cast<std::size_t>(place);
        corner = static_cast<std::uint32_t>(place);
        if (grid.mark[at] != Mark::none) continue;
        corner |= fresh;
        const std::uint32_t key = static_cast<std::uint32_t>(4 * q) + static_cast<std::uint32_t>(k);
        std::atomic_ref<std::uint32_t> slot(claim_[at]);
        std::uint32_t seen = slot.load(std::memory_order_relaxed);
        while (key < seen && !slot.compare_exchange_weak(seen, key, std::memory_order_relaxed)) {
        }
      }
    });
  });
  if (std::find(faulty.begin(), faulty.end(), 1) != faulty.end()) {
    // The claims let go, and the shells one by one, up to the first faulty
    // one, named as they name it.
    for (std::uint32_t corner : corners_) {
      if ((corner & fresh) != 0) claim_[corner & ~fresh] = unclaimed;
    }
    return oneByOne();
  }
  const auto won = [&](std::uint32_t corner, std::size_t q, int k) {
    return (corner & fresh) != 0 &&
           claim_[corner & ~fresh] == static_cast<std::uint32_t>(4 * q) + static_cast<std::uint32_t>(k);
  };
  // The first corners give their places their pressures ...
  sideBySide(count, [&](int r) {
    eachShell(static_cast<std::size_t>(r), [&](std::size_t q, const PressureShell& shell) {
      for (int k = 0; k < 4; ++k) {
        const std::uint32_t corner = corners_[4 * q + static_cast<std::size_t>(k)];
        if (!won(corner, q, k)) continue;
        const std::size_t at = corner & ~fresh;
        const double p = shell.pressure[k];
        grid.value[at] = p;
        grid.mark[at] = p == kOutsideMark ? Mark::outside : Mark::pressure;
      }
    });
  });
  // ... and every other corner with another pressure makes its place a
  // conflict, counted once.
  std::vector<int> conflicts(runs.size(), 0);
  sideBySide(count, [&](int r) {
    int found = 0;
    eachShell(static_cast<std::size_t>(r), [&](std::size_t q, const PressureShell& shell) {
      for (int k = 0; k < 4; ++k) {
        const std::uint32_t corner = corners_[4 * q + static_cast<std::size_t>(k)];
        const std::size_t at = corner & ~fresh;
        if (won(corner, q, k) || grid.value[at] == shell.pressure[k]) continue;
        std::atomic_ref<std::uint8_t> flag(conflicted_[at]);
        if (flag.load(std::memory_order_relaxed) == 0 && flag.exchange(1, std::memory_order_relaxed) == 0) ++found;
      }
    });
    conflicts[static_cast<std::size_t>(r)] = found;
  });
  for (int c : conflicts) grid.conflicts += c;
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
