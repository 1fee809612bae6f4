#include "numfmt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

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
}

TEST(NumFmt, RandomDoublesMatchPrintf) {
  std::mt19937_64 rng(20261221);
  std::uniform_real_distribution<double> modest(-1e6, 1e6);
  for (int i = 0; i < 300000; ++i) {
    const double any = randomDouble(rng);
    const double small = modest(rng);
    ASSERT_EQ(exp3(any), exp3ViaPrintf(any, 20)) << any;
    ASSERT_EQ(fixed8(small), viaPrintf("%*.8f", 16, small)) << small;
    if (std::fabs(any) < 1e20 || !std::isfinite(any)) {
      ASSERT_EQ(fixed8(any), viaPrintf("%*.8f", 16, any)) << any;
    }
  }
  // Large magnitudes in fixed form too (fewer of them: each is a long string).
  for (int i = 0; i < 20000; ++i) {
    const double any = randomDouble(rng);
    ASSERT_EQ(fixed8(any), viaPrintf("%*.8f", 16, any)) << any;
  }
}

}  // namespace
