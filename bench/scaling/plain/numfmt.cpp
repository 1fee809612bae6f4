#include "numfmt.h"

#include <cstdio>

// Plain stand-in: every field through snprintf (the three-digit exponent
// widened by hand, as the fast version does).
namespace numfmt {
namespace {
char* put(char* p, const char* fmt, int width, double v) {
  int n = std::snprintf(p, kFieldMax, fmt, width, v);
  return p + n;
}
}  // namespace

char* fixedInt(char* p, int value, int width) { return p + std::snprintf(p, kFieldMax, "%*d", width, value); }
char* fixed8(char* p, double value, int width) { return put(p, "%*.8f", width, value); }
char* fixed6(char* p, double value, int width) { return put(p, "%*f", width, value); }
char* exp3(char* p, double value, int width) {
  char tmp[kFieldMax];
  int n = std::snprintf(tmp, sizeof tmp, "%e", value);
  // Widen a two-digit exponent to three digits, then right-align.
  char* e = nullptr;
  for (int i = 0; i < n; ++i) if (tmp[i] == 'e') e = tmp + i;
  if (e != nullptr && n - static_cast<int>(e + 2 - tmp) == 2) {
    tmp[n + 1] = '\0';
    tmp[n] = tmp[n - 1];
    tmp[n - 1] = tmp[n - 2];
    tmp[n - 2] = '0';
    ++n;
  }
  return p + std::snprintf(p, kFieldMax, "%*s", width, tmp);
}
}  // namespace numfmt
