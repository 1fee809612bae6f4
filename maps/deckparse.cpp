#include "deckparse.h"

#include <cmath>
#include <cstring>

#include "fixedrecord.h"
#include "message.h"
#include "numparse.h"

namespace maps {
namespace {

enum Block { none = 0, nodes = 1, shells = 2, other = 3 };

bool isBlank(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
  }
  return true;
}

bool has(const char* text, const char* needle) { return std::strstr(text, needle) != nullptr; }

// The line without its line end, for messages.
std::string shown(const char* text) {
  std::string s(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

bool allFinite(const double* v, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(v[i])) return false;
  }
  return true;
}

// A node line by the general reader: the node number, then its place.
bool readNodeLine(const char* text, int& number, double xyz[3]) {
  numparse::Scanner scan(text);
  return scan.readInt(number) && scan.readReal(xyz[0]) && scan.readReal(xyz[1]) &&
         scan.readReal(xyz[2]) && allFinite(xyz, 3);
}

}  // namespace

LineKind kindOf(const char* text) {
  if (std::strchr(text, '$') != nullptr) return LineKind::comment;
  return std::strchr(text, '*') != nullptr ? LineKind::keyword : LineKind::data;
}

void DeckTracker::close(int last) {
  DeckSpan& d = decks_.back();
  d.lastLine = last;
  if (!haveShells_) d.nodes = nodeLines_;
  d.shells = (shellLines_ + 1) / 2;
  open_ = false;
}

DeckTracker::Step DeckTracker::take(int line, const char* text, LineKind kind) {
  Step step;
  if (kind == LineKind::comment) {
    step.inDeck = open_;
    return step;
  }
  if (kind == LineKind::data) {
    step.inDeck = open_;
    if (open_ && count_ && !isBlank(text)) {
      if (block_ == nodes) ++nodeLines_;
      else if (block_ == shells) ++shellLines_;
    }
    return step;
  }
  if (has(text, "*KEYWORD")) {
    if (open_) {
      close(line - 1);
      step.endedIncomplete = true;
    }
    decks_.push_back({line, line, false});
    open_ = true;
    block_ = none;
    haveShells_ = false;
    nodeLines_ = shellLines_ = 0;
    step.opened = step.inDeck = true;
    return step;
  }
  if (!open_) return step;
  step.inDeck = true;
  if (has(text, "*END")) {
    close(line);
    decks_.back().complete = true;
    step.endedComplete = true;
  } else if (has(text, "*ELEMENT_SHELL_THICKNESS")) {
    block_ = haveShells_ ? other : shells;
    if (!haveShells_) decks_.back().nodes = nodeLines_;
    haveShells_ = true;
  } else if (has(text, "*NODE")) {
    block_ = nodes;
    nodeLines_ = 0;
  } else {
    block_ = other;
  }
  return step;
}

bool DeckTracker::finish(int lastLine) {
  if (!open_) return false;
  close(lastLine);
  return true;
}

DeckParser::DeckParser(int deckNumber, const char* path, std::size_t nodeCount, std::string* log)
    : deck_(deckNumber), path_(path), log_(log), builder_(deckNumber, path, log) {
  builder_.reserve(nodeCount);
}

bool DeckParser::take(int line, const char* text, LineKind kind) {
  if (status_ != ok) return false;
  if (kind == LineKind::comment) return true;
  if (kind == LineKind::keyword) {
    if (shellOpen_) {
      say(log_, "Shell line %d of %s has no thickness line behind it\n", shellLine_, path_);
      return fail(unreadableLine) == ok;
    }
    if (has(text, "*ELEMENT_SHELL_THICKNESS")) {
      if (haveShells_) {
        ++ignoredShellBlocks_;
        block_ = other;
      } else {
        haveShells_ = true;
        gridNodes_ = builder_.nodeCount();
        block_ = shells;
      }
    } else if (has(text, "*NODE")) {
      if (!haveShells_) builder_.clearNodes();
      block_ = haveShells_ ? other : nodes;
    } else {
      block_ = other;
    }
    return true;
  }
  if (block_ != nodes && block_ != shells) return true;
  // Blank lines are passed over; they are looked for only where a line does
  // not read, as most lines do.
  if (block_ == nodes) {
    int number = 0;
    double xyz[3] = {0.0, 0.0, 0.0};
    if (!readNodeLine(text, number, xyz)) {
      if (isBlank(text)) return true;
      say(log_, "Unreadable node line %d of %s: %s\n", line, path_, shown(text).c_str());
      return fail(unreadableLine) == ok;
    }
    builder_.addNode(number, xyz[0], xyz[1], xyz[2]);
    return true;
  }
  if (!shellOpen_) {
    int v[6] = {0, 0, 0, 0, 0, 0};
    if (numparse::scanInts(text, 0, v, 6) != 6) {
      if (isBlank(text)) return true;
      say(log_, "Unreadable shell line %d of %s: %s\n", line, path_, shown(text).c_str());
      return fail(unreadableLine) == ok;
    }
    openShell(line, v);
    return true;
  }
  double pressure[4] = {0.0, 0.0, 0.0, 0.0};
  if (numparse::scanReals(text, 0, pressure, 4) != 4 || !allFinite(pressure, 4)) {
    if (isBlank(text)) return true;
    say(log_, "Unreadable thickness line %d of %s: %s\n", line, path_, shown(text).c_str());
    return fail(unreadableLine) == ok;
  }
  return closeShell(pressure);
}

bool DeckParser::takeRecord(int line, const char* text) {
  if (status_ != ok) return false;
  if (block_ == nodes) {
    int number = 0;
    double xyz[3];
    if (!fixedrecord::readNode(text, number, xyz)) return false;
    builder_.addNode(number, xyz[0], xyz[1], xyz[2]);
    return true;
  }
  if (block_ != shells) return false;
  if (!shellOpen_) {
    int v[6];
    if (!fixedrecord::readShell(text, v)) return false;
    openShell(line, v);
    return true;
  }
  double pressure[4];
  if (!fixedrecord::readThickness(text, pressure)) return false;
  closeShell(pressure);
  return true;
}

void DeckParser::openShell(int line, const int v[6]) {
  shellNumber_ = v[0];
  for (int c = 0; c < 4; ++c) corners_[c] = v[2 + c];
  shellOpen_ = true;
  shellLine_ = line;
}

bool DeckParser::closeShell(const double pressure[4]) {
  shellOpen_ = false;
  if (shellCount_ == 0) {
    // The grid is placed at the first whole shell, so that a deck without
    // shells or with an unreadable one says so first.
    if (gridNodes_ == 0) {
      say(log_, "No grid nodes (a *NODE block before the shells) in deck %d of %s\n", deck_, path_);
      return fail(noGrid) == ok;
    }
    say(log_, "\nBuilding grid ...\n");
    if (fail(builder_.placeNodes(grid_)) != ok) return false;
  }
  ++shellCount_;
  return fail(builder_.addShell(grid_, shellNumber_, corners_, pressure)) == ok;
}

Status DeckParser::finish() {
  if (status_ != ok) return status_;
  if (shellOpen_) {
    say(log_, "Shell line %d of %s has no thickness line behind it\n", shellLine_, path_);
    return fail(unreadableLine);
  }
  if ((haveShells_ ? gridNodes_ : builder_.nodeCount()) == 0) {
    say(log_, "No grid nodes (a *NODE block before the shells) in deck %d of %s\n", deck_, path_);
    return fail(noGrid);
  }
  if (shellCount_ == 0) {
    say(log_, "No shells with pressures (*ELEMENT_SHELL_THICKNESS) in deck %d of %s\n", deck_, path_);
    return fail(noShells);
  }
  if (ignoredShellBlocks_ > 0) {
    say(log_, " Warning-deck %d of %s holds %d more shell blocks; only the first is read\n", deck_,
        path_, ignoredShellBlocks_);
  }
  settleOutsideMarks(grid_);
  return ok;
}

}  // namespace maps
