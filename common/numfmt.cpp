#include "numfmt.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace numfmt {
namespace {

// "00" "01" ... "99": two digits per division.
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of `v` so that they end just before `end`;
// returns where they begin.
char* digitsBefore(char* end, std::uint64_t v) {
  while (v >= 100) {
    const auto pair = static_cast<std::size_t>(v % 100) * 2;
    v /= 100;
    end -= 2;
    end[0] = kPairs[pair];
    end[1] = kPairs[pair + 1];
  }
  if (v >= 10) {
    const auto pair = static_cast<std::size_t>(v) * 2;
    end -= 2;
    end[0] = kPairs[pair];
    end[1] = kPairs[pair + 1];
  } else {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

// Exactly `count` digits of `v` (zero-filled) ending just before `end`.
char* fixedDigitsBefore(char* end, std::uint64_t v, int count) {
  for (; count >= 2; count -= 2) {
    const auto pair = static_cast<std::size_t>(v % 100) * 2;
    v /= 100;
    end -= 2;
    end[0] = kPairs[pair];
    end[1] = kPairs[pair + 1];
  }
  if (count == 1) *--end = static_cast<char>('0' + v % 10);
  return end;
}

// Copies [first, last) right-aligned in `width` columns; wider text is
// written whole, as printf does.
char* padded(char* p, const char* first, const char* last, int width) {
  const long len = last - first;
  for (long i = len; i < width; ++i) *p++ = ' ';
  std::memcpy(p, first, static_cast<std::size_t>(len));
  return p + len;
}

// Products of a 53-bit significand and 10^8 need 80 bits.
__extension__ typedef unsigned __int128 U128;

constexpr std::uint64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The value rounded to `decimals` places, as an integer count of 10^-decimals,
// computed exactly from the binary value (ties to even, as printf rounds).
// False when the result does not fit 64 bits or the value is not finite.
bool scaledExact(double value, int decimals, std::uint64_t& scaled) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto field = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (field == 0x7ff) return false;
  const std::uint64_t m = field == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  const int e = (field == 0 ? 1 : field) - 1075;  // value = m * 2^e
  const std::uint64_t pow = kPow10[decimals];
  if (e >= 0) {
    // An integer of at least 2^52: fits only while it and its scaled form stay small.
    if (e > 11) return false;
    const U128 n = static_cast<U128>(m << e) * pow;
    if ((n >> 64) != 0) return false;
    scaled = static_cast<std::uint64_t>(n);
    return true;
  }
  const int shift = -e;
  const U128 n = static_cast<U128>(m) * pow;  // below 2^80
  if (shift > 81) {
    scaled = 0;  // below half a unit of the last place
    return true;
  }
  U128 q = n >> shift;
  const U128 rest = n - (q << shift);
  const U128 half = static_cast<U128>(1) << (shift - 1);
  if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  if ((q >> 64) != 0) return false;
  scaled = static_cast<std::uint64_t>(q);
  return true;
}

char* fixedN(char* p, double value, int width, int decimals) {
  std::uint64_t scaled = 0;
  if (scaledExact(value, decimals, scaled)) {
    char tmp[48];
    char* end = tmp + sizeof tmp;
    char* first = fixedDigitsBefore(end, scaled % kPow10[decimals], decimals);
    *--first = '.';
    first = digitsBefore(first, scaled / kPow10[decimals]);
    if (std::signbit(value)) *--first = '-';
    return padded(p, first, end, width);
  }
  char tmp[kFieldMax];
  const auto r = std::to_chars(tmp, tmp + sizeof tmp, value, std::chars_format::fixed, decimals);
  return padded(p, tmp, r.ptr, width);
}

}  // namespace

char* fixedInt(char* p, int value, int width) {
  char tmp[16];
  char* end = tmp + sizeof tmp;
  const auto magnitude =
      value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(static_cast<std::int64_t>(value))
                : static_cast<std::uint64_t>(value);
  char* first = digitsBefore(end, magnitude);
  if (value < 0) *--first = '-';
  return padded(p, first, end, width);
}

char* fixed8(char* p, double value, int width) { return fixedN(p, value, width, 8); }

char* fixed6(char* p, double value, int width) { return fixedN(p, value, width, 6); }

char* exp3(char* p, double value, int width) {
  char tmp[kFieldMax];
  auto r = std::to_chars(tmp, tmp + sizeof tmp - 1, value, std::chars_format::scientific, 6);
  char* end = r.ptr;
  // Finite values end in e+XX or e+XXX; widen a two-digit exponent.
  char* e = static_cast<char*>(std::memchr(tmp, 'e', static_cast<std::size_t>(end - tmp)));
  if (e != nullptr && end - (e + 2) == 2) {
    end[0] = end[-1];
    end[-1] = end[-2];
    end[-2] = '0';
    ++end;
  }
  return padded(p, tmp, end, width);
}

}  // namespace numfmt
