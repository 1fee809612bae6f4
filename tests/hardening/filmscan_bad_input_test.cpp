// Bad images against filmscan, as a user or a broken scanner would give
// them: empty, foreign and damaged files, files cut at every byte, headers
// with huge or zero sizes, strip tables that point past the data, JPEGs
// cut short or garbled. Every run
// must end by itself with one of filmscan's statuses and its line, with
// nothing on standard error (where the sanitizers report), and must leave
// the input as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run.h"
#include "test_images.h"
#include "test_jpeg.h"

namespace {

using testimages::Entry;
using testimages::handPng;
using testimages::handTiff;
using testimages::kData;

// filmscan's statuses and a part of the last line each one prints (any one
// of the alternatives).
const std::map<int, std::vector<std::string>> kLastLines = {
    {0, {"rawgrid "}},
    {-1, {"  -patch "}},
    {-3, {"cannot be read, libtiff reports: ", "cannot be read, libpng reports: ",
          "cannot be read, libjpeg reports: ", "is neither a TIFF, a PNG nor a JPEG image",
          ", which is not read: ", " has no pixels ", " has a damaged colour map (ColorMap): "}},
    {-4, {"more than 30000 a side", "Not enough memory "}},
    {-5, {" reaches outside the ", ", so there is no page "}},
    {-6, {"fewer than two", " are all at pressure "}},
    {-13, {"Failure opening file "}},
    {-15, {"Failure writing file "}}};

struct BadImage {
  std::string name;
  std::string content;       // the file "scan" holds
  int status;
  std::string message = "";  // printed with that status
  std::vector<std::string> more = {};  // options behind "scan"
};

void PrintTo(const BadImage& c, std::ostream* os) { *os << c.name; }

// The grey entries with the tag `tag` set to `value` (or added).
std::vector<Entry> greyWith(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value,
                            std::uint32_t width = 3, std::uint32_t height = 2) {
  std::vector<Entry> entries = testimages::greyEntries(width, height, width * height);
  for (Entry& e : entries)
    if (e.tag == tag) {
      e = {tag, type, count, value};
      return entries;
    }
  entries.push_back({tag, type, count, value});
  return entries;
}

const std::string kSix = "\x10\x20\x30\x40\x50\x60";

// A 3 x 2 grey image of `bits` per sample whose SampleFormat tag says
// `format` (1 unsigned, 2 signed, 3 floating point, 4 undefined).
std::string greyOfSampleFormat(std::uint16_t bits, std::uint32_t format) {
  std::vector<Entry> entries = testimages::greyEntries(3, 2, 6u * bits / 8u);
  for (Entry& e : entries)
    if (e.tag == 258) e.value = bits;
  entries.push_back({339, 3, 1, format});
  return handTiff(entries, bits == 8 ? kSix : kSix + kSix);
}

std::string pngRows(int rows, int bytesPerRow) {
  std::string s;
  for (int r = 0; r < rows; ++r) s += '\0' + std::string(static_cast<std::size_t>(bytesPerRow), '\x80');
  return s;
}

// A 3 x 2 grey image in one 16 x 16 tile of `tileBytes` bytes, with tile
// sides `side`.
std::string tiled(std::uint32_t side, std::uint32_t offset, std::uint32_t tileBytes) {
  const std::vector<Entry> entries = {{256, 4, 1, 3},      {257, 4, 1, 2},      {258, 3, 1, 8},
                                      {259, 3, 1, 1},      {262, 3, 1, 1},      {277, 3, 1, 1},
                                      {322, 4, 1, side},   {323, 4, 1, side},   {324, 4, 1, offset},
                                      {325, 4, 1, tileBytes}};
  std::string tile(256, '\x40');
  tile[0] = '\x10';
  return handTiff(entries, tile);
}

// A 3 x 2 RGB image in separate planes: three strips of the given byte
// counts, their tables and pixels behind the directory. `strips` entries
// in the tables (3 for a sound file); plane s holds 0x01 + 16 s onwards.
std::string planes(std::uint32_t strips, const std::vector<std::uint32_t>& counts) {
  const std::size_t n = 11;
  const std::uint32_t at = testimages::handTiffDataAt(n);
  const std::uint32_t pixels = at + 24;
  const std::vector<Entry> entries = {{256, 4, 1, 3},      {257, 4, 1, 2},     {258, 3, 1, 8},
                                      {259, 3, 1, 1},      {262, 3, 1, 2},     {273, 4, strips, at},
                                      {277, 3, 1, 3},      {278, 4, 1, 2},     {279, 4, strips, at + 12},
                                      {284, 3, 1, 2},      {296, 3, 1, 2}};
  std::string data;
  auto put = [&](std::uint32_t v) {
    for (int b = 0; b < 4; ++b) data.push_back(static_cast<char>((v >> (8 * b)) & 0xff));
  };
  for (std::uint32_t s = 0; s < 3; ++s) put(pixels + 6 * s);
  for (std::uint32_t c : counts) put(c);
  data += std::string("\x01\x02\x03\x04\x05\x06" "\x11\x12\x13\x14\x15\x16" "\x21\x22\x23\x24\x25\x26", 18);
  return handTiff(entries, data);
}

std::string jpeg(const testjpeg::Layout& layout = {}, int samples = 3, int width = 37, int height = 21) {
  return testjpeg::write(testimages::pattern(width, height, samples, 8, 6u), layout);
}

// `bytes` with the sizes in its frame header (SOF0, or SOF2 of a
// progressive file) replaced.
std::string sized(std::string bytes, unsigned width, unsigned height) {
  std::size_t at = bytes.find("\xff\xc0");
  if (at == std::string::npos) at = bytes.find("\xff\xc2");
  if (at == std::string::npos) return "";
  bytes[at + 5] = static_cast<char>(height >> 8);
  bytes[at + 6] = static_cast<char>(height & 0xff);
  bytes[at + 7] = static_cast<char>(width >> 8);
  bytes[at + 8] = static_cast<char>(width & 0xff);
  return bytes;
}

// `bytes` with 20 bytes of its first scan, 40 behind its header, made into
// marker codes, as a damaged transfer leaves them.
std::string garbled(std::string bytes) {
  const std::size_t scan = bytes.find("\xff\xda");
  for (std::size_t k = scan + 40; k < scan + 60 && k < bytes.size(); ++k)
    bytes[k] = static_cast<char>(k % 2 == 0 ? 0xff : 0xd3);
  return bytes;
}

std::vector<BadImage> cases() {
  const std::string tooLarge = "more than 30000 a side or 268435456 in all: scan at a lower resolution";
  return {
      {"Empty", "", -3,
       "File scan is neither a TIFF, a PNG nor a JPEG image: save the scan as TIFF, PNG or JPEG\n"},
      {"Text", "P5 3 2 255\n", -3, "is neither a TIFF, a PNG nor a JPEG image"},
      {"TiffHeaderOnly", std::string("II*\0", 4), -3, "Image scan cannot be read, libtiff reports: "},
      {"TiffDirectoryPastTheEnd", std::string("II*\0\xff\xff\0\0", 8), -3,
       "Image scan cannot be read, libtiff reports: "},
      {"PngSignatureOnly", "\x89PNG\r\n\x1a\n", -3, "Image scan cannot be read, libpng reports: "},
      {"HandTiffIsRead", handTiff(testimages::greyEntries(3, 2, 6), kSix), 0, "values written : 16 to 96\n"},
      {"TiffWiderThanTheLimit", handTiff(greyWith(256, 4, 1, 30001), kSix), -4,
       "Image scan is 30001 x 2 pixels, " + tooLarge},
      {"TiffOfTheLargestWidth", handTiff(greyWith(256, 4, 1, 0xfffffffeu), kSix), -4,
       "Image scan is 4294967294 x 2 pixels, " + tooLarge},
      {"TiffOfTooManyPixels", handTiff(greyWith(257, 4, 1, 16385, 16384), kSix), -4,
       "Image scan is 16384 x 16385 pixels, " + tooLarge},
      {"TiffOfZeroHeight", handTiff(greyWith(257, 4, 1, 0), kSix), -3},
      // libtiff mends a byte count past the end of the file from the file's size.
      {"TiffStripLongerThanTheFile", handTiff(greyWith(279, 4, 1, 100000), kSix), 0,
       "values written : 16 to 96\n"},
      {"TiffStripPastTheEnd", handTiff(greyWith(273, 4, 1, 5000), kSix), -3,
       "Image scan cannot be read, libtiff reports: "},
      // A byte count of 0 is estimated from the file, as libtiff does.
      {"TiffStripOfNoBytes", handTiff(greyWith(279, 4, 1, 0), kSix), 0, "values written : 16 to 96\n"},
      // One strip of one row each, but the table holds one entry for two rows.
      {"TiffFewerStripsThanRows", handTiff(greyWith(278, 4, 1, 1), kSix), -3,
       "libtiff reports: TIFFFillStrip: Invalid strip byte count 0, strip 1"},
      {"TiffStripTableOfMillionsOfEntries", handTiff(greyWith(273, 4, 4000000, 8), kSix), -3,
       "Image scan cannot be read, libtiff reports: "},
      {"TiffOfManySamplesPerPixel", handTiff(greyWith(277, 3, 1, 65535), kSix), -3,
       "Image scan is of more than 16 samples per pixel, which is not read: "},
      {"TiffOf64BitSamples", handTiff(greyWith(258, 3, 1, 64), kSix), -3,
       "Image scan is grey of an odd bit depth, which is not read: "},
      {"TiffOfUnsignedSamplesSaidSoIsRead", greyOfSampleFormat(8, 1), 0, "values written : 16 to 96\n"},
      {"TiffOfSignedSamples", greyOfSampleFormat(8, 2), -3,
       "Image scan is of samples that are no unsigned integers, which is not read: "},
      {"TiffOfSigned16BitSamples", greyOfSampleFormat(16, 2), -3,
       "Image scan is of samples that are no unsigned integers, which is not read: "},
      {"TiffOfFloatingPointSamples", greyOfSampleFormat(16, 3), -3,
       "Image scan is of samples that are no unsigned integers, which is not read: "},
      {"TiffOfUndefinedSamples", greyOfSampleFormat(8, 4), -3,
       "Image scan is of samples that are no unsigned integers, which is not read: "},
      {"TiffWithoutColourKind", handTiff([] {
         std::vector<Entry> e = testimages::greyEntries(3, 2, 6);
         e.erase(e.begin() + 4);
         return e;
       }(), kSix), -3, "Image scan is an image without a colour kind"},
      {"TiffOfUnknownCompression", handTiff(greyWith(259, 3, 1, 60000), kSix), -3},
      {"TiffLzwOfGarbage", handTiff(greyWith(259, 3, 1, 5), kSix), -3},
      {"TiledIsRead", tiled(16, kData, 256), 0, "values written : 16 to 64\n"},
      {"TiledOfHugeTiles", tiled(1u << 30, kData, 256), -3},
      {"TiledOfTilesOfNoSize", tiled(0, kData, 256), -3},
      {"TiledWithTilePastTheEnd", tiled(16, 100000, 256), -3, "Image scan cannot be read, libtiff reports: "},
      {"TiledWithTileShorterThanItsBytes", tiled(16, kData, 100), -3,
       "Image scan cannot be read, libtiff reports: "},
      {"PlanesAreRead", planes(3, {6, 6, 6}), 0, "values written : 17 to 22\n", {"-channel", "green"}},
      // libtiff mends strip tables that do not fit the image from its size:
      // a table of one entry for three planes reads the other two from
      // where libtiff guesses them, with no error.
      {"PlanesWithAStripTableTooShort", planes(1, {6, 6, 6}), 0, "rawgrid out.raw -res 3 2\n",
       {"-channel", "green"}},
      {"PlanesWithAStripCountTooSmall", planes(3, {6, 6, 2}), 0, "values written : 33 to 38\n",
       {"-channel", "blue"}},
      {"PlanesWithTheLastPlaneCut", planes(3, {6, 6, 6}).substr(0, testimages::handTiffDataAt(11) + 24 + 14), -3,
       "Image scan cannot be read, libtiff reports: "},
      {"PngWiderThanTheLimit", handPng(30001, 1, 8, 0, pngRows(1, 30001)), -4,
       "Image scan is 30001 x 1 pixels, " + tooLarge},
      {"PngOfTheLargestWidth", handPng(0x7fffffffu, 1, 8, 0, pngRows(1, 1)), -4,
       "Image scan is 2147483647 x 1 pixels, " + tooLarge},
      {"PngOfTooManyPixels", handPng(16385, 16384, 8, 0, pngRows(1, 10)), -4,
       "Image scan is 16385 x 16384 pixels, " + tooLarge},
      {"PngOfZeroWidth", handPng(0, 1, 8, 0, ""), -3,
       "Image scan has no pixels (0 x 1): scan it again and save the whole scan\n"},
      {"PngOfFewerRowsThanItsHeight", handPng(4, 3, 8, 0, pngRows(2, 4)), -3,
       "Image scan cannot be read, libpng reports: "},
      {"PngOfAnOddBitDepth", handPng(4, 3, 7, 0, pngRows(3, 4)), -3},
      {"PngOfAnUnknownColourType", handPng(4, 3, 8, 5, pngRows(3, 4)), -3},
      {"PngPaletteWithoutPalette", handPng(4, 3, 8, 3, pngRows(3, 4)), -3},
      {"PngOfBadFilterBytes", handPng(4, 1, 8, 0, "\x09\x01\x02\x03\x04"), -3},
      {"ValidPngIsRead", handPng(4, 3, 8, 0, pngRows(3, 4)), 0, "values written : 128 to 128\n"},
      {"JpegIsRead", jpeg(), 0, "raw written to file : out.raw (777 bytes"},
      {"JpegCutInItsScan", jpeg().substr(0, 1000), -3,
       "Image scan cannot be read, libjpeg reports: Premature end of JPEG file; save the scan again"},
      // Every row decodes; the end of the image is what is missing.
      {"JpegWithoutItsEndMarker", jpeg().substr(0, jpeg().size() - 2), -3,
       "libjpeg reports: Premature end of JPEG file;"},
      {"JpegWithMarkersInItsScan", garbled(jpeg()), -3, "libjpeg reports: Corrupt JPEG data: "},
      {"JpegOfTheLargestDeclaredSize", sized(jpeg(), 65535, 65535), -4,
       "Image scan is 65535 x 65535 pixels, " + tooLarge},
      {"JpegWiderThanTheLimit", sized(jpeg(), 30001, 16), -4, "Image scan is 30001 x 16 pixels, " + tooLarge},
      {"JpegOfZeroHeight", sized(jpeg(), 37, 0), -3,
       "Image scan has no pixels (37 x 0): scan it again and save the whole scan\n"},
      {"JpegMarkersOnly", std::string("\xff\xd8\xff\xd9", 4), -3, "Image scan cannot be read, libjpeg reports: "},
      {"JpegCmyk", jpeg({}, 4), -3,
       "Image scan is CMYK, which is not read: save the scan as grey or RGB (colour) JPEG, TIFF or PNG\n"},
      {"JpegPageTwo", jpeg(), -5, "Image scan holds 1 page, so there is no page 2: leave out -page\n",
       {"-page", "2"}},
      {"OutputIsTheInput", handPng(4, 3, 8, 0, pngRows(3, 4)), -13, "Failure opening file ./scan\n",
       {"-o", "./scan"}},
      {"OutputOnAFullDisk", handPng(4, 3, 8, 0, pngRows(3, 4)), -15, "Failure writing file /dev/full",
       {"-o", "/dev/full"}},
  };
}

// Runs filmscan on `content` and checks what every bad input must show;
// `raw`, when given, receives the raw written (empty for none).
testsupport::RunResult runOn(const std::string& content, const std::vector<std::string>& more,
                             std::string* raw = nullptr) {
  testsupport::TempDir dir;
  dir.write("scan", content);
  std::vector<std::string> args{"scan", "-o", "out.raw"};
  args.insert(args.end(), more.begin(), more.end());
  testsupport::RunResult r = testsupport::run(FILMSCAN_EXE, args, dir.path(), "", 60);
  EXPECT_FALSE(r.signaled) << "ended by a signal or a timeout";
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.read("scan"), content) << "the input changed";
  const auto line = kLastLines.find(r.status);
  if (line == kLastLines.end()) {
    ADD_FAILURE() << "status " << r.status << " is none of filmscan's\n" << r.out;
  } else {
    bool found = false;
    for (const std::string& part : line->second) found = found || r.out.find(part) != std::string::npos;
    EXPECT_TRUE(found) << r.out;
  }
  if (r.status != 0 && r.status != -15) {
    EXPECT_FALSE(dir.exists("out.raw")) << "a failed run left a raw";
  }
  if (raw != nullptr) *raw = dir.exists("out.raw") ? dir.read("out.raw") : "";
  return r;
}

class FilmscanBadImage : public ::testing::TestWithParam<BadImage> {};

TEST_P(FilmscanBadImage, EndsWithItsStatusAndLine) {
  const BadImage& c = GetParam();
  const testsupport::RunResult r = runOn(c.content, c.more);
  EXPECT_EQ(r.status, c.status) << r.out;
  EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Table, FilmscanBadImage, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<BadImage>& p) { return p.param.name; });

// A header within the limits whose pixels do not fit the memory there is:
// one line and -4, never an abort. Plain build only: the sanitizers'
// operator new reports a failed allocation instead of throwing.
TEST(FilmscanBadImage, ThatDoesNotFitTheMemoryIsRefused) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' operator new reports a failed allocation instead of throwing";
#else
  testsupport::RunOptions small;
  small.addressSpaceBytes = 200L << 20;
  for (const std::string& image : {handPng(16384, 16384, 8, 0, pngRows(1, 16384)),
                                   handTiff(greyWith(257, 4, 1, 16384, 16384), kSix),
                                   sized(jpeg(), 16384, 16384)}) {
    testsupport::TempDir dir;
    dir.write("scan", image);
    const testsupport::RunResult r = testsupport::run(FILMSCAN_EXE, {"scan"}, dir.path(), "", 60, small);
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, -4) << r.out;
    EXPECT_NE(r.out.find("Not enough memory for image scan of 16384 x 16384 pixels: crop it in the scanner\n"),
              std::string::npos)
        << r.out;
  }
  // A progressive JPEG holds all its blocks while its scans come in: it is
  // libjpeg that runs out, before the pixels are allocated.
  testjpeg::Layout progressive;
  progressive.progressive = true;
  testsupport::TempDir dir;
  dir.write("scan", sized(jpeg(progressive), 16384, 16384));
  const testsupport::RunResult r = testsupport::run(FILMSCAN_EXE, {"scan"}, dir.path(), "", 60, small);
  EXPECT_FALSE(r.signaled);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, -4) << r.out;
  EXPECT_NE(r.out.find("Not enough memory to decode image scan of 16384 x 16384 pixels: save it as baseline "
                       "(not progressive) JPEG or crop it in the scanner\n"),
            std::string::npos)
      << r.out;
#endif
}

// Real images of several kinds cut behind every byte: each cut file ends
// with a status of the list, never a crash, and a cut that converts writes
// the same raw as the whole file; the whole file converts.
std::string written(const testimages::Layout& layout, int samples, int bits) {
  testsupport::TempDir dir;
  const testimages::Pixels p = testimages::pattern(7, 5, samples, bits, 5u);
  if (!testimages::write(dir.file("image"), p, layout)) return "";
  return dir.read("image");
}

// A palette TIFF written by libtiff, which puts the colour map behind the
// pixels and the directory (where a cut copy loses it first).
std::string paletteTiff(int bits, int compression = 1, const char* mode = "w") {
  testimages::Layout layout;
  layout.colour = testimages::Layout::palette;
  layout.compression = compression;
  layout.tiffMode = mode;
  testimages::fillPalette(layout, bits, 16, 7u);
  return written(layout, 1, bits);
}

TEST(FilmscanCutImage, EveryCutEndsWithAStatusOfTheList) {
  testimages::Layout lzw;
  lzw.colour = testimages::Layout::rgb;
  lzw.compression = 5;
  testimages::Layout deflate = lzw;
  deflate.compression = 8;
  testimages::Layout png;
  png.format = testimages::Format::png;
  png.colour = testimages::Layout::rgba;
  testimages::Layout interlaced = png;
  interlaced.interlaced = true;
  testjpeg::Layout jpegLayout;
  jpegLayout.progressive = true;
  jpegLayout.restartRows = 1;
  const std::vector<std::pair<std::string, std::string>> images = {
      {"JpegGreyProgressiveWithRestartMarkers", jpeg(jpegLayout, 1, 9, 17)},
      {"TiffRgb16Lzw", written(lzw, 3, 16)},
      {"TiffRgb8Deflate", written(deflate, 3, 8)},
      {"PngRgba16", written(png, 4, 16)},
      {"PngRgba8Interlaced", written(interlaced, 4, 8)},
      {"TiffPalette8", paletteTiff(8)},
      {"TiffPalette4Lzw", paletteTiff(4, 5)}};
  for (const auto& [name, bytes] : images) {
    ASSERT_FALSE(bytes.empty()) << name;
    std::string whole;
    ASSERT_EQ(runOn(bytes, {}, &whole).status, 0) << name;
    std::map<int, int> statuses;
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
      SCOPED_TRACE(name + " cut at " + std::to_string(cut) + " of " + std::to_string(bytes.size()));
      std::string raw;
      const int status = runOn(bytes.substr(0, cut), {}, &raw).status;
      ++statuses[status];
      if (status == 0) {
        EXPECT_EQ(raw, whole) << "a cut file converted to other values";
      }
      if (HasFailure()) return;
    }
    std::printf("%s: %zu cuts,", name.c_str(), bytes.size() + 1);
    for (const auto& [status, count] : statuses) std::printf(" %d x status %d", count, status);
    std::printf("\n");
  }
}

// Where the entry of `tag` starts in the first directory of `bytes` (a
// little-endian TIFF, as libtiff and handTiff write it); npos for none.
std::size_t entryOf(const std::string& bytes, std::uint16_t tag) {
  auto get = [&](std::size_t at, std::size_t size) {
    std::uint32_t v = 0;
    for (std::size_t b = 0; b < size; ++b) v |= std::uint32_t{static_cast<unsigned char>(bytes[at + b])} << (8 * b);
    return v;
  };
  const std::size_t dir = get(4, 4);
  for (std::size_t i = 0, n = get(dir, 2); i < n; ++i)
    if (get(dir + 2 + 12 * i, 2) == tag) return dir + 2 + 12 * i;
  return std::string::npos;
}

void put32(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (std::size_t b = 0; b < 4; ++b) bytes[at + b] = static_cast<char>((v >> (8 * b)) & 0xff);
}

// `bytes` with the type and count of its colour map entry replaced.
std::string mapEntry(std::string bytes, std::uint16_t type, std::uint32_t count) {
  const std::size_t at = entryOf(bytes, 320);
  if (at == std::string::npos) return "";
  bytes[at + 2] = static_cast<char>(type);
  bytes[at + 3] = '\0';
  put32(bytes, at + 4, count);
  return bytes;
}

// A colour map libtiff cannot take in full: it reads the image as grey and
// only warns, so the palette indexes would pass for film values.
TEST(FilmscanBadImage, DamagedColourMapIsRefused) {
  const std::string good = paletteTiff(8);
  const std::string damaged =
      "Image scan has a damaged colour map (ColorMap): libtiff cannot read all of its entries, so "
      "its pixels have no values; save the scan again and check that the file is complete\n";
  struct Map {
    const char* name;
    std::uint16_t type;
    std::uint32_t count;  // 3 x 256 for a sound 8-bit map
  };
  for (const Map& m : {Map{"CountZero", 3, 0}, Map{"CountThree", 3, 3}, Map{"CountOfA4BitMap", 3, 48},
                       Map{"OneEntryShort", 3, 767}, Map{"OneEntryOver", 3, 769}, Map{"OfLongs", 4, 768}}) {
    SCOPED_TRACE(m.name);
    const std::string bytes = mapEntry(good, m.type, m.count);
    ASSERT_FALSE(bytes.empty()) << "no colour map entry";
    const testsupport::RunResult r = runOn(bytes, {});
    EXPECT_EQ(r.status, -3) << r.out;
    EXPECT_NE(r.out.find(damaged), std::string::npos) << r.out;
  }
  // The map cut in its middle, as an interrupted copy leaves it.
  const testsupport::RunResult r = runOn(good.substr(0, good.size() - 700), {});
  EXPECT_EQ(r.status, -3) << r.out;
  EXPECT_NE(r.out.find(damaged), std::string::npos) << r.out;
}

// The stored directory is read in each byte order and in BigTIFF: a sound
// palette converts as in the host's order, a cut map is refused.
TEST(FilmscanBadImage, DamagedColourMapIsRefusedInEveryLayout) {
  std::string expected;
  ASSERT_EQ(runOn(paletteTiff(8), {}, &expected).status, 0);
  for (const char* mode : {"wb", "w8", "wb8"}) {
    SCOPED_TRACE(mode);
    const std::string good = paletteTiff(8, 1, mode);
    std::string raw;
    EXPECT_EQ(runOn(good, {}, &raw).status, 0);
    EXPECT_EQ(raw, expected);
    const testsupport::RunResult r = runOn(good.substr(0, good.size() - 700), {});
    EXPECT_EQ(r.status, -3) << r.out;
    EXPECT_NE(r.out.find("Image scan has a damaged colour map (ColorMap): "), std::string::npos) << r.out;
  }
}

// Declared sizes at and around the limits (30000 a side, 2^28 pixels in
// all), on each side and both, up to the largest each format can declare
// (2^32 - 1 for TIFF and PNG, 65535 for JPEG): refused by the header alone,
// before any pixel is decoded, so the data behind it need not match.
struct DeclaredSize {
  std::string format;
  std::uint64_t width, height;
};

void PrintTo(const DeclaredSize& c, std::ostream* os) { *os << c.format << " " << c.width << " x " << c.height; }

std::string declared(const DeclaredSize& c) {
  const auto w = static_cast<std::uint32_t>(c.width), h = static_cast<std::uint32_t>(c.height);
  const bool readable = c.width * c.height > 0 && c.width * c.height <= 30000;
  if (c.format == "TIFF") {
    if (!readable) {
      // Set afterwards: handTiff takes a value of kData (2^32 - 1) for the
      // data's offset.
      std::string bytes = handTiff(testimages::greyEntries(1, 1, 6), kSix);
      put32(bytes, entryOf(bytes, 256) + 8, w);
      put32(bytes, entryOf(bytes, 257) + 8, h);
      return bytes;
    }
    return handTiff(testimages::greyEntries(w, h, w * h), std::string(w * h, '\x80'));
  }
  if (c.format == "PNG") return handPng(w, h, 8, 0, readable ? pngRows(static_cast<int>(h), static_cast<int>(w)) : pngRows(1, 1));
  if (!readable) return sized(jpeg(), w, h);
  testimages::Pixels grey;
  grey.width = static_cast<int>(w);
  grey.height = static_cast<int>(h);
  grey.v.assign(w * h, 128u);
  return testjpeg::write(grey, {});
}

std::vector<DeclaredSize> declaredSizes() {
  std::vector<DeclaredSize> rows;
  const std::vector<std::uint64_t> sides = {0, 1, 30000, 30001, 65535, std::uint64_t{1} << 31, 0xffffffffu};
  for (const std::string format : {"TIFF", "PNG", "JPEG"})
    for (std::uint64_t v : sides) {
      if (format == "JPEG" && v > 65535) continue;
      rows.push_back({format, v, 1});
      if (v == 1) continue;
      rows.push_back({format, 1, v});
      rows.push_back({format, v, v});
    }
  return rows;
}

class FilmscanDeclaredSize : public ::testing::TestWithParam<DeclaredSize> {};

TEST_P(FilmscanDeclaredSize, EndsWithTheStatusOfItsSize) {
  const DeclaredSize& c = GetParam();
  const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
  int status = 0;
  std::string line = "values written : 128 to 128\n";
  if (c.width > 30000 || c.height > 30000 || c.width * c.height > (std::uint64_t{1} << 28)) {
    status = -4;
    line = "Image scan is " + size +
           " pixels, more than 30000 a side or 268435456 in all: scan at a lower resolution or a "
           "smaller area\n";
  } else if (c.width == 0 || c.height == 0) {
    status = -3;
    line = "Image scan has no pixels (" + size + "): scan it again and save the whole scan\n";
  }
  const testsupport::RunResult r = runOn(declared(c), {});
  EXPECT_EQ(r.status, status) << r.out;
  EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Table, FilmscanDeclaredSize, ::testing::ValuesIn(declaredSizes()),
                         [](const ::testing::TestParamInfo<DeclaredSize>& p) {
                           return p.param.format + std::to_string(p.param.width) + "x" +
                                  std::to_string(p.param.height);
                         });

}  // namespace
