// A quick case of numparse's "%d" for readers of long runs of machine-written
// lines: a number of plain decimal digits only. It gives exactly what "%d"
// gives at that point when it applies, and says so; any other text (white
// space, a sign, a run too long to be sure of the int range) is left to the
// general conversions of numparse.h, untouched.
#pragma once

namespace numparse {

// At p: one to nine decimal digits not followed by a tenth. Then true, the
// value in `out` and p behind the digits; otherwise false and nothing changed.
inline bool readPlainInt(const char*& p, int& out) {
  const char* q = p;
  int v = 0;
  while (static_cast<unsigned>(*q - '0') < 10u) {
    if (q - p == 9) return false;
    v = v * 10 + (*q - '0');
    ++q;
  }
  if (q == p) return false;
  out = v;
  p = q;
  return true;
}

}  // namespace numparse
