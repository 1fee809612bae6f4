#include "fixedrecord.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A field counts only when it begins with a space: then the token of the
// field before it ends at the field's edge, as a scan from the left would
// end it, and the digits are few enough for the exact arithmetic below.
//
// Fields are read eight characters at a time, as one 64-bit word whose low
// byte is the field's first character: the classes of all eight characters
// at once, then the digits combined in three steps. A record is first
// measured (strnlen up to its width), so a word never reaches beyond the
// text's end, unless the caller says the bytes are there (a line reader's
// buffer). Where the processor has 16-byte vectors (SSE2, every x86-64),
// the shell record's six fields are read three vectors at a time, and the
// thickness record's printed test takes four: the same tests, on a bit a
// character.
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

// The shape of an eight-character field: spaces (at least one), an
// optional minus, then digits to its end. Worked out for all eight
// characters at once, with no branch, as 0 or 1, so that the fields of a
// record are put together before one test.
struct Shape {
  Word ok;
  Word printed;  // as printf writes its number: no leading zero, no "-0"
};

// `zeroTakesMinus`: a lone zero may carry a minus (it does when a fraction
// follows: "-0.5" and "-0.0" are printed so).
[[gnu::always_inline]] inline Shape shape8(Word w, bool zeroTakesMinus) {
  constexpr Word kLast = Word{0x80} << 56;
  const Word space = bytesOf(w, ' ');
  const Word minus = bytesOf(w, '-');
  const Word digit = digitBytes(w);
  // Each class where it may be: a space at the start and after spaces
  // only, a minus only right after them, digits to the end.
  // Every test on all the bits of the word and no test before another:
  // the mismatches are collected into one word, without branches.
  const Word misplaced = ((space | minus | digit) ^ kHigh) | (~space & 0x80) | (~digit & kLast) |
                         (space & ~((space << 8) | 0x80)) | (minus & ~(space << 8));
  // A leading zero is printed only as the last digit, and behind a minus
  // only before a fraction.
  const Word firstDigit = digit & ~(digit << 8);
  const Word leadingZero = bytesOf(w, '0') & firstDigit;
  const Word badZero = (leadingZero & ~kLast) | (zeroTakesMinus ? 0 : leadingZero & (minus << 8));
  return {misplaced == 0, badZero == 0};
}

// The number of a field of that shape. Its characters are then spaces
// (0x20), a minus (0x2D) and digits (0x30 to 0x39): the digits are the
// bytes with bit 4 set, the minus the one with bit 0 set and bit 4 clear.
std::uint32_t digits8(Word w) { return eightDigits(w & (((w >> 4) & kOnes) * 0x0F)); }
bool negative8(Word w) { return (w & ~(w >> 4) & kOnes) != 0; }

// "%8d": seven digits at most, so the number fits an int.
[[gnu::always_inline]] inline Shape intShape(const char* p) { return shape8(load(p), false); }
[[gnu::always_inline]] inline int intValue(const char* p) {
  const Word w = load(p);
  const int v = static_cast<int>(digits8(w));
  return negative8(w) ? -v : v;
}

// "%16.8lf": spaces, an optional minus, digits, the point at the eighth
// place, and exactly eight digits to the field's end. The part before the
// point is an eight-character field with one more space in front.
Word integerPart(Word w) { return (w << 8) | ' '; }

[[gnu::always_inline]] inline Shape realShape(const char* p) {
  const Word w = load(p);
  Shape s = shape8(integerPart(w), true);
  s.ok &= static_cast<Word>(((w & 0xFF) == ' ') & ((w >> 56) == '.') & (digitBytes(load(p + 8)) == kHigh));
  return s;
}

// Fifteen digits at most make an integer below 2^53, so it and 1e8 are
// exact doubles and the one division is the correctly rounded value of the
// decimal, which is what strtod gives.
[[gnu::always_inline]] inline double realValue(const char* p) {
  const Word w = integerPart(load(p));
  const std::uint64_t m = std::uint64_t{digits8(w)} * 100000000 + digits8(load(p + 8));
  const double v = static_cast<double>(m) / 1e8;
  return negative8(w) ? -v : v;
}

// The text holds at least `width` characters before its end. A record
// that `readable` covers with its line end is not measured: a NUL in it is
// a character out of place, and the test stops there.
bool holds(const char* text, int width, std::size_t readable = 0) {
  const auto w = static_cast<std::size_t>(width);
  return readable >= w + 2 || ::strnlen(text, w) == w;
}

// The record is the whole line: the text ends, or its line end follows.
// Nothing behind the last field can then continue its token or make the
// line a comment or keyword line.
bool endsThere(const char* p) {
  if (*p == '\r') ++p;
  return *p == '\n' || *p == '\0';
}

// A record of `count` fields of one kind, first its shape, whole, then the
// values (the two passes keep the values in registers, where a store of
// each and a wide copy of them all would wait on each other). `printed`:
// each field is the text printf gives for its value.
template <Shape (*shape)(const char*), int width, int count>
[[gnu::always_inline]] inline bool shaped(const char* text, bool& printed, std::size_t readable = 0) {
  if (!holds(text, count * width, readable)) return false;
  Word ok = 1, all = 1;
  for (int k = 0; k < count; ++k) {
    const Shape s = shape(text + k * width);
    ok &= s.ok;
    all &= s.printed;
  }
  printed = all != 0;
  return ok != 0 && endsThere(text + count * width);
}

#if defined(__SSE2__)
// The classes of a record's characters, 16 at a time: a bit a character
// (bit i is character i) for each class, up to four vectors.
struct Classes {
  Word space = 0, minus = 0, digit = 0, zero = 0, point = 0;
  __m128i digits[4];  // the digits' values, 0 on the other characters
};

template <int vectors>
[[gnu::always_inline]] inline Classes classes(const char* p) {
  Classes c;
  for (int k = 0; k < vectors; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
    const auto bits = [k](__m128i m) { return Word{static_cast<std::uint16_t>(_mm_movemask_epi8(m))} << (16 * k); };
    c.space |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
    c.minus |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('-')));
    c.digit |= bits(isDigit);
    c.zero |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('0')));
    c.point |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('.')));
    c.digits[k] = _mm_and_si128(d, isDigit);
  }
  return c;
}

// The shell record's 48 characters: the same tests as shape8's, with the
// fields' first and last characters as bit masks.
struct ShellRecord {
  Word misplaced;  // 0 when every field has its shape
  Word badZero;    // 0 when every field is printed as printf prints it
  Word minus;
  __m128i digits[3];
};

[[gnu::always_inline]] inline ShellRecord shellRecord(const char* p) {
  constexpr Word kAll = (Word{1} << 48) - 1;
  constexpr Word kStarts = 0x010101010101;
  constexpr Word kEnds = kStarts << 7;
  const Classes c = classes<3>(p);
  ShellRecord r;
  r.misplaced = ((c.space | c.minus | c.digit) ^ kAll) | (kStarts & ~c.space) | (kEnds & ~c.digit) |
                (c.space & ~((c.space << 1) | kStarts)) | (c.minus & ~(c.space << 1));
  const Word leadingZero = c.zero & c.digit & ~(c.digit << 1);
  r.badZero = (leadingZero & ~kEnds) | (leadingZero & (c.minus << 1));
  r.minus = c.minus;
  for (int k = 0; k < 3; ++k) r.digits[k] = c.digits[k];
  return r;
}

// Whether the thickness record's 64 characters are four fields as
// "%16.8lf" prints them: in each, spaces from the first character, an
// optional minus, digits to the seventh, the point, eight digits; a
// leading zero only as the last digit before the point.
[[gnu::always_inline]] inline bool printedThicknessRecord(const char* p) {
  constexpr Word kStarts = 0x0001000100010001;
  constexpr Word kPoints = kStarts << 7;
  constexpr Word kUnits = kStarts << 6;           // the digit before the point
  constexpr Word kDecimals = 0xFF00FF00FF00FF00;  // the eight behind it
  constexpr Word kWhole = 0x007F007F007F007F;     // the part before the point
  const Classes c = classes<4>(p);
  const Word misplaced = ~(c.space | c.minus | c.digit | c.point) | (c.point ^ kPoints) |
                         (kStarts & ~c.space) | ((kUnits | kDecimals) & ~c.digit) |
                         (c.space & ~((c.space << 1) | kStarts)) | (c.minus & ~(c.space << 1));
  const Word leadingZero = c.zero & c.digit & ~(c.digit << 1) & kWhole;
  return (misplaced | (leadingZero & ~kUnits)) == 0;
}

// The six numbers: digit pairs, then fours, then eights, by multiply-adds
// of 16-bit lanes (the larger digit first in each pair).
[[gnu::always_inline]] inline void shellValues(const ShellRecord& r, int v[6]) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i by10 = _mm_set1_epi32((1 << 16) | 10);
  const __m128i by100 = _mm_set1_epi32((1 << 16) | 100);
  const __m128i by10000 = _mm_set1_epi32((1 << 16) | 10000);
  __m128i fours[3];
  for (int k = 0; k < 3; ++k) {
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(r.digits[k], zero), by10);
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(r.digits[k], zero), by10);
    fours[k] = _mm_madd_epi16(_mm_packs_epi32(lo, hi), by100);
  }
  alignas(16) std::int32_t n[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(n), _mm_madd_epi16(_mm_packs_epi32(fours[0], fours[1]), by10000));
  _mm_store_si128(reinterpret_cast<__m128i*>(n + 4), _mm_madd_epi16(_mm_packs_epi32(fours[2], fours[2]), by10000));
  for (int k = 0; k < 6; ++k) v[k] = ((r.minus >> (8 * k)) & 0xFF) != 0 ? -n[k] : n[k];
}
#endif

}  // namespace

bool readNode(const char* text, int& number, double xyz[3]) {
  if (!holds(text, kNodeWidth)) return false;
  const Word ok = intShape(text).ok & realShape(text + kIntWidth).ok &
                  realShape(text + kIntWidth + kRealWidth).ok & realShape(text + kIntWidth + 2 * kRealWidth).ok;
  if (ok == 0 || !endsThere(text + kNodeWidth)) return false;
  number = intValue(text);
  for (int k = 0; k < 3; ++k) xyz[k] = realValue(text + kIntWidth + k * kRealWidth);
  return true;
}

bool readResult(const char* text, int& number, double& value) {
  if (!holds(text, kResultWidth)) return false;
  if ((intShape(text).ok & realShape(text + kIntWidth).ok) == 0 || !endsThere(text + kResultWidth)) return false;
  number = intValue(text);
  value = realValue(text + kIntWidth);
  return true;
}

bool readShell(const char* text, int v[6], std::size_t readable) {
#if defined(__SSE2__)
  if (!holds(text, 6 * kIntWidth, readable)) return false;
  const ShellRecord r = shellRecord(text);
  if (r.misplaced != 0 || !endsThere(text + 6 * kIntWidth)) return false;
  shellValues(r, v);
#else
  bool printed = false;
  if (!shaped<intShape, kIntWidth, 6>(text, printed, readable)) return false;
  for (int k = 0; k < 6; ++k) v[k] = intValue(text + k * kIntWidth);
#endif
  return true;
}

bool readThickness(const char* text, double t[4]) {
  bool printed = false;
  if (!shaped<realShape, kRealWidth, 4>(text, printed)) return false;
  for (int k = 0; k < 4; ++k) t[k] = realValue(text + k * kRealWidth);
  return true;
}

bool printedShell(const char* text, std::size_t readable) {
#if defined(__SSE2__)
  if (!holds(text, 6 * kIntWidth, readable)) return false;
  const ShellRecord r = shellRecord(text);
  return (r.misplaced | r.badZero) == 0 && endsThere(text + 6 * kIntWidth);
#else
  bool printed = false;
  return shaped<intShape, kIntWidth, 6>(text, printed, readable) && printed;
#endif
}

bool printedThickness(const char* text, std::size_t readable) {
#if defined(__SSE2__)
  if (!holds(text, 4 * kRealWidth, readable)) return false;
  return printedThicknessRecord(text) && endsThere(text + 4 * kRealWidth);
#else
  bool printed = false;
  return shaped<realShape, kRealWidth, 4>(text, printed, readable) && printed;
#endif
}

}  // namespace fixedrecord
