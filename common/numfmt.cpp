#include "numfmt.h"

#include <charconv>
#include <cstring>

namespace numfmt {
namespace {

// Copies [first, last) right-aligned in `width` columns; wider text is
// written whole, as printf does.
char* padded(char* p, const char* first, const char* last, int width) {
  const long len = last - first;
  for (long i = len; i < width; ++i) *p++ = ' ';
  std::memcpy(p, first, static_cast<std::size_t>(len));
  return p + len;
}

char* fixedN(char* p, double value, int width, int decimals) {
  char tmp[kFieldMax];
  const auto r = std::to_chars(tmp, tmp + sizeof tmp, value, std::chars_format::fixed, decimals);
  return padded(p, tmp, r.ptr, width);
}

}  // namespace

char* fixedInt(char* p, int value, int width) {
  char tmp[16];
  const auto r = std::to_chars(tmp, tmp + sizeof tmp, value);
  return padded(p, tmp, r.ptr, width);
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
