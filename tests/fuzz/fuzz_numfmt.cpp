// The record field formatters against snprintf with the conversion each one
// stands for, over every double bit pattern and a range of widths.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "numfmt.h"

namespace {

// The width fills the "*" in the format, so a format passed here must take an int and then a
// double. The longest result, a sign, 309 digits, the point and 8 decimals, is 319 characters and
// fits the buffer.
std::string printed(const char* format, int width, double v) {
  char b[512];
  std::snprintf(b, sizeof b, format, width, v);
  return b;
}

// "%*e" with the exponent widened to three digits.
std::string exp3Oracle(double v, int width) {
  char b[512];
  std::snprintf(b, sizeof b, "%e", v);
  std::string s = b;
  const std::size_t e = s.find('e');
  if (e != std::string::npos) {
    // Counts what follows the "e" and its sign: "1.500000e+05" has 2 digits, so one zero goes in
    // behind the sign and gives "1.500000e+005". Infinities and NaN have no "e" and are only
    // padded.
    const std::size_t digits = s.size() - e - 2;
    if (digits < 3) s.insert(e + 2, 3 - digits, '0');
  }
  // Padding comes after the widening, since the added zeros count towards the width.
  if (s.size() < static_cast<std::size_t>(width))
    s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 10) return 0;
  double v;
  std::memcpy(&v, data, sizeof v);
  int i;
  // The integer shares its bytes with the double; byte 8 gives a width from 0 to 40 and byte 9 the
  // formatter, hence the minimum of 10 bytes.
  std::memcpy(&i, data, sizeof i);
  const int width = data[8] % 41;
  char buf[numfmt::kFieldMax + 64];
  std::string got, want;
  switch (data[9] % 4) {
    case 0: {
      got.assign(buf, numfmt::fixedInt(buf, i, width));
      char b[64];
      std::snprintf(b, sizeof b, "%*d", width, i);
      want = b;
      break;
    }
    case 1:
      got.assign(buf, numfmt::fixed8(buf, v, width));
      want = printed("%*.8f", width, v);
      break;
    case 2:
      got.assign(buf, numfmt::fixed6(buf, v, width));
      want = printed("%*f", width, v);
      break;
    default:
      got.assign(buf, numfmt::exp3(buf, v, width));
      want = exp3Oracle(v, width);
      break;
  }
  if (got != want) {
    std::fprintf(stderr, "numfmt: got '%s' want '%s'\n", got.c_str(), want.c_str());
    std::abort();
  }
  return 0;
}
