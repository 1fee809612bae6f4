// Reading decks: where each deck of a file begins and ends, and one deck's
// lines read onto its grid. A block of lines is cut into pieces that are
// scanned and parsed side by side; the pieces' results are then taken in
// the file's order, so that nothing depends on how many threads read.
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

// What a keyword line does to the block a deck's parser is in (see
// DeckParser): the block it opens and whether it drops the nodes given
// before, opens the first shell block or a shell block behind it.
struct BlockStep {
  int block = 0;                 // 0 none, 1 nodes, 2 shells (the first block), 3 other
  bool newNodes = false;         // a node block before the shells: the earlier nodes are dropped
  bool firstShells = false;      // the first shell block begins
  bool ignoredShells = false;    // a shell block behind the first
};
BlockStep keywordStep(bool haveShells, const char* text);

// A keyword line of a piece of a block (where it stands, its text up to
// its line end or a NUL byte, with the line end), and the data lines that
// are not blank between the keyword line before it (or the piece's start)
// and it.
struct KeywordLine {
  int line = 0;              // counted from 0 at the piece's first line
  const char* begin = nullptr;
  const char* end = nullptr;  // behind its line end
  std::string text;
  int dataBefore = 0;
};

// One piece of whole lines scanned: its lines, its keyword lines, and the
// data lines that are not blank behind the last keyword line.
struct PieceScan {
  const char* begin = nullptr;
  const char* end = nullptr;
  int lines = 0;
  std::vector<KeywordLine> keywords;
  int dataAfter = 0;
};

// Cuts [begin, end) (whole lines) into at most `count` pieces at line
// ends and scans them side by side on the threads of `team`. Throws
// std::bad_alloc when out of memory.
std::vector<PieceScan> scanPieces(const char* begin, const char* end, int count, ReaderThreads& team);

struct DeckSegment;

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
  // `count` data lines that are not blank, in the block the tracker is in
  // (as many calls of take would count them).
  void countData(int count);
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
  // The grid is placed on `threads` threads (the same grid for any count),
  // and the records are taken on those of `team` when given.
  DeckParser(int deckNumber, const char* path, std::size_t nodes, std::string* log, int threads = 1,
             ReaderThreads* team = nullptr);
  // Takes a keyword line of the deck (its text); false once the parse has
  // failed (its reason said), after which lines are no longer looked at.
  bool takeKeyword(const char* text);
  // The deck ended: ok (its grid's outside marks settled, see
  // settleOutsideMarks), or the reason it failed: unreadableLine (a data
  // line that gives no finite numbers, or a shell without its thickness
  // line), noGrid, irregularGrid (as GridBuilder), noShells.
  Status finish();
  // The records of segments of the deck's data lines that follow one
  // another with no keyword line between them, each parsed on its own (see
  // parseSegment), in the order of their lines: their nodes, their shells,
  // then the first faulty line (the segments behind it are not looked at).
  // Nothing once the parse has failed. A first node block is given room
  // for about the first segment's expectedNodes before it grows. The
  // records are taken on the parser's threads, with the same result as
  // one by one.
  void takeSegments(const std::vector<const DeckSegment*>& segments);
  Grid& grid() { return grid_; }

 private:
  Status fail(Status s) { return status_ = s; }
  // Consecutive segments of nodes: their lists onto the builder's.
  void takeNodes(const std::vector<const DeckSegment*>& segments);
  // Consecutive segments of shells: one by one up to the first shell,
  // which places the grid, the rest at once; false once the parse has failed.
  bool takeShells(const std::vector<const DeckSegment*>& segments);
  // A segment's shells one by one.
  bool takeShellsOf(const DeckSegment& segment);
  // The connectivity line of shell `number` with its four corners waits for
  // its thickness line.
  void openShell(int line, int number, const int corners[4]);
  // The waiting shell's pressures onto the grid (placed at the first);
  // false once the parse has failed.
  bool closeShell(const double pressure[4]);

  int deck_;
  const char* path_;
  std::string* log_;
  Grid grid_;
  GridBuilder builder_;
  ReaderThreads* team_ = nullptr;  // the threads the grid is settled on, when given
  Status status_ = ok;
  bool haveShells_ = false;
  std::size_t gridNodes_ = 0; // the nodes given when the shell block began
  int shellCount_ = 0;
  int ignoredShellBlocks_ = 0;
  bool shellOpen_ = false;    // a connectivity line waits for its thickness line
  int shellLine_ = 0;
  int shellNumber_ = 0;
  int corners_[4] = {0, 0, 0, 0};
};

// The lines between two keyword lines of a piece, and what a deck's parser
// makes of them: the block they are in (as the lines before them leave it)
// decides whether they are nodes, shells or passed over.
struct DeckSegment {
  enum class Role { skip, nodes, shells };
  // What the segment is.
  const char* begin = nullptr;
  const char* end = nullptr;
  int firstLine = 0;        // the file's line number of its first line
  Role role = Role::skip;
  bool shellOpen = false;   // a connectivity line before it waits for its thickness line
  // What parseSegment made of it, in the order of its lines.
  std::vector<GridNode> nodes;
  bool leading = false;            // the thickness line of the shell open before it
  double leadingPressure[4] = {0.0, 0.0, 0.0, 0.0};
  std::vector<PressureShell> shells;  // whole shells
  bool trailing = false;           // a connectivity line at its end, waiting
  int trailingLine = 0;
  PressureShell trailingShell{};   // its number and corners
  Status status = ok;              // unreadableLine at its first faulty line
  std::string message;             // that line's message
  // The nodes the node list should have room for when it begins with
  // this segment's (an estimate from the file's size, set by the reader).
  std::size_t expectedNodes = 0;
};

// Follows the decks of a file block by block, as DeckTracker follows them
// line by line, from the scans of each block's pieces (in the file's
// order), and cuts the pieces into what a deck's parser takes in turn: the
// segments of data lines between keyword lines, each with the role that the
// parser of deck `wanted` (1-based; 0 every deck; -1 none) gives it, and the
// keyword lines with what they do to the decks.
class DeckWalk {
 public:
  explicit DeckWalk(int wanted) : wanted_(wanted) {}
  struct Item {
    bool keyword = false;
    DeckSegment segment;  // when no keyword line
    // A keyword line: its number, text, step and the number of the deck
    // last opened.
    int line = 0;
    std::string text;
    DeckTracker::Step step;
    int deck = 0;
  };
  // The next block's pieces, its items appended to `items` when not null.
  void take(const std::vector<PieceScan>& pieces, std::vector<Item>* items);
  // After the last block: the lines read.
  int lines() const { return line_; }
  DeckTracker& tracker() { return tracker_; }

 private:
  using Role = DeckSegment::Role;
  Role role() const;
  void segment(const char* begin, const char* end, int firstLine, int data, std::vector<Item>* items);

  int wanted_;
  DeckTracker tracker_;
  int line_ = 0;            // lines before the next piece
  // The block the parser of the deck open now stands in, as its keyword
  // lines and data lines leave it.
  bool active_ = false;     // the open deck is parsed
  bool failed_ = false;     // its parser has failed at a keyword line
  int block_ = 0;
  bool haveShells_ = false;
  bool shellOpen_ = false;
};

// Parses the lines of `segment` by its role, as DeckParser::take parses
// them (comment and blank lines passed over); stops at the first line that
// does not read. `path` names the file in the message. Throws
// std::bad_alloc when out of memory.
void parseSegment(DeckSegment& segment, const char* path);
// parseSegment on the segments of `items`, side by side on the threads of `team`.
void parseSegments(std::vector<DeckWalk::Item>& items, const char* path, ReaderThreads& team);

}  // namespace maps
