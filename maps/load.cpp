#include "load.h"

#include <vector>

#include "deckfile.h"

namespace maps {

Status loadGrid(FILE* in, const char* path, int wanted, Grid& grid, int& deckNumber) {
  std::printf("\nReading deck of %s ...\n", path);
  const std::vector<DeckSpan> decks = findDecks(in);
  Status status = readFailureOf(in, path);
  if (status != ok) return status;
  const int index = pickDeck(decks, wanted, path, status);
  if (index < 0) return status;
  deckNumber = index + 1;
  return readGrid(in, decks[static_cast<std::size_t>(index)], deckNumber, path, grid);
}

}  // namespace maps
