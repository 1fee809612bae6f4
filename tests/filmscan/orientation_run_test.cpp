// The picture a viewer shows: every orientation a TIFF or a JPEG's EXIF
// block can give, and the pages of a multi-page TIFF. The expected raw is
// the stored raster turned by the test's own quarter turns and mirror (for
// JPEG: libjpeg's own decode of the file, which leaves EXIF alone).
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

// Row-major index into a raster of one sample per pixel: p.samples plays no part, so a colour
// raster has to go through channelOf() before it reaches this or the functions built on it.
std::uint32_t at(const Pixels& p, int r, int c) { return p.v[static_cast<std::size_t>(r * p.width + c)]; }

// Flips left to right: column c takes column width - 1 - c of the same row. It reads from p and
// writes to the copy, so no pixel is overwritten before it is read.
Pixels mirrored(const Pixels& p) {
  Pixels out = p;
  for (int r = 0; r < p.height; ++r)
    for (int c = 0; c < p.width; ++c) out.v[static_cast<std::size_t>(r * p.width + c)] = at(p, r, p.width - 1 - c);
  return out;
}

// A quarter turn clockwise: the left column, read upwards, becomes the top row.
Pixels turned(const Pixels& p, int quarters) {
  // Traced on a raster 3 wide and 2 high with rows a b c and d e f: one turn gives 2 wide and 3
  // high, rows d a, e b, f c. Zero quarters returns the raster unchanged.
  Pixels cur = p;
  for (int q = 0; q < quarters; ++q) {
    // Copying cur gives out a sample vector of the right length, since width times height is the
    // same after the two are swapped. The turn has to read cur while it fills out.
    Pixels out = cur;
    out.width = cur.height;
    out.height = cur.width;
    for (int r = 0; r < out.height; ++r)
      for (int c = 0; c < out.width; ++c)
        out.v[static_cast<std::size_t>(r * out.width + c)] = at(cur, cur.height - 1 - c, r);
    cur = out;
  }
  return cur;
}

// What a viewer shows of a stored raster of this orientation.
Pixels shown(const Pixels& p, int orientation) {
  // The mirror comes first and the turn second; swapping them would exchange cases 5 and 7. With
  // rows a b c and d e f, case 5 mirrors to c b a and f e d, then three clockwise turns give a d,
  // b e, c f. In case 4 the mirror and the half turn together flip top to bottom. Orientation 1
  // falls to the default.
  switch (orientation) {
    case 2: return mirrored(p);
    case 3: return turned(p, 2);
    case 4: return turned(mirrored(p), 2);
    case 5: return turned(mirrored(p), 3);
    case 6: return turned(p, 1);
    case 7: return turned(mirrored(p), 1);
    case 8: return turned(p, 3);
    default: return p;
  }
}

// One sample of each pixel: the grey value, or the sample `s` of RGB.
Pixels channelOf(const Pixels& p, int s) {
  // The loop steps from pixel to pixel, so for RGB with s = 1 the third pixel (i = 6) gives v[7].
  // A grey raster ignores s.
  Pixels out;
  out.width = p.width;
  out.height = p.height;
  for (std::size_t i = 0; i < p.v.size(); i += static_cast<std::size_t>(p.samples))
    out.v.push_back(p.v[i + static_cast<std::size_t>(p.samples == 1 ? 0 : s)]);
  return out;
}

// The rectangle as the bytes of a raw file, row by row, ready to compare with what dir.read()
// returns. A negative w or h stands for the full width or height, not for what is left after x or
// y, so a caller that moves the origin has to give the size too.
std::string bytesOf(const Pixels& p, int x = 0, int y = 0, int w = -1, int h = -1) {
  if (w < 0) w = p.width;
  if (h < 0) h = p.height;
  std::string s;
  for (int r = y; r < y + h; ++r)
    for (int c = x; c < x + w; ++c) s.push_back(static_cast<char>(at(p, r, c)));
  return s;
}

bool has(const RunResult& r, const std::string& text) { return r.out.find(text) != std::string::npos; }

struct OrientationCase {
  int orientation;
  std::string line;  // the orientation line, empty for none
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OrientationCase; failures then name the orientation instead of dumping the struct's bytes.
void PrintTo(const OrientationCase& c, std::ostream* os) { *os << "orientation " << c.orientation; }

// Defined ahead of kOrientations because globals of one source file are initialised in order and
// the table is built from it. Its newline makes a match reach the end of the printed line.
const std::string kAsViewer = ", as a viewer shows it\n";
// Each sentence has to describe the same change that shown() makes for that number. Orientation 1
// has no sentence, and the test then demands that the output doesn't mention orientation.
const std::vector<OrientationCase> kOrientations = {
    {1, ""},
    {2, "the file stores the picture mirrored (orientation 2): read mirrored left to right" + kAsViewer},
    {3, "the file stores the picture turned (orientation 3): read turned 180°" + kAsViewer},
    {4, "the file stores the picture mirrored (orientation 4): read mirrored top to bottom" + kAsViewer},
    {5, "the file stores the picture turned and mirrored (orientation 5): read mirrored left to right "
        "and turned 90° anticlockwise" + kAsViewer},
    {6, "the file stores the picture turned (orientation 6): read turned 90° clockwise" + kAsViewer},
    {7, "the file stores the picture turned and mirrored (orientation 7): read mirrored left to right "
        "and turned 90° clockwise" + kAsViewer},
    {8, "the file stores the picture turned (orientation 8): read turned 90° anticlockwise" + kAsViewer},
};

class Oriented : public ::testing::TestWithParam<OrientationCase> {};

// Each file kind: its name, its bytes, and the stored raster of the
// channel asked for (JPEG: as libjpeg decodes it).
struct Source {
  // The file's extension goes with its kind. The options are appended to both command lines of the
  // test and have to select the channel that `stored` holds; they are empty for the one-sample
  // kinds.
  std::string what, file, bytes;
  Pixels stored;
  std::vector<std::string> options;
};

// Builds one TIFF and two JPEGs carrying the same orientation. They are kept as bytes, so the test
// can write each into a directory of its own.
std::vector<Source> sourcesFor(int orientation) {
  std::vector<Source> sources;
  {
    TempDir dir;
    // Width and height differ, so a quarter turn that forgot to swap them shows in the size as
    // well as in the bytes.
    const Pixels grey = testimages::pattern(7, 5, 1, 8, 21u);
    testimages::Layout l;
    l.orientation = orientation;
    EXPECT_TRUE(testimages::write(dir.file("scan.tif"), grey, l));
    sources.push_back({"TIFF", "scan.tif", dir.read("scan.tif"), grey, {}});
  }
  testjpeg::Layout baseline;
  baseline.orientation = orientation;
  const std::string colour = testjpeg::write(testimages::pattern(13, 9, 3, 8, 22u), baseline);
  // JPEG is lossy, so the expected raster is decoded from the finished file and not taken from the
  // pattern. Sample 1 is green, in step with the -channel option.
  sources.push_back({"baseline JPEG", "scan.jpg", colour, channelOf(testjpeg::decode(colour), 1),
                     {"-channel", "green"}});
  // Copied from baseline so that the orientation comes along; only the coding changes.
  testjpeg::Layout progressive = baseline;
  progressive.progressive = true;
  const std::string grey = testjpeg::write(testimages::pattern(13, 9, 1, 8, 23u), progressive);
  sources.push_back({"progressive JPEG", "scan.jpg", grey, channelOf(testjpeg::decode(grey), 0), {}});
  return sources;
}

TEST_P(Oriented, GivesTheRawOfThePictureAsShownWholeAndCropped) {
  const OrientationCase& c = GetParam();
  for (const Source& s : sourcesFor(c.orientation)) {
    SCOPED_TRACE(s.what);
    ASSERT_FALSE(s.bytes.empty());
    // Everything below is compared with this one raster: the whole raw, the printed size, the crop
    // and the patch mean.
    const Pixels want = shown(s.stored, c.orientation);
    TempDir dir;
    dir.write(s.file, s.bytes);
    std::vector<std::string> args{s.file, "-o", "whole.raw"};
    args.insert(args.end(), s.options.begin(), s.options.end());
    const RunResult r = testsupport::run(FILMSCAN_EXE, args, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(dir.read("whole.raw"), bytesOf(want));
    // The size printed is that of the picture as shown: the 7 x 5 TIFF at orientation 6 has to be
    // reported as 5 x 7.
    EXPECT_TRUE(has(r, "image : " + std::to_string(want.width) + " x " + std::to_string(want.height) +
                           " pixels, "))
        << r.out;
    if (c.line.empty()) EXPECT_FALSE(has(r, "orientation")) << r.out;
    else EXPECT_TRUE(has(r, "\norientation : " + c.line)) << r.out;
    // -crop and -patch count in the picture as shown.
    args = {s.file, "-o", "part.raw", "-crop", "1", "2", "3", "2", "-patch", "1", "2", "3", "2", "1",
            "-patch", "0", "0", "1", "1", "2"};
    args.insert(args.end(), s.options.begin(), s.options.end());
    const RunResult part = testsupport::run(FILMSCAN_EXE, args, dir.path());
    // The same rectangle as the -crop and the first -patch above, so these six bytes serve as the
    // expected raw and as the source of the expected mean. It fits every case: no shown picture is
    // less than 5 pixels wide or high.
    const std::string cropped = bytesOf(want, 1, 2, 3, 2);
    double mean = 0.0;
    // Plain char may be signed; without the cast a sample of 200 would be added as -56.
    for (char b : cropped) mean += static_cast<unsigned char>(b);
    mean /= 6.0;
    char meanText[64];
    // The comma closes the number, so an expected mean of 12 can't match a printed 12.5.
    std::snprintf(meanText, sizeof meanText, "mean %.6g,", mean);
    EXPECT_TRUE(has(part, std::string("patch 1 : x 1, y 2, 3 x 2 pixels : ") + meanText)) << part.out;
    EXPECT_EQ(dir.read("part.raw"), cropped) << part.out;
  }
}

INSTANTIATE_TEST_SUITE_P(AllEight, Oriented, ::testing::ValuesIn(kOrientations),
                         [](const ::testing::TestParamInfo<OrientationCase>& p) {
                           // GoogleTest takes only letters, digits and underscores in a
                           // parameter's name, and each name has to be unique; the orientation
                           // number ensures both.
                           return "Orientation" + std::to_string(p.param.orientation);
                         });

TEST(Orientation, OutsideOneToEightIsReadAsStoredAndSaidSo) {
  // The neighbours of the valid range on both sides, and the largest value 16 bits can hold.
  for (int value : {0, 9, 65535}) {
    TempDir dir;
    testjpeg::Layout l;
    l.orientation = value;
    const std::string bytes = testjpeg::write(testimages::pattern(8, 6, 1, 8, 24u), l);
    dir.write("scan.jpg", bytes);
    const RunResult r = testsupport::run(FILMSCAN_EXE, {"scan.jpg"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    // For 0 the message is left unchecked; the bytes below still have to be those of the stored
    // raster.
    if (value != 0) {
      EXPECT_TRUE(has(r, "orientation : the file gives orientation " + std::to_string(value) +
                             ", which is none of 1 to 8: read as stored\n"))
          << r.out;
    }
    // No -o was given, so the output is looked for under the name derived from scan.jpg.
    EXPECT_EQ(dir.read("scan.raw"), bytesOf(channelOf(testjpeg::decode(bytes), 0)));
  }
}

// --- pages ---------------------------------------------------------------

TEST(Pages, EachPageOfAMultiPageTiffIsReadTurnedAsItsOwnDirectorySays) {
  TempDir dir;
  // Different seeds, and another size for the third page, make a mix-up of pages visible in the
  // raw or in the image line.
  const std::vector<Pixels> pages = {testimages::pattern(6, 4, 1, 8, 31u), testimages::pattern(6, 4, 1, 8, 32u),
                                     testimages::pattern(5, 3, 1, 8, 33u)};
  std::vector<testimages::Layout> layouts(3);
  // Only the middle page is turned, so an orientation carried over from one directory to the next
  // would spoil page 3.
  layouts[1].orientation = 6;
  ASSERT_TRUE(testimages::writePages(dir.file("scan.tif"), pages, layouts));
  struct Want {
    std::vector<std::string> page;
    Pixels raster;
    std::string line;
  };
  // The first entry gives no -page and expects the same raster as -page 1.
  const std::vector<Want> wants = {
      {{}, pages[0], "image : 6 x 4 pixels, grey, 8 bits per sample (TIFF, page 1 of 3)\n"},
      {{"-page", "1"}, pages[0], "(TIFF, page 1 of 3)\n"},
      {{"-page", "2"}, turned(pages[1], 1),
       "image : 4 x 6 pixels, grey, 8 bits per sample (TIFF, page 2 of 3)\norientation : the file stores "
       "the picture turned (orientation 6)"},
      {{"-page", "3"}, pages[2], "image : 5 x 3 pixels, grey, 8 bits per sample (TIFF, page 3 of 3)\n"},
  };
  for (const Want& w : wants) {
    std::vector<std::string> args{"scan.tif", "-o", "page.raw"};
    args.insert(args.end(), w.page.begin(), w.page.end());
    const RunResult r = testsupport::run(FILMSCAN_EXE, args, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    // For page 2 the expected text runs across a line break, so the orientation line has to follow
    // the image line directly.
    EXPECT_TRUE(has(r, w.line)) << r.out;
    EXPECT_EQ(dir.read("page.raw"), bytesOf(w.raster));
  }
}

TEST(Pages, BeyondTheFilesCountAreRefusedWithNothingWritten) {
  TempDir dir;
  const Pixels p = testimages::pattern(4, 3, 1, 8, 34u);
  // The same picture three times is enough, since only the number of pages matters here.
  ASSERT_TRUE(testimages::writePages(dir.file("three.tif"), {p, p, p}, std::vector<testimages::Layout>(3)));
  ASSERT_TRUE(testimages::write(dir.file("one.tif"), p, {}));
  testimages::Layout png;
  png.format = testimages::Format::png;
  ASSERT_TRUE(testimages::write(dir.file("one.png"), p, png));
  dir.write("one.jpg", testjpeg::write(p, {}));
  // A file with one page gets the advice to leave -page out, while one with several gets the valid
  // range.
  const std::string onePage = " holds 1 page, so there is no page 2: leave out -page\n";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"three.tif", "-page", "4"}, "Image three.tif holds 3 pages, so there is no page 4: give -page 1 to 3\n"},
      {{"one.tif", "-page", "2"}, "Image one.tif" + onePage},
      {{"one.png", "-page", "2"}, "Image one.png" + onePage},
      {{"one.jpg", "-page", "2"}, "Image one.jpg" + onePage},
  };
  for (const auto& [args, line] : cases) {
    std::vector<std::string> a = args;
    // The output is named explicitly so that the check for its absence below looks at the right
    // file.
    a.insert(a.end(), {"-o", "out.raw"});
    const RunResult r = testsupport::run(FILMSCAN_EXE, a, dir.path());
    EXPECT_EQ(r.status, -5) << r.out;
    EXPECT_TRUE(has(r, line)) << r.out;
    EXPECT_FALSE(dir.exists("out.raw"));
  }
  // Page 0 is wrong whatever the file holds: it ends with status -1 and the usage text, unlike the
  // -5 for a page the file doesn't have.
  const RunResult zero = testsupport::run(FILMSCAN_EXE, {"three.tif", "-page", "0"}, dir.path());
  EXPECT_EQ(zero.status, -1);
  EXPECT_TRUE(has(zero, "entered invalid page (1 or more)\nConverts a scan")) << zero.out;
  // One page: the image line names no page.
  const RunResult single = testsupport::run(FILMSCAN_EXE, {"one.tif"}, dir.path());
  EXPECT_TRUE(has(single, "8 bits per sample (TIFF)\n")) << single.out;
}

}  // namespace
