#include "nearest.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "distance.h"

namespace domeflat {

void nearestThreePlain(const double* x, const double* y, const double* z, int numNodes, double radius,
                       double qx, double qy, double qz, int& nn1, int& nn2, int& nn3) {
  nn1 = nn2 = nn3 = 0;
  double d1 = radius, d2 = radius, d3 = radius;
  for (int i = 0; i < numNodes; ++i) {
    double d = pointDistance(x[i], y[i], z[i], qx, qy, qz);
    if (d < d1) {
      d3 = d2;
      nn3 = nn2;
      d2 = d1;
      nn2 = nn1;
      d1 = d;
      nn1 = i;
    } else if (d < d2) {
      d3 = d2;
      nn3 = nn2;
      d2 = d;
      nn2 = i;
    } else if (d < d3) {
      d3 = d;
      nn3 = i;
    }
  }
}

namespace {

// Relative slack on cell edges and gaps. Rounding in the cell assignment and
// the edge formula is a few units in the last place of the coordinate scale;
// this is far above that and still far below a cell width.
constexpr double kSlack = 1e-12;

// No place of the arrays: a scan that passes over none.
constexpr int kNoPlaces[3] = {-1, -1, -1};

bool finite3(double a, double b, double c) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c); }

// Number of cells along one side for a span, at most `limit`, at least 1.
int cellsFor(double span, double cellSize, int limit) {
  if (!(span > 0.0) || !(cellSize > 0.0)) return 1;
  double n = std::ceil(span / cellSize);
  if (!(n >= 1.0)) return 1;
  if (n >= static_cast<double>(limit)) return limit;
  return static_cast<int>(n);
}

}  // namespace

// The three best candidates by (distance, index); empty places hold
// (radius, INT_MAX) so that any candidate nearer than radius beats them.
// Each candidate also keeps its place in the index's arrays (-1 for none),
// so the next query can start from it.
struct NearestIndex::BestThree {
  double d[3];
  int i[3];
  int at[3];
  // No node farther than cap can be among the three.
  double cap;
  // A node whose squared distance (the sum pointDistance takes the root of)
  // is above this is farther than d[2] or cap: it need not be rooted.
  double square;

  explicit BestThree(double radius)
      : d{radius, radius, radius}, i{INT_MAX, INT_MAX, INT_MAX}, at{-1, -1, -1}, cap(radius),
        square(squareAbove(radius)) {}

  // A bound s such that sqrt rounds every sum above s to more than limit:
  // the sum exceeds limit^2 by far more than the rounding of the square and
  // of the root. Without room for that (limit tiny, huge or infinite), no
  // bound.
  static double squareAbove(double limit) {
    if (!(limit >= 1e-150 && limit <= 1e150)) return INFINITY;
    return limit * limit * (1.0 + 1e-14);
  }

  void tighten() { square = squareAbove(std::min(d[2], cap)); }

  static bool before(double da, int ia, double db, int ib) { return da < db || (da == db && ia < ib); }

  void offer(double dist, int idx, int pos) {
    if (before(dist, idx, d[0], i[0])) {
      d[2] = d[1], i[2] = i[1], at[2] = at[1];
      d[1] = d[0], i[1] = i[0], at[1] = at[0];
      d[0] = dist, i[0] = idx, at[0] = pos;
    } else if (before(dist, idx, d[1], i[1])) {
      d[2] = d[1], i[2] = i[1], at[2] = at[1];
      d[1] = dist, i[1] = idx, at[1] = pos;
    } else if (before(dist, idx, d[2], i[2])) {
      d[2] = dist, i[2] = idx, at[2] = pos;
    }
    tighten();
  }

  void handBack(int& nn1, int& nn2, int& nn3) const {
    nn1 = i[0] == INT_MAX ? 0 : i[0];
    nn2 = i[1] == INT_MAX ? 0 : i[1];
    nn3 = i[2] == INT_MAX ? 0 : i[2];
  }
};

NearestIndex::NearestIndex(const double* x, const double* y, const double* z, int numNodes, double radius)
    : NearestIndex(x, y, z, numNodes, radius, Tuning{}) {}

NearestIndex::NearestIndex(const double* x, const double* y, const double* z, int numNodes, double radius,
                           Tuning tuning)
    : radius_(radius), fromLastAnswer_(tuning.fromLastAnswer) {
  if (numNodes <= 0 || !(radius > 0.0)) return;  // nothing can ever be taken

  // Nodes with a coordinate that is not finite have a distance of infinity
  // or NaN from every point, so the scan never takes them: leave them out.
  int count = 0;
  double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
  for (int i = 0; i < numNodes; ++i) {
    if (!finite3(x[i], y[i], z[i])) continue;
    if (count == 0) {
      minX = maxX = x[i];
      minY = maxY = y[i];
    } else {
      minX = std::min(minX, x[i]);
      maxX = std::max(maxX, x[i]);
      minY = std::min(minY, y[i]);
      maxY = std::max(maxY, y[i]);
    }
    ++count;
  }
  if (count == 0) return;

  double spanX = maxX - minX, spanY = maxY - minY;
  if (!std::isfinite(spanX) || !std::isfinite(spanY)) {
    // The cell arithmetic would overflow; the plain scan is always right.
    usePlain_ = true;
    allX_.assign(x, x + numNodes);
    allY_.assign(y, y + numNodes);
    allZ_.assign(z, z + numNodes);
    return;
  }

  // Square cells of about kNodesPerCell nodes; a flat box gets one row or
  // column. Either side is capped at the target so the cell count stays
  // within a small multiple of the node count.
  const double cellsWanted = tuning.nodesPerCell > 0.0 ? count / tuning.nodesPerCell : count;
  int target = static_cast<int>(std::clamp(cellsWanted, 1.0, 2.0 * count));
  double area = spanX * spanY;
  double cellSize = 0.0;
  if (area > 0.0 && std::isfinite(area)) cellSize = std::sqrt(area / target);
  if (cellSize > 0.0 && std::isfinite(cellSize)) {
    cols_ = cellsFor(spanX, cellSize, target);
    rows_ = cellsFor(spanY, cellSize, target);
  } else {
    cols_ = spanX >= spanY ? cellsFor(spanX, spanX / target, target) : 1;
    rows_ = spanX >= spanY ? 1 : cellsFor(spanY, spanY / target, target);
  }
  minX_ = minX;
  minY_ = minY;
  invW_ = cols_ > 1 ? cols_ / spanX : 0.0;
  invH_ = rows_ > 1 ? rows_ / spanY : 0.0;
  if (!std::isfinite(invW_)) cols_ = 1, invW_ = 0.0;
  if (!std::isfinite(invH_)) rows_ = 1, invH_ = 0.0;
  cellW_ = spanX / cols_;
  cellH_ = spanY / rows_;
  double scale = std::max({std::fabs(minX), std::fabs(maxX), std::fabs(minY), std::fabs(maxY)});
  margin_ = kSlack * scale;

  // Counting sort by cell; a stable pass keeps each cell's nodes in index order.
  std::size_t cells = static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_);
  std::vector<int> cellOf(static_cast<std::size_t>(numNodes), -1);
  cellStart_.assign(cells + 1, 0);
  for (int i = 0; i < numNodes; ++i) {
    if (!finite3(x[i], y[i], z[i])) continue;
    int c = rowOf(y[i]) * cols_ + columnOf(x[i]);
    cellOf[static_cast<std::size_t>(i)] = c;
    ++cellStart_[static_cast<std::size_t>(c) + 1];
  }
  for (std::size_t c = 0; c < cells; ++c) cellStart_[c + 1] += cellStart_[c];
  std::vector<int> fill(cellStart_.begin(), cellStart_.end() - 1);
  std::size_t n = static_cast<std::size_t>(count);
  nodes_.resize(n);
  for (int i = 0; i < numNodes; ++i) {
    int c = cellOf[static_cast<std::size_t>(i)];
    if (c < 0) continue;
    std::size_t at = static_cast<std::size_t>(fill[static_cast<std::size_t>(c)]++);
    nodes_[at] = Node{x[i], y[i], z[i], i};
  }
  // A crowded cell's nodes by x (then index), so a search that is bounded
  // along x can skip those outside its bound. The answer is the three
  // smallest by (distance, index): it depends on which nodes are offered,
  // not in which order.
  std::vector<std::size_t> order;
  for (std::size_t c = 0; c < cells; ++c) {
    const std::size_t from = static_cast<std::size_t>(cellStart_[c]);
    const std::size_t to = static_cast<std::size_t>(cellStart_[c + 1]);
    if (to - from <= static_cast<std::size_t>(kCrowdedCell)) continue;
    order.resize(to - from);
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = from + k;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const Node &na = nodes_[a], &nb = nodes_[b];
      return na.x < nb.x || (na.x == nb.x && na.index < nb.index);
    });
    permute(order, from);
  }
}

void NearestIndex::permute(const std::vector<std::size_t>& order, std::size_t from) {
  const std::size_t n = order.size();
  sorted_.resize(n);
  for (std::size_t k = 0; k < n; ++k) sorted_[k] = nodes_[order[k]];
  std::copy(sorted_.begin(), sorted_.end(), nodes_.begin() + static_cast<std::ptrdiff_t>(from));
}

int NearestIndex::columnOf(double px) const {
  double t = (px - minX_) * invW_;
  if (!(t > 0.0)) return 0;
  if (t >= static_cast<double>(cols_)) return cols_ - 1;
  return static_cast<int>(t);
}

int NearestIndex::rowOf(double py) const {
  double t = (py - minY_) * invH_;
  if (!(t > 0.0)) return 0;
  if (t >= static_cast<double>(rows_)) return rows_ - 1;
  return static_cast<int>(t);
}

void NearestIndex::query(double qx, double qy, double qz, int& nn1, int& nn2, int& nn3) const {
  nn1 = nn2 = nn3 = 0;
  if (usePlain_) {
    nearestThreePlain(allX_.data(), allY_.data(), allZ_.data(), static_cast<int>(allX_.size()), radius_, qx, qy,
                      qz, nn1, nn2, nn3);
    return;
  }
  // Without a radius above 0, or from a point that is not finite, every
  // distance fails the strict test against radius.
  if (nodes_.empty() || !(radius_ > 0.0) || !finite3(qx, qy, qz)) {
    last_[0] = last_[1] = last_[2] = -1;
    return;
  }
  queryGrid(qx, qy, qz, nn1, nn2, nn3);
}

namespace {

// A distance that no node beyond a gap of g along one axis can undercut,
// as pointDistance computes it. g is first lowered by the slack, so it does
// not exceed the true gap; then g*g <= dx*dx holds after rounding, and
// pointDistance only adds non-negative terms and takes a monotone sqrt.
double gapBound(double g, double margin) {
  double s = g * (1.0 - kSlack) - margin;
  if (!(s > 0.0)) return 0.0;
  return std::sqrt(s * s);
}

}  // namespace

bool NearestIndex::nearLastAnswer(double qx, double qy, double qz, BestThree& best) const {
  if (!fromLastAnswer_ || last_[2] < 0) return false;  // none, or fewer than three
  // The three nodes of the last answer bound the third distance of this one.
  double farthest = 0.0;
  double seen[3];
  for (int p = 0; p < 3; ++p) {
    const std::size_t k = static_cast<std::size_t>(last_[p]);
    seen[p] = pointDistance(nodes_[k].x, nodes_[k].y, nodes_[k].z, qx, qy, qz);
    if (!(seen[p] < radius_)) return false;
    farthest = std::max(farthest, seen[p]);
  }
  // Every node within that distance lies within it along x and along y; the
  // slack covers the rounding of the distance and of the cell assignment.
  const double reach = farthest * (1.0 + kSlack) + margin_;
  const int c0 = columnOf(qx - reach), c1 = columnOf(qx + reach);
  const int r0 = rowOf(qy - reach), r1 = rowOf(qy + reach);
  if ((c1 - c0 + 1) * (r1 - r0 + 1) > kMaxLastAnswerCells) return false;
  // No node farther than the last answer's farthest can be taken.
  best.cap = std::min(best.cap, farthest);
  // They lie in the block: offered first, they bound the scan from its
  // start, and the scan passes over their places.
  const int skip[3] = {last_[0], last_[1], last_[2]};
  for (int p = 0; p < 3; ++p) best.offer(seen[p], nodes_[static_cast<std::size_t>(skip[p])].index, skip[p]);
  // A node outside qx -+ reach along x is farther than the cap, so a
  // crowded cell (its nodes by x) is scanned only between those bounds; the
  // slack in reach covers the rounding of the bounds. Sparse cells are
  // scanned whole, the neighbouring ones of a row as one run of nodes.
  const double lo = qx - reach, hi = qx + reach;
  const Node* ns = nodes_.data();
  const auto belowX = [](const Node& nd, double v) { return nd.x < v; };
  const auto aboveX = [](double v, const Node& nd) { return v < nd.x; };
  for (int r = r0; r <= r1; ++r) {
    const std::size_t row = static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_);
    int runFrom = cellStart_[row + static_cast<std::size_t>(c0)];
    const int runTo = cellStart_[row + static_cast<std::size_t>(c1) + 1];
    if (runTo - runFrom <= kCrowdedCell) {  // no crowded cell among them
      scanRun(runFrom, runTo, qx, qy, qz, best, skip);
      continue;
    }
    for (int c = c0; c <= c1; ++c) {
      const int from = cellStart_[row + static_cast<std::size_t>(c)];
      const int to = cellStart_[row + static_cast<std::size_t>(c) + 1];
      if (to - from <= kCrowdedCell) continue;
      scanRun(runFrom, from, qx, qy, qz, best, skip);
      const int first = static_cast<int>(std::lower_bound(ns + from, ns + to, lo, belowX) - ns);
      const int last = static_cast<int>(std::upper_bound(ns + first, ns + to, hi, aboveX) - ns);
      scanRun(first, last, qx, qy, qz, best, skip);
      runFrom = to;
    }
    scanRun(runFrom, runTo, qx, qy, qz, best, skip);
  }
  return true;
}

inline void NearestIndex::scanRun(int from, int to, double qx, double qy, double qz, BestThree& best,
                                  const int* skip) const {
  for (int k = from; k < to; ++k) {
    const std::size_t u = static_cast<std::size_t>(k);
    const Node& nd = nodes_[u];
    const double s = squaredDistance(nd.x, nd.y, nd.z, qx, qy, qz);
    if (s > best.square) continue;
    if (k == skip[0] || k == skip[1] || k == skip[2]) continue;
    const double d = std::sqrt(s);  // pointDistance, from the same sum
    if (!(d < radius_) || d > best.d[2] || d > best.cap) continue;
    best.offer(d, nd.index, k);
  }
}

void NearestIndex::queryGrid(double qx, double qy, double qz, int& nn1, int& nn2, int& nn3) const {
  BestThree best(radius_);
  if (!nearLastAnswer(qx, qy, qz, best)) ringSearch(qx, qy, qz, best);
  best.handBack(nn1, nn2, nn3);
  for (int p = 0; p < 3; ++p) last_[p] = best.at[p];
}

void NearestIndex::ringSearch(double qx, double qy, double qz, BestThree& best) const {
  auto visit = [&](int col, int row) {
    std::size_t c = static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(col);
    scanRun(cellStart_[c], cellStart_[c + 1], qx, qy, qz, best, kNoPlaces);
  };
  int qc = columnOf(qx), qr = rowOf(qy);
  for (int r = 0;; ++r) {
    int c0 = qc - r, c1 = qc + r, r0 = qr - r, r1 = qr + r;
    if (r == 0) {
      visit(qc, qr);
    } else {
      int cLo = std::max(c0, 0), cHi = std::min(c1, cols_ - 1);
      if (r0 >= 0)
        for (int c = cLo; c <= cHi; ++c) visit(c, r0);
      if (r1 < rows_)
        for (int c = cLo; c <= cHi; ++c) visit(c, r1);
      int rLo = std::max(r0 + 1, 0), rHi = std::min(r1 - 1, rows_ - 1);
      if (c0 >= 0)
        for (int rr = rLo; rr <= rHi; ++rr) visit(c0, rr);
      if (c1 < cols_)
        for (int rr = rLo; rr <= rHi; ++rr) visit(c1, rr);
    }

    // Every cell not yet visited lies beyond one side of the visited block;
    // the nearest such side bounds the distance of every node left.
    double bound = INFINITY;
    bool remaining = false;
    if (c0 > 0) remaining = true, bound = std::min(bound, gapBound(qx - (minX_ + c0 * cellW_), margin_));
    if (c1 < cols_ - 1) remaining = true, bound = std::min(bound, gapBound((minX_ + (c1 + 1) * cellW_) - qx, margin_));
    if (r0 > 0) remaining = true, bound = std::min(bound, gapBound(qy - (minY_ + r0 * cellH_), margin_));
    if (r1 < rows_ - 1) remaining = true, bound = std::min(bound, gapBound((minY_ + (r1 + 1) * cellH_) - qy, margin_));
    if (!remaining) break;
    // A node at exactly the third distance could still win on a lower
    // index, so stop only when the bound is strictly beyond it.
    if (bound > best.d[2] || bound >= radius_) break;
  }
}

}  // namespace domeflat
