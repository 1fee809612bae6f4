#include "grid.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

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

// The two axes' values side by side, [0] along x and [1] along y: each pass
// over the nodes serves both, their searches going on in step.
template <class T>
using Both = std::array<T, 2>;

template <class Node>
double along(const Node& node, std::size_t axis) {
  return axis == 0 ? node.x : node.y;
}

// The smallest coordinate along each axis above its floor (an infinite one
// for an axis that needs none); a least value, the same in any order.
template <class Nodes>
Both<double> lowestAbove(const Nodes& nodes, const Both<double>& floor, int threads) {
  const double inf = std::numeric_limits<double>::infinity();
  const int parts = partsFor(nodes.size(), threads);
  std::vector<Both<double>> found(static_cast<std::size_t>(parts), Both<double>{inf, inf});
  inParts(nodes.size(), parts, threads, [&](std::size_t from, std::size_t to, int k) {
    Both<double> least{inf, inf};
    for (std::size_t i = from; i < to; ++i) {
      if (nodes[i].x > floor[0]) least[0] = std::min(least[0], nodes[i].x);
      if (nodes[i].y > floor[1]) least[1] = std::min(least[1], nodes[i].y);
    }
    found[static_cast<std::size_t>(k)] = least;
  });
  Both<double> least{inf, inf};
  for (const Both<double>& f : found) {
    for (std::size_t a = 0; a < 2; ++a) least[a] = std::min(least[a], f[a]);
  }
  return least;
}

// The sums of a straight line's least-squares fit through points (c, v),
// added one point after the other.
struct LineSums {
  double n = 0.0, sc = 0.0, sv = 0.0, scc = 0.0, scv = 0.0;
  void add(double c, double v) {
    n += 1.0;
    sc += c;
    sv += v;
    scc += c * c;
    scv += c * v;
  }
  double slope() const { return (n * scv - sc * sv) / (n * scc - sc * sc); }
};

// The fits of the axes to the nodes' columns and rows on `threads` threads,
// with room for each node's column and row (4 bytes a node and axis, made
// at the first fit and first touched by the threads that fill it).
class Fits {
 public:
  Fits(std::size_t size, int threads) : size_(size), threads_(threads), parts_(partsFor(size, threads)) {}
  void release() { columns_.reset(); }

  // The sums of the straight line along each axis a with want[a] through
  // the points (c, v) of the nodes: v the node's coordinate less origin[a],
  // c = round(v / step[a]), for the nodes with c up to window[a]; added in
  // the nodes' order, so that they are the sums one thread adds. The columns
  // c (a division and a rounding each, the costly part) are found in pieces
  // on the threads and kept, -1 beyond the window; then each axis's sums
  // are added on a thread of its own. In one piece (one thread, or a small
  // deck), or where a column cannot be kept (not a whole number up to
  // 2^31 - 1), the sums are added as the points are found.
  template <class Nodes>
  Both<LineSums> sums(const Nodes& nodes, const Both<bool>& want, const Both<double>& origin,
                      const Both<double>& step, const Both<double>& window) {
    const auto valueOf = [&](std::size_t i, std::size_t a) { return along(nodes[i], a) - origin[a]; };
    bool kept = parts_ > 1;
    if (kept) {
      if (!columns_) columns_.reset(new std::int32_t[2 * size_]);
      std::atomic<bool> unkept{false};
      inParts(size_, parts_, threads_, [&](std::size_t from, std::size_t to, int) {
        for (std::size_t i = from; i < to; ++i) {
          for (std::size_t a = 0; a < 2; ++a) {
            if (!want[a]) continue;
            const double c = std::round(valueOf(i, a) / step[a]);
            std::int32_t& column = columns_[a * size_ + i];
            if (c > window[a]) column = -1;
            else if (c >= 0.0 && c <= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
              column = static_cast<std::int32_t>(c);
            else unkept.store(true, std::memory_order_relaxed);
          }
        }
      });
      kept = !unkept;
    }
    Both<LineSums> sums;
    frame::parallelFor(2, parts_ > 1 ? threads_ : 1, [&](int k) {
      const std::size_t a = static_cast<std::size_t>(k);
      if (!want[a]) return;
      LineSums s;
      const std::int32_t* column = kept ? columns_.get() + a * size_ : nullptr;
      for (std::size_t i = 0; i < size_; ++i) {
        if (kept) {
          if (column[i] >= 0) s.add(column[i], valueOf(i, a));
        } else {
          const double v = valueOf(i, a), c = std::round(v / step[a]);
          if (!(c > window[a])) s.add(c, v);
        }
      }
      sums[a] = s;
    });
    return sums;
  }

 private:
  std::size_t size_;
  int threads_, parts_;
  std::unique_ptr<std::int32_t[]> columns_;
};

// The place of coordinate `v` along `axis`, or -1 when it is off its place.
long long placeAlong(const Axis& axis, double v) {
  const double at = (v - axis.origin) / axis.step;
  if (!(at > -0.5 && at < static_cast<double>(axis.count) - 0.5)) return -1;
  const long long place = std::llround(at);
  if (std::fabs(v - (axis.origin + static_cast<double>(place) * axis.step)) > 1e-3 * axis.step)
    return -1;
  return place;
}

// The columns along x (a = 0) and the rows along y (a = 1) of coordinates
// running from lowest[a] to highest[a], each anchored on both: the spacing
// is found from the lowest column and the one above it. Each node lies
// within a thousandth of the spacing of its place, so the lowest column's
// nodes lie within 2e-3 spacings of the lowest; the spacing is not known
// beforehand, so the bound starts from the whole extent and shrinks with
// the spacing found until the column above stays. The spacing so found is
// then made good on ever farther columns (its error grows with the column
// count) before it counts the columns. Whether every coordinate then sits on
// its column is checked by the caller.
template <class Nodes>
Both<Axis> axesOf(const Nodes& nodes, const Both<double>& lowest, const Both<double>& highest, int threads,
                  Fits& fits) {
  const double inf = std::numeric_limits<double>::infinity();
  Both<Axis> axis;
  Both<double> extent{}, step{}, next{inf, inf}, window{32.0, 32.0};
  Both<bool> spread{}, searching{}, fitting{};
  for (std::size_t a = 0; a < 2; ++a) {
    axis[a].origin = lowest[a];
    axis[a].count = 1;
    spread[a] = highest[a] > lowest[a];
    extent[a] = highest[a] - lowest[a];
    step[a] = extent[a];
    searching[a] = spread[a];
  }
  for (int round = 0; round < 64 && (searching[0] || searching[1]); ++round) {
    Both<double> floor{inf, inf};
    for (std::size_t a = 0; a < 2; ++a) {
      if (searching[a]) floor[a] = lowest[a] + 2.5e-3 * step[a];
    }
    const Both<double> found = lowestAbove(nodes, floor, threads);
    for (std::size_t a = 0; a < 2; ++a) {
      if (!searching[a]) continue;
      if (!(found[a] < next[a])) {
        searching[a] = false;
        continue;
      }
      next[a] = found[a];
      step[a] = next[a] - lowest[a];
    }
  }
  // A straight line through the coordinates of the columns up to `window`.
  for (std::size_t a = 0; a < 2; ++a) fitting[a] = spread[a] && window[a] < extent[a] / step[a] - 0.5;
  while (fitting[0] || fitting[1]) {
    const Both<LineSums> s = fits.sums(nodes, fitting, lowest, step, window);
    for (std::size_t a = 0; a < 2; ++a) {
      if (!fitting[a]) continue;
      const double slope = s[a].slope();
      if (!(slope > 0.0)) {
        fitting[a] = false;
        continue;
      }
      step[a] = slope;
      window[a] *= 16.0;
      fitting[a] = window[a] < extent[a] / step[a] - 0.5;
    }
  }
  for (std::size_t a = 0; a < 2; ++a) {
    if (!spread[a]) continue;
    const double gaps = std::round(extent[a] / step[a]);
    // More columns than nodes can never be filled; the caller refuses them.
    axis[a].count = gaps < 1e15 ? static_cast<long long>(gaps) + 1 : 1000000000000000LL;
    axis[a].step = extent[a] / static_cast<double>(axis[a].count - 1);
  }
  return axis;
}

// The columns and rows of `anchored` with origin and spacing fitted by least
// squares to every node's coordinate at its place: a grid whose nodes all
// stand off their places by up to a thousandth of the spacing is not
// anchored on its extreme nodes.
template <class Nodes>
Both<Axis> fittedAxes(const Nodes& nodes, const Both<Axis>& anchored, Fits& fits) {
  const double inf = std::numeric_limits<double>::infinity();
  const Both<LineSums> s = fits.sums(nodes, {true, true}, {anchored[0].origin, anchored[1].origin},
                                     {anchored[0].step, anchored[1].step}, {inf, inf});
  Both<Axis> fitted = anchored;
  for (std::size_t a = 0; a < 2; ++a) {
    fitted[a].step = s[a].slope();
    fitted[a].origin = anchored[a].origin + (s[a].sv - fitted[a].step * s[a].sc) / s[a].n;
  }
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
  if (dense_) {
    const long long i = static_cast<long long>(number) - lowest_;
    if (i < 0 || i >= static_cast<long long>(denseSize_)) return -1;
    return static_cast<long long>(dense_[static_cast<std::size_t>(i)]) - 1;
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
  Fits fits(size, threads_);
  const Both<Axis> axes = axesOf(nodes_, {xLow, yLow}, {xHigh, yHigh}, threads_, fits);
  fits.release();
  Axis ax = axes[0], ay = axes[1];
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
  // place (the first of the first piece that has one), or -1. (The places
  // are left unset until then, so that the threads that set them touch
  // their pages first.)
  std::unique_ptr<std::int32_t[]> places(new std::int32_t[size]);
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
    const Both<Axis> fitted = fittedAxes(nodes_, {ax, ay}, fits);
    fits.release();
    if (firstOff(fitted[0], fitted[1]) >= 0) {
      return refuse("node " + std::to_string(nodes_[static_cast<std::size_t>(off)].number) +
                    " is off the equally spaced columns and rows");
    }
    ax = fitted[0];
    ay = fitted[1];
  }

  // Numbers to places: dense when the numbers span at most four per node.
  const long long span = static_cast<long long>(numberHigh) - numberLow + 1;
  dense_.reset();
  denseSize_ = 0;
  sparse_.clear();
  lowest_ = numberLow;
  if (span <= 4 * static_cast<long long>(size) + 16) {
    denseSize_ = static_cast<std::size_t>(span);
    dense_.reset(new std::int32_t[denseSize_]);
  } else {
    sparse_.reserve(size);
  }

  // The node standing at each place (its index + 1, 0 for none). On the
  // threads, each node claims its place and its number (from 0, so that a
  // second claim of either fails); when a claim fails, the pass runs again
  // from the start on one thread, which names the first node in the nodes'
  // order that fails. Both are set to 0 first in one pass on the threads,
  // which so touch their pages first.
  std::unique_ptr<std::int32_t[]> holder(new std::int32_t[size]);
  inParts(size, parts, threads_, [&](std::size_t from, std::size_t to, int k) {
    const std::size_t n = static_cast<std::size_t>(parts), i = static_cast<std::size_t>(k);
    std::fill(holder.get() + from, holder.get() + to, 0);
    if (dense_) std::fill(dense_.get() + denseSize_ * i / n, dense_.get() + denseSize_ * (i + 1) / n, 0);
  });
  const bool dense = denseSize_ > 0;
  bool claimed = false;
  if (parts > 1) {
    const auto claim = [](std::int32_t& slot, std::int32_t value) {
      std::int32_t free = 0;
      return std::atomic_ref<std::int32_t>(slot).compare_exchange_strong(free, value,
                                                                         std::memory_order_relaxed);
    };
    std::atomic<bool> clash{false};
    if (!dense) sparse_.resize(size);
    inParts(size, parts, threads_, [&](std::size_t from, std::size_t to, int) {
      for (std::size_t i = from; i < to && !clash.load(std::memory_order_relaxed); ++i) {
        const int number = nodes_[i].number;
        const std::int32_t at = places[i];
        bool free = claim(holder[static_cast<std::size_t>(at)], static_cast<std::int32_t>(i + 1));
        if (free && dense)
          free = claim(dense_[static_cast<std::size_t>(static_cast<long long>(number) - lowest_)], at + 1);
        else if (free)
          sparse_[i] = {number, at};
        if (!free) clash = true;
      }
    });
    claimed = !clash;
    if (!claimed) {
      std::fill(holder.get(), holder.get() + size, 0);
      if (dense_) std::fill(dense_.get(), dense_.get() + denseSize_, 0);
      sparse_.clear();
    }
  }
  for (std::size_t i = 0; !claimed && i < size; ++i) {
    const Node& n = nodes_[i];
    const std::size_t at = static_cast<std::size_t>(places[i]);
    if (holder[at] > 0) {
      return refuse("nodes " + std::to_string(nodes_[static_cast<std::size_t>(holder[at] - 1)].number) +
                    " and " + std::to_string(n.number) + " stand at the same place");
    }
    holder[at] = static_cast<std::int32_t>(i + 1);
    if (dense) {
      std::int32_t& slot = dense_[static_cast<std::size_t>(static_cast<long long>(n.number) - lowest_)];
      if (slot > 0) return refuse("node number " + std::to_string(n.number) + " is given twice");
      slot = static_cast<std::int32_t>(at + 1);
    } else {
      sparse_.emplace_back(n.number, static_cast<std::int32_t>(at));
    }
  }
  if (!dense) {
    std::sort(sparse_.begin(), sparse_.end());
    for (std::size_t i = 1; i < sparse_.size(); ++i) {
      if (sparse_[i].first == sparse_[i - 1].first)
        return refuse("node number " + std::to_string(sparse_[i].first) + " is given twice");
    }
  }
  holder.reset();
  places.reset();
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

bool settleOutsideMarks(Grid& grid, ReaderThreads* team) {
  const double beyond = discRadiusOf(grid) + 1e-3 * std::max(grid.dx, grid.dy);
  const double cx = grid.xAt(0) + (grid.nx - 1) * grid.dx / 2.0;
  const double cy = grid.yAt(0) + (grid.ny - 1) * grid.dy / 2.0;
  // Bands of rows side by side: the answer is an any and an all, the same
  // in any order; a node beyond the disc without its mark stops every band.
  const int bands = team == nullptr ? 1 : partsFor(grid.mark.size(), team->threads());
  std::vector<std::uint8_t> anyBeyond(static_cast<std::size_t>(bands), 0);
  std::atomic<bool> unmarked{false};
  const auto band = [&](int k) {
    const int from = static_cast<int>(static_cast<long long>(grid.ny) * k / bands);
    const int to = static_cast<int>(static_cast<long long>(grid.ny) * (k + 1) / bands);
    for (int r = from; r < to && !unmarked.load(std::memory_order_relaxed); ++r) {
      for (int c = 0; c < grid.nx; ++c) {
        if (!(std::hypot(grid.xAt(c) - cx, grid.yAt(r) - cy) > beyond)) continue;
        anyBeyond[static_cast<std::size_t>(k)] = 1;
        if (grid.mark[grid.index(c, r)] != Mark::outside) {
          unmarked.store(true, std::memory_order_relaxed);
          break;
        }
      }
    }
  };
  const auto cleared = [&](int k) {
    const std::size_t n = grid.mark.size(), i = static_cast<std::size_t>(k), parts = static_cast<std::size_t>(bands);
    for (std::size_t at = n * i / parts; at < n * (i + 1) / parts; ++at) {
      if (grid.mark[at] == Mark::outside) grid.mark[at] = Mark::pressure;
    }
  };
  if (team != nullptr) team->parallelFor(bands, band);
  else band(0);
  const bool any = std::find(anyBeyond.begin(), anyBeyond.end(), 1) != anyBeyond.end();
  if (any && !unmarked.load()) return true;
  if (team != nullptr) team->parallelFor(bands, cleared);
  else cleared(0);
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
