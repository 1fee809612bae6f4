#include "deckparse.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// The characters a line's scan looks for: the line's text ends at a NUL
// byte (as a C string does), a "$" makes it a comment, a "*" a keyword line,
// anything but a blank makes a data line one that is not blank.
enum : std::uint8_t { blankChar = 0, otherChar = 1, starChar = 2, dollarChar = 4, nulChar = 8 };

struct CharTable {
  std::uint8_t kind[256];
  constexpr CharTable() : kind{} {
    for (int c = 0; c < 256; ++c) kind[c] = otherChar;
    kind[static_cast<unsigned char>(' ')] = kind[static_cast<unsigned char>('\t')] = blankChar;
    kind[static_cast<unsigned char>('\r')] = kind[static_cast<unsigned char>('\n')] = blankChar;
    kind[static_cast<unsigned char>('*')] = starChar | otherChar;
    kind[static_cast<unsigned char>('$')] = dollarChar;
    kind[0] = nulChar;
  }
};
constexpr CharTable kChars;

struct Shape {
  LineKind kind = LineKind::data;
  bool blank = true;
  const char* textEnd = nullptr;  // the NUL byte or the line end that ends the text
};

// The line [begin, end) (its line end, if any, the last byte).
Shape shapeOf(const char* begin, const char* end) {
  Shape shape;
  std::uint8_t seen = 0;
  const char* p = begin;
  for (; p < end; ++p) {
    const std::uint8_t k = kChars.kind[static_cast<unsigned char>(*p)];
    if (k >= dollarChar) {
      if (k == dollarChar) shape.kind = LineKind::comment;
      break;
    }
    seen |= k;
  }
  if (shape.kind != LineKind::comment && (seen & starChar) != 0) shape.kind = LineKind::keyword;
  shape.blank = (seen & otherChar) == 0 && shape.kind != LineKind::comment;
  if (shape.kind == LineKind::comment) p = static_cast<const char*>(std::memchr(begin, '\0', static_cast<std::size_t>(end - begin)));
  shape.textEnd = p != nullptr && p < end && *p == '\0' ? p : (end > begin && end[-1] == '\n' ? end - 1 : end);
  return shape;
}

// The line's text as the general readers take it: up to a NUL byte, or up
// to and with its line end.
std::string textOf(const char* begin, const Shape& shape) {
  std::string text(begin, shape.textEnd);
  if (*shape.textEnd == '\n') text += '\n';
  return text;
}

// The line behind a record of `width` characters that the fixed-column
// readers took (they take it only when its line end or the block's end
// follows).
const char* behindRecord(const char* p, int width, const char* end) {
  p += width;
  if (*p == '\r') ++p;
  if (*p == '\n') return p + 1;
  if (p >= end) return end;
  // A NUL byte ended the record's text: the line goes on to its line end.
  const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
  return newline != nullptr ? newline + 1 : end;
}

// Runs work(i) for i in [0, count) on the threads of `team`; a piece of
// work that runs out of memory makes the whole call throw std::bad_alloc,
// on the caller's thread (a thread must not end by an exception).
template <class Work>
void sideBySide(int count, ReaderThreads& team, const Work& work) {
  std::vector<char> outOfMemory(static_cast<std::size_t>(std::max(count, 0)), 0);
  team.parallelFor(count, [&](int i) {
    try {
      work(i);
    } catch (const std::bad_alloc&) {
      outOfMemory[static_cast<std::size_t>(i)] = 1;
    }
  });
  if (std::find(outOfMemory.begin(), outOfMemory.end(), 1) != outOfMemory.end()) throw std::bad_alloc();
}

// The first byte in [p, end) that is a "$", a "*" or a NUL, or end: the
// lines before it are data lines (most lines are), and only the line that
// holds it needs a closer look.
const char* nextSpecial(const char* p, const char* end) {
#ifdef __SSE2__
  const __m128i dollar = _mm_set1_epi8('$'), star = _mm_set1_epi8('*'), nul = _mm_setzero_si128();
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, dollar), _mm_cmpeq_epi8(v, star)),
                                     _mm_cmpeq_epi8(v, nul));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  for (; p < end; ++p) {
    if (*p == '$' || *p == '*' || *p == '\0') return p;
  }
  return end;
}

bool blankChars(const char* p, const char* end) {
  for (; p < end; ++p) {
    if (kChars.kind[static_cast<unsigned char>(*p)] != blankChar) return false;
  }
  return true;
}

void scanPiece(PieceScan& piece) {
  int data = 0;
  const char* special = nextSpecial(piece.begin, piece.end);
  for (const char* p = piece.begin; p < piece.end; ++piece.lines) {
    const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(piece.end - p)));
    const char* next = newline != nullptr ? newline + 1 : piece.end;
    if (special >= next) {
      // A data line; blank when it holds nothing but blanks.
      if (!blankChars(p, next)) ++data;
      p = next;
      continue;
    }
    const Shape shape = shapeOf(p, next);
    if (shape.kind == LineKind::keyword) {
      piece.keywords.push_back({piece.lines, p, next, textOf(p, shape), data});
      data = 0;
    } else if (shape.kind == LineKind::data && !shape.blank) {
      ++data;
    }
    p = next;
    special = nextSpecial(next, piece.end);
  }
  piece.dataAfter = data;
}

}  // namespace

LineKind kindOf(const char* text) {
  if (std::strchr(text, '$') != nullptr) return LineKind::comment;
  return std::strchr(text, '*') != nullptr ? LineKind::keyword : LineKind::data;
}

BlockStep keywordStep(bool haveShells, const char* text) {
  BlockStep step;
  if (has(text, "*ELEMENT_SHELL_THICKNESS")) {
    step.block = haveShells ? other : shells;
    step.firstShells = !haveShells;
    step.ignoredShells = haveShells;
  } else if (has(text, "*NODE")) {
    step.block = haveShells ? other : nodes;
    step.newNodes = !haveShells;
  } else {
    step.block = other;
  }
  return step;
}

std::vector<PieceScan> scanPieces(const char* begin, const char* end, int count, ReaderThreads& team) {
  std::vector<PieceScan> pieces;
  const std::size_t size = static_cast<std::size_t>(end - begin);
  const std::size_t n = static_cast<std::size_t>(std::max(count, 1));
  pieces.reserve(n);
  const char* from = begin;
  for (std::size_t i = 1; i <= n && from < end; ++i) {
    const char* to = end;
    if (i < n) {
      const char* cut = begin + size / n * i;
      if (cut <= from) continue;
      const char* newline = static_cast<const char*>(std::memchr(cut - 1, '\n', static_cast<std::size_t>(end - (cut - 1))));
      to = newline != nullptr ? newline + 1 : end;
    }
    PieceScan piece;
    piece.begin = from;
    piece.end = to;
    pieces.push_back(std::move(piece));
    from = to;
  }
  sideBySide(static_cast<int>(pieces.size()), team,
             [&](int i) { scanPiece(pieces[static_cast<std::size_t>(i)]); });
  return pieces;
}

void parseSegment(DeckSegment& s, const char* path) {
  using Role = DeckSegment::Role;
  if (s.role == Role::skip) return;
  const std::size_t bytes = static_cast<std::size_t>(s.end - s.begin);
  // Room for the records of the suite's columns (57 bytes a node line, 114
  // a shell's two), so that the lists rarely grow. A list kept from the
  // block before is used as it is when it has the room; else a little more
  // is asked for, so that it has room for the next block's segment, which
  // is about as long.
  const auto room = [](auto& list, std::size_t count) {
    if (list.capacity() < count) list.reserve(count + count / 16);
  };
  if (s.role == Role::nodes) room(s.nodes, bytes / 57 + 1);
  else room(s.shells, bytes / 114 + 1);
  bool open = s.shellOpen;
  PressureShell shell{};
  int shellLine = 0;  // 0: the shell open before the segment; -1: none open
  int line = s.firstLine;
  const auto addNode = [&](int number, const double xyz[3]) {
    s.nodes.push_back({number, xyz[0], xyz[1], xyz[2]});
  };
  const auto openShell = [&](const int v[6]) {
    shell.number = v[0];
    std::copy(v + 2, v + 6, shell.node);
    shellLine = line;
    open = true;
  };
  const auto closeShell = [&](const double t[4]) {
    if (shellLine == 0) {
      s.leading = true;
      std::copy(t, t + 4, s.leadingPressure);
    } else {
      std::copy(t, t + 4, shell.pressure);
      s.shells.push_back(shell);
    }
    open = false;
    shellLine = -1;
  };
  const auto refuse = [&](const char* what, const std::string& text) {
    say(&s.message, "Unreadable %s line %d of %s: %s\n", what, line, path, shown(text.c_str()).c_str());
    s.status = unreadableLine;
  };
  for (const char* p = s.begin; p < s.end; ++line) {
    // Most lines are records in the suite's columns.
    int number = 0, v[6];
    double t[4];
    if (s.role == Role::nodes && fixedrecord::readNode(p, number, t)) {
      addNode(number, t);
      p = behindRecord(p, 56, s.end);
      continue;
    }
    if (s.role == Role::shells && !open && fixedrecord::readShell(p, v)) {
      openShell(v);
      p = behindRecord(p, 48, s.end);
      continue;
    }
    if (s.role == Role::shells && open && fixedrecord::readThickness(p, t)) {
      closeShell(t);
      p = behindRecord(p, 64, s.end);
      continue;
    }
    const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(s.end - p)));
    const char* next = newline != nullptr ? newline + 1 : s.end;
    const Shape shape = shapeOf(p, next);
    const char* begin = p;
    p = next;
    if (shape.kind != LineKind::data || shape.blank) continue;  // comments, blank lines
    const std::string text = textOf(begin, shape);
    if (s.role == Role::nodes) {
      double xyz[3] = {0.0, 0.0, 0.0};
      if (!readNodeLine(text.c_str(), number, xyz) || !numparse::leadingIntsFit(text.c_str(), 1))
        return refuse("node", text);
      addNode(number, xyz);
    } else if (!open) {
      std::fill(v, v + 6, 0);
      if (numparse::scanInts(text.c_str(), 0, v, 6) != 6 || !numparse::leadingIntsFit(text.c_str(), 6))
        return refuse("shell", text);
      openShell(v);
    } else {
      std::fill(t, t + 4, 0.0);
      if (numparse::scanReals(text.c_str(), 0, t, 4) != 4 || !allFinite(t, 4))
        return refuse("thickness", text);
      closeShell(t);
    }
  }
  if (open && shellLine > 0) {
    s.trailing = true;
    s.trailingLine = shellLine;
    s.trailingShell = shell;
  }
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

void parseSegments(std::vector<DeckWalk::Item>& items, const char* path, ReaderThreads& team) {
  sideBySide(static_cast<int>(items.size()), team, [&](int i) {
    DeckWalk::Item& item = items[static_cast<std::size_t>(i)];
    if (!item.keyword) parseSegment(item.segment, path);
  });
}

DeckWalk::Role DeckWalk::role() const {
  if (!active_ || failed_) return DeckSegment::Role::skip;
  if (block_ == nodes) return DeckSegment::Role::nodes;
  return block_ == shells ? DeckSegment::Role::shells : DeckSegment::Role::skip;
}

void DeckWalk::segment(const char* begin, const char* end, int firstLine, int data,
                       std::vector<Item>* items) {
  if (items != nullptr && begin < end) {
    Item item;
    item.segment.begin = begin;
    item.segment.end = end;
    item.segment.firstLine = firstLine;
    item.segment.role = role();
    item.segment.shellOpen = shellOpen_;
    items->push_back(std::move(item));
  }
  tracker_.countData(data);
  if (role() == DeckSegment::Role::shells && data % 2 != 0) shellOpen_ = !shellOpen_;
}

void DeckWalk::take(const std::vector<PieceScan>& pieces, std::vector<Item>* items) {
  for (const PieceScan& piece : pieces) {
    const char* from = piece.begin;
    int fromLine = 0;  // in the piece
    for (const KeywordLine& k : piece.keywords) {
      segment(from, k.begin, line_ + fromLine + 1, k.dataBefore, items);
      const int line = line_ + k.line + 1;
      const DeckTracker::Step step = tracker_.take(line, k.text.c_str(), LineKind::keyword);
      if (step.endedIncomplete) active_ = false;
      if (step.opened) {
        const int number = static_cast<int>(tracker_.decks().size());
        active_ = wanted_ == 0 || number == wanted_;
        failed_ = haveShells_ = shellOpen_ = false;
        block_ = none;
      }
      if (step.inDeck && active_ && !failed_) {
        // As the deck's parser takes the line: an open shell fails it.
        if (shellOpen_) {
          failed_ = true;
        } else {
          const BlockStep b = keywordStep(haveShells_, k.text.c_str());
          haveShells_ = haveShells_ || b.firstShells;
          block_ = b.block;
        }
      }
      if (step.endedComplete) active_ = false;
      if (items != nullptr) {
        Item item;
        item.keyword = true;
        item.line = line;
        item.text = k.text;
        item.step = step;
        item.deck = static_cast<int>(tracker_.decks().size());
        items->push_back(std::move(item));
      }
      from = k.end;
      fromLine = k.line + 1;
    }
    segment(from, piece.end, line_ + fromLine + 1, piece.dataAfter, items);
    line_ += piece.lines;
  }
}

void DeckTracker::countData(int count) {
  if (!open_ || !count_) return;
  if (block_ == nodes) nodeLines_ += count;
  else if (block_ == shells) shellLines_ += count;
}

bool DeckTracker::finish(int lastLine) {
  if (!open_) return false;
  close(lastLine);
  return true;
}

DeckParser::DeckParser(int deckNumber, const char* path, std::size_t nodeCount, std::string* log,
                       int threads, ReaderThreads* team)
    : deck_(deckNumber), path_(path), log_(log), builder_(deckNumber, path, log) {
  builder_.reserve(nodeCount);
  builder_.setThreads(threads, team);
  team_ = team;
}

bool DeckParser::takeKeyword(const char* text) {
  if (status_ != ok) return false;
  if (shellOpen_) {
    say(log_, "Shell line %d of %s has no thickness line behind it\n", shellLine_, path_);
    return fail(unreadableLine) == ok;
  }
  const BlockStep step = keywordStep(haveShells_, text);
  if (step.ignoredShells) ++ignoredShellBlocks_;
  if (step.firstShells) {
    haveShells_ = true;
    gridNodes_ = builder_.nodeCount();
  }
  if (step.newNodes) builder_.clearNodes();
  return true;
}

void DeckParser::openShell(int line, int number, const int corners[4]) {
  shellNumber_ = number;
  for (int c = 0; c < 4; ++c) corners_[c] = corners[c];
  shellOpen_ = true;
  shellLine_ = line;
}

void DeckParser::takeNodes(const std::vector<const DeckSegment*>& segments) {
  std::vector<const std::vector<GridNode>*> lists;
  lists.reserve(segments.size());
  std::size_t total = 0;
  for (const DeckSegment* s : segments) {
    if (s->nodes.empty()) continue;
    if (lists.empty() && builder_.nodeCount() == 0) {
      std::size_t count = 0;
      for (const DeckSegment* t : segments) count += t->nodes.size();
      // Room beforehand, so that the list does not grow (and copy) as it is
      // read; without it (no memory for the estimate) it grows.
      try {
        builder_.reserve(std::max(s->expectedNodes, count));
      } catch (const std::bad_alloc&) {
        builder_.reserve(count);
      }
    }
    lists.push_back(&s->nodes);
    total += s->nodes.size();
  }
  if (total > 0) builder_.addNodes(lists);
}

bool DeckParser::takeShellsOf(const DeckSegment& segment) {
  if (segment.leading && !closeShell(segment.leadingPressure)) return false;
  for (const PressureShell& s : segment.shells) {
    openShell(0, s.number, s.node);
    if (!closeShell(s.pressure)) return false;
  }
  if (segment.trailing) openShell(segment.trailingLine, segment.trailingShell.number, segment.trailingShell.node);
  return true;
}

bool DeckParser::takeShells(const std::vector<const DeckSegment*>& segments) {
  std::size_t i = 0;
  // The first shell places the grid (or says why there is none): the
  // segments one by one up to the one that holds it.
  for (; i < segments.size() && shellCount_ == 0; ++i) {
    if (!takeShellsOf(*segments[i])) return false;
  }
  std::vector<GridBuilder::ShellRun> runs;
  runs.reserve(segments.size() - i);
  for (; i < segments.size(); ++i) {
    const DeckSegment& s = *segments[i];
    GridBuilder::ShellRun run;
    if (s.leading) {
      // The thickness line of the shell open before the segment.
      run.hasLead = true;
      run.lead.number = shellNumber_;
      std::copy(corners_, corners_ + 4, run.lead.node);
      std::copy(s.leadingPressure, s.leadingPressure + 4, run.lead.pressure);
    }
    run.shells = s.shells.data();
    run.count = s.shells.size();
    if (run.hasLead || run.count > 0) {
      shellOpen_ = false;
      shellCount_ += static_cast<int>(run.count) + (run.hasLead ? 1 : 0);
      runs.push_back(run);
    }
    if (s.trailing) openShell(s.trailingLine, s.trailingShell.number, s.trailingShell.node);
  }
  return runs.empty() || fail(builder_.addShells(grid_, runs)) == ok;
}

void DeckParser::takeSegments(const std::vector<const DeckSegment*>& segments) {
  if (status_ != ok || segments.empty()) return;
  std::vector<const DeckSegment*> taken;  // up to the first faulty one
  for (const DeckSegment* s : segments) {
    taken.push_back(s);
    if (s->status != ok) break;
  }
  // Runs of node segments and of shell segments, in turn (the segments
  // passed over hold nothing).
  for (std::size_t i = 0; i < taken.size();) {
    const DeckSegment::Role role = taken[i]->role;
    std::size_t j = i;
    while (j < taken.size() && taken[j]->role == role) ++j;
    const std::vector<const DeckSegment*> run(taken.begin() + static_cast<std::ptrdiff_t>(i),
                                              taken.begin() + static_cast<std::ptrdiff_t>(j));
    if (role == DeckSegment::Role::nodes) takeNodes(run);
    else if (role == DeckSegment::Role::shells && !takeShells(run)) return;
    i = j;
  }
  const DeckSegment& last = *taken.back();
  if (last.status != ok) {
    if (log_ != nullptr) *log_ += last.message;
    else std::fputs(last.message.c_str(), stdout);
    fail(last.status);
  }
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
  settleOutsideMarks(grid_, team_);
  return ok;
}

}  // namespace maps
