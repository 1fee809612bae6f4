// The whole-value readers of numparse.h. They live apart from the scanf
// readers, which the plain builds of bench/scaling replace by sscanf itself.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "numparse.h"

namespace numparse {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// An optional sign and decimal digits from `q` on, within the range of int:
// true with the value, `q` behind the digits.
bool intAt(const char*& q, int& out) {
  const bool negative = *q == '-';
  if (*q == '-' || *q == '+') ++q;
  if (!isDigit(*q)) return false;
  std::int64_t v = 0;
  for (; isDigit(*q); ++q) {
    v = v * 10 + (*q - '0');
    // Past the range of int already: the rest can only be refused.
    if (v > std::int64_t{INT_MAX} + 1) return false;
  }
  if (negative) v = -v;
  if (v < INT_MIN || v > INT_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

bool leadingIntsFit(const char* text, int count) {
  const char* q = text;
  for (int i = 0; i < count; ++i) {
    while (isSpace(*q)) ++q;
    int v = 0;
    if (!intAt(q, v)) return false;
  }
  return true;
}

bool readWholeInt(const char* text, int& out) {
  const char* q = text;
  int v = 0;
  if (!intAt(q, v) || *q != '\0') return false;
  out = v;
  return true;
}

bool readWholeReal(const char* text, double& out) {
  // The grammar first: strtod alone would also take blanks before the
  // number and spellings that no one means on a command line.
  const char* q = text;
  if (*q == '-' || *q == '+') ++q;
  bool digit = false, point = false;
  for (;; ++q) {
    if (isDigit(*q)) {
      digit = true;
    } else if (*q == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digit) return false;
  if ((*q | 0x20) == 'e') {
    ++q;
    if (*q == '-' || *q == '+') ++q;
    if (!isDigit(*q)) return false;
    while (isDigit(*q)) ++q;
  }
  if (*q != '\0') return false;
  // strtod says whether the number lies beyond the doubles or below the
  // normal ones (zero digits never do): the value cannot be what was asked.
  errno = 0;
  const double v = std::strtod(text, nullptr);
  if (errno == ERANGE) return false;
  out = v;
  return true;
}

}  // namespace numparse
