/*
 * Searches keyword decks read line by line and writes their fixed-column records. A search
 * advances the caller's LineReader and leaves it on the matching line, so the next read gives the
 * line after the keyword. Records are built in a local buffer and handed to writeBytes; a failed
 * write shows only in the stream's error flag.
 */
#include "deck.h"

#include "numfmt.h"

namespace deck {

// The unlocked read behaves as fgets (one thread per program) without
// taking the stream lock for every line.
bool LineReader::next() {
  if (failed_) return false;
  if (fgets_unlocked(line_, kBufferSize, in_) != nullptr) return true;
  // A null result means the end or an error; the stream's flag tells which.
  failed_ = ferror_unlocked(in_) != 0;
  return false;
}

Seek seekBlock(LineReader& reader, const char* keyword) {
  if (!reader.next()) return Seek::noLine;
  while (!reader.contains(keyword)) {
    // A read error also ends the search here; reader.failed() tells it from a true end.
    if (!reader.next()) return Seek::ended;
  }
  return Seek::found;
}

void writeBytes(FILE* out, const char* begin, const char* end) {
  // The length comes from the pointers, so the record needs no closing NUL.
  fwrite_unlocked(begin, 1, static_cast<size_t>(end - begin), out);
}

bool findBlock(LineReader& reader, const char* keyword, const char* noLineMessage,
               const char* endedMessage) {
  switch (seekBlock(reader, keyword)) {
    case Seek::noLine: std::fputs(noLineMessage, stdout); return false;
    case Seek::ended: std::fputs(endedMessage, stdout); return false;
    case Seek::found: break;
  }
  return true;
}

void writeText(FILE* out, const char* text) { fputs_unlocked(text, out); }

void writeNode(FILE* out, int number, double x, double y, double z) {
  char buf[numfmt::kRecordMax];
  char* p = numfmt::fixedInt(buf, number, 8);
  p = numfmt::fixed8(p, x, 16);
  p = numfmt::fixed8(p, y, 16);
  p = numfmt::fixed8(p, z, 16);
  *p++ = '\n';
  // With every field at its width this is 8 + 3 * 16 + 1 = 57 bytes.
  writeBytes(out, buf, p);
}

void writeShell(FILE* out, int element, int part, int n1, int n2, int n3, int n4) {
  char buf[numfmt::kRecordMax];
  char* p = numfmt::fixedInt(buf, element, 8);
  p = numfmt::fixedInt(p, part, 8);
  p = numfmt::fixedInt(p, n1, 8);
  p = numfmt::fixedInt(p, n2, 8);
  p = numfmt::fixedInt(p, n3, 8);
  p = numfmt::fixedInt(p, n4, 8);
  *p++ = '\n';
  writeBytes(out, buf, p);
}

void writeThickness(FILE* out, double t1, double t2, double t3, double t4) {
  char buf[numfmt::kRecordMax];
  char* p = numfmt::fixed8(buf, t1, 16);
  p = numfmt::fixed8(p, t2, 16);
  p = numfmt::fixed8(p, t3, 16);
  p = numfmt::fixed8(p, t4, 16);
  *p++ = '\n';
  writeBytes(out, buf, p);
}

}  // namespace deck
