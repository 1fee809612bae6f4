// JPEG scans as scanners, phones and papers' supplements give them: grey
// and colour, baseline, progressive and with restart markers, with the
// pixel size in the JFIF density or the EXIF block. The expected values
// come from libjpeg's own decode of the same file and the channel formulas
// of the test images.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "run.h"
#include "test_images.h"
#include "test_jpeg.h"

namespace {

using testimages::Pixels;
using testsupport::RunResult;
using testsupport::TempDir;

bool has(const RunResult& r, const std::string& text) { return r.out.find(text) != std::string::npos; }

// One JPEG to build and read back: samples is 1 for grey or 3 for colour, and restartRows 0 means
// no restart markers. The channel is handed to filmscan as its option and also picks the formula
// for the expected bytes, so the two can't drift apart.
struct KindCase {
  std::string name;
  int samples;
  bool progressive;
  int restartRows;
  std::string channel;
  std::string kind;  // as the image line names it
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the type's own
// namespace; without it a failing case is printed as raw bytes of the struct.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

const std::vector<KindCase> kKinds = {
    {"BaselineGrey", 1, false, 0, "luminance", "grey"},
    {"BaselineColourGreen", 3, false, 0, "green", "RGB (YCbCr)"},
    {"BaselineColourLuminance", 3, false, 0, "luminance", "RGB (YCbCr)"},
    {"ProgressiveColourRed", 3, true, 0, "red", "RGB (YCbCr)"},
    {"RestartMarkersColourBlue", 3, false, 1, "blue", "RGB (YCbCr)"},
    {"ProgressiveWithRestartMarkersGrey", 1, true, 1, "grey", "grey"},
};

class JpegKind : public ::testing::TestWithParam<KindCase> {};

// Writes the pattern as a JPEG, runs filmscan on it, and compares the raw byte for byte with the
// channel formula applied to libjpeg's decode of the same bytes.
TEST_P(JpegKind, GivesLibjpegsOwnDecodeThroughTheChannel) {
  const KindCase& c = GetParam();
  // Sides that are no multiple of a block, so the edge blocks are partial.
  const Pixels source = testimages::pattern(37, 21, c.samples, 8, 41u);
  testjpeg::Layout l;
  l.progressive = c.progressive;
  l.restartRows = c.restartRows;
  const std::string bytes = testjpeg::write(source, l);
  ASSERT_FALSE(bytes.empty());
  // The file holds what the case says it does: SOF2 for progressive, RSTn.
  EXPECT_EQ(bytes.find("\xff\xc2") != std::string::npos, c.progressive);
  // RST0 is the first restart marker of a scan. Inside coded data an 0xFF is followed by a stuffed
  // zero, so the pair can't turn up there by chance. With 21 rows, block rows of 8 or 16 lines
  // give at least two of them, enough for one marker between them.
  EXPECT_EQ(bytes.find("\xff\xd0") != std::string::npos, c.restartRows > 0);
  TempDir dir;
  dir.write("scan.jpg", bytes);
  const RunResult r = testsupport::run(FILMSCAN_EXE, {"scan.jpg", "-channel", c.channel}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r, "image : 37 x 21 pixels, " + c.kind + ", 8 bits per sample (JPEG)\n")) << r.out;
  // The expected values start from the decoded file, not from the source pattern: JPEG is lossy,
  // so the source would differ from even a correct reading.
  const Pixels decoded = testjpeg::decode(bytes);
  // Checked before the loops below index into the decode: 777 values for grey, 2331 for colour.
  ASSERT_EQ(decoded.v.size(), static_cast<std::size_t>(37 * 21 * c.samples));
  testimages::Layout as;
  as.colour = c.samples == 1 ? testimages::Layout::grey : testimages::Layout::rgb;
  std::string want;
  // Row by row from the top, one byte per pixel, the order in which the raw is compared.
  for (int row = 0; row < 21; ++row)
    for (int col = 0; col < 37; ++col)
      want.push_back(static_cast<char>(testimages::expected(decoded, as, c.channel, row, col)));
  // No -o was given, so the raw is looked for under the scan's own name with the extension raw.
  EXPECT_EQ(dir.read("scan.raw"), want);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Files, JpegKind, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KindCase>& p) { return p.param.name; });

// --- pixel size -------------------------------------------------------------

struct DensityCase {
  std::string name;
  testjpeg::Layout layout;
  std::string line;  // the pixel size or resolution line expected
};

void PrintTo(const DensityCase& c, std::ostream* os) { *os << c.name; }

// Unit 1 is dots per inch, 2 is dots per cm, and 0 gives only the pixel's aspect ratio, no size.
// The cases pass -1 for a file without a JFIF density.
testjpeg::Layout jfif(int unit, int x, int y) {
  testjpeg::Layout l;
  l.densityUnit = unit;
  l.xDensity = x;
  l.yDensity = y;
  return l;
}

// Takes the layout by value and returns the changed copy, so it can wrap jfif(...) and one file
// can carry both records. Unit 2 is per inch and 3 per cm, unlike JFIF's 1 and 2.
testjpeg::Layout exif(testjpeg::Layout l, int unit, double x, double y, bool big = false) {
  l.exifUnit = unit;
  l.exifX = x;
  l.exifY = y;
  l.exifBigEndian = big;
  return l;
}

const char* const kNone =
    "resolution : the file records no resolution, so no pixel size: give pressmap -pixel the "
    "scan's pixel size (25.4 / dpi mm)\n";

// 25.4 / 300 = 0.0846667, 10 / 40 = 0.25, 25.4 / 200 = 0.127, 10 / 118.11
// = 0.0846668.
const std::vector<DensityCase> kDensities = {
    {"JfifDpi", jfif(1, 300, 300), "pixel size : 0.0846667 mm (300 dpi)\n"},
    {"JfifPerCm", jfif(2, 40, 40), "pixel size : 0.25 mm (40 pixels per cm)\n"},
    {"JfifAspectOnly", jfif(0, 1, 1), kNone},
    {"NoJfifNoExif", jfif(-1, 0, 0), kNone},
    {"JfifNotSquare", jfif(1, 300, 600),
     "resolution : the file records 300 dpi along x and 600 dpi along y, so the pixels are not square "
     "and there is no pixel size: scan with the same resolution along both\n"},
    {"ExifDpiLittleEndian", exif(jfif(-1, 0, 0), 2, 200, 200), "pixel size : 0.127 mm (200 dpi)\n"},
    {"ExifDpiBigEndian", exif(jfif(-1, 0, 0), 2, 200, 200, true), "pixel size : 0.127 mm (200 dpi)\n"},
    {"ExifPerCm", exif(jfif(-1, 0, 0), 3, 118.11, 118.11), "pixel size : 0.0846668 mm (118.11 pixels per cm)\n"},
    {"ExifBehindAnAspectOnlyJfif", exif(jfif(0, 1, 1), 2, 200, 200), "pixel size : 0.127 mm (200 dpi)\n"},
    {"JfifBeforeExif", exif(jfif(1, 300, 300), 2, 200, 200), "pixel size : 0.0846667 mm (300 dpi)\n"},
};

class JpegPixelSize : public ::testing::TestWithParam<DensityCase> {};

// The status must be 0 in every case: a missing or non-square resolution is reported on its line
// but does not fail the run. The pixels play no part here, so a small grey image will do.
TEST_P(JpegPixelSize, ComesFromTheJfifDensityOrTheExifResolution) {
  const DensityCase& c = GetParam();
  TempDir dir;
  dir.write("scan.jpg", testjpeg::write(testimages::pattern(8, 8, 1, 8, 42u), c.layout));
  const RunResult r = testsupport::run(FILMSCAN_EXE, {"scan.jpg"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r, c.line)) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Files, JpegPixelSize, ::testing::ValuesIn(kDensities),
                         [](const ::testing::TestParamInfo<DensityCase>& p) { return p.param.name; });

}  // namespace
