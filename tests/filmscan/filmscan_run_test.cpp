// filmscan run as a user runs it: the pixel size, the calibration fit, the
// command line and the safety of its output, checked on what it prints and
// writes and the status it ends with.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "run.h"
#include "test_images.h"

namespace {

using testimages::Format;
using testimages::Layout;
using testimages::Pixels;
using testsupport::RunResult;
using testsupport::TempDir;

// Runs the program with the test's own folder as working folder, so the tests can pass bare file
// names and look for the results through the same TempDir.
RunResult filmscan(const TempDir& dir, const std::vector<std::string>& args) {
  return testsupport::run(FILMSCAN_EXE, args, dir.path());
}

// A grey 8-bit image whose pixel (row, col) is value(row, col).
template <typename F>
Pixels greyImage(int width, int height, F value) {
  // The values go into v row by row from the top, one per pixel, the order in which the tests
  // later compare the raw's bytes. value must not return a negative number, because the cast to an
  // unsigned type would wrap it.
  Pixels p;
  p.width = width;
  p.height = height;
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) p.v.push_back(static_cast<std::uint32_t>(value(r, c)));
  return p;
}

// The layout is taken by value, so setting its format here leaves the caller's copy alone. A
// failed ASSERT_TRUE returns from this helper only; the calling test is marked failed but runs on.
void writeGrey(const TempDir& dir, const std::string& name, const Pixels& p, Layout l = {}) {
  // Only a name ending in .png gives a PNG; any other name, even one without an extension such as
  // noext, gives a TIFF. The size is tested first because size() - 4 would wrap on a shorter name.
  l.format = name.size() > 4 && name.substr(name.size() - 4) == ".png" ? Format::png : Format::tiff;
  ASSERT_TRUE(testimages::write(dir.file(name), p, l));
}

// The rows are 0 10 20 30, 40 50 60 70 and 80 90 100 110. All twelve values differ, so a swapped
// row or column shows in the raw, and all fit in one byte.
const Pixels kSmall = greyImage(4, 3, [](int r, int c) { return 40 * r + 10 * c; });

// Searches standard output only; what goes to standard error has to be checked through r.err. A
// part of a line is enough for a match, so an expected text needs its own newline to pin the
// line's end.
bool has(const RunResult& r, const std::string& text) { return r.out.find(text) != std::string::npos; }

// --- pixel size ---------------------------------------------------------

struct ResolutionCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  std::string name;
  // The extension also picks the format written, through writeGrey.
  std::string file;
  // In the table 0 stands for no resolution recorded and 1 for one without a known unit. 2 means
  // per inch in a TIFF but per metre in a PNG, and 3 is per centimetre.
  int unit;  // as testimages::Layout::resolutionUnit
  // Counted in the file's own unit, so 2000 in a PNG means 2000 pixels per metre, which is 0.5 mm
  // a pixel.
  double x, y;
  std::string line;  // the resolution or pixel size line expected
  bool pixelSize;    // a "pixel size :" line is printed
};

// GoogleTest finds this overload by the argument's type and prints the case's name in its messages
// instead of the struct's raw bytes.
void PrintTo(const ResolutionCase& c, std::ostream* os) { *os << c.name; }

// Expected both when the file has no resolution and when it has numbers without a usable unit: a
// bare ratio of 300 to 300 gives no length.
const char* const kNoResolution =
    "resolution : the file records no resolution, so no pixel size: give pressmap -pixel the "
    "scan's pixel size (25.4 / dpi mm)\n";

// 25.4 / 300 = 0.084666..., 10 / 40 = 0.25, 1000 / 2000 = 0.5,
// 1000 / 11811 = 0.0846668...
const std::vector<ResolutionCase> kResolutions = {
    {"TiffInch", "scan.tif", 2, 300, 300, "pixel size : 0.0846667 mm (300 dpi)\n", true},
    {"TiffCentimetre", "scan.tif", 3, 40, 40, "pixel size : 0.25 mm (40 pixels per cm)\n", true},
    {"PngMetre", "scan.png", 2, 2000, 2000, "pixel size : 0.5 mm (2000 pixels per metre)\n", true},
    {"PngMetreOf300Dpi", "scan.png", 2, 11811, 11811,
     "pixel size : 0.0846668 mm (11811 pixels per metre)\n", true},
    {"TiffNoTags", "scan.tif", 0, 0, 0, kNoResolution, false},
    {"TiffNoUnit", "scan.tif", 1, 300, 300, kNoResolution, false},
    {"PngNoChunk", "scan.png", 0, 0, 0, kNoResolution, false},
    {"PngUnknownUnit", "scan.png", 1, 2000, 2000, kNoResolution, false},
    {"TiffNotSquare", "scan.tif", 2, 300, 600,
     "resolution : the file records 300 dpi along x and 600 dpi along y, so the pixels are not "
     "square and there is no pixel size: scan with the same resolution along both\n",
     false},
    {"PngNotSquare", "scan.png", 2, 2000, 4000,
     "resolution : the file records 2000 pixels per metre along x and 4000 pixels per metre along "
     "y, so the pixels are not square and there is no pixel size: scan with the same resolution "
     "along both\n",
     false},
};

class PixelSize : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(PixelSize, ComesFromTheFilesResolution) {
  const ResolutionCase& c = GetParam();
  TempDir dir;
  Layout l;
  // Unit and numbers are set together from the row; for the rows of unit 0 the numbers are 0 too.
  l.resolutionUnit = c.unit;
  l.xres = c.x;
  l.yres = c.y;
  writeGrey(dir, c.file, kSmall, l);
  const RunResult r = filmscan(dir, {c.file});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r, c.line)) << r.out;
  // Compared in both directions, so a refused resolution must also print no size. The refusal
  // texts do contain "pixel size:", but without the space before the colon, so they do not match
  // here.
  EXPECT_EQ(has(r, "pixel size :"), c.pixelSize) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Files, PixelSize, ::testing::ValuesIn(kResolutions),
                         [](const ::testing::TestParamInfo<ResolutionCase>& p) { return p.param.name; });

// --- calibration ----------------------------------------------------------

// Three 10 x 10 blocks of the values 200, 150 and 100 side by side.
const Pixels kStains = greyImage(30, 10, [](int, int c) { return c < 10 ? 200 : c < 20 ? 150 : 100; });

// Patch i starts at x = 2 + 10 i and is 6 pixels wide, which keeps it two pixels clear of its
// block's edges: patch 3 covers columns 22 to 27 of the block 20 to 29. Each mean is therefore
// exactly the block's value with no spread. kStains has three blocks, so at most three pressures
// fit.
std::vector<std::string> patches(const std::vector<std::string>& pressures) {
  std::vector<std::string> a{"stains.tif"};
  for (std::size_t i = 0; i < pressures.size(); ++i)
    a.insert(a.end(), {"-patch", std::to_string(2 + 10 * i), "2", "6", "6", pressures[i]});
  return a;
}

// The two numbers behind -pmap on the pasted line.
std::vector<double> pmapOf(const std::string& out) {
  // The match starts at the space before -pmap, and the searched text is 7 characters long, so at
  // + 7 is where the slope begins. The first strtod leaves end behind the slope, where the second
  // one reads on. Without a match the result is empty, so callers assert the size before they
  // index it.
  const std::size_t at = out.find(" -pmap ");
  if (at == std::string::npos) return {};
  char* end = nullptr;
  const double slope = std::strtod(out.c_str() + at + 7, &end);
  const double intercept = std::strtod(end, nullptr);
  return {slope, intercept};
}

TEST(Calibration, LinearPatchesGiveTheClosedFormFit) {
  // x = 256 - mean = 56, 106, 156 for pressures 1, 2, 3: xbar 106, ybar 2,
  // Sxx 5000, Sxy 100, so slope 0.02 and intercept 2 - 0.02 * 106 = -0.12.
  TempDir dir;
  writeGrey(dir, "stains.tif", kStains);
  const RunResult r = filmscan(dir, patches({"1", "2", "3"}));
  ASSERT_EQ(r.status, 0) << r.out;
  // The text stops before the residual's value, since rounding in the fit can leave a tiny number
  // there instead of an exact 0.
  EXPECT_TRUE(has(r, "patch 1 : x 2, y 2, 6 x 6 pixels : mean 200, sd 0, pressure 1, fitted 1, residual "))
      << r.out;
  EXPECT_TRUE(has(r, "patch 3 : x 22, y 2, 6 x 6 pixels : mean 100, sd 0, pressure 3, fitted 3, "))
      << r.out;
  EXPECT_TRUE(has(r, "slope : 0.02\nintercept : -0.12\nR^2 : 1\n")) << r.out;
  EXPECT_FALSE(has(r, "warning")) << r.out;
  // No raw without -o, so the pasted line names the film by placeholders.
  EXPECT_TRUE(has(r, "rawgrid FILM.raw -res W H -pmap ")) << r.out;
  // stains.raw is the name a plain conversion would have used by default; a calibration run
  // without -o must not create it.
  EXPECT_FALSE(dir.exists("stains.raw"));
  // The report rounds to six digits, but the numbers on the pasted line are held to about the
  // precision of a double, as they are the ones carried on into the next program.
  const std::vector<double> pmap = pmapOf(r.out);
  ASSERT_EQ(pmap.size(), 2u) << r.out;
  EXPECT_NEAR(pmap[0], 0.02, 1e-15);
  EXPECT_NEAR(pmap[1], -0.12, 1e-13);
}

TEST(Calibration, NonlinearPatchesAreFittedAndWarnedAbout) {
  // Pressures 1, 2, 3.5: Sxy 125, slope 125 / 5000 = 0.025, intercept
  // 6.5 / 3 - 0.025 * 106 = -0.483333; fitted 0.916667, 2.16667, 3.41667;
  // residuals 1/12, -1/6, 1/12; R^2 = 1 - (1/24) / (19/6) = 0.986842. The
  // largest residual, 1/6, is 6.67% of the range 2.5: above 5%.
  TempDir dir;
  writeGrey(dir, "stains.tif", kStains);
  const RunResult r = filmscan(dir, patches({"1", "2", "3.5"}));
  ASSERT_EQ(r.status, 0) << r.out;
  // A residual is the pressure given less the pressure fitted, so it is positive where the line
  // runs below the patch: 1 - 0.916667 = 0.0833333.
  EXPECT_TRUE(has(r, "pressure 1, fitted 0.916667, residual 0.0833333\n")) << r.out;
  EXPECT_TRUE(has(r, "pressure 2, fitted 2.16667, residual -0.166667\n")) << r.out;
  EXPECT_TRUE(has(r, "slope : 0.025\nintercept : -0.483333\nR^2 : 0.986842\n")) << r.out;
  // The largest is chosen by magnitude but printed with its sign: -1/6 at patch 2 outweighs the
  // 1/12 at the two others.
  EXPECT_TRUE(has(r, "largest residual : -0.166667 (patch 2)\n")) << r.out;
  EXPECT_TRUE(has(r, "warning: the largest residual is 6.67% of the pressure range (above 5%): the "
                     "film is nonlinear over this range; a narrower range of patches fits better\n"))
      << r.out;
  const std::vector<double> pmap = pmapOf(r.out);
  ASSERT_EQ(pmap.size(), 2u);
  EXPECT_NEAR(pmap[0], 0.025, 1e-15);
  // This intercept has no short decimal form. Had the pasted line carried the rounded -0.483333,
  // it would be off by about 3e-7 and fail here.
  EXPECT_NEAR(pmap[1], 6.5 / 3 - 0.025 * 106, 1e-13);
}

TEST(Calibration, WithARawNamesItAndItsSizeOnThePastedLine) {
  TempDir dir;
  writeGrey(dir, "stains.tif", kStains);
  std::vector<std::string> args = patches({"1", "2", "3"});
  // The crop is smaller than the 30 x 10 image, so -res must follow the part kept. At one byte a
  // pixel that makes 20 * 10 = 200 bytes. The third patch lies outside the crop and still counts
  // in the fit.
  args.insert(args.end(), {"-crop", "0", "0", "20", "10", "-o", "film.raw"});
  const RunResult r = filmscan(dir, args);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r, "rawgrid film.raw -res 20 10 -pmap ")) << r.out;
  EXPECT_EQ(dir.read("film.raw").size(), 200u);
}

// Without a spread of scanner values, or of pressures (six patches all
// pressed at 2.0 MPa: no line through them says anything of the slope),
// nothing is fitted and no raw is written.
TEST(Calibration, IsRefusedWithoutTwoDistinctMeansOrTwoDistinctPressures) {
  // Both cases that expect this line keep their patches within the first block, columns 0 to 9, so
  // the one mean named is 200.
  const std::string oneMean = "fewer than two distinct mean values (200): the fit needs patches on stains "
                              "of at least two different shades; add -patch rectangles on other stains\n";
  std::vector<std::string> onePressure{"stains.tif"};
  // The patches start at x 1, 6, 11, 16, 21 and 26 and are 3 wide, two to each block. Their means
  // are thus 200, 150 and 100, and only the equal pressures can be the reason for the refusal.
  for (int i = 0; i < 6; ++i)
    onePressure.insert(onePressure.end(), {"-patch", std::to_string(1 + 5 * i), "1", "3", "3", "2.0"});
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      // Two patches on the same block, and a single patch.
      {{"stains.tif", "-patch", "1", "1", "4", "4", "1", "-patch", "5", "5", "4", "4", "2"}, oneMean},
      {{"stains.tif", "-patch", "1", "1", "4", "4", "1"}, oneMean},
      {onePressure,
       "\nThe 6 patches are all at pressure 2: the fit needs stains of at least two different "
       "pressures; add -patch rectangles on stains pressed at other pressures\n"},
  };
  // Each case is copied, because the output option is appended to its arguments below.
  for (auto c : cases) {
    TempDir dir;
    writeGrey(dir, "stains.tif", kStains);
    c.args.insert(c.args.end(), {"-o", "film.raw"});
    const RunResult r = filmscan(dir, c.args);
    EXPECT_EQ(r.status, -6) << r.out;
    EXPECT_TRUE(has(r, c.line)) << r.out;
    EXPECT_FALSE(has(r, "-pmap")) << r.out;
    EXPECT_FALSE(dir.exists("film.raw"));
  }
}

// --- command line and statuses ----------------------------------------------

struct Refusal {
  std::string name;
  std::vector<std::string> args;  // behind the image's name
  // -1 is for arguments that are wrong in themselves, -5 for a rectangle that does not fit the
  // image, which can be told only once the image's size is known.
  int status;
  std::string line;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

// The rows pin some edge cases. A value such as -1 is read as a number, while -invert in its place
// is taken for a forgotten value. Patches are counted from 1 in the messages. In CropOfHugeSize x
// plus width is 4294967294, past the largest 32-bit int, so a sum that wrapped to a negative
// number would seem to lie inside the image.
const std::vector<Refusal> kRefusals = {
    {"UnknownOption", {"-scale", "2"}, -1, "unknown option -scale: the options are listed below\n"},
    {"SecondImage", {"other.tif"}, -1,
     "unexpected argument other.tif: one image is read at a time, named first\n"},
    {"MissingValue", {"-o"}, -1, "option -o needs a file name\n"},
    {"ValueThatIsAnOption", {"-crop", "1", "2", "-invert", "2"}, -1,
     "option -crop needs a whole number, not the option name -invert\n"},
    {"UnknownChannel", {"-channel", "cyan"}, -1,
     "entered unknown channel cyan (grey, red, green, blue or luminance)\n"},
    {"CropOfNoWidth", {"-crop", "0", "0", "0", "2"}, -1, "entered invalid width (1 or more pixels)\n"},
    {"PressureNotANumber", {"-patch", "0", "0", "1", "1", "nan"}, -1,
     "entered invalid pressure of a patch (a finite number)\n"},
    {"PressureMissing", {"-patch", "0", "0", "1", "1"}, -1,
     "option -patch needs a pressure\n"},
    {"CropPastTheRightEdge", {"-crop", "1", "0", "4", "3"}, -5,
     "Crop x 1, y 0, 4 x 3 pixels reaches outside the 4 x 3 image: give a rectangle inside it\n"},
    {"CropAboveTheTop", {"-crop", "0", "-1", "2", "2"}, -5,
     "Crop x 0, y -1, 2 x 2 pixels reaches outside the 4 x 3 image: give a rectangle inside it\n"},
    {"CropOfHugeSize", {"-crop", "2147483647", "0", "2147483647", "1"}, -5,
     "reaches outside the 4 x 3 image"},
    {"PatchPastTheBottom",
     {"-patch", "0", "0", "1", "1", "1", "-patch", "0", "2", "1", "2", "2"}, -5,
     "Patch 2 at x 0, y 2, 1 x 2 pixels reaches outside the 4 x 3 image: give a rectangle inside it\n"},
};

class Refused : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refused, WithItsStatusAndLineAndNoRaw) {
  const Refusal& c = GetParam();
  TempDir dir;
  writeGrey(dir, "scan.tif", kSmall);
  std::vector<std::string> args{"scan.tif"};
  // The image goes first, so other.tif in the SecondImage row is met as a second one.
  args.insert(args.end(), c.args.begin(), c.args.end());
  const RunResult r = filmscan(dir, args);
  EXPECT_EQ(r.status, c.status) << r.out;
  EXPECT_TRUE(has(r, c.line)) << r.out;
  if (c.status == -1) {
    // The line stands alone, right before the usage.
    EXPECT_TRUE(has(r, c.line + "Converts a scan of pressure film")) << r.out;
  }
  // No row names an output, so scan.raw, the default name, is where a raw would have appeared.
  EXPECT_FALSE(dir.exists("scan.raw"));
  // The refusals are printed on standard output, and nothing may be added on standard error.
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Table, Refused, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& p) { return p.param.name; });

TEST(CommandLine, NoArgumentsShowTheUsageWithTheGreenChannelHint) {
  TempDir dir;
  const RunResult r = filmscan(dir, {});
  EXPECT_EQ(r.status, -1);
  // rfind with position 0 can match only at the very start, so this checks that nothing is printed
  // before the usage.
  EXPECT_EQ(r.out.rfind("\nConverts a scan of pressure film (TIFF, PNG or JPEG)", 0), 0u) << r.out;
  EXPECT_TRUE(has(r, "so green often shows the most contrast")) << r.out;
}

TEST(CommandLine, TheRawIsNamedAfterTheInputByDefault) {
  TempDir dir;
  writeGrey(dir, "scan.tif", kSmall);
  writeGrey(dir, "noext", kSmall);
  // An extension is replaced, scan.tif giving scan.raw, and a name without one gets .raw added.
  EXPECT_EQ(filmscan(dir, {"scan.tif"}).status, 0);
  EXPECT_EQ(filmscan(dir, {"noext"}).status, 0);
  std::string want;
  // The raw has no header: it is one byte per pixel, row by row, with the grey values unchanged.
  // The largest, 110, fits a char.
  for (std::uint32_t v : kSmall.v) want.push_back(static_cast<char>(v));
  EXPECT_EQ(dir.read("scan.raw"), want);
  EXPECT_EQ(dir.read("noext.raw"), want);
}

TEST(Input, ThatIsNoImageIsRefusedWithTheReason) {
  TempDir dir;
  dir.write("notes.tif", "scanned on Monday\n");
  const RunResult r = filmscan(dir, {"notes.tif"});
  // The content decides, not the extension: a text file named .tif opens but is no image, hence
  // -3, while a file that cannot be opened ends with -13.
  EXPECT_EQ(r.status, -3);
  EXPECT_TRUE(has(r, "File notes.tif is neither a TIFF, a PNG nor a JPEG image: save the scan as TIFF, "
                     "PNG or JPEG\n"))
      << r.out;
  const RunResult missing = filmscan(dir, {"nothere.tif"});
  EXPECT_EQ(missing.status, -13);
  EXPECT_TRUE(has(missing, "Failure opening file nothere.tif\n"));
}

TEST(Input, LibtiffWarningsStayOffTheConsole) {
  // A private tag (65000) that libtiff warns about when it reads it.
  TempDir dir;
  // 3 x 2 grey pixels need the 6 bytes announced here. None of the bytes passed as pixels is zero,
  // which would end the string literal early when it is turned into a std::string.
  std::vector<testimages::Entry> entries = testimages::greyEntries(3, 2, 6);
  // Tag, type 3 (a 16-bit number), count and value. It is added last because a TIFF directory
  // lists its tags in ascending order.
  entries.push_back({65000, 3, 1, 7});
  dir.write("private.tif", testimages::handTiff(entries, "\x01\x02\x03\x04\x05\x06"));
  const RunResult r = filmscan(dir, {"private.tif"});
  ASSERT_EQ(r.status, 0) << r.out;
  // With standard error empty and the tag's number absent from standard output, the warning has
  // gone to neither, and the pixels must still arrive intact.
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(has(r, "65000")) << r.out;
  EXPECT_EQ(dir.read("private.raw"), "\x01\x02\x03\x04\x05\x06");
}

TEST(Input, JpegCompressedTiffGivesWhatLibtiffsOwnDecoderGives) {
  // Lossy, so the reference is libtiff's RGBA interface, not the samples.
  TempDir dir;
  const Pixels p = testimages::pattern(24, 20, 3, 8, 3u);
  Layout l;
  l.colour = Layout::rgb;
  l.jpeg = true;
  ASSERT_TRUE(testimages::write(dir.file("scan.tif"), p, l));
  const RunResult r = filmscan(dir, {"scan.tif", "-channel", "green", "-o", "out.raw"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r, "image : 24 x 20 pixels, RGB (JPEG YCbCr), 8 bits per sample (TIFF)\n")) << r.out;
  TIFF* tif = TIFFOpen(dir.file("scan.tif").c_str(), "r");
  ASSERT_NE(tif, nullptr);
  std::vector<std::uint32_t> rgba(24 * 20);
  // The orientation is asked for explicitly because libtiff's plain RGBA call puts the bottom row
  // first, while the raw starts at the top.
  ASSERT_EQ(TIFFReadRGBAImageOriented(tif, 24, 20, rgba.data(), ORIENTATION_TOPLEFT, 0), 1);
  TIFFClose(tif);
  std::string want;
  for (std::uint32_t px : rgba) want.push_back(static_cast<char>(TIFFGetG(px)));
  EXPECT_EQ(dir.read("out.raw"), want);
}

// --- the output ---------------------------------------------------------------

std::set<std::string> filesIn(const TempDir& dir) {
  // A set makes the comparison independent of the order in which the folder is listed. Any stray
  // file, such as a temporary one left behind, shows as an extra name.
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.insert(e.path().filename());
  return names;
}

TEST(Output, OntoTheInputIsRefusedByAnyPath) {
  TempDir dir;
  writeGrey(dir, "scan.tif", kSmall);
  const std::string image = dir.read("scan.tif");
  // A hard link is the same file under an unrelated name, so comparing paths, even tidied ones,
  // would not detect it.
  ASSERT_EQ(link(dir.file("scan.tif").c_str(), dir.file("linked.tif").c_str()), 0);
  for (const std::string out : {"scan.tif", "./scan.tif", "linked.tif"}) {
    const RunResult r = filmscan(dir, {"scan.tif", "-o", out});
    EXPECT_EQ(r.status, -13) << r.out;
    EXPECT_TRUE(has(r, "Output file " + out + " is the same file as the input scan.tif: name another with -o\n"
                       "Failure opening file " + out + "\n"))
        << r.out;
    // Checked after each attempt, since a refusal that came after the output was opened would
    // already have emptied the scan.
    EXPECT_EQ(dir.read("scan.tif"), image);
  }
  EXPECT_EQ(filesIn(dir), (std::set<std::string>{"scan.tif", "linked.tif"}));
}

TEST(Output, AFailedRunLeavesAnEarlierRawByteForByte) {
  TempDir dir;
  writeGrey(dir, "scan.tif", kSmall);
  dir.write("notes.tif", "not an image");
  dir.write("film.raw", "earlier raw");
  // The three runs fail for different reasons: a crop reaching column 3 + 2 = 5 of a 4 pixel wide
  // image, an input that is no image, and an unknown channel behind a valid -o.
  for (const auto& args : {std::vector<std::string>{"scan.tif", "-crop", "3", "0", "2", "1", "-o", "film.raw"},
                           std::vector<std::string>{"notes.tif", "-o", "film.raw"},
                           std::vector<std::string>{"scan.tif", "-o", "film.raw", "-channel", "pink"}}) {
    const RunResult r = filmscan(dir, args);
    EXPECT_NE(r.status, 0) << r.out;
    EXPECT_EQ(dir.read("film.raw"), "earlier raw");
  }
  EXPECT_EQ(filesIn(dir), (std::set<std::string>{"scan.tif", "notes.tif", "film.raw"}));
  // A run that succeeds replaces it whole and leaves no temporary file.
  ASSERT_EQ(filmscan(dir, {"scan.tif", "-o", "film.raw"}).status, 0);
  // 4 x 3 pixels make 12 bytes, one more than the earlier text, so the size alone tells the new
  // file from the old.
  EXPECT_EQ(dir.read("film.raw").size(), 12u);
  EXPECT_EQ(filesIn(dir), (std::set<std::string>{"scan.tif", "notes.tif", "film.raw"}));
}

TEST(Output, ThatCannotBeWrittenEndsWithItsStatus) {
  TempDir dir;
  writeGrey(dir, "scan.tif", kSmall);
  std::filesystem::create_directory(dir.file("folder"));
  // On Linux /dev/full opens normally but fails every write for lack of space. That reaches the
  // write failure, -15, whereas the folder and the missing path below fail on opening, -13.
  const RunResult full = filmscan(dir, {"scan.tif", "-o", "/dev/full"});
  EXPECT_EQ(full.status, -15) << full.out;
  EXPECT_TRUE(has(full, "Failure writing file /dev/full: check the space left on its disk and run again\n"))
      << full.out;
  const RunResult folder = filmscan(dir, {"scan.tif", "-o", "folder"});
  EXPECT_EQ(folder.status, -13) << folder.out;
  EXPECT_TRUE(has(folder, "Output folder is a folder: name a file with -o\nFailure opening file folder\n"))
      << folder.out;
  const RunResult nowhere = filmscan(dir, {"scan.tif", "-o", "missing/film.raw"});
  EXPECT_EQ(nowhere.status, -13) << nowhere.out;
  EXPECT_TRUE(has(nowhere, "Failure opening file missing/film.raw\n")) << nowhere.out;
  EXPECT_EQ(filesIn(dir), (std::set<std::string>{"scan.tif", "folder"}));
}

// Standard output carries the lines to paste: lost there, the run failed.
TEST(Output, FullStandardOutputEndsMinus15) {
  TempDir dir;
  writeGrey(dir, "scan.tif", kSmall);
  // The shell is there only to redirect standard output. The argument after the script becomes $0,
  // which passes the program's path without quoting trouble, and exec replaces the shell, so the
  // status is filmscan's own.
  const RunResult r = testsupport::run(
      "/bin/sh", {"-c", "exec \"$0\" scan.tif -o film.raw > /dev/full", FILMSCAN_EXE}, dir.path());
  EXPECT_EQ(r.status, -15);
  // With standard output lost, standard error is the one place left for the message.
  EXPECT_EQ(r.err, "Failure writing file standard output\n");
}

}  // namespace
