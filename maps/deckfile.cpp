#include "deckfile.h"

#include "deck.h"
#include "deckparse.h"
#include "frame.h"

namespace maps {

std::vector<DeckSpan> findDecks(FILE* in) {
  std::rewind(in);
  deck::LineReader reader(in);
  DeckTracker tracker;
  int line = 0;
  while (reader.next()) {
    ++line;
    tracker.take(line, reader.text(), kindOf(reader.text()));
  }
  tracker.finish(line);
  return tracker.decks();
}

Status readFailureOf(FILE* in, const char* path) {
  if (std::ferror(in) == 0) return ok;
  frame::reportReadFailure(path);
  return readFailure;
}

void listDecks(const std::vector<DeckSpan>& decks, const char* path) {
  std::printf("decks of %s : %zu\n", path, decks.size());
  for (std::size_t i = 0; i < decks.size(); ++i) {
    const DeckSpan& d = decks[i];
    std::printf("deck %zu : lines %d to %d, %s, %d nodes, %d shells\n", i + 1, d.firstLine,
                d.lastLine, d.complete ? "complete" : "incomplete (no *END line)", d.nodes,
                d.shells);
  }
}

int pickDeck(const std::vector<DeckSpan>& decks, int wanted, const char* path, Status& problem) {
  const int count = static_cast<int>(decks.size());
  if (wanted > 0) {
    if (wanted > count) {
      std::printf("There is no deck %d in %s: it holds %d\n", wanted, path, count);
      problem = noSuchDeck;
      return -1;
    }
    const DeckSpan& span = decks[static_cast<size_t>(wanted - 1)];
    if (!span.complete) {
      std::printf("Deck %d of %s (lines %d to %d) is incomplete: it has no *END line\n", wanted,
                  path, span.firstLine, span.lastLine);
      problem = incompleteDeck;
      return -1;
    }
    std::printf("deck %d of %d, lines %d to %d of %s\n", wanted, count, span.firstLine,
                span.lastLine, path);
    return wanted - 1;
  }
  int chosen = -1;
  for (int i = 0; i < count; ++i) {
    const DeckSpan& span = decks[static_cast<size_t>(i)];
    if (span.complete) {
      chosen = i;
    } else {
      std::printf(" Warning-deck %d of %s (lines %d to %d) is incomplete (no *END line) and is passed over\n",
                  i + 1, path, span.firstLine, span.lastLine);
    }
  }
  if (chosen < 0) {
    std::printf("No complete deck (*KEYWORD ... *END) in %s\n", path);
    problem = noSuchDeck;
    return -1;
  }
  const DeckSpan& span = decks[static_cast<size_t>(chosen)];
  std::printf("deck %d of %d, lines %d to %d of %s\n", chosen + 1, count, span.firstLine,
              span.lastLine, path);
  return chosen;
}

}  // namespace maps
