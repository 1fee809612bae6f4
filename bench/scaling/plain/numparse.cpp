/*
 * Reads numbers from text lines in two ways. scanInts and scanReals build one format and convert a
 * line in a single sscanf call. A Scanner walks along the text one value or character at a time;
 * its calls share the position and stop flags, so after the first failure the later ones fail too.
 */
#include "numparse.h"

// Plain stand-in: each line through sscanf with the format the call names.

#include <cstdio>
#include <string>

namespace numparse {
namespace {

// Skipped fields are integers for scanReals too: skip 2 and count 3 with "%lf" give
// "%*d%*d%lf%lf%lf".
std::string formatOf(int skip, const char* conversion, int count) {
  std::string format;
  for (int i = 0; i < skip; ++i) format += "%*d";
  for (int i = 0; i < count; ++i) format += conversion;
  return format;
}

}  // namespace

// Returns how many values were stored, not counting skipped ones, or EOF for an empty text. A
// count outside 1 to 6 stores nothing.
int scanInts(const char* text, int skip, int* out, int count) {
  const std::string f = formatOf(skip, "%d", count);
  switch (count) {
    case 1: return std::sscanf(text, f.c_str(), &out[0]);
    case 2: return std::sscanf(text, f.c_str(), &out[0], &out[1]);
    case 3: return std::sscanf(text, f.c_str(), &out[0], &out[1], &out[2]);
    case 4: return std::sscanf(text, f.c_str(), &out[0], &out[1], &out[2], &out[3]);
    case 5: return std::sscanf(text, f.c_str(), &out[0], &out[1], &out[2], &out[3], &out[4]);
    case 6:
      return std::sscanf(text, f.c_str(), &out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
    default: return 0;
  }
}

bool Scanner::skipChar() {
  if (stopped_) return false;
  if (*p_ == '\0') {
    stopped_ = ended_ = true;
    return false;
  }
  ++p_;
  return true;
}

namespace {

// One conversion of a Scanner through the library: "%n" tells how far it read.
template <typename T>
bool convert(const char*& p, const char* format, T& out, int& done, bool& stopped, bool& ended) {
  if (stopped) return false;
  int used = 0;
  const int r = std::sscanf(p, format, &out, &used);
  if (r == 1) {
    p += used;
    ++done;
    return true;
  }
  stopped = true;
  // EOF means the text ran out; 0 means a character that does not fit, which leaves ended false.
  ended = r == EOF;
  return false;
}

}  // namespace

bool Scanner::readInt(int& out) { return convert(p_, "%d%n", out, done_, stopped_, ended_); }

bool Scanner::readReal(double& out) { return convert(p_, "%lf%n", out, done_, stopped_, ended_); }

int scanReals(const char* text, int skip, double* out, int count) {
  const std::string f = formatOf(skip, "%lf", count);
  switch (count) {
    case 1: return std::sscanf(text, f.c_str(), &out[0]);
    case 2: return std::sscanf(text, f.c_str(), &out[0], &out[1]);
    case 3: return std::sscanf(text, f.c_str(), &out[0], &out[1], &out[2]);
    case 4: return std::sscanf(text, f.c_str(), &out[0], &out[1], &out[2], &out[3]);
    default: return 0;
  }
}

}  // namespace numparse
