// filmscan -threads: a TIFF of several strips or tiles is decoded on as many
// threads as asked, each with a libtiff handle of its own; the raw holds the
// values the formats' formulas give and the console the same lines for 1,
// 2 and 8 threads, and a damaged file is reported at its first damaged strip
// whichever thread gets to the later one first.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "run.h"
#include "test_images.h"
#include "test_jpeg.h"

namespace {

using testimages::Format;
using testimages::Layout;
using testimages::Pixels;
using testsupport::RunResult;
using testsupport::TempDir;

// An image file of the test and the raw a correct run writes of it with
// the run's extra options.
struct Made {
  std::string file;
  std::string raw;
  std::vector<std::string> options;
};

// The raw of `pixels` through `channel` by testimages' formulas.
std::string expectedRaw(const Pixels& pixels, const Layout& layout, const std::string& channel) {
  std::string raw;
  for (int r = 0; r < pixels.height; ++r)
    for (int c = 0; c < pixels.width; ++c)
      raw.push_back(static_cast<char>(testimages::expected(pixels, layout, channel, r, c)));
  return raw;
}

Made libraryImage(const TempDir& dir, Format format, Layout::Colour colour, int bits, int compression,
                  int tile, int width, int height) {
  const int samples = colour == Layout::rgb ? 3 : 1;
  const Pixels pixels = testimages::pattern(width, height, samples, bits, 4099u + static_cast<unsigned>(bits));
  Layout layout;
  layout.format = format;
  layout.colour = colour;
  layout.compression = compression;
  layout.tile = tile;
  if (colour == Layout::palette) testimages::fillPalette(layout, bits, 16, 57u);
  const std::string name = format == Format::png ? "scan.png" : "scan.tif";
  EXPECT_TRUE(testimages::write(dir.file(name), pixels, layout));
  return {name, expectedRaw(pixels, layout, "luminance"), {}};
}

// gen_scan's film of a raw: its green channel is the raw itself.
Made genScan(const TempDir& dir, const std::string& name, int width, int height) {
  std::string film;
  for (int i = 0; i < width * height; ++i) film.push_back(static_cast<char>((i * 37 + i / width * 11) % 251 + 2));
  dir.write("film.raw", film);
  const RunResult r = testsupport::run(GEN_SCAN_EXE, {name, "-from", "film.raw", std::to_string(width),
                                                      std::to_string(height)},
                                       dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  return {name, film, {"-channel", "green"}};
}

// gen_scan's JPEG of a raw (tools/scanimage's writer): lossy, so its
// green channel is what libjpeg's own decode gives.
Made genScanJpeg(const TempDir& dir) {
  Made made = genScan(dir, "scan.jpg", 120, 90);
  Layout rgb;
  rgb.colour = Layout::rgb;
  made.raw = expectedRaw(testjpeg::decode(dir.read("scan.jpg")), rgb, "green");
  return made;
}

// A JPEG by libjpeg, its values from libjpeg's own decode.
Made jpegImage(const TempDir& dir) {
  const std::string bytes = testjpeg::write(testimages::pattern(70, 45, 3, 8, 61u), {});
  dir.write("scan.jpg", bytes);
  Layout rgb;
  rgb.colour = Layout::rgb;
  return {"scan.jpg", expectedRaw(testjpeg::decode(bytes), rgb, "luminance"), {}};
}

// A JPEG-compressed TIFF (YCbCr, strips of 16 rows): lossy, so its green
// channel is what libtiff's own RGBA interface gives.
Made jpegTiff(const TempDir& dir) {
  constexpr int kWidth = 40, kHeight = 50;
  Layout layout;
  layout.colour = Layout::rgb;
  layout.jpeg = true;
  EXPECT_TRUE(testimages::write(dir.file("scan.tif"), testimages::pattern(kWidth, kHeight, 3, 8, 5u), layout));
  std::string raw;
  TIFF* tif = TIFFOpen(dir.file("scan.tif").c_str(), "r");
  EXPECT_NE(tif, nullptr);
  if (tif == nullptr) return {"scan.tif", raw, {}};
  std::vector<std::uint32_t> rgba(kWidth * kHeight);
  EXPECT_EQ(TIFFReadRGBAImageOriented(tif, kWidth, kHeight, rgba.data(), ORIENTATION_TOPLEFT, 0), 1);
  TIFFClose(tif);
  for (std::uint32_t px : rgba) raw.push_back(static_cast<char>(TIFFGetG(px)));
  return {"scan.tif", raw, {"-channel", "green"}};
}

struct Kind {
  std::string name;
  Made (*make)(const TempDir&);
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

const std::vector<Kind> kKinds = {
    // 37 x 41 in strips of 2 rows: 21 strips, the last of one row.
    {"StripsUncompressed",
     [](const TempDir& d) { return libraryImage(d, Format::tiff, Layout::rgb, 16, 1, 0, 37, 41); }},
    {"StripsLzw", [](const TempDir& d) { return libraryImage(d, Format::tiff, Layout::rgb, 16, 5, 0, 37, 41); }},
    {"StripsDeflateGrey8",
     [](const TempDir& d) { return libraryImage(d, Format::tiff, Layout::grey, 8, 8, 0, 37, 41); }},
    // 40 x 35 in tiles of 16: tiles stand past the right and bottom edges.
    {"TilesUncompressed",
     [](const TempDir& d) { return libraryImage(d, Format::tiff, Layout::rgb, 16, 1, 16, 40, 35); }},
    {"TilesLzw", [](const TempDir& d) { return libraryImage(d, Format::tiff, Layout::rgb, 16, 5, 16, 40, 35); }},
    // Samples of 4 bits: a tile's row starts inside the packed scanline.
    {"TilesGrey4", [](const TempDir& d) { return libraryImage(d, Format::tiff, Layout::grey, 4, 1, 16, 40, 35); }},
    {"TilesPaletteLzw",
     [](const TempDir& d) { return libraryImage(d, Format::tiff, Layout::palette, 8, 5, 32, 70, 40); }},
    {"StripsJpegYCbCr", jpegTiff},
    {"Png", [](const TempDir& d) { return libraryImage(d, Format::png, Layout::rgb, 16, 1, 0, 37, 41); }},
    {"Jpeg", jpegImage},
    // 300 x 200 in LZW strips of about 8 KiB, as a scanner writes them.
    {"GenScanTiff", [](const TempDir& d) { return genScan(d, "scan.tif", 300, 200); }},
    {"GenScanJpeg", genScanJpeg},
};

class EveryThreadCount : public ::testing::TestWithParam<Kind> {};

TEST_P(EveryThreadCount, GivesTheSameRawAndLines) {
  TempDir dir;
  const Made made = GetParam().make(dir);
  std::string firstOut;
  for (const char* threads : {"1", "2", "8"}) {
    SCOPED_TRACE(std::string("-threads ") + threads);
    std::vector<std::string> args{made.file, "-threads", threads, "-o", "out.raw"};
    args.insert(args.end(), made.options.begin(), made.options.end());
    const RunResult r = testsupport::run(FILMSCAN_EXE, args, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("out.raw"), made.raw);
    if (firstOut.empty()) firstOut = r.out;
    EXPECT_EQ(r.out, firstOut);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryThreadCount, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& p) { return p.param.name; });

// A grey 8-bit image of 4 x 16 pixels in 8 strips of 2 rows, whose strips
// 3 and 6 (from 0) lie past the end of the file: the first of them, rows 6
// and 7, is the one reported, on every thread count.
TEST(FilmscanThreads, ADamagedFileIsReportedAtItsFirstDamagedStrip) {
  using testimages::Entry;
  using testimages::kData;
  constexpr std::uint32_t kStrips = 8, kStripBytes = 8;
  const std::vector<Entry> entries = {{256, 4, 1, 4},          {257, 4, 1, 16},    {258, 3, 1, 8},
                                      {259, 3, 1, 1},          {262, 3, 1, 1},     {273, 4, kStrips, kData},
                                      {277, 3, 1, 1},          {278, 4, 1, 2},     {279, 4, kStrips, 0}};
  const std::uint32_t at = testimages::handTiffDataAt(entries.size());
  // The data: the offsets, the byte counts, then the strips' pixels.
  const std::uint32_t pixels = at + 8 * kStrips;
  std::vector<std::uint32_t> offsets(kStrips), counts(kStrips, kStripBytes);
  for (std::uint32_t s = 0; s < kStrips; ++s) offsets[s] = pixels + s * kStripBytes;
  offsets[3] = offsets[6] = 1u << 20;
  std::string data;
  auto put = [&](std::uint32_t v) {
    for (int b = 0; b < 4; ++b) data.push_back(static_cast<char>(v >> (8 * b) & 0xff));
  };
  for (std::uint32_t v : offsets) put(v);
  for (std::uint32_t v : counts) put(v);
  data += std::string(kStrips * kStripBytes, '\x40');
  std::vector<Entry> withCounts = entries;
  withCounts.back().value = at + 4 * kStrips;
  TempDir dir;
  dir.write("cut.tif", testimages::handTiff(withCounts, data));
  for (const char* threads : {"1", "2", "8"}) {
    SCOPED_TRACE(std::string("-threads ") + threads);
    const RunResult r = testsupport::run(FILMSCAN_EXE, {"cut.tif", "-threads", threads, "-o", "out.raw"},
                                         dir.path());
    EXPECT_EQ(r.status, -3) << r.out;
    EXPECT_NE(r.out.find("Image cut.tif cannot be read, libtiff reports: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("scanline 6"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Writing raw"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.raw")));
  }
}

TEST(FilmscanThreads, ThreadCountsBelowOneOrNotWholeShowTheUsage) {
  TempDir dir;
  Made made = libraryImage(dir, Format::tiff, Layout::grey, 8, 1, 0, 4, 4);
  for (const char* bad : {"0", "-2", "x", "1.5", "2147483648", ""}) {
    SCOPED_TRACE(std::string("-threads '") + bad + "'");
    const RunResult r = testsupport::run(FILMSCAN_EXE, {made.file, "-threads", bad}, dir.path());
    EXPECT_EQ(r.status, -1);
    EXPECT_NE(r.out.find("entered invalid number of threads (1 or more)\nConverts a scan"), std::string::npos)
        << r.out;
  }
}

}  // namespace
