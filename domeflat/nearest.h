// The three nearest nodes of a point, as the image binning needs them.
//
// The answer is defined by the plain scan: nn1 = nn2 = nn3 = 0 and
// d1 = d2 = d3 = radius; then for every node i in index order, with
// d = pointDistance(x[i], y[i], z[i], qx, qy, qz):
//   if d < d1       d3 = d2, nn3 = nn2; d2 = d1, nn2 = nn1; d1 = d, nn1 = i
//   else if d < d2  d3 = d2, nn3 = nn2; d2 = d, nn2 = i
//   else if d < d3  d3 = d, nn3 = i
// So the three places hold the three smallest nodes by (distance, index)
// among the nodes nearer than radius; a place that no node reaches keeps 0.
// A node at or beyond radius, or whose distance is not a number (a
// coordinate that is NaN or infinite), is never taken. A radius that is not
// above 0 (including NaN) takes nothing.
#pragma once

#include <vector>

namespace domeflat {

// The plain scan above, over numNodes nodes (none when numNodes <= 0; the
// arrays are then not read). Costs numNodes distances per call; it is the
// reference the fast search is held to.
void nearestThreePlain(const double* x, const double* y, const double* z, int numNodes, double radius,
                       double qx, double qy, double qz, int& nn1, int& nn2, int& nn3);

// A uniform grid over the x-y bounding box of the nodes, built once per
// image, that answers the same three indexes as nearestThreePlain for every
// query, bit for bit: it compares the same pointDistance values with the
// same tests and only skips cells whose nodes provably cannot be taken.
// The grid has about Tuning::nodesPerCell nodes a cell (never more than
// twice as many cells as nodes), so building costs O(numNodes) time and memory.
// The coordinate arrays are copied; they need not outlive the index.
//
// A query starts from the answer of the query before it: its three nodes
// bound the new third distance, so when the two points are near each other
// (bins along a row) only the few cells within that bound are scanned, a row
// of cells at a time. Otherwise the cells are visited in square rings around
// the point until no unvisited cell can hold a nearer node.
// Inputs the grid cannot bound safely (a coordinate range that overflows)
// are answered by the plain scan instead.
class NearestIndex {
 public:
  // How the grid is laid out and searched; any choice gives the same answers.
  struct Tuning {
    double nodesPerCell = 1.0;
    // Start from the last answer (else every query makes its ring search).
    bool fromLastAnswer = true;
  };

  NearestIndex(const double* x, const double* y, const double* z, int numNodes, double radius);
  NearestIndex(const double* x, const double* y, const double* z, int numNodes, double radius, Tuning tuning);

  // Same contract and results as nearestThreePlain over the nodes and radius
  // given at construction, whatever the queries before it were. Remembers
  // its answer for the next query (not for use from several threads).
  void query(double qx, double qy, double qz, int& nn1, int& nn2, int& nn3) const;

 private:
  struct BestThree;
  // A block of more cells than this is left to the ring search.
  static constexpr int kMaxLastAnswerCells = 25;
  // A cell of more nodes than this is scanned only within the x bounds of a
  // search (its nodes are kept by x).
  static constexpr int kCrowdedCell = 8;

  void queryGrid(double qx, double qy, double qz, int& nn1, int& nn2, int& nn3) const;
  // Scans the cells within the reach of the last answer's nodes; false,
  // having scanned nothing, when there is no such answer or the block of
  // cells is too large.
  bool nearLastAnswer(double qx, double qy, double qz, BestThree& best) const;
  void ringSearch(double qx, double qy, double qz, BestThree& best) const;
  // Offers the nodes at places from .. to - 1 of the arrays below, except
  // the three places in skip (-1 for none).
  void scanRun(int from, int to, double qx, double qy, double qz, BestThree& best, const int* skip) const;
  int columnOf(double px) const;
  // Puts the nodes at places order[0], order[1], ... at from, from + 1, ...
  void permute(const std::vector<std::size_t>& order, std::size_t from);
  int rowOf(double py) const;

  double radius_;
  bool fromLastAnswer_;
  bool usePlain_ = false;
  // Copies of the input, used only by the plain fallback.
  std::vector<double> allX_, allY_, allZ_;
  // Grid geometry over the nodes with finite coordinates.
  int cols_ = 0, rows_ = 0;
  double minX_ = 0.0, minY_ = 0.0;
  double cellW_ = 0.0, cellH_ = 0.0;    // cell extents
  double invW_ = 0.0, invH_ = 0.0;      // cells per unit length
  double margin_ = 0.0;                 // absolute slack for rounding of cell edges
  // A node of the grid: its coordinates and its index in the input, side
  // by side, so that a scan reads one node from one place.
  struct Node {
    double x, y, z;
    int index;
  };
  // Nodes grouped by cell (row-major), each cell's nodes in index order.
  std::vector<int> cellStart_;          // cols_ * rows_ + 1 offsets
  std::vector<Node> nodes_;
  // Scratch of the build's sort.
  std::vector<Node> sorted_;
  // Places in the arrays above of the last answer's nodes, -1 where none.
  mutable int last_[3] = {-1, -1, -1};
};

}  // namespace domeflat
