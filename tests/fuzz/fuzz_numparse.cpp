// The deck number parsers against sscanf with the same format: any
// difference in the count or in a single bit of a value is a crash.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "numparse.h"

namespace {

std::string formatOf(int skip, const char* conversion, int count) {
  std::string format;
  for (int i = 0; i < skip; ++i) format += "%*d";
  for (int i = 0; i < count; ++i) format += conversion;
  return format;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int skip = data[0] % 4;
  const bool reals = (data[1] & 0x80) != 0;
  const std::string text = fuzz::textFrom(data, size, 2);  // stops at a NUL byte for both

  if (reals) {
    const int count = data[1] % 4 + 1;
    double got[4], want[4];
    for (int i = 0; i < 4; ++i) got[i] = want[i] = -12345.678;
    const int n = numparse::scanReals(text.c_str(), skip, got, count);
    const int m = std::sscanf(text.c_str(), formatOf(skip, "%lf", count).c_str(), &want[0],
                              &want[1], &want[2], &want[3]);
    if (n != m || std::memcmp(got, want, sizeof got) != 0) std::abort();
  } else {
    const int count = data[1] % 6 + 1;
    int got[6], want[6];
    for (int i = 0; i < 6; ++i) got[i] = want[i] = -424242;
    const int n = numparse::scanInts(text.c_str(), skip, got, count);
    const int m = std::sscanf(text.c_str(), formatOf(skip, "%d", count).c_str(), &want[0],
                              &want[1], &want[2], &want[3], &want[4], &want[5]);
    if (n != m || std::memcmp(got, want, sizeof got) != 0) std::abort();
  }
  return 0;
}
