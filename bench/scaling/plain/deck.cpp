/*
 * Finds a keyword's line in a deck and writes node, shell and thickness records in columns.
 * seekBlock pulls lines through LineReader::next until one contains the keyword, and findBlock
 * prints the message for a failed search. The writers keep no state of their own and append to the
 * stream they are given.
 */
#include "deck.h"

// Plain stand-in: fgets, fputs and fprintf with the record formats.
namespace deck {

bool LineReader::next() {
  if (failed_) return false;
  if (std::fgets(line_, kBufferSize, in_) != nullptr) return true;
  // Tells a read error from the plain end of the file; once set, no further read is tried.
  failed_ = std::ferror(in_) != 0;
  return false;
}

Seek seekBlock(LineReader& reader, const char* keyword) {
  if (!reader.next()) return Seek::noLine;
  while (!reader.contains(keyword)) {
    if (!reader.next()) return Seek::ended;
  }
  return Seek::found;
}

bool findBlock(LineReader& reader, const char* keyword, const char* noLineMessage,
               const char* endedMessage) {
  switch (seekBlock(reader, keyword)) {
    case Seek::noLine: std::printf("%s", noLineMessage); return false;
    case Seek::ended: std::printf("%s", endedMessage); return false;
    case Seek::found: break;
  }
  return true;
}

void writeBytes(FILE* out, const char* begin, const char* end) {
  std::fwrite(begin, 1, static_cast<size_t>(end - begin), out);
}

void writeText(FILE* out, const char* text) { std::fprintf(out, "%s", text); }

// Widths are minimums: a number over 99999999 pushes the later columns right.
void writeNode(FILE* out, int number, double x, double y, double z) {
  std::fprintf(out, "%8d%16.8lf%16.8lf%16.8lf\n", number, x, y, z);
}

void writeShell(FILE* out, int element, int part, int n1, int n2, int n3, int n4) {
  std::fprintf(out, "%8d%8d%8d%8d%8d%8d\n", element, part, n1, n2, n3, n4);
}

void writeThickness(FILE* out, double t1, double t2, double t3, double t4) {
  std::fprintf(out, "%16.8lf%16.8lf%16.8lf%16.8lf\n", t1, t2, t3, t4);
}

}  // namespace deck
