/*
 * Checks how a raw image of one-byte pixels becomes a pressure array and then a finite element
 * grid. Raw bytes are written to a temporary folder, readRaw turns them into pressures as (256 -
 * byte) * slope + intercept with the row order reversed, and the tests compare the array or the
 * text that the two grid writers produce from it. Sizes come first: a resolution must be accepted
 * when the image is constructed, and the image read, before its nodes and shells mean anything.
 * The writers share the node numbering, so both must be given the same start number.
 */
#include "pressure_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "run.h"

namespace {

using testsupport::TempDir;

// Going through unsigned char gives 128 to 255 their byte value whether or not plain char is
// signed. The string carries its length, so a 0 byte is kept like the others.
std::string bytesOf(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(static_cast<unsigned char>(v)));
  return s;
}

// Runs readRaw with its console lines kept out of the test log.
bool readQuietly(PressureImage& image, const std::string& path) {
  testing::internal::CaptureStdout();
  // The result is held until the capture has ended, so stdout is restored on failure as well as on
  // success.
  const bool ok = image.readRaw(path.c_str());
  testing::internal::GetCapturedStdout();
  return ok;
}

// Writes with `write` into a temporary file and returns what reached it.
template <typename Write>
std::string written(Write write, bool* ok) {
  TempDir dir;
  FILE* out = std::fopen(dir.file("deck.k").c_str(), "w");
  *ok = write(out);
  // Closing flushes the stdio buffer; reading the file back before this could miss the end of the
  // text.
  std::fclose(out);
  return dir.read("deck.k");
}

// Two limits meet here: xres * yres must fit in an int, and so must nodeStart plus that product,
// the number of the last node. For 3 x 2 from INT_MAX - 6 the last node is exactly INT_MAX;
// starting one higher overflows. An empty grid adds no nodes, so it fits even from INT_MAX.
TEST(GridFits, RefusesNegativeSizesAndNodeNumbersPastA32BitCount) {
  struct Case {
    int xres, yres, nodeStart;
    bool fits;
  } cases[] = {
      {256, 256, 0, true},          {0, 0, 0, true},
      {-1, 2, 0, false},            {2, -1, 0, false},
      {46340, 46340, 0, true},      {46341, 46341, 0, false},  // product 2147488281
      {65536, 32768, 0, false},     {65535, 32768, 0, true},   // 2^31 and just below
      {3, 2, INT_MAX - 6, true},    {3, 2, INT_MAX - 5, false},
      {INT_MAX, INT_MAX, 0, false}, {1000, 1, 2147483000, false},
      {1, INT_MAX, -5, true},       {0, INT_MAX, INT_MAX, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gridFits(c.xres, c.yres, c.nodeStart), c.fits)
        << c.xres << " x " << c.yres << " from " << c.nodeStart;
  }
}

TEST(PressureImage, RefusedResolutionLeavesNoPressures) {
  // 50000 * 50000 is 2500000000, past the int range, so this pair is refused for its product
  // rather than for a negative side.
  for (auto [x, y] : {std::pair{-1, 5}, std::pair{5, -1}, std::pair{50000, 50000}}) {
    PressureImage image(0.0178, 0.3097, x, y);
    EXPECT_FALSE(image.allocated()) << x << " x " << y;
    EXPECT_EQ(image.numPixels(), 0);
  }
  PressureImage image(0.0178, 0.3097, 3, 2);
  EXPECT_TRUE(image.allocated());
  EXPECT_EQ(image.numPixels(), 6);
  EXPECT_EQ(image.slope(), 0.0178);
  EXPECT_EQ(image.intercept(), 0.3097);
}

TEST(ReadRaw, LastFileRowBecomesFirstArrayRow) {
  TempDir dir;
  dir.write("img.raw", bytesOf({10, 20, 30, 40}));
  PressureImage image(0.0178, 0.3097, 2, 2);
  ASSERT_TRUE(readQuietly(image, dir.file("img.raw")));
  // The file holds rows (10, 20) and (30, 40). Reversal swaps whole rows and leaves the order
  // inside a row alone; the first entry is (256 - 30) * 0.0178 + 0.3097 = 4.3325.
  const int order[] = {30, 40, 10, 20};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(image.pressure()[k], (256 - order[k]) * 0.0178 + 0.3097) << k;
  }
}

TEST(ReadRaw, ConvertsEveryByteInDoublePrecisionInTheGivenOrder) {
  // A slope and intercept for which regrouping the sum (256 * slope - b *
  // slope + intercept, or a fused multiply-add) changes the last bits.
  const double slope = 0.1;
  const double intercept = 1.0 / 3.0;
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  TempDir dir;
  dir.write("img.raw", all);
  PressureImage image(slope, intercept, 256, 1);
  ASSERT_TRUE(readQuietly(image, dir.file("img.raw")));
  int regroupedDiffers = 0;
  for (int b = 0; b < 256; ++b) {
    const double product = static_cast<double>(256 - b) * slope;
    EXPECT_EQ(image.pressure()[b], product + intercept) << "byte " << b;
    // volatile forces b * slope to be rounded to a double of its own, so the compiler cannot fuse
    // it into the subtraction below. 256 * slope is exact, a scaling by a power of two, so the
    // differences counted come from the regrouping.
    volatile double bSlope = b * slope;
    if (256 * slope - bSlope + intercept != product + intercept) ++regroupedDiffers;
  }
  EXPECT_GT(regroupedDiffers, 0);  // the check above can tell the orders apart

  char text[64];
  PressureImage film(0.0178, 0.3097, 2, 1);
  dir.write("ends.raw", bytesOf({0, 255}));
  ASSERT_TRUE(readQuietly(film, dir.file("ends.raw")));
  // Byte 0 gives 256 * 0.0178 + 0.3097 = 4.8665 and byte 255 gives 1 * 0.0178 + 0.3097 = 0.3275:
  // darker pixels mean higher pressure, and white still lies one slope above the intercept.
  std::snprintf(text, sizeof text, "%16.8lf%16.8lf", film.pressure()[0], film.pressure()[1]);
  EXPECT_STREQ(text, "      4.86650000      0.32750000");
}

// Missing pixels are filled at their place in the file, before the rows are reversed. With bytes
// 1, 2, 3 for 2 x 2 the gap is the end of the second file row, which becomes entry 1 of the array,
// not the last one.
TEST(ReadRaw, FileLengthAgainstResolution) {
  struct Case {
    const char* what;
    std::string content;
    int xres, yres;
    std::vector<int> pixels;  // the bytes behind each array entry, in order
  } cases[] = {
      {"longer file: the rest is ignored", bytesOf({1, 2, 3, 4, 5, 6, 7}), 2, 2, {3, 4, 1, 2}},
      {"short file: missing pixels are white", bytesOf({1, 2, 3}), 2, 2, {3, 255, 1, 2}},
      {"empty file", "", 3, 1, {255, 255, 255}},
      {"no pixels", bytesOf({9, 9}), 0, 4, {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("img.raw", c.content);
    // Slope 1 and intercept 0 make each pressure 256 - byte exactly, so a missing pixel reads as
    // 1.
    PressureImage image(1.0, 0.0, c.xres, c.yres);
    ASSERT_TRUE(readQuietly(image, dir.file("img.raw"))) << c.what;
    ASSERT_EQ(image.numPixels(), static_cast<int>(c.pixels.size())) << c.what;
    for (size_t k = 0; k < c.pixels.size(); ++k) {
      EXPECT_EQ(image.pressure()[k], 256.0 - c.pixels[k]) << c.what << " at " << k;
    }
    // Reading must leave the input file as it was, also when it is shorter or longer than the
    // resolution.
    EXPECT_EQ(dir.read("img.raw"), c.content) << c.what;
  }
}

// A shortfall is a warning, not a failure: readRaw still returns true.
TEST(ReadRaw, PrintsCountAndShortfall) {
  TempDir dir;
  dir.write("img.raw", bytesOf({1, 2, 3}));
  PressureImage image(1.0, 0.0, 3, 2);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(image.readRaw(dir.file("img.raw").c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " Found 3 values in image file.\n"
            " Warning-image file holds 3 of 6 values; the missing pixels are taken as 255\n");
}

TEST(ReadRaw, FailsOnFilesItCannotRead) {
  TempDir dir;
  // On Linux a directory can be opened for reading and only the read itself fails, so the second
  // path reaches an error that a missing file does not. Neither may pass for an empty file, which
  // is read successfully as white.
  for (const std::string& path : {dir.file("missing.raw"), dir.path()}) {
    PressureImage image(1.0, 0.0, 2, 2);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(image.readRaw(path.c_str())) << path;
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              " failed to read raw input file ... exiting\n")
        << path;
  }
}

TEST(GridWriters, NodesAndShellsOfASmallGrid) {
  TempDir dir;
  // File rows (0, 10, 20) then (30, 40, 255): array row 0 is the second.
  dir.write("img.raw", bytesOf({0, 10, 20, 30, 40, 255}));
  // Coordinates are the column minus (3 - 1) / 2 and the row minus (2 - 1) / 2, so x runs from -1
  // to 1 and y is -0.5 or 0.5. Numbering starts at nodeStart + 1 and runs along the rows.
  PressureImage image(0.0178, 0.3097, 3, 2);
  ASSERT_TRUE(readQuietly(image, dir.file("img.raw")));
  bool ok = false;
  EXPECT_EQ(written([&](FILE* out) { return image.writeGridNodes(out, 1000); }, &ok),
            "$Grid Nodes (centered around the origin)\n"
            "*NODE\n"
            "    1001     -1.00000000     -0.50000000      0.00000000\n"
            "    1002      0.00000000     -0.50000000      0.00000000\n"
            "    1003      1.00000000     -0.50000000      0.00000000\n"
            "    1004     -1.00000000      0.50000000      0.00000000\n"
            "    1005      0.00000000      0.50000000      0.00000000\n"
            "    1006      1.00000000      0.50000000      0.00000000\n");
  EXPECT_TRUE(ok);
  // A shell lists its nodes around the square, 1001, 1002, 1005, 1004, and its pressures in that
  // same order. Shell 2 has corners below 4.2 but also 4.6885, and one corner at or above the
  // limit is enough for part 1.
  EXPECT_EQ(written([&](FILE* out) { return image.writeGridShells(out, 4.2, 1000); }, &ok),
            "$Grid Connectivity with Pressuress\n"
            "*ELEMENT_SHELL_THICKNESS\n"
            "       1       1    1001    1002    1005    1004\n"
            "      4.33250000      4.15450000      4.68850000      4.86650000\n"
            "       2       1    1002    1003    1006    1005\n"
            "      4.15450000      0.32750000      4.51050000      4.68850000\n");
  EXPECT_TRUE(ok);
}

// The comparison includes equality: a largest corner of 1.25 is part 1 at a limit of 1.25, and
// part 2 at the next double above it. This needs pressures without rounding error.
TEST(GridWriters, CornerEqualToMaxPressureIsPartOne) {
  TempDir dir;
  // slope 0.5, intercept 0.25: byte 255 gives 0.75 and byte 254 gives 1.25,
  // both exact.
  dir.write("img.raw", bytesOf({255, 255, 255, 254}));
  PressureImage image(0.5, 0.25, 2, 2);
  ASSERT_TRUE(readQuietly(image, dir.file("img.raw")));
  struct Case {
    double maxPressure;
    char part;
  } cases[] = {{1.25, '1'}, {std::nextafter(1.25, 2.0), '2'}, {0.75, '1'}, {100.0, '2'}};
  for (const Case& c : cases) {
    bool ok = false;
    const std::string text =
        written([&](FILE* out) { return image.writeGridShells(out, c.maxPressure, 0); }, &ok);
    const std::string shellLine = std::string("       1       ") + c.part +
                                  "       1       2       4       3\n";
    EXPECT_NE(text.find(shellLine), std::string::npos) << c.maxPressure << "\n" << text;
  }
}

// Shells need two nodes each way, so a single row or column has nodes but no shells. For 0 x 0 the
// product (xres - 1) * (yres - 1) would be 1, so the empty grid needs its own check. Writing only
// titles still counts as success.
TEST(GridWriters, DegenerateGridsWriteTitlesOnly) {
  struct Case {
    int xres, yres;
    int nodeLines, shellLines;
  } cases[] = {{1, 1, 1, 0}, {3, 1, 3, 0}, {1, 4, 4, 0}, {0, 5, 0, 0}, {5, 0, 0, 0}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("img.raw", std::string(static_cast<size_t>(c.xres * c.yres), '\x80'));
    PressureImage image(1.0, 0.0, c.xres, c.yres);
    ASSERT_TRUE(readQuietly(image, dir.file("img.raw")));
    bool ok = false;
    const std::string nodes = written([&](FILE* out) { return image.writeGridNodes(out, 0); }, &ok);
    EXPECT_TRUE(ok);
    const std::string shells =
        written([&](FILE* out) { return image.writeGridShells(out, 1.0, 0); }, &ok);
    EXPECT_TRUE(ok);
    auto lines = [](const std::string& s) {
      return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
    };
    EXPECT_EQ(lines(nodes), 2 + c.nodeLines) << c.xres << " x " << c.yres;
    EXPECT_EQ(shells,
              "$Grid Connectivity with Pressuress\n*ELEMENT_SHELL_THICKNESS\n")
        << c.xres << " x " << c.yres;
  }
}

TEST(GridWriters, ReportFailedWrites) {
  TempDir dir;
  dir.write("img.raw", bytesOf({1, 2, 3, 4}));
  PressureImage image(1.0, 0.0, 2, 2);
  ASSERT_TRUE(readQuietly(image, dir.file("img.raw")));
  // /dev/full opens normally but refuses data with a disk-full error. So little text fits in the
  // stdio buffer, so a writer has to push it out before it can report the failure.
  FILE* full = std::fopen("/dev/full", "a");
  ASSERT_NE(full, nullptr);
  EXPECT_FALSE(image.writeGridNodes(full, 0));
  // The stream's error flag stays set until cleared; without this the shell writer could return
  // false because of the node writer's failure.
  std::clearerr(full);
  EXPECT_FALSE(image.writeGridShells(full, 1.0, 0));
  std::clearerr(full);
  std::fclose(full);
}

}  // namespace
