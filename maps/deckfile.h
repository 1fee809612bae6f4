// Reading the pressure deck of a file that may hold several appended decks,
// each from a "*KEYWORD" line to an "*END" line.
#pragma once

#include <cstdio>
#include <vector>

#include "status.h"

namespace maps {

// Where one deck stands in its file (line numbers count from 1, as the line
// reader delivers its pieces).
struct DeckSpan {
  int firstLine = 0;      // the "*KEYWORD" line
  int lastLine = 0;       // the "*END" line, or the deck's last line when incomplete
  bool complete = false;  // ended by "*END"
  // What the deck holds, as readGrid takes it: the data lines of the
  // node block that comes last before the first shell block (without a shell
  // block, of the last node block), and the shells (connectivity and
  // thickness line pairs, an unpaired line counted as one) of the first
  // shell block.
  int nodes = 0;
  int shells = 0;
};

// Finds the decks of `in`, read from its start. A "*KEYWORD" line met while
// a deck is open ends that deck as incomplete; so does the end of the file.
// Comment lines ("$") never open or close a deck; lines outside decks are
// passed over.
std::vector<DeckSpan> findDecks(FILE* in);

// After a reader reported the end of `in`: readFailure after printing
// "Failure reading file %s\n" when the stream's error flag is set (the read
// failed), else ok.
Status readFailureOf(FILE* in, const char* path);

// Prints one line per deck of `decks` (its number, lines, whether it is
// complete, its node and shell counts) under a line naming `path`.
void listDecks(const std::vector<DeckSpan>& decks, const char* path);

// Picks the deck to read: `wanted` (1-based) when positive, else the last
// complete deck, and prints which one. Returns the index into `decks`, or
// -1 after printing why there is none (status `problem`): no complete deck,
// no deck of that number, or the deck asked for is incomplete. In the
// default case incomplete decks are reported as warnings.
int pickDeck(const std::vector<DeckSpan>& decks, int wanted, const char* path, Status& problem);

struct GridNode {
  int number;
  double x, y, z;
};

struct PressureShell {
  int number;
  int node[4];
  double pressure[4];
};

// A whole deck in memory, for building a grid at once (buildGrid).
struct PressureDeck {
  std::vector<GridNode> nodes;       // the last "*NODE" block before the shells
  std::vector<PressureShell> shells; // the first "*ELEMENT_SHELL_THICKNESS" block
  int ignoredShellBlocks = 0;        // shell blocks behind the first
};

}  // namespace maps
