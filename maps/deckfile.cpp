#include "deckfile.h"

#include <cmath>
#include <cstring>
#include <string>

#include "deck.h"
#include "grid.h"
#include "numparse.h"

namespace maps {
namespace {

bool isBlank(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
  }
  return true;
}

// The line without its line end, for messages.
std::string shown(const char* text) {
  std::string s(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

void reportUnreadable(const char* what, int line, const char* path, const char* text) {
  std::printf("Unreadable %s line %d of %s: %s\n", what, line, path, shown(text).c_str());
}

bool allFinite(const double* v, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(v[i])) return false;
  }
  return true;
}

enum class Block { none, nodes, shells, other };

}  // namespace

std::vector<DeckSpan> findDecks(FILE* in) {
  std::rewind(in);
  std::vector<DeckSpan> decks;
  deck::LineReader reader(in);
  bool open = false;
  Block block = Block::none;
  bool haveShells = false;  // the deck's first shell block has begun
  int nodeLines = 0;        // of the node block read last
  int shellLines = 0;       // of the first shell block
  const auto close = [&](int last) {
    DeckSpan& d = decks.back();
    d.lastLine = last;
    if (!haveShells) d.nodes = nodeLines;
    d.shells = (shellLines + 1) / 2;
  };
  int line = 0;
  while (reader.next()) {
    ++line;
    if (reader.isComment()) continue;
    if (!reader.isKeyword()) {
      if (!open || isBlank(reader.text())) continue;
      if (block == Block::nodes) ++nodeLines;
      else if (block == Block::shells) ++shellLines;
      continue;
    }
    if (reader.contains("*KEYWORD")) {
      if (open) close(line - 1);
      decks.push_back({line, line, false});
      open = true;
      block = Block::none;
      haveShells = false;
      nodeLines = shellLines = 0;
    } else if (open && reader.contains("*END")) {
      close(line);
      decks.back().complete = true;
      open = false;
    } else if (open && reader.contains("*ELEMENT_SHELL_THICKNESS")) {
      block = haveShells ? Block::other : Block::shells;
      if (!haveShells) decks.back().nodes = nodeLines;
      haveShells = true;
    } else if (open && reader.contains("*NODE")) {
      block = Block::nodes;
      nodeLines = 0;
    } else {
      block = Block::other;
    }
  }
  if (open) close(line);
  return decks;
}

Status readFailureOf(FILE* in, const char* path) {
  if (std::ferror(in) == 0) return ok;
  std::printf("Failure reading file %s\n", path);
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

namespace {

Status noGridIn(int deckNumber, const char* path) {
  std::printf("No grid nodes (a *NODE block before the shells) in deck %d of %s\n", deckNumber,
              path);
  return noGrid;
}

Status noThicknessLine(int shellLine, const char* path) {
  std::printf("Shell line %d of %s has no thickness line behind it\n", shellLine, path);
  return unreadableLine;
}

}  // namespace

Status readGrid(FILE* in, const DeckSpan& span, int deckNumber, const char* path, Grid& grid) {
  std::rewind(in);
  deck::LineReader reader(in);
  GridBuilder builder(deckNumber, path);
  builder.reserve(static_cast<std::size_t>(span.nodes));
  bool haveShells = false;
  std::size_t gridNodes = 0;  // the nodes given when the shell block began
  int shellCount = 0;
  int ignoredShellBlocks = 0;
  Block block = Block::none;
  bool shellOpen = false;  // a connectivity line waits for its thickness line
  int shellLine = 0;
  int shellNumber = 0;
  int corners[4] = {0, 0, 0, 0};
  int line = 0;
  while (line < span.lastLine && reader.next()) {
    ++line;
    if (line < span.firstLine) continue;
    const char* text = reader.text();
    if (reader.isComment()) continue;
    if (reader.isKeyword()) {
      if (shellOpen) return noThicknessLine(shellLine, path);
      if (reader.contains("*ELEMENT_SHELL_THICKNESS")) {
        if (haveShells) {
          ++ignoredShellBlocks;
          block = Block::other;
        } else {
          haveShells = true;
          gridNodes = builder.nodeCount();
          block = Block::shells;
        }
      } else if (reader.contains("*NODE")) {
        if (!haveShells) builder.clearNodes();
        block = haveShells ? Block::other : Block::nodes;
      } else {
        block = Block::other;
      }
      continue;
    }
    if (isBlank(text)) continue;
    if (block == Block::nodes) {
      // One scan of the line: the node number, then its place.
      numparse::Scanner scan(text);
      int number = 0;
      double xyz[3] = {0.0, 0.0, 0.0};
      if (!scan.readInt(number) || !scan.readReal(xyz[0]) || !scan.readReal(xyz[1]) ||
          !scan.readReal(xyz[2]) || !allFinite(xyz, 3)) {
        reportUnreadable("node", line, path, text);
        return unreadableLine;
      }
      builder.addNode(number, xyz[0], xyz[1], xyz[2]);
    } else if (block == Block::shells) {
      if (!shellOpen) {
        int v[6] = {0, 0, 0, 0, 0, 0};
        if (numparse::scanInts(text, 0, v, 6) != 6) {
          reportUnreadable("shell", line, path, text);
          return unreadableLine;
        }
        shellNumber = v[0];
        for (int c = 0; c < 4; ++c) corners[c] = v[2 + c];
        shellOpen = true;
        shellLine = line;
      } else {
        double pressure[4] = {0.0, 0.0, 0.0, 0.0};
        if (numparse::scanReals(text, 0, pressure, 4) != 4 || !allFinite(pressure, 4)) {
          reportUnreadable("thickness", line, path, text);
          return unreadableLine;
        }
        if (shellCount == 0) {
          // The grid is placed at the first whole shell, so that a deck
          // without shells or with an unreadable one says so first.
          if (gridNodes == 0) return noGridIn(deckNumber, path);
          std::printf("\nBuilding grid ...\n");
          const Status placed = builder.placeNodes(grid);
          if (placed != ok) return placed;
        }
        const Status added = builder.addShell(grid, shellNumber, corners, pressure);
        if (added != ok) return added;
        ++shellCount;
        shellOpen = false;
      }
    }
  }
  const Status failed = readFailureOf(in, path);
  if (failed != ok) return failed;
  if (shellOpen) return noThicknessLine(shellLine, path);
  if ((haveShells ? gridNodes : builder.nodeCount()) == 0) return noGridIn(deckNumber, path);
  if (shellCount == 0) {
    std::printf("No shells with pressures (*ELEMENT_SHELL_THICKNESS) in deck %d of %s\n",
                deckNumber, path);
    return noShells;
  }
  if (ignoredShellBlocks > 0) {
    std::printf(" Warning-deck %d of %s holds %d more shell blocks; only the first is read\n",
                deckNumber, path, ignoredShellBlocks);
  }
  return ok;
}

}  // namespace maps
