#include "numparse.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// The sanitizer build runs the same loops with fewer values.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kRandomScale = 3;
#else
constexpr int kRandomScale = 10;
#endif

std::string formatOf(int skip, const char* conversion, int count) {
  std::string f;
  for (int i = 0; i < skip; ++i) f += "%*d";
  for (int i = 0; i < count; ++i) f += conversion;
  return f;
}

// Runs both scanners on `text` and reports the first difference in the
// count or in any field (assigned or kept); empty when they agree.
std::string intsDiffer(const char* text, int skip, int count) {
  int got[6] = {11, 12, 13, 14, 15, 16}, want[6] = {11, 12, 13, 14, 15, 16};
  const int g = numparse::scanInts(text, skip, got, count);
  const int w = std::sscanf(text, formatOf(skip, "%d", count).c_str(), &want[0], &want[1],
                            &want[2], &want[3], &want[4], &want[5]);
  std::string why;
  if (g != w) why = "count " + std::to_string(g) + " != " + std::to_string(w);
  for (int i = 0; i < 6 && why.empty(); ++i) {
    if (got[i] != want[i])
      why = "field " + std::to_string(i) + ": " + std::to_string(got[i]) +
            " != " + std::to_string(want[i]);
  }
  return why.empty() ? why : why + " for \"" + text + "\" skip " + std::to_string(skip);
}

std::string realsDiffer(const char* text, int skip, int count) {
  double got[4] = {9.5, 8.5, 7.5, 6.5}, want[4] = {9.5, 8.5, 7.5, 6.5};
  const int g = numparse::scanReals(text, skip, got, count);
  const int w = std::sscanf(text, formatOf(skip, "%lf", count).c_str(), &want[0], &want[1],
                            &want[2], &want[3]);
  std::string why;
  if (g != w) why = "count " + std::to_string(g) + " != " + std::to_string(w);
  for (int i = 0; i < 4 && why.empty(); ++i) {
    // Bit equality: signed zeros and the payloads of not-a-number count.
    if (std::memcmp(&got[i], &want[i], sizeof(double)) != 0) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "field %d: %.17g != %.17g", i, got[i], want[i]);
      why = buf;
    }
  }
  return why.empty() ? why : why + " for \"" + text + "\" skip " + std::to_string(skip);
}

// Every skip and count the deck readers use, and a few more.
std::string allFormatsDiffer(const std::string& text) {
  for (int skip = 0; skip <= 2; ++skip) {
    for (int count = 1; count <= 6; ++count) {
      std::string why = intsDiffer(text.c_str(), skip, count);
      if (why.empty() && count <= 4) why = realsDiffer(text.c_str(), skip, count);
      if (!why.empty()) return why;
    }
  }
  return "";
}

TEST(NumParse, IntsMatchScanf) {
  const char* cases[] = {"", "   ", "1 2 3 4 5 6", "  7\t8 9\n", "1 2 x", "x", "12abc",
                         "-3 +4 5 6 7 8 9", "1,2,3,4,5,6", "$ 1 2", "99999999999 1"};
  for (const char* text : cases) {
    for (int skip = 0; skip <= 2; ++skip) {
      for (int count : {1, 4, 6}) {
        if (skip + count > 6) continue;
        int got[6] = {11, 11, 11, 11, 11, 11}, want[6] = {11, 11, 11, 11, 11, 11};
        const int g = numparse::scanInts(text, skip, got, count);
        char format[64] = "";
        for (int i = 0; i < skip; ++i) std::strcat(format, "%*d");
        for (int i = 0; i < count; ++i) std::strcat(format, "%d");
        const int w = std::sscanf(text, format, &want[0], &want[1], &want[2], &want[3], &want[4],
                                  &want[5]);
        EXPECT_EQ(g, w) << text << " " << format;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], want[i]) << text << " " << format;
      }
    }
  }
}

TEST(NumParse, RealsMatchScanf) {
  const char* cases[] = {"", "1 1.5e+01 -2 3", "1 0x1p3 inf -nan", "1 2", "1 .5 5. 1e",
                         "7 1e400 -1e-400 0"};
  for (const char* text : cases) {
    for (int skip = 0; skip <= 1; ++skip) {
      for (int count : {1, 3, 4}) {
        double got[4] = {9, 9, 9, 9}, want[4] = {9, 9, 9, 9};
        const int g = numparse::scanReals(text, skip, got, count);
        char format[64] = "";
        for (int i = 0; i < skip; ++i) std::strcat(format, "%*d");
        for (int i = 0; i < count; ++i) std::strcat(format, "%lf");
        const int w = std::sscanf(text, format, &want[0], &want[1], &want[2], &want[3]);
        EXPECT_EQ(g, w) << text << " " << format;
        for (int i = 0; i < 4; ++i)
          EXPECT_TRUE(std::memcmp(&got[i], &want[i], sizeof(double)) == 0) << text << " " << format;
      }
    }
  }
}

// Each hard token is tried alone, between numbers, behind every kind of
// white space and glued to a following number by a comma or a sign, so that
// both its value and how far it is taken are compared.
TEST(NumParse, HardTokensInEveryPlaceMatchScanf) {
  const char* tokens[] = {
      "0", "-0", "+0", "+5", "-5", "12abc", "2147483647", "2147483648", "-2147483648",
      "-2147483649", "4294967296", "4294967297", "9223372036854775807", "9223372036854775808",
      "-9223372036854775809", "99999999999999999999", "-99999999999999999999",
      "000000000000000000000000012", "1.5e+01", "1.5E-01", ".5", "5.", ".", "-", "+", "-.",
      "+.e1", "1e", "1e+", "1e-", "1E", "1ex", "1e+x", "1e5.5", "1.2.3", "1..2", "1e5e5",
      "1e+-5", "-1-2", "1+2", "1e400", "-1e400", "1e-400", "-1e-400", "4.9406564584124654e-324",
      "2.4703282292062327e-324", "2.4703282292062328e-324", "2.2250738585072011e-308",
      "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308",
      "9007199254740993", "9007199254740992.5", "0.1000000000000000055511151231257827",
      "123456789012345678901234567890", "0.000000000000000000000000000001234567890123",
      "1e99999999999", "1e-99999999999", "0e99999", "-0e-99999", "0x1p3", "0X1P-3", "0x",
      "0x.", "-0x1.8p1", "0x1g", "0xe+1", "00x1", "inf", "-inf", "INF", "infinity", "Infinity",
      "infinit", "in", "i", "nan", "-nan", "NaN", "nan(123)", "nan(", "na", "n", "nanx",
      "12,34", "1\v2", "\xb5" "5", "$", "*"};
  const char* spaces[] = {"", " ", "\t", "\v", "\f", "\r", "\n", " \t\v\f\r\n "};
  const char* tails[] = {"", " 7", ",7", "-7", "+7", "e7", ".7", "x7", " 7 8 9 10 11"};
  for (const char* token : tokens) {
    for (const char* space : spaces) {
      for (const char* tail : tails) {
        const std::string text = std::string(space) + token + tail;
        ASSERT_EQ(allFormatsDiffer(text), "");
        ASSERT_EQ(allFormatsDiffer("3 " + text), "");
        ASSERT_EQ(allFormatsDiffer(text + " " + text), "");
      }
    }
  }
}

// Random texts over the characters that numbers are made of, so that every
// mix of signs, points, exponent letters, spellings and separators occurs.
TEST(NumParse, RandomTextsMatchScanf) {
  static const char kAlphabet[] = "0123456789000111999      \t\n+-+-..eeEExXpPinfaINFAty(),$*";
  std::mt19937_64 rng(42);
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::uniform_int_distribution<int> length(0, 24);
  for (int i = 0; i < 20000 * kRandomScale; ++i) {
    std::string text;
    for (int n = length(rng); n > 0; --n) text += kAlphabet[pick(rng)];
    const int skip = i % 3;
    const int count = 1 + (i / 3) % 6;
    ASSERT_EQ(intsDiffer(text.c_str(), skip, count), "");
    if (count <= 4) {
      ASSERT_EQ(realsDiffer(text.c_str(), skip, count), "");
    }
  }
}

// Random doubles of every magnitude written the ways decks and people
// write them must come back as the same bits as the library reads them.
TEST(NumParse, RandomRealsMatchScanf) {
  std::mt19937_64 rng(20261221);
  std::uniform_int_distribution<int> exponent(-1100, 1030);
  std::uniform_int_distribution<int64_t> units(-99999999999, 99999999999);
  const char* formats[] = {"%.8f", "%16.8lf", "%.17g", "%.15e", "%.6e", "%g", "%.3f", "%.25g"};
  char line[512];
  for (int i = 0; i < 50000 * kRandomScale; ++i) {
    const uint64_t significand = rng() >> 11;
    const double any = std::ldexp(static_cast<double>(significand), exponent(rng) - 52);
    const double deck = static_cast<double>(units(rng)) / 1e8;
    const char* f = formats[i % 8];
    if (i % 2 == 0) {
      std::snprintf(line, sizeof line, "%8d%16.8lf%16.8lf%16.8lf\n", i, deck, -deck, deck * 3);
    } else {
      const int n = std::snprintf(line, sizeof line, f, (i & 2) != 0 ? -any : any);
      std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), " ");
      std::snprintf(line + n + 1, sizeof line - static_cast<std::size_t>(n) - 1, f, deck);
    }
    ASSERT_EQ(realsDiffer(line, i % 2, 3), "");
  }
}

TEST(NumParse, RandomIntegersMatchScanf) {
  std::mt19937_64 rng(99);
  char line[128];
  for (int i = 0; i < 50000 * kRandomScale; ++i) {
    // Lengths from one digit to past the range of long.
    const auto bits = rng();
    const auto v = static_cast<int64_t>(bits) >> (bits & 63);
    const char* f = (i % 4 == 0) ? "%+lld %lld9 %lld" : "%8lld%8lld%8lld";
    std::snprintf(line, sizeof line, f, static_cast<long long>(v),
                  static_cast<long long>(v / 3), static_cast<long long>(-v));
    ASSERT_EQ(intsDiffer(line, i % 2, 3), "");
  }
}

// What the C library says of a whole value: strtol or strtod read the text to
// its end, from a first character that is no blank, and say nothing of range;
// a real is also made of the characters of a decimal number only (no
// hexadecimal, infinity or not-a-number spelling).
bool libraryWholeInt(const std::string& text, int& out) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

bool libraryWholeReal(const std::string& text, double& out) {
  if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || errno == ERANGE) return false;
  out = v;
  return true;
}

// Both readers against the library on one text; empty when they agree on
// whether it is taken, and on the value (bit for bit) when it is.
std::string wholeDiffers(const std::string& text) {
  int gotInt = 7, wantInt = 7;
  const bool gi = numparse::readWholeInt(text.c_str(), gotInt);
  const bool wi = libraryWholeInt(text, wantInt);
  if (gi != wi || gotInt != wantInt)
    return "int " + std::to_string(gi) + " " + std::to_string(gotInt) + " != " +
           std::to_string(wi) + " " + std::to_string(wantInt) + " for \"" + text + "\"";
  double gotReal = 7.5, wantReal = 7.5;
  const bool gr = numparse::readWholeReal(text.c_str(), gotReal);
  const bool wr = libraryWholeReal(text, wantReal);
  if (gr != wr || std::memcmp(&gotReal, &wantReal, sizeof(double)) != 0) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "real %d %.17g != %d %.17g", gr, gotReal, wr, wantReal);
    return buf + std::string(" for \"") + text + "\"";
  }
  return "";
}

// The values people give, each with what the reader must say by hand.
TEST(NumParse, WholeValuesTakeTheNumberAndNothingElse) {
  const struct {
    const char* text;
    bool isInt, isReal;
    double value;  // of the real, and of the int when it is one
  } cases[] = {
      {"22", true, true, 22},       {"+3", true, true, 3},         {"-0", true, true, 0},
      {"2147483647", true, true, 2147483647.0},  {"-2147483648", true, true, -2147483648.0},
      {"2147483648", false, true, 2147483648.0}, {"2.5", false, true, 2.5},
      {"0.6", false, true, 0.6},    {".5", false, true, 0.5},      {"5.", false, true, 5},
      {"-2.5E-1", false, true, -0.25}, {"1e1", false, true, 10},
      {"0.6MPa", false, false, 0},  {"22abc", false, false, 0},    {"1MPa", false, false, 0},
      {" 5", false, false, 0},      {"5 ", false, false, 0},       {"", false, false, 0},
      {"-", false, false, 0},       {".", false, false, 0},        {"1e", false, false, 0},
      {"1e+", false, false, 0},     {"1.2.3", false, false, 0},    {"0x10", false, false, 0},
      {"inf", false, false, 0},     {"nan", false, false, 0},      {"1e309", false, false, 0},
      {"1e-400", false, false, 0},  {"0e-400", false, true, 0},    {"--1", false, false, 0},
  };
  for (const auto& c : cases) {
    int i = 99;
    double d = 99.5;
    EXPECT_EQ(numparse::readWholeInt(c.text, i), c.isInt) << c.text;
    EXPECT_EQ(i, c.isInt ? static_cast<int>(c.value) : 99) << c.text;
    EXPECT_EQ(numparse::readWholeReal(c.text, d), c.isReal) << c.text;
    EXPECT_EQ(d, c.isReal ? c.value : 99.5) << c.text;
    EXPECT_EQ(wholeDiffers(c.text), "");
  }
}

// Random texts of the characters numbers are made of and of the units and
// words written behind them, and random numbers of every magnitude printed
// the ways people write them, with and without something behind.
TEST(NumParse, RandomWholeValuesMatchTheLibrary) {
  static const char kAlphabet[] = "0123456789000111999  +-+-..eeEExXinfaMP";
  std::mt19937_64 rng(1907);
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::uniform_int_distribution<int> length(0, 12);
  for (int i = 0; i < 20000 * kRandomScale; ++i) {
    std::string text;
    for (int n = length(rng); n > 0; --n) text += kAlphabet[pick(rng)];
    ASSERT_EQ(wholeDiffers(text), "");
  }
  std::uniform_int_distribution<int> exponent(-1100, 1030);
  const char* formats[] = {"%.17g", "%.6e", "%g", "%.3f", "%.25g", "%+.0f", "%.0f."};
  const char* tails[] = {"", "", "", "MPa", "abc", " ", "e", ".5", "x", "e+"};
  char line[512];
  for (int i = 0; i < 50000 * kRandomScale; ++i) {
    const double any = std::ldexp(static_cast<double>(rng() >> 11), exponent(rng) - 52);
    const auto bits = rng();
    const auto whole = static_cast<long long>(static_cast<int64_t>(bits) >> (bits & 63));
    if (i % 3 == 0)
      std::snprintf(line, sizeof line, "%lld", whole);
    else
      std::snprintf(line, sizeof line, formats[i % 7], (i & 4) != 0 ? -any : any);
    ASSERT_EQ(wholeDiffers(std::string(line) + tails[(i / 3) % 10]), "");
  }
}

}  // namespace
