#include "numfmt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// The sanitizer build runs the same loops with fewer values.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kRandomScale = 3;
#else
constexpr int kRandomScale = 10;
#endif

std::string viaPrintf(const char* format, int width, double v) {
  char buf[512];
  std::snprintf(buf, sizeof buf, format, width, v);
  return buf;
}

std::string fixed8(double v, int width = 16) {
  char buf[numfmt::kFieldMax + 32];
  return std::string(buf, numfmt::fixed8(buf, v, width));
}
std::string fixed6(double v, int width) {
  char buf[numfmt::kFieldMax + 32];
  return std::string(buf, numfmt::fixed6(buf, v, width));
}
std::string exp3(double v, int width = 20) {
  char buf[numfmt::kFieldMax + 32];
  return std::string(buf, numfmt::exp3(buf, v, width));
}

// The C library prints at least two exponent digits; the deck wants three.
std::string exp3ViaPrintf(double v, int width) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%e", v);
  std::string s = buf;
  const auto e = s.find('e');
  if (e != std::string::npos && s.size() - (e + 2) == 2) s = s.substr(0, e + 2) + "0" + s.substr(e + 2);
  while (static_cast<int>(s.size()) < width) s = " " + s;
  return s;
}

double randomDouble(std::mt19937_64& rng) {
  // Every bit pattern: all exponents, subnormals, signed zeros, NaNs, infinities.
  const uint64_t bits = rng();
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

TEST(NumFmt, HardCases) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double cases[] = {0.0, -0.0, 0.5, 1.5, 12.5, 0.123456789, 0.000000005, 0.000000015,
                          0.000000025, -0.000000004, 1e15, 1e16, 1e300, -1e308, 5e-324,
                          2.2250738585072014e-308, nan, -nan, inf, -inf, 98.7654321, 1e-120,
                          0.0025, 9.9999999995, 999999.9999999949};
  for (double v : cases) {
    EXPECT_EQ(fixed8(v), viaPrintf("%*.8f", 16, v)) << v;
    EXPECT_EQ(fixed6(v, 10), viaPrintf("%*f", 10, v)) << v;
    EXPECT_EQ(exp3(v), exp3ViaPrintf(v, 20)) << v;
  }
  EXPECT_EQ(exp3(1.5), "       1.500000e+000");
  EXPECT_EQ(exp3(-0.0025), "      -2.500000e-003");
  EXPECT_EQ(exp3(1e-120), "       1.000000e-120");
  EXPECT_EQ(exp3(98.7654321), "       9.876543e+001");
  EXPECT_EQ(exp3(0.0), "       0.000000e+000");
  EXPECT_EQ(exp3(nan), viaPrintf("%*e", 20, nan));
  EXPECT_EQ(exp3(-inf), viaPrintf("%*e", 20, -inf));
}

std::string fixedIntOf(int v, int width) {
  char buf[32];
  return std::string(buf, numfmt::fixedInt(buf, v, width));
}

std::string intViaPrintf(int v, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%*d", width, v);
  return buf;
}

// A double with a random significand and a binary exponent in [lo, hi]:
// covers every scale from far below the last decimal to past 64-bit values.
double randomScaled(std::mt19937_64& rng, int lo, int hi) {
  std::uniform_int_distribution<int> exponent(lo, hi);
  const uint64_t significand = (rng() >> 11) | (uint64_t{1} << 52);
  const double v = std::ldexp(static_cast<double>(significand), exponent(rng) - 52);
  return (rng() & 1) != 0 ? -v : v;
}

TEST(NumFmt, RoundingTiesBoundariesAndOverflowingWidths) {
  // Exact halves of the last decimal round to even; sums near 2^64 scaled
  // units cross from the exact integer path to the general one.
  const double cases[] = {0.001953125,  -0.001953125, 0.005859375,  0.0000000075,
                          0x1p-30,      0x1p-27,      0x1p-9,       0.5e-8,
                          1.5e-8,       -4.9999999e-9, 1e-9,        -1e-300,
                          -5e-324,      0x1p52,       0x1p53 + 2,   0x1p63,
                          0x1p64,       184467440737.09551615,      184467440737.0955,
                          184467440737.1, 18446744073709.551, 123456789012.34567,
                          99999999.999999995, 9999999.9999999995, 0.99999999500000001,
                          4503599627370495.5, 1e15, -1e15, 1e17, 1e22, 1.7976931348623157e308};
  for (double v : cases) {
    for (int width : {0, 10, 16, 20}) {
      EXPECT_EQ(fixed8(v, width), viaPrintf("%*.8f", width, v)) << v << " " << width;
      EXPECT_EQ(fixed6(v, width), viaPrintf("%*f", width, v)) << v << " " << width;
    }
  }
  EXPECT_EQ(fixed8(0.001953125), "      0.00195312");
  EXPECT_EQ(fixed8(0.005859375), "      0.00585938");
  EXPECT_EQ(fixed8(-1e-300), "     -0.00000000");
  EXPECT_EQ(fixed8(123456789.5), "123456789.50000000");
  EXPECT_EQ(fixed6(-0.0, 10), " -0.000000");
}

TEST(NumFmt, IntegersMatchPrintf) {
  const int cases[] = {0, 1, -1, 9999999, 99999999, 100000000, -9999999, -10000000,
                       std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
  for (int v : cases) {
    for (int width : {5, 8, 10}) {
      char want[32], got[32];
      std::snprintf(want, sizeof want, "%*d", width, v);
      *numfmt::fixedInt(got, v, width) = '\0';
      EXPECT_STREQ(got, want);
    }
  }
  std::mt19937_64 rng(7);
  for (int i = 0; i < 100000 * kRandomScale; ++i) {
    const auto bits = static_cast<uint32_t>(rng());
    // Every bit pattern, and as many short numbers as long ones.
    const int v = (i & 1) != 0 ? static_cast<int>(bits) : static_cast<int>(bits) >> (bits & 31);
    const int width = (i % 3 == 0) ? 5 : (i % 3 == 1 ? 8 : 10);
    ASSERT_EQ(fixedIntOf(v, width), intViaPrintf(v, width)) << v;
  }
}

TEST(NumFmt, RandomDoublesMatchPrintf) {
  std::mt19937_64 rng(20261221);
  std::uniform_real_distribution<double> modest(-1e6, 1e6);
  for (int i = 0; i < 30000 * kRandomScale; ++i) {
    const double any = randomDouble(rng);
    const double small = modest(rng);
    ASSERT_EQ(exp3(any), exp3ViaPrintf(any, 20)) << any;
    ASSERT_EQ(fixed8(small), viaPrintf("%*.8f", 16, small)) << small;
    if (std::fabs(any) < 1e20 || !std::isfinite(any)) {
      ASSERT_EQ(fixed8(any), viaPrintf("%*.8f", 16, any)) << any;
    }
  }
  // Large magnitudes in fixed form too (fewer of them: each is a long string).
  for (int i = 0; i < 2000 * kRandomScale; ++i) {
    const double any = randomDouble(rng);
    ASSERT_EQ(fixed8(any), viaPrintf("%*.8f", 16, any)) << any;
  }
}

TEST(NumFmt, RandomScalesAndDecimalValuesMatchPrintf) {
  std::mt19937_64 rng(1221);
  std::uniform_int_distribution<int64_t> units(-2000000000000, 2000000000000);
  std::uniform_int_distribution<int> shift(1, 40);
  for (int i = 0; i < 100000 * kRandomScale; ++i) {
    const double scaled = randomScaled(rng, -40, 70);
    // Values written as decimals with eight places, and dyadic values that
    // fall exactly on a half of the last place.
    const double decimal = static_cast<double>(units(rng)) / 1e8;
    const double dyadic = std::ldexp(static_cast<double>(units(rng) | 1), -shift(rng));
    for (double v : {scaled, decimal, dyadic}) {
      ASSERT_EQ(fixed8(v), viaPrintf("%*.8f", 16, v)) << v;
      ASSERT_EQ(fixed6(v, 16), viaPrintf("%*f", 16, v)) << v;
    }
  }
}

}  // namespace
