// Reading decks line by line: where each deck of a file begins and ends,
// and one deck's lines read straight onto its grid.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "deckfile.h"
#include "grid.h"
#include "status.h"

namespace maps {

enum class LineKind {
  data,
  comment,  // holds a "$" (tested first)
  keyword,  // holds a "*"
};
LineKind kindOf(const char* text);

// Follows the decks of a file line by line: a "*KEYWORD" line opens a deck
// (and ends one that is open as incomplete), "*END" ends it complete; lines
// outside decks are passed over. Counts each deck's grid nodes and shells
// as DeckSpan says.
class DeckTracker {
 public:
  // Without `count`, the node and shell counts are left at 0 (a reader that
  // does not need them spares the look at every data line).
  explicit DeckTracker(bool count = true) : count_(count) {}
  struct Step {
    bool endedIncomplete = false;  // the deck open before this line ended, incomplete
    bool opened = false;           // this line opened a deck (the last of decks())
    bool inDeck = false;           // this line belongs to the open deck
    bool endedComplete = false;    // this line ended that deck
  };
  Step take(int line, const char* text, LineKind kind);
  // After the last line: a deck still open ends, incomplete. True when one did.
  bool finish(int lastLine);
  const std::vector<DeckSpan>& decks() const { return decks_; }

 private:
  void close(int last);

  bool count_;
  std::vector<DeckSpan> decks_;
  bool open_ = false;
  int block_ = 0;           // 0 none, 1 nodes, 2 the first shell block, 3 other
  bool haveShells_ = false; // the deck's first shell block has begun
  int nodeLines_ = 0;       // of the node block read last
  int shellLines_ = 0;      // of the first shell block
};

// One deck's lines, in order, onto a grid: the "*NODE" block that comes
// last before the first "*ELEMENT_SHELL_THICKNESS" block is the grid
// (earlier node blocks are node dumps of other stages); it is placed at the
// first whole shell of that block (announced by "\nBuilding grid ...\n"),
// and each shell gives its corners their pressures as it is read. Shell
// blocks behind the first are passed over with a warning. Inside blocks a
// comment line is passed over and a keyword line ends the block; blank lines
// are passed over. What it says goes to `log` (see say).
class DeckParser {
 public:
  DeckParser(int deckNumber, const char* path, std::size_t nodes, std::string* log);
  // Takes line `line` of the deck; false once the parse has failed (its
  // reason said), after which lines are no longer looked at.
  bool take(int line, const char* text, LineKind kind);
  // Takes line `line` when it is the record the open block expects next,
  // written by the suite's fixed columns ("%8d%16.8lf%16.8lf%16.8lf" node,
  // "%8d" x 6 shell, "%16.8lf" x 4 thickness): then it is a data line, read
  // as take reads it, and the result is true. False leaves the line to take
  // (any other line, or the parse has failed).
  bool takeRecord(int line, const char* text);
  // The deck ended: ok (its grid's outside marks settled, see
  // settleOutsideMarks), or the reason it failed: unreadableLine (a data
  // line that gives no finite numbers, or a shell without its thickness
  // line), noGrid, irregularGrid (as GridBuilder), noShells.
  Status finish();
  Grid& grid() { return grid_; }

 private:
  Status fail(Status s) { return status_ = s; }
  // The connectivity line `v` (number, part, four corners) waits for its
  // thickness line.
  void openShell(int line, const int v[6]);
  // The waiting shell's pressures onto the grid (placed at the first);
  // false once the parse has failed.
  bool closeShell(const double pressure[4]);

  int deck_;
  const char* path_;
  std::string* log_;
  Grid grid_;
  GridBuilder builder_;
  Status status_ = ok;
  int block_ = 0;             // 0 none, 1 nodes, 2 shells, 3 other
  bool haveShells_ = false;
  std::size_t gridNodes_ = 0; // the nodes given when the shell block began
  int shellCount_ = 0;
  int ignoredShellBlocks_ = 0;
  bool shellOpen_ = false;    // a connectivity line waits for its thickness line
  int shellLine_ = 0;
  int shellNumber_ = 0;
  int corners_[4] = {0, 0, 0, 0};
};

}  // namespace maps
