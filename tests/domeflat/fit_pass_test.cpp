// The vectorised fit pass against the plain node-by-node pass: the
// same four sums to the last bit and the same count of zero terms, on random
// clouds of every size around the vector widths, with nodes at the centre,
// NaN and infinite coordinates among them.
#include "fit_pass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::uint64_t bitsOf(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

struct Cloud {
  std::vector<double> x, y, z;
};

// Points near a sphere about (cx, cy, cz), with every `oddEvery`-th node
// replaced by an odd one: on the centre, NaN or infinite in one coordinate,
// or a random bit pattern.
Cloud makeCloud(std::mt19937_64& rng, int n, double cx, double cy, double cz, int oddEvery) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Cloud c;
  for (int i = 0; i < n; ++i) {
    double px = cx + 20.0 * u(rng), py = cy + 20.0 * u(rng), pz = cz + 20.0 * u(rng);
    if (oddEvery > 0 && i % oddEvery == oddEvery - 1) {
      switch (rng() % 6) {
        case 0: px = cx, py = cy, pz = cz; break;
        case 1: px = kNaN; break;
        case 2: py = kInf; break;
        case 3: pz = -kInf; break;
        case 4: px = cx + 1e-170, py = cy, pz = cz; break;  // li underflows below epsilon
        default: {
          const std::uint64_t b = rng();
          std::memcpy(&px, &b, sizeof px);
        }
      }
    }
    c.x.push_back(px);
    c.y.push_back(py);
    c.z.push_back(pz);
  }
  return c;
}

void expectSamePass(const Cloud& c, double a, double b, double cc, const std::string& what) {
  const int n = static_cast<int>(c.x.size());
  const auto want = domeflat::fitPassPlain(c.x.data(), c.y.data(), c.z.data(), n, a, b, cc);
  std::vector<domeflat::FitKernel> kernels{domeflat::FitKernel::automatic, domeflat::FitKernel::baseline};
  if (__builtin_cpu_supports("avx2")) kernels.push_back(domeflat::FitKernel::avx2);
  for (const auto kernel : kernels) {
    const auto got = domeflat::fitPass(c.x.data(), c.y.data(), c.z.data(), n, a, b, cc, kernel);
    const std::string where = what + ", kernel " + std::to_string(static_cast<int>(kernel));
    EXPECT_EQ(bitsOf(got.sumL), bitsOf(want.sumL)) << where;
    EXPECT_EQ(bitsOf(got.sa), bitsOf(want.sa)) << where;
    EXPECT_EQ(bitsOf(got.sb), bitsOf(want.sb)) << where;
    EXPECT_EQ(bitsOf(got.sc), bitsOf(want.sc)) << where;
    EXPECT_EQ(got.zeroTerms, want.zeroTerms) << where;
  }
}

TEST(FitPass, SameBitsAsThePlainPassOnRandomClouds) {
  std::mt19937_64 rng(20261221);
  // Sizes around the vector widths, and a large cloud.
  for (int n : {0, 1, 2, 3, 7, 255, 256, 257, 511, 512, 513, 1000, 4099, 100003}) {
    for (int oddEvery : {0, 2, 37, 1000}) {
      const Cloud c = makeCloud(rng, n, 10.0, -5.0, 30.0, oddEvery);
      const std::string what = "n " + std::to_string(n) + " odd every " + std::to_string(oddEvery);
      expectSamePass(c, 10.25, -4.75, 42.5, what);
      // A centre far from the cloud, and one that is not finite.
      expectSamePass(c, 1e6, -3e-7, 5.5, what + ", far centre");
      expectSamePass(c, kNaN, 0.0, 0.0, what + ", centre NaN");
      expectSamePass(c, kInf, 1.0, 1.0, what + ", centre infinite");
    }
  }
}

TEST(FitPass, CountsTheZeroTermsAndLeavesThemOut) {
  // Hand sums: two nodes at distance 2 along x and y, one on the centre, one NaN.
  const Cloud c{{3.0, 1.0, 1.0, kNaN}, {1.0, 3.0, 1.0, 1.0}, {1.0, 1.0, 1.0, 1.0}};
  const auto s = domeflat::fitPass(c.x.data(), c.y.data(), c.z.data(), 4, 1.0, 1.0, 1.0);
  EXPECT_EQ(s.sumL, 4.0);
  EXPECT_EQ(s.sa, -1.0);
  EXPECT_EQ(s.sb, -1.0);
  EXPECT_EQ(s.sc, 0.0);
  EXPECT_EQ(s.zeroTerms, 2);
}

}  // namespace
