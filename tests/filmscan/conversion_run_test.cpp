// filmscan run as a user runs it on every kind of image it reads: the raw
// it writes must hold, byte for byte, what the formulas of the formats give
// for the stored samples, for every channel, with and without crop and
// invert.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "run.h"
#include "test_images.h"

namespace {

using testimages::Format;
using testimages::Layout;
using testimages::Pixels;

// The rows of kKinds fill this by position, so the field order is part of the table: a new field
// belongs at the end with a default, or the existing rows change meaning.
struct Kind {
  std::string name;
  Format format;
  Layout::Colour colour;
  int bits;
  // TIFF compression tag value: 1 is uncompressed, 5 is LZW, 8 is Deflate.
  int compression = 1;
  bool whiteIsZero = false;
  bool interlaced = false;
  int tile = 0;  // TIFF tiles of tile x tile pixels, on a 40 x 35 image
  bool planes = false;  // TIFF samples in separate planes
  int mapBits = 16;     // TIFF palette: the bits its 16-bit colour map's values use
};

// GoogleTest finds this overload through the argument's type and prints the name in failure
// messages in place of a dump of the object's bytes.
void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

// Palette falls to the default along with grey: a palette pixel stores one index, not three
// colours.
int samplesOf(Layout::Colour c) {
  switch (c) {
    case Layout::greyAlpha: return 2;
    case Layout::rgb: return 3;
    case Layout::rgba: return 4;
    default: return 1;
  }
}

// Indexed by the enumerator's value, so the strings must stay in the order in which Layout::Colour
// declares its values. They are the words expected in the program's report.
const char* kindName(Layout::Colour c) {
  static const char* const kNames[] = {"grey", "grey with alpha", "RGB", "RGBA", "palette"};
  return kNames[c];
}

// Each row becomes one test. GoogleTest needs the names to be unique and made of letters, digits
// or underscores. Rows that set a late field must spell out the defaults before it, as the tiled
// ones do with "false, false".
const std::vector<Kind> kKinds = {
    {"TiffGrey1", Format::tiff, Layout::grey, 1},
    {"TiffGrey4", Format::tiff, Layout::grey, 4},
    {"TiffGrey8", Format::tiff, Layout::grey, 8},
    {"TiffGrey16", Format::tiff, Layout::grey, 16},
    {"TiffGreyWhiteIsZero8", Format::tiff, Layout::grey, 8, 1, true},
    {"TiffGreyWhiteIsZero16", Format::tiff, Layout::grey, 16, 1, true},
    {"TiffGreyAlpha8", Format::tiff, Layout::greyAlpha, 8},
    {"TiffRgb8", Format::tiff, Layout::rgb, 8},
    {"TiffRgb16", Format::tiff, Layout::rgb, 16},
    {"TiffRgb16Lzw", Format::tiff, Layout::rgb, 16, 5},
    {"TiffRgb8Deflate", Format::tiff, Layout::rgb, 8, 8},
    {"TiffRgba8", Format::tiff, Layout::rgba, 8},
    {"TiffRgba16", Format::tiff, Layout::rgba, 16},
    {"TiffPalette8", Format::tiff, Layout::palette, 8},
    {"TiffPalette4Lzw", Format::tiff, Layout::palette, 4, 5},
    {"TiffRgb16LzwTiled", Format::tiff, Layout::rgb, 16, 5, false, false, 16},
    {"TiffGrey4Tiled", Format::tiff, Layout::grey, 4, 1, false, false, 16},
    {"TiffPalette8Tiled", Format::tiff, Layout::palette, 8, 1, false, false, 32},
    {"TiffPalette8Of8BitValues", Format::tiff, Layout::palette, 8, 1, false, false, 0, false, 8},
    {"TiffPalette4Of8BitValuesLzw", Format::tiff, Layout::palette, 4, 5, false, false, 0, false, 8},
    {"TiffRgb16Planes", Format::tiff, Layout::rgb, 16, 1, false, false, 0, true},
    {"TiffRgba8PlanesLzw", Format::tiff, Layout::rgba, 8, 5, false, false, 0, true},
    {"TiffGreyAlpha16Planes", Format::tiff, Layout::greyAlpha, 16, 1, false, false, 0, true},
    {"PngGrey1", Format::png, Layout::grey, 1},
    {"PngGrey2", Format::png, Layout::grey, 2},
    {"PngGrey4", Format::png, Layout::grey, 4},
    {"PngGrey8", Format::png, Layout::grey, 8},
    {"PngGrey16", Format::png, Layout::grey, 16},
    {"PngGreyAlpha8", Format::png, Layout::greyAlpha, 8},
    {"PngGreyAlpha16", Format::png, Layout::greyAlpha, 16},
    {"PngRgb8", Format::png, Layout::rgb, 8},
    {"PngRgb16", Format::png, Layout::rgb, 16},
    {"PngRgba8", Format::png, Layout::rgba, 8},
    {"PngRgba16", Format::png, Layout::rgba, 16},
    {"PngPalette8", Format::png, Layout::palette, 8},
    {"PngPalette2", Format::png, Layout::palette, 2},
    {"PngRgb8Interlaced", Format::png, Layout::rgb, 8, 1, false, true},
    {"PngGrey16Interlaced", Format::png, Layout::grey, 16, 1, false, true},
};

struct Choice {
  std::string channel;  // empty: the default
  bool crop;
  bool invert;
};

class EveryKind : public ::testing::TestWithParam<Kind> {};

// One image is written per kind, then the program runs on it once for each choice, and its exit
// status, error output, raw file and report are checked.
TEST_P(EveryKind, RawHoldsTheIndependentConversion) {
  const Kind& k = GetParam();
  // 9 x 6: an odd width, so packed rows of fewer than 8 bits end in padding;
  // tiled, 40 x 35, so that tiles stand past the right and bottom edges.
  const int width = k.tile > 0 ? 40 : 9, height = k.tile > 0 ? 35 : 6;
  const Pixels pixels = testimages::pattern(width, height, samplesOf(k.colour), k.bits,
                                            977u + static_cast<unsigned>(k.bits));
  Layout layout;
  layout.format = k.format;
  layout.colour = k.colour;
  layout.compression = k.compression;
  layout.whiteIsZero = k.whiteIsZero;
  layout.interlaced = k.interlaced;
  layout.tile = k.tile;
  layout.planes = k.planes;
  // PNG palette entries have 8 bits per colour by the format, so mapBits counts for TIFF alone.
  if (k.colour == Layout::palette) testimages::fillPalette(layout, k.bits, k.format == Format::tiff ? k.mapBits : 8, 31u);
  testsupport::TempDir dir;
  const std::string name = k.format == Format::tiff ? "scan.tif" : "scan.png";
  ASSERT_TRUE(testimages::write(dir.file(name), pixels, layout));

  const std::vector<Choice> choices = {{"", false, false},        {"grey", false, false},
                                       {"red", false, false},     {"green", false, false},
                                       {"blue", false, false},    {"luminance", false, false},
                                       {"green", true, true},     {"luminance", true, false},
                                       {"red", false, true}};
  for (const Choice& c : choices) {
    SCOPED_TRACE("channel '" + c.channel + "'" + (c.crop ? " crop" : "") + (c.invert ? " invert" : ""));
    // The names are relative because the program is run with the temporary directory's path; the
    // report is later expected to repeat "out.raw" exactly so.
    std::vector<std::string> args{name, "-o", "out.raw"};
    if (!c.channel.empty()) args.insert(args.end(), {"-channel", c.channel});
    // Column 2, row 1, 6 x 4: inner rows and columns, not the corners.
    const int x0 = c.crop ? 2 : 0, y0 = c.crop ? 1 : 0, w = c.crop ? 6 : width, h = c.crop ? 4 : height;
    if (c.crop) args.insert(args.end(), {"-crop", "2", "1", "6", "4"});
    if (c.invert) args.push_back("-invert");
    const testsupport::RunResult r = testsupport::run(FILMSCAN_EXE, args, dir.path());
    // A failed run must end the test here: out.raw is shared by all choices, and the one left by
    // the previous choice would otherwise be compared.
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    // The default and "grey" are both expected to give luminance.
    const std::string channel = c.channel.empty() || c.channel == "grey" ? "luminance" : c.channel;
    std::string want;
    // The raw is one byte per pixel, row by row, with no header. A full 9 x 6 image gives 54
    // bytes; the crop gives 24, starting with column 2 of row 1.
    for (int row = y0; row < y0 + h; ++row)
      for (int col = x0; col < x0 + w; ++col) {
        // Row and column count from the corner of the whole image, even with a crop.
        const int v = testimages::expected(pixels, layout, channel, row, col);
        // Inversion acts on the final 8-bit value, so 10 becomes 245.
        want.push_back(static_cast<char>(c.invert ? 255 - v : v));
      }
    EXPECT_EQ(dir.read("out.raw"), want);
    // The report gives the size of the whole image even when cropping, for example "image : 9 x 6
    // pixels, RGB, 16 bits per sample (TIFF)".
    const std::string image = "image : " + std::to_string(width) + " x " + std::to_string(height) + " pixels, " + std::string(kindName(k.colour)) + ", " +
                              std::to_string(k.bits) + (k.bits == 1 ? " bit" : " bits") + " per sample (" +
                              (k.format == Format::tiff ? "TIFF" : "PNG") + ")\n";
    EXPECT_NE(r.out.find(image), std::string::npos) << r.out;
    // For a grey image, with or without alpha, the report must say so whichever channel was asked
    // for, even "red". For the others it names the channel used, so the default shows as
    // "luminance".
    const bool grey = k.colour == Layout::grey || k.colour == Layout::greyAlpha;
    const std::string used = grey ? "grey (the image is grey)" : channel;
    EXPECT_NE(r.out.find("channel used : " + used + "\n"), std::string::npos) << r.out;
    // Unlike the image line, this one carries the size of the raw, so a crop must show "-res 6 4".
    EXPECT_NE(r.out.find("rawgrid out.raw -res " + std::to_string(w) + " " + std::to_string(h) + "\n"),
              std::string::npos)
        << r.out;
  }
}

// The lambda puts the kind's name in the test's name in place of an index, so that one kind can be
// picked with a filter such as *TiffGrey4Tiled.
INSTANTIATE_TEST_SUITE_P(Kinds, EveryKind, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& p) { return p.param.name; });

}  // namespace
