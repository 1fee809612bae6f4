// The node-index list file (-nfile): header lines, then tokens that are
// single indexes (12) or ranges (7-9, 7:9, 7,9: an integer, any one
// character, an integer). Both loaders walk the same list from its start.
#pragma once

#include <cstdio>
#include <string>

namespace domeflat {

struct NodeList {
  FILE* file = nullptr;  // opened and closed by the caller
  int count = 0;         // values handed out since init
  int current = 0;       // the value last handed out; 0 at the start and end
  int rangeEnd = 0;      // the last value of the range being handed out
  bool refused = false;  // a range ran downward or reading failed: next() stays at 0

  // Passes over the header lines up to the first line that begins with an
  // integer and leaves the stream there. 0 when such a line was found, -1
  // when the file has no line (after "Failed to read first line of fnodes
  // file\n"), -2 when no line begins with an integer (after "Reached end of
  // fnodes file before finding a node\n"). When reading the file failed
  // there, refused is set as well.
  int init(FILE* stream);

  // The next index of the list, or 0 at its end. The end keeps rangeEnd, so
  // a call after it counts on from 1 up to the last range's end again. A
  // range that runs downward prints a line quoting it, sets refused and
  // gives 0 from then on; so does a read error (silently: the caller names
  // the file), and a token too long for the memory left (after "Not enough
  // memory for an entry of the node list\n").
  int next();

 private:
  bool readToken(std::string& word);
};

// The numbers a loader looks for, one after the other: start, start + 1, ...
// without a list; the list's indexes offset by start - 1 with one. Kept wide
// so that counting on past the largest int stays defined; such a number
// simply never matches a line.
class WantedNumbers {
 public:
  // `list` is the list stream or null; with a list its first index is read
  // here, so its messages come before the loader's own.
  WantedNumbers(FILE* list, int start);
  long long value() const { return wanted_; }
  // Moves to the next number; false when the list refused a range or could
  // not be read.
  bool advance();
  bool refused() const { return list_.refused; }

 private:
  NodeList list_;
  bool useList_;
  int start_;
  long long wanted_;
};

}  // namespace domeflat
