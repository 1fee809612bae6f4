// The fixed-column record readers against sscanf: a record they read must
// give sscanf's values to the bit and hold no "$" or "*" (it is a data
// line), and a record they refuse stores nothing.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fixedrecord.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::textFrom(data, size, 0);
  const char* t = text.c_str();  // up to the first NUL byte
  // A line reader hands over a line up to its line end.
  std::string line(t);
  line = line.substr(0, line.find('\n'));
  const bool dataLine = line.find_first_of("$*") == std::string::npos;

  int n = -7, wn = -7;
  double v[4], w[4];
  for (int i = 0; i < 4; ++i) v[i] = w[i] = -12345.678;
  if (fixedrecord::readNode(t, n, v)) {
    if (!dataLine) std::abort();
    if (std::sscanf(t, "%d%lf%lf%lf", &wn, &w[0], &w[1], &w[2]) != 4) std::abort();
    if (n != wn || std::memcmp(v, w, sizeof v) != 0) std::abort();
  } else if (n != -7 || v[0] != -12345.678 || v[1] != -12345.678 || v[2] != -12345.678) {
    std::abort();
  }

  n = wn = -7;
  v[0] = w[0] = -12345.678;
  if (fixedrecord::readResult(t, n, v[0])) {
    if (!dataLine) std::abort();
    if (std::sscanf(t, "%d%lf", &wn, &w[0]) != 2) std::abort();
    if (n != wn || std::memcmp(&v[0], &w[0], sizeof v[0]) != 0) std::abort();
  } else if (n != -7 || v[0] != -12345.678) {
    std::abort();
  }

  int s[6], ws[6];
  for (int i = 0; i < 6; ++i) s[i] = ws[i] = -424242;
  if (fixedrecord::readShell(t, s)) {
    if (!dataLine) std::abort();
    if (std::sscanf(t, "%d%d%d%d%d%d", &ws[0], &ws[1], &ws[2], &ws[3], &ws[4], &ws[5]) != 6)
      std::abort();
  }
  if (std::memcmp(s, ws, sizeof s) != 0) std::abort();

  for (int i = 0; i < 4; ++i) v[i] = w[i] = -12345.678;
  if (fixedrecord::readThickness(t, v)) {
    if (!dataLine) std::abort();
    if (std::sscanf(t, "%lf%lf%lf%lf", &w[0], &w[1], &w[2], &w[3]) != 4) std::abort();
  }
  if (std::memcmp(v, w, sizeof v) != 0) std::abort();

  // The same text in a line reader's buffer, not measured first: the same
  // answers, whatever an earlier line left behind the text's end.
  char buffer[1000];
  for (std::size_t i = 0; i < sizeof buffer; ++i) buffer[i] = i % 8 == 7 ? '4' : ' ';
  std::memcpy(buffer, t, std::min(std::strlen(t) + 1, sizeof buffer - 1));
  buffer[sizeof buffer - 1] = '\0';
  int b[6];
  const bool shell = fixedrecord::readShell(buffer, b, sizeof buffer);
  if (shell != fixedrecord::readShell(buffer, s)) std::abort();
  if (shell && std::memcmp(b, s, sizeof b) != 0) std::abort();

  // A record is copied as it is only when printing its values gives it back.
  if (fixedrecord::printedShell(buffer, sizeof buffer) != fixedrecord::printedShell(buffer)) std::abort();
  if (fixedrecord::printedShell(buffer)) {
    char again[64];
    std::snprintf(again, sizeof again, "%8d%8d%8d%8d%8d%8d", s[0], s[1], s[2], s[3], s[4], s[5]);
    if (std::strncmp(again, buffer, 48) != 0) std::abort();
  }
  if (fixedrecord::printedThickness(buffer, sizeof buffer) != fixedrecord::printedThickness(buffer))
    std::abort();
  if (fixedrecord::printedThickness(buffer)) {
    double u[4];
    if (!fixedrecord::readThickness(buffer, u)) std::abort();
    char again[400];
    std::snprintf(again, sizeof again, "%16.8lf%16.8lf%16.8lf%16.8lf", u[0], u[1], u[2], u[3]);
    if (std::strlen(again) != 64 || std::strncmp(again, buffer, 64) != 0) std::abort();
  }
  return 0;
}
