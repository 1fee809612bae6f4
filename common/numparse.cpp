#include "numparse.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Each conversion is scanned as the C library's scanf scans it: white space
// first (the end of the text there is an input failure), then the longest
// run of characters the conversion accepts, then the value of that run.
// Common decimal forms are converted here; rare spellings go to the library.
namespace numparse {
namespace {

enum class Step { assigned, failed, ended };

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

const char* skipSpace(const char* p) {
  while (isSpace(*p)) ++p;
  return p;
}

// "%d": sign and decimal digits; the long that strtol gives is stored
// truncated to int, so values beyond int wrap and beyond long saturate first.
Step readInt(const char*& p, int& out) {
  p = skipSpace(p);
  if (*p == '\0') return Step::ended;
  const char* start = p;
  const char* q = p;
  const bool negative = *q == '-';
  if (*q == '-' || *q == '+') ++q;
  const char* digits = q;
  std::int64_t v = 0;
  // Eighteen digits always fit; longer runs are left to strtol itself.
  while (isDigit(*q) && q - digits < 18) {
    v = v * 10 + (*q - '0');
    ++q;
  }
  if (q == digits) return Step::failed;
  if (isDigit(*q)) {
    while (isDigit(*q)) ++q;
    out = static_cast<int>(std::strtol(start, nullptr, 10));
  } else {
    out = static_cast<int>(negative ? -v : v);
  }
  p = q;
  return Step::assigned;
}

constexpr double kExact10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Hexadecimal, infinity and not-a-number spellings: the library scans and
// converts the value and says how far it read.
Step readRealByLibrary(const char*& p, double& out) {
  double v = 0;
  int used = 0;
  if (std::sscanf(p, "%lf%n", &v, &used) != 1) return Step::failed;
  out = v;
  p += used;
  return Step::assigned;
}

// "%lf": the scanner takes a sign, digits with one point, and an exponent
// letter after a digit followed by a sign and digits; "1e" and "1e+" are
// taken whole and converted as far as they form a number.
Step readReal(const char*& p, double& out) {
  p = skipSpace(p);
  if (*p == '\0') return Step::ended;
  const char* start = p;
  const char* q = p;
  const bool negative = *q == '-';
  if (*q == '-' || *q == '+') ++q;
  const char lead = static_cast<char>(*q | 0x20);
  if (lead == 'i' || lead == 'n' || (*q == '0' && (q[1] | 0x20) == 'x')) {
    return readRealByLibrary(p, out);
  }
  const char* body = q;
  std::uint64_t mantissa = 0;
  int significant = 0;   // digits from the first non-zero one
  int afterPoint = 0;    // digits behind the point
  bool gotDigit = false;
  bool gotPoint = false;
  for (;; ++q) {
    const char c = *q;
    if (isDigit(c)) {
      gotDigit = true;
      if (gotPoint) ++afterPoint;
      if (significant > 0 || c != '0') {
        ++significant;
        if (significant <= 19) mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      }
    } else if (c == '.' && !gotPoint) {
      gotPoint = true;
    } else {
      break;
    }
  }
  if (!gotDigit) {
    // A lone sign or point: nothing converts, whatever the scanner took.
    p = q;
    return Step::failed;
  }
  const char* mantissaEnd = q;
  int exponent = 0;
  bool exponentDigits = false;
  bool exponentHuge = false;
  if ((*q | 0x20) == 'e') {
    ++q;
    bool exponentNegative = false;
    if (*q == '-' || *q == '+') {
      exponentNegative = *q == '-';
      ++q;
    }
    while (isDigit(*q)) {
      exponentDigits = true;
      if (exponent < 100000) {
        exponent = exponent * 10 + (*q - '0');
      } else {
        exponentHuge = true;
      }
      ++q;
    }
    if (exponentNegative) exponent = -exponent;
  }
  p = q;

  const int scale = exponent - afterPoint;
  const bool hasExponentLetter = mantissaEnd != q;
  if (hasExponentLetter && !exponentDigits) {
    // "1e", "1e+": the number is the part before the letter.
    out = std::strtod(start, nullptr);
    return Step::assigned;
  }
  if (significant > 18 || exponentHuge) {
    out = std::strtod(start, nullptr);
    return Step::assigned;
  }
  // Both the digits and the power of ten are exact doubles, so one
  // correctly rounded multiplication or division gives the nearest double.
  if (mantissa <= (std::uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
    const double m = static_cast<double>(mantissa);
    double v = scale >= 0 ? m * kExact10[scale] : m / kExact10[-scale];
    out = negative ? -v : v;
    return Step::assigned;
  }
  double v = 0;
  const auto r = std::from_chars(body, q, v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != q) {
    // Out of range (overflow, underflow): the library's value.
    out = std::strtod(start, nullptr);
    return Step::assigned;
  }
  out = negative ? -v : v;
  return Step::assigned;
}

template <typename T, Step (*read)(const char*&, T&)>
int scan(const char* text, int skip, T* out, int count) {
  // A suppressed field is never stored and never counted.
  int done = 0;
  const char* p = text;
  for (int i = 0; i < skip; ++i) {
    int ignored = 0;
    const Step s = readInt(p, ignored);
    if (s == Step::ended) return EOF;
    if (s == Step::failed) return done;
  }
  for (int i = 0; i < count; ++i) {
    const Step s = read(p, out[i]);
    if (s == Step::ended) return done == 0 ? EOF : done;
    if (s == Step::failed) return done;
    ++done;
  }
  return done;
}

}  // namespace

bool Scanner::skipChar() {
  if (stopped_) return false;
  if (*p_ == '\0') {
    stopped_ = ended_ = true;
    return false;
  }
  ++p_;
  return true;
}

// One number conversion of a Scanner: counted when assigned, the scan's
// end otherwise.
template <typename T, Step (*read)(const char*&, T&)>
bool convert(const char*& p, T& out, int& done, bool& stopped, bool& ended) {
  if (stopped) return false;
  const Step s = read(p, out);
  if (s == Step::assigned) {
    ++done;
    return true;
  }
  stopped = true;
  ended = s == Step::ended;
  return false;
}

bool Scanner::readInt(int& out) {
  return convert<int, numparse::readInt>(p_, out, done_, stopped_, ended_);
}

bool Scanner::readReal(double& out) {
  return convert<double, numparse::readReal>(p_, out, done_, stopped_, ended_);
}

int scanInts(const char* text, int skip, int* out, int count) {
  if (count < 1 || count > 6) return 0;
  return scan<int, readInt>(text, skip, out, count);
}

int scanReals(const char* text, int skip, double* out, int count) {
  if (count < 1 || count > 4) return 0;
  return scan<double, readReal>(text, skip, out, count);
}

}  // namespace numparse
