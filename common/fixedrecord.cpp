#include "fixedrecord.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// A field counts only when it begins with a space: then the token of the
// field before it ends at the field's edge, as a scan from the left would
// end it, and the digits are few enough for the exact arithmetic below.
//
// Fields are read eight characters at a time, as one 64-bit word whose low
// byte is the field's first character: the classes of all eight characters
// at once, then the digits combined in three steps. A record is first
// measured (strnlen up to its width), so a word never reaches beyond the
// text's end.
namespace fixedrecord {
namespace {

constexpr int kIntWidth = 8;
constexpr int kRealWidth = 16;
constexpr int kNodeWidth = kIntWidth + 3 * kRealWidth;
constexpr int kResultWidth = kIntWidth + kRealWidth;

using Word = std::uint64_t;
constexpr Word kOnes = 0x0101010101010101;
constexpr Word kHigh = 0x8080808080808080;
constexpr Word kLow7 = ~kHigh;

// The eight characters at `p`, the first in the low byte.
Word load(const char* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

// 0x80 in each byte of `w` that is `c`, 0 elsewhere.
Word bytesOf(Word w, char c) {
  const Word y = w ^ (kOnes * static_cast<unsigned char>(c));
  return ~(((y & kLow7) + kLow7) | y | kLow7);
}

// 0x80 in each byte of `w` that is a decimal digit, 0 elsewhere (no sum
// carries into the next byte: the bytes are below 0x80 when added).
Word digitBytes(Word w) {
  const Word x = w & kLow7;
  const Word atLeast0 = x + kOnes * (0x80 - '0');
  const Word above9 = x + kOnes * (0x80 - '9' - 1);
  return atLeast0 & ~above9 & ~w & kHigh;
}

// The number that eight digit values (0 to 9, the first the most
// significant, in the low byte) spell.
std::uint32_t eightDigits(Word v) {
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
       (((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
      32;
  return static_cast<std::uint32_t>(v);
}

// An eight-character field: spaces (at least one), an optional minus, then
// digits to its end. Worked out for all eight characters at once, with no
// branch: ok is 0 or 1, so that the fields of a record can be put together
// before one test.
struct Field {
  Word ok;
  Word printed;  // as printf writes its number: no leading zero, no "-0"
  bool negative;
  std::uint32_t value;
};

// `zeroTakesMinus`: a lone zero may carry a minus (it does when a fraction
// follows: "-0.5" and "-0.0" are printed so).
// Inlined everywhere, so that a caller which needs no value drops its digits.
[[gnu::always_inline]] inline Field field8(Word w, bool zeroTakesMinus) {
  constexpr Word kLast = Word{0x80} << 56;
  const Word space = bytesOf(w, ' ');
  const Word minus = bytesOf(w, '-');
  const Word digit = digitBytes(w);
  // Each class where it may be: a space at the start and after spaces
  // only, a minus only right after them, digits to the end.
  const bool shaped = (space | minus | digit) == kHigh && (space & 0x80) != 0 && (digit & kLast) != 0 &&
                      (space & ~((space << 8) | 0x80)) == 0 && (minus & ~(space << 8)) == 0;
  const Word firstDigit = digit & ~(digit << 8);
  const Word leadingZero = bytesOf(w, '0') & firstDigit;
  const bool printed = leadingZero == 0 || (leadingZero == kLast && (minus == 0 || zeroTakesMinus));
  Field f;
  f.ok = shaped;
  f.printed = printed;
  f.negative = minus != 0;
  f.value = eightDigits(w & ((digit >> 7) * 0x0F));
  return f;
}

// "%8d": seven digits at most, so the number fits an int.
[[gnu::always_inline]] inline Field intField(const char* p, int& out) {
  const Field f = field8(load(p), false);
  const int v = static_cast<int>(f.value);
  out = f.negative ? -v : v;
  return f;
}

// "%16.8lf": spaces, an optional minus, digits, the point at the eighth
// place, and exactly eight digits to the field's end. The part before the
// point is read as an eight-character field with one more space in front.
// Fifteen digits at most make an integer below 2^53, so it and 1e8 are
// exact doubles and the one division is the correctly rounded value of the
// decimal, which is what strtod gives.
[[gnu::always_inline]] inline Field realField(const char* p, double& out) {
  const Word w = load(p);
  const Word decimals = load(p + 8);
  Field f = field8((w << 8) | ' ', true);
  f.ok &= static_cast<Word>((w & 0xFF) == ' ' && (w >> 56) == '.' && digitBytes(decimals) == kHigh);
  const std::uint64_t m = std::uint64_t{f.value} * 100000000 + eightDigits(decimals & 0x0F0F0F0F0F0F0F0F);
  const double v = static_cast<double>(m) / 1e8;
  out = f.negative ? -v : v;
  return f;
}

// The text holds at least `width` characters before its end.
bool holds(const char* text, int width) {
  return ::strnlen(text, static_cast<std::size_t>(width)) == static_cast<std::size_t>(width);
}

// The record is the whole line: the text ends, or its line end follows.
// Nothing behind the last field can then continue its token or make the
// line a comment or keyword line.
bool endsThere(const char* p) {
  if (*p == '\r') ++p;
  return *p == '\n' || *p == '\0';
}

// `count` fields of one kind, stored only when all of them read; `printed`
// tells whether each field is the text printf gives for its value.
template <typename T, Field (*field)(const char*, T&), int width, std::size_t count>
[[gnu::always_inline]] inline bool readFields(const char* text, T* out, bool& printed) {
  if (!holds(text, static_cast<int>(count) * width)) return false;
  T got[count];
  Word ok = 1, all = 1;
  for (std::size_t k = 0; k < count; ++k) {
    const Field f = field(text + k * width, got[k]);
    ok &= f.ok;
    all &= f.printed;
  }
  if (ok == 0 || !endsThere(text + count * width)) return false;
  for (std::size_t k = 0; k < count; ++k) out[k] = got[k];
  printed = all != 0;
  return true;
}

}  // namespace

bool readNode(const char* text, int& number, double xyz[3]) {
  if (!holds(text, kNodeWidth)) return false;
  int n = 0;
  double v[3];
  const Word ok = intField(text, n).ok & realField(text + kIntWidth, v[0]).ok &
                  realField(text + kIntWidth + kRealWidth, v[1]).ok &
                  realField(text + kIntWidth + 2 * kRealWidth, v[2]).ok;
  if (ok == 0 || !endsThere(text + kNodeWidth)) return false;
  number = n;
  for (int k = 0; k < 3; ++k) xyz[k] = v[k];
  return true;
}

bool readResult(const char* text, int& number, double& value) {
  if (!holds(text, kResultWidth)) return false;
  int n = 0;
  double v = 0.0;
  if ((intField(text, n).ok & realField(text + kIntWidth, v).ok) == 0 || !endsThere(text + kResultWidth))
    return false;
  number = n;
  value = v;
  return true;
}

bool readShell(const char* text, int v[6]) {
  bool printed = false;
  return readFields<int, intField, kIntWidth, 6>(text, v, printed);
}

bool readThickness(const char* text, double t[4]) {
  bool printed = false;
  return readFields<double, realField, kRealWidth, 4>(text, t, printed);
}

bool printedShell(const char* text) {
  int v[6];
  bool printed = false;
  return readFields<int, intField, kIntWidth, 6>(text, v, printed) && printed;
}

bool printedThickness(const char* text) {
  double t[4];
  bool printed = false;
  return readFields<double, realField, kRealWidth, 4>(text, t, printed) && printed;
}

}  // namespace fixedrecord
