// The exit statuses of the map programs. Every stage that can fail prints its own
// line and hands back one of these; main returns it unchanged.
#pragma once

namespace maps {

enum Status : int {
  ok = 0,
  usageShown = -1,
  noSuchDeck = -2,       // the file holds no complete deck, or not the one asked for
  incompleteDeck = -3,   // the deck asked for has no "*END" line
  noGrid = -4,           // no grid nodes before the shell block
  noShells = -5,         // no "*ELEMENT_SHELL_THICKNESS" block, or an empty one
  unreadableLine = -6,   // a node, shell or thickness line that gives no numbers
  irregularGrid = -7,    // the grid nodes are no regular grid in the plane z = 0
  differentGrids = -8,   // -diff: the two decks are not on the same grid
  noPressure = -9,       // no node carries a pressure (or none in both decks)
  pictureTooLarge = -10, // the picture would exceed the size limit
  openFailure = -13,     // frame::openOrExit
  writeFailure = -15,    // an output file (or standard output) was not written whole
  readFailure = -16,     // a read error on an input, told apart from its end
  notFinite = -18,       // a figure (an area, the contact force) is beyond the range of a double
  notEnoughMemory = -19, // a stage could not get the memory it needs (maps::guarded)
};

}  // namespace maps
