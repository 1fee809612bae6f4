// filmscan under address-space limits (ulimit -v), from one at which the
// image's values cannot be had up to success and well beyond it, in steps
// small enough to land inside the libraries' buffers, the decoding threads
// and the later stages: every run ends 0 with the right raw, or -4 with one
// line "Not enough memory for ..." (or "to ...") as its last and no raw;
// never a signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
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

struct Case {
  std::string name;
  Format format;   // tiff or png; JPEG when `jpeg`
  bool jpeg = false;
  int compression = 1;
  int tile = 0;
  int width = 0, height = 0;
  std::vector<std::string> options;  // besides -o out.raw
  Layout::Colour colour = Layout::rgb;
  int bits = 16;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The crop of the options below: columns 10 to 4009, rows 2 to 17.
constexpr int kCropX = 10, kCropY = 2, kCropW = 4000, kCropH = 16;

// Rows of 180 kB (30000 pixels of 16-bit RGB): each buffer of a row or a
// strip is an allocation of its own that a step of the sweep can refuse.
const std::vector<Case> kCases = {
    {"StripsOnEightThreads", Format::tiff, false, 1, 0, 30000, 24, {"-threads", "8"}},
    {"LzwTilesOnEightThreads", Format::tiff, false, 5, 256, 1024, 768, {"-threads", "8"}},
    {"Png", Format::png, false, 1, 0, 30000, 24, {}},
    {"Jpeg", Format::tiff, true, 1, 0, 30000, 24, {}, Layout::rgb, 8},
    // The later stages too: the film's footprint (all but the last 10000
    // columns and 4 rows) and its mask, the raw's own bytes whitened off
    // the film, the figures written.
    {"StripsThroughEveryStage",
     Format::tiff,
     false,
     5,
     0,
     30000,
     24,
     {"-threads", "8", "-invert", "-footprint", "0", "0", "20000", "20", "-mask", "mask.raw", "-json",
      "f.json"}},
    // A crop narrower than the image: its rows gathered into slices.
    {"CropOfStrips", Format::tiff, false, 1, 0, 30000, 24, {"-threads", "8", "-crop", "10", "2", "4000", "16"}},
};

struct Input {
  std::string file;
  std::string raw;  // what a successful run writes
};

Input makeInput(const TempDir& dir, const Case& c, int width, int height) {
  const Pixels pixels = testimages::pattern(width, height, 3, c.bits, 733u);
  Layout layout;
  layout.colour = Layout::rgb;
  layout.format = c.format;
  layout.compression = c.compression;
  layout.tile = c.tile;
  Pixels values = pixels;  // what the values come from
  std::string file;
  if (c.jpeg) {
    file = "scan.jpg";
    const std::string bytes = testjpeg::write(pixels, {});
    dir.write(file, bytes);
    values = testjpeg::decode(bytes);
  } else {
    file = c.format == Format::png ? "scan.png" : "scan.tif";
    EXPECT_TRUE(testimages::write(dir.file(file), pixels, layout));
  }
  // The small image is taken whole: its rectangles are left out.
  auto has = [&](const char* option) {
    return width > kCropX + kCropW && std::find(c.options.begin(), c.options.end(), option) != c.options.end();
  };
  const bool cut = has("-crop"), footprint = has("-footprint");
  const int x0 = cut ? kCropX : 0, y0 = cut ? kCropY : 0;
  const int w = cut ? kCropW : width, h = cut ? kCropH : height;
  const bool invert = std::find(c.options.begin(), c.options.end(), "-invert") != c.options.end();
  std::string raw;
  for (int r = y0; r < y0 + h; ++r)
    for (int col = x0; col < x0 + w; ++col) {
      int v = testimages::expected(values, layout, "luminance", r, col);
      if (invert) v = 255 - v;
      // Off the footprint (columns from 20000, rows from 20): 255.
      if (footprint && (col >= 20000 || r >= 20)) v = 255;
      raw.push_back(static_cast<char>(v));
    }
  return {file, raw};
}

RunResult runLimited(const TempDir& dir, const std::vector<std::string>& args, long bytes) {
  testsupport::RunOptions o;
  o.addressSpaceBytes = bytes;
  return testsupport::run(FILMSCAN_EXE, args, dir.path(), "", 60, o);
}

// The text of the last line of `out`.
std::string lastLine(const std::string& out) {
  std::string s = out;
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s.substr(s.rfind('\n') + 1);
}

class UnderMemoryLimits : public ::testing::TestWithParam<Case> {};

TEST_P(UnderMemoryLimits, EveryLimitEndsZeroOrWithItsLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(JDT_FLOAT_CAST_BUILD)
  GTEST_SKIP() << "gcc plain build only: the sanitizers reserve their shadow memory beyond any such limit, and the clang build maps other libraries";
#else
  const Case& c = GetParam();
  // The floor: the least limit, in steps of 256 KiB, at which an image of
  // the same kind but of 16 x 16 pixels goes through.
  long floor = 4L << 20;
  {
    TempDir small;
    const Input tiny = makeInput(small, c, 16, 16);
    std::vector<std::string> args{tiny.file, "-o", "out.raw"};
    for (std::size_t i = 0; i < c.options.size(); ++i) {
      // The rectangles of the large image do not fit the small one.
      if (c.options[i] == "-crop" || c.options[i] == "-footprint") {
        i += 4;
        continue;
      }
      args.push_back(c.options[i]);
    }
    if (std::find(args.begin(), args.end(), "-mask") != args.end()) args.insert(args.end(), {"-footprint", "0", "0", "8", "8"});
    for (; floor < 256L << 20; floor += 256L << 10) {
      const RunResult r = runLimited(small, args, floor);
      if (!r.signaled && r.status == 0) break;
    }
    ASSERT_LT(floor, 256L << 20);
  }
  TempDir dir;
  const Input input = makeInput(dir, c, c.width, c.height);
  std::vector<std::string> args{input.file, "-o", "out.raw"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  constexpr long kFine = 16L << 10, kCoarse = 2L << 20;
  std::map<std::string, int> lines;  // each memory line's text up to its colon, and how often
  long success = 0;
  int failedLater = 0;
  // Fine steps up to the first success, then coarse ones far beyond it:
  // the decoding threads' stacks and handles fail there, one by one.
  for (long limit = floor; limit < floor + (192L << 20); limit += success == 0 ? kFine : kCoarse) {
    if (success != 0 && limit > success + (80L << 20)) break;
    SCOPED_TRACE(std::to_string(limit >> 10) + " KiB");
    const RunResult r = runLimited(dir, args, limit);
    ASSERT_FALSE(r.signaled) << r.out;
    EXPECT_EQ(r.err, "");
    if (r.status == 0) {
      if (success == 0) success = limit;
      EXPECT_EQ(dir.read("out.raw"), input.raw);
      std::filesystem::remove(dir.file("out.raw"));
      continue;
    }
    ASSERT_EQ(r.status, -4) << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.raw")));
    const std::string last = lastLine(r.out);
    // "for" what, or (the readers' older lines) "to" do what.
    EXPECT_TRUE(last.rfind("Not enough memory for ", 0) == 0 || last.rfind("Not enough memory to ", 0) == 0)
        << r.out;
    EXPECT_EQ(r.out.find("Not enough memory"), r.out.size() - last.size() - 1) << r.out;
    // Past the first success a run may still fail: more threads start
    // there, and the stacks of those that ended stay reserved for reuse.
    if (success != 0) ++failedLater;
    ++lines[last.substr(0, last.find(':'))];
  }
  ASSERT_NE(success, 0);
  std::printf("%s: limits from %ld KiB, the first success at %ld KiB, %d failures above it; the "
              "lines:\n",
              c.name.c_str(), floor >> 10, success >> 10, failedLater);
  for (const auto& [line, count] : lines) std::printf("  %d x %s\n", count, line.c_str());
  // At the floor not even the image's values could be had.
  EXPECT_FALSE(lines.empty());
#endif
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnderMemoryLimits, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return p.param.name; });

}  // namespace
