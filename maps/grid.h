// Building the regular grid of node pressures from a read deck.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "deckfile.h"
#include "status.h"

namespace maps {

// The value that marks the bins outside the disc in disc decks.
constexpr double kOutsideMark = 500.0;

enum class Mark : std::uint8_t {
  none,      // the node is in no shell
  pressure,  // the node carries a pressure
  outside,   // the node carries exactly kOutsideMark (in a disc deck, see settleOutsideMarks)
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

// Builds a grid as a deck is read: the nodes of the grid block one by one
// (kept as number and place only), then, once they are placed, the shells
// one by one, each giving its corners their pressures. Only the grid's value
// and mark and a map from node numbers to places are kept for the shells.
class GridBuilder {
 public:
  // The reasons for refusing go to `log` (see say), standard output when null.
  GridBuilder(int deckNumber, const char* path, std::string* log = nullptr)
      : deck_(deckNumber), path_(path), log_(log) {}

  // The threads that place the nodes (placeNodes), with the same result for
  // any count; the batches (addNodes, addShells) go on those of `team` when
  // given.
  void setThreads(int threads, ReaderThreads* team = nullptr) {
    threads_ = threads;
    team_ = team;
  }
  // Room for `count` nodes, when the count is known beforehand.
  void reserve(std::size_t count) { nodes_.reserve(count); }
  // A new node block: the nodes given before are dropped.
  void clearNodes();
  void addNode(int number, double x, double y, double z);
  // The nodes of `lists`, in their order, as addNode on each: the list
  // grows once and the lists are copied side by side.
  void addNodes(const std::vector<const std::vector<GridNode>*>& lists);
  std::size_t nodeCount() const { return nodes_.size(); }

  // Places the nodes given on a regular grid in `grid` (every node without
  // a value yet) and drops the node list. The nodes must lie in the plane
  // z = 0 (exactly), have distinct numbers and places, and fill at least 2
  // columns by 2 rows, equally spaced along x and along y (each node within
  // a thousandth of the spacing of its place). Returns ok, or irregularGrid
  // after printing the reason.
  Status placeNodes(Grid& grid);

  // Gives each corner of the shell that has no value yet the pressure the
  // shell carries there; a corner that has one keeps it (a different
  // pressure is counted in grid.conflicts). Returns irregularGrid after
  // printing the reason when a corner is no grid node, else ok.
  Status addShell(Grid& grid, int number, const int node[4], const double pressure[4]);

  // Shells in the deck's order: one whose connectivity line came before
  // (`lead`, when `hasLead`), then `count` shells at `shells`.
  struct ShellRun {
    bool hasLead = false;
    PressureShell lead{};
    const PressureShell* shells = nullptr;
    std::size_t count = 0;
  };
  // The shells of `runs` in turn, as addShell on each (the same values,
  // marks, conflicts and refusal), taken side by side on the builder's
  // threads.
  Status addShells(Grid& grid, const std::vector<ShellRun>& runs);

 private:
  struct Node {
    // Left unset, so that the list grows for a batch of nodes without a
    // pass that clears what the batch then fills.
    Node() {}
    Node(int n, double px, double py) : number(n), x(px), y(py) {}
    int number;
    double x, y;
  };
  Status refuse(const std::string& reason) const;
  // The place of node `number`, or -1 when it is no grid node.
  long long placeOf(int number) const;

  int deck_;
  const char* path_;
  std::string* log_;
  int threads_ = 1;
  ReaderThreads* team_ = nullptr;
  // work(i) for i in [0, count), on team_ or threads_.
  template <class Work>
  void sideBySide(int count, const Work& work);
  std::vector<Node> nodes_;
  int offPlane_ = 0;          // the first node not in the plane z = 0
  bool anyOffPlane_ = false;
  // Node numbers to places: dense from `lowest_` when the numbers are
  // close together (each place + 1, 0 for a number of no node), else
  // sorted pairs of number and place.
  int lowest_ = 0;
  std::size_t denseSize_ = 0;
  std::unique_ptr<std::int32_t[]> dense_;
  std::vector<std::pair<int, std::int32_t>> sparse_;
  std::vector<std::uint8_t> conflicted_;
  // For addShells: by place, the first corner (shell * 4 + corner) of its
  // batch that claimed it while it had no value (set up at the first batch
  // of a grid); by corner of a batch, its place.
  std::unique_ptr<std::uint32_t[]> claim_;
  std::size_t claimSize_ = 0;
  std::vector<std::uint32_t> corners_;
};

// The radius of the disc a grid spans: half its longer side (nodes times
// spacing), about the grid's centre.
double discRadiusOf(const Grid& grid);

// Settles what the outside marks of a read grid are. The grid is a disc
// deck's when some of its nodes lie outside the disc it spans (as domeflat
// spans its bins, marking every bin beyond it) and every one of
// them holds kOutsideMark; then every mark stays one, inside the disc too.
// In any other grid (a film's) the value is a pressure like any other, and
// its nodes are marked so. Nodes within a thousandth of the spacing of the
// disc's rim may hold either. Returns true for a disc deck. On the threads
// of `team`, when given (the same marks for any count).
bool settleOutsideMarks(Grid& grid, ReaderThreads* team = nullptr);

// Places the nodes of `deck` on a regular grid and gives each node the
// pressure that the first shell using it carries at that corner, as
// GridBuilder does, and settles its outside marks. Returns ok, or irregularGrid after printing the reason.
Status buildGrid(const PressureDeck& deck, int deckNumber, const char* path, Grid& grid);

}  // namespace maps
