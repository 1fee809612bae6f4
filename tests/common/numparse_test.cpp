#include "numparse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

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

}  // namespace
