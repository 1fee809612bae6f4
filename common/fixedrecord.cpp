#include "fixedrecord.h"

#include <cstddef>
#include <cstdint>

// A field counts only when it begins with a space: then the token of the
// field before it ends at the field's edge, as a scan from the left would
// end it, and the digits are few enough for the exact arithmetic below.
namespace fixedrecord {
namespace {

constexpr int kIntWidth = 8;
constexpr int kRealWidth = 16;
constexpr int kDecimals = 8;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Each field is read from the left and stops at the first character out of
// place, so a text that ends early is never read beyond its end.

// Spaces (at least one) and an optional minus before `end`: the place of
// the first digit, or -1 when the field does not begin so.
int numberStart(const char* p, int end, bool& negative) {
  if (p[0] != ' ') return -1;
  int i = 1;
  while (i < end && p[i] == ' ') ++i;
  negative = i < end && p[i] == '-';
  if (negative) ++i;
  return i < end ? i : -1;
}

// Digits only from `from` to `to`, appended to `m`.
bool digits(const char* p, int from, int to, std::uint64_t& m) {
  for (int i = from; i < to; ++i) {
    if (!isDigit(p[i])) return false;
    m = m * 10 + static_cast<std::uint64_t>(p[i] - '0');
  }
  return true;
}

// Spaces, an optional minus, then digits to the field's end (seven at most).
bool intField(const char* p, int& out) {
  bool negative = false;
  const int i = numberStart(p, kIntWidth, negative);
  std::uint64_t m = 0;
  if (i < 0 || !digits(p, i, kIntWidth, m)) return false;
  const int v = static_cast<int>(m);
  out = negative ? -v : v;
  return true;
}

// Spaces, an optional minus, digits, the point, and exactly eight digits to
// the field's end. Fifteen digits at most make an integer below 2^53, so it
// and 1e8 are exact doubles and the one division is the correctly rounded
// value of the decimal, which is what strtod gives.
bool realField(const char* p, double& out) {
  constexpr int point = kRealWidth - kDecimals - 1;
  bool negative = false;
  const int i = numberStart(p, point, negative);
  std::uint64_t m = 0;
  if (i < 0 || !digits(p, i, point, m) || p[point] != '.' || !digits(p, point + 1, kRealWidth, m))
    return false;
  const double v = static_cast<double>(m) / 1e8;
  out = negative ? -v : v;
  return true;
}

// The record is the whole line: the text ends, or its line end follows.
// Nothing behind the last field can then continue its token or make the
// line a comment or keyword line.
bool endsThere(const char* p) {
  if (*p == '\r') ++p;
  return *p == '\n' || *p == '\0';
}

// `count` fields of one kind, stored only when all of them read.
template <typename T, bool (*field)(const char*, T&), int width, std::size_t count>
bool readFields(const char* text, T* out) {
  T got[count];
  for (std::size_t k = 0; k < count; ++k) {
    if (!field(text + k * width, got[k])) return false;
  }
  if (!endsThere(text + count * width)) return false;
  for (std::size_t k = 0; k < count; ++k) out[k] = got[k];
  return true;
}

}  // namespace

bool readNode(const char* text, int& number, double xyz[3]) {
  int n = 0;
  double v[3];
  if (!intField(text, n) || !realField(text + kIntWidth, v[0]) ||
      !realField(text + kIntWidth + kRealWidth, v[1]) ||
      !realField(text + kIntWidth + 2 * kRealWidth, v[2]) ||
      !endsThere(text + kIntWidth + 3 * kRealWidth))
    return false;
  number = n;
  for (int k = 0; k < 3; ++k) xyz[k] = v[k];
  return true;
}

bool readResult(const char* text, int& number, double& value) {
  int n = 0;
  double v = 0.0;
  if (!intField(text, n) || !realField(text + kIntWidth, v) || !endsThere(text + kIntWidth + kRealWidth))
    return false;
  number = n;
  value = v;
  return true;
}

bool readShell(const char* text, int v[6]) {
  return readFields<int, intField, kIntWidth, 6>(text, v);
}

bool readThickness(const char* text, double t[4]) {
  return readFields<double, realField, kRealWidth, 4>(text, t);
}

}  // namespace fixedrecord
