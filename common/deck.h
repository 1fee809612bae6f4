// Keyword deck text conventions: the line reader, the block search and the
// three fixed-column records that every keyword-deck program writes.
#pragma once

#include <cstdio>
#include <cstring>

namespace deck {

// Reads a deck line by line as fgets does into a 1000-character buffer: at
// most 999 characters per read with the line end kept, so a longer line
// arrives as several pieces, each tested and parsed by itself.
class LineReader {
 public:
  static constexpr int kBufferSize = 1000;

  explicit LineReader(FILE* in) : in_(in) { line_[0] = '\0'; }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Reads the next line; false at the end of the file or at a read error
  // (the line is then left as it was). After a read error every later call
  // gives false too, so a stage never goes on behind data it did not get.
  bool next();
  // True when next() gave false because reading failed, not at the end.
  bool failed() const { return failed_; }
  const char* text() const { return line_; }
  // Substring test on the line as read (case-sensitive).
  bool contains(const char* needle) const { return std::strstr(line_, needle) != nullptr; }
  bool isComment() const { return std::strchr(line_, '$') != nullptr; }
  bool isKeyword() const { return std::strchr(line_, '*') != nullptr; }

 private:
  FILE* in_;
  bool failed_ = false;
  char line_[kBufferSize] = {};  // all of it set: readers may look past the line's end
};

enum class Seek {
  found,   // the reader's line contains the keyword
  noLine,  // the stream gave no first line
  ended,   // the file ended before a line with the keyword
};

// Reads the first line, then lines until one contains `keyword` (a plain
// substring test, comment lines included).
Seek seekBlock(LineReader& reader, const char* keyword);

// seekBlock for a caller that fails the same way in both cases: prints
// `noLineMessage` or `endedMessage` and returns false when the block is not
// found.
bool findBlock(LineReader& reader, const char* keyword, const char* noLineMessage,
               const char* endedMessage);

// Writes the bytes from `begin` to `end` through the stream's own buffer,
// so that a record keeps its place among the other writes to `out`.
void writeBytes(FILE* out, const char* begin, const char* end);

// Copies a line to the deck exactly as it was read ("%s").
void writeText(FILE* out, const char* text);

// "%8d%16.8lf%16.8lf%16.8lf\n"
void writeNode(FILE* out, int number, double x, double y, double z);
// "%8d%8d%8d%8d%8d%8d\n"
void writeShell(FILE* out, int element, int part, int n1, int n2, int n3, int n4);
// "%16.8lf%16.8lf%16.8lf%16.8lf\n"
void writeThickness(FILE* out, double t1, double t2, double t3, double t4);

}  // namespace deck
