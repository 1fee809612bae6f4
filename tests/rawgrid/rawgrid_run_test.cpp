// Runs rawgrid as a user does and checks everything it prints and writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run.h"

namespace {

using testsupport::TempDir;

// Takes ints because a braced list of char values would reject constants such as 255 as narrowing
// where char is signed. The cast through unsigned char keeps the low eight bits, and push_back
// keeps zero bytes, so bytesOf({0, 10, 20, 30, 40, 255}) has length 6 although it begins with NUL.
std::string bytesOf(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(static_cast<unsigned char>(v)));
  return s;
}

// Compared byte for byte, tabs included. It has no leading newline of its own: the run without
// arguments puts one in front, while a bad option value puts its message directly before the first
// word, with no line break between.
const std::string kUsage =
    "Converts a 2D 8-bit image into a 2D mapped .k image\n"
    "Usage: rawgrid [input file (.raw)] [OPTIONS]\n"
    "\nOPTIONS:\n"
    "  -maxp <maxPressure (double)>\t= max value of presure output to be included in part 2; "
    "default '3.5'\n"
    "  -nstart <nodeStart (int)>\t\t= value to add when printing node numbers; default '0'\n"
    "  -o <outfile (.k)>\t\t\t= output file name (.k); default 'out.nike'\n"
    "  -pmap <slope (double) intercept (double)>\t= slope and intercept to use to map the "
    "inverted raw pixel value (256-value) to pressure output (usually MPa); default '0.0178 "
    "0.3097'\n"
    "  -res <xres yres (double)>\t\t\t= pixel resolution of input image; default '256 256'\n";

// The settings echo at the start of a run.
struct Echo {
  // One line is echoed for each name, in command-line order. The default name stands only for runs
  // without -o; a case that gives -o must replace the whole list.
  std::vector<std::string> outputs{"out.k"};
  // Held as text because the echo shows six decimals: -maxp 5 must be given here as "5.000000".
  std::string maxp = "3.500000";
  int nodeStart = 0;
  // Slope and intercept as one ready piece of text; a case with -pmap has to spell out both
  // numbers with six decimals and both words.
  std::string map = "0.017800 slope 0.309700 intercept";
  // Whole numbers, since fractions on the command line are cut off: -res 2.7 2.2 is echoed as 2 x
  // 2, and 300.9 as 300.
  int xres = 256, yres = 256;
  std::string input = "img.raw";
};

std::string echo(const Echo& e) {
  std::string s = "\n";
  for (const std::string& name : e.outputs) s += "appending output to file : " + name + "\n";
  // Only the settings and the input name have to fit into the 512 bytes, since snprintf would cut
  // a longer text short. Output names are joined outside the buffer and may have any length.
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "max pressure : %s\nstarting node : %d\npressure map : %s\nresolution : %d x %d\n"
                "Reading image data from file: %s\n\n",
                e.maxp.c_str(), e.nodeStart, e.map.c_str(), e.xres, e.yres, e.input.c_str());
  return s + buf;
}

// Progress lines are separate constants because failing runs stop between them: a case joins just
// the ones printed before its failure, which pins down how far the run got.
const std::string kLoading = "\nLoading image data ...\n";
const std::string kNodes = "\nPrinting Nodes to grid (appending)...\n";
const std::string kShells =
    "\nPrinting Element Shells to grid with current pressures (appending)...\n";
// Two lines, one from the reading step and one from its caller. A missing file, a directory and an
// image that -o has just created share this text and status -3.
const std::string kReadFailed =
    " failed to read raw input file ... exiting\nFailure loading image values from .raw file\n";

// The count is of bytes taken, not of the file's size: six bytes at 2 x 2 give 4, and three bytes
// at 2 x 2 give 3.
std::string found(int n) { return " Found " + std::to_string(n) + " values in image file.\n"; }

// Fits runs that read a full image. A short file prints a warning between the count and the node
// line, so that case puts its text together by hand.
std::string success(const Echo& e, int count) {
  return echo(e) + kLoading + found(count) + kNodes + kShells;
}

// The *KEYWORD line is written before the image is read and the rest after it, which is why a
// failed read leaves a deck holding just that first line.
const std::string kNodeHead = "*KEYWORD\n$Grid Nodes (centered around the origin)\n*NODE\n";
const std::string kShellHead = "$Grid Connectivity with Pressuress\n*ELEMENT_SHELL_THICKNESS\n";

// Bytes 10 20 / 30 40: the shell's corners hold the bytes 30 40 20 10.
const std::string kDeck2x2 = kNodeHead +
                             "       1     -0.50000000     -0.50000000      0.00000000\n"
                             "       2      0.50000000     -0.50000000      0.00000000\n"
                             "       3     -0.50000000      0.50000000      0.00000000\n"
                             "       4      0.50000000      0.50000000      0.00000000\n" +
                             kShellHead +
                             "       1       1       1       2       4       3\n"
                             "      4.33250000      4.15450000      4.51050000      4.68850000\n"
                             "*END\n";

// Bytes 0 10 20 / 30 40 255 at 3 x 2.
const std::string kImage3x2 = bytesOf({0, 10, 20, 30, 40, 255});
// The image is turned upside down: its last row, 30 40 255, lies at y = -0.5. Shell 1 has nodes 1
// 2 5 4 with bytes 30 40 10 0. Byte 30 gives (256 - 30) * 0.0178 + 0.3097 = 4.3325, and byte 255
// gives 0.3275. Both shells have a corner at or above 3.5, so both are in part 1.
const std::string kDeck3x2 = kNodeHead +
                             "       1     -1.00000000     -0.50000000      0.00000000\n"
                             "       2      0.00000000     -0.50000000      0.00000000\n"
                             "       3      1.00000000     -0.50000000      0.00000000\n"
                             "       4     -1.00000000      0.50000000      0.00000000\n"
                             "       5      0.00000000      0.50000000      0.00000000\n"
                             "       6      1.00000000      0.50000000      0.00000000\n" +
                             kShellHead +
                             "       1       1       1       2       5       4\n"
                             "      4.33250000      4.15450000      4.68850000      4.86650000\n"
                             "       2       1       2       3       6       5\n"
                             "      4.15450000      0.32750000      4.51050000      4.68850000\n"
                             "*END\n";

// One row of a table: the command line, the directory before the run, and what must be seen after
// it. Rows are filled by position, so a new field belongs at the end with a default.
struct Case {
  const char* name;
  std::vector<std::string> args;
  std::map<std::string, std::string> files;  // fixture files in the run's directory
  // Zero for a finished deck, otherwise a negative code that tells the failing step, such as -3
  // for reading the image or -13 for opening the output.
  int status;
  std::string out;
  // Need not name a fixture that stays as it was: runCase checks fixtures missing from this map
  // against their starting content. A file that the run creates and no list names goes unnoticed.
  std::map<std::string, std::string> after;  // files and their content after the run
  std::vector<std::string> absent = {};      // files the run must not create
};

// Each case gets its own directory. The program appends to its deck, so a directory used twice
// would mix one case's output into the next.
void runCase(const Case& c) {
  SCOPED_TRACE(c.name);
  TempDir dir;
  for (const auto& [name, content] : c.files) dir.write(name, content);
  const auto r = testsupport::run(RAWGRID_EXE, c.args, dir.path());
  // Checked apart from the status, so that a crash is reported as a crash and not just as an
  // unexpected number.
  EXPECT_FALSE(r.signaled);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, "");
  for (const auto& [name, content] : c.after) {
    // Stops before a missing file is read. ASSERT returns from runCase only, so the calling loop
    // still goes on to its next case.
    ASSERT_TRUE(dir.exists(name)) << name;
    EXPECT_EQ(dir.read(name), content) << name;
  }
  // Guards the input image above all: a fixture that is not listed in after must have kept its
  // bytes, whether the run succeeded or failed.
  for (const auto& [name, content] : c.files) {
    if (c.after.count(name) == 0) {
      EXPECT_EQ(dir.read(name), content) << name << " changed";
    }
  }
  for (const std::string& name : c.absent) EXPECT_FALSE(dir.exists(name)) << name;
}

// Successful runs, with the deck compared as text, so column widths and the sign of a zero count.
// With one column, x is -(1 - 1) / 2.0, a negative zero, printed as -0.00000000.
TEST(RawgridRun, DecksOfSmallImages) {
  // Four different bytes, so that a swapped row, column or corner changes the expected pressures.
  const std::string img2x2 = bytesOf({10, 20, 30, 40});
  // At -nstart 2147483641 the sixth node is 2147483647, the largest int; ten digits overflow the
  // eight-character columns, so the corner numbers run together. In the -maxp 1.25 case, byte 254
  // gives 2 * 0.5 + 0.25 = 1.25 at node 4, a corner of shell 1 only. Part 2 needs all four corners
  // strictly below the limit, so shell 1 goes to part 1 and shell 2 to part 2.
  const Case cases[] = {
      {"2 x 2 byte order", {"img.raw", "-res", "2", "2"}, {{"img.raw", img2x2}}, 0,
       success({.xres = 2, .yres = 2}, 4), {{"out.k", kDeck2x2}}},
      {"resolution values read as integers, last one counts",
       {"img.raw", "-res", "5", "5", "-res", "2.7", "2.2"}, {{"img.raw", img2x2}}, 0,
       success({.xres = 2, .yres = 2}, 4), {{"out.k", kDeck2x2}}},
      {"longer file: only the first bytes count",
       {"img.raw", "-res", "2", "2"}, {{"img.raw", bytesOf({10, 20, 30, 40, 50, 60})}}, 0,
       success({.xres = 2, .yres = 2}, 4), {{"out.k", kDeck2x2}}},
      {"3 x 2 grid", {"img.raw", "-res", "3", "2"}, {{"img.raw", kImage3x2}}, 0,
       success({.xres = 3, .yres = 2}, 6), {{"out.k", kDeck3x2}}},
      {"-nstart 1000 numbers nodes and corners, not shells",
       {"img.raw", "-nstart", "1000", "-maxp", "5", "-res", "3", "2"}, {{"img.raw", kImage3x2}},
       0, success({.maxp = "5.000000", .nodeStart = 1000, .xres = 3, .yres = 2}, 6),
       {{"out.k",
         kNodeHead +
             "    1001     -1.00000000     -0.50000000      0.00000000\n"
             "    1002      0.00000000     -0.50000000      0.00000000\n"
             "    1003      1.00000000     -0.50000000      0.00000000\n"
             "    1004     -1.00000000      0.50000000      0.00000000\n"
             "    1005      0.00000000      0.50000000      0.00000000\n"
             "    1006      1.00000000      0.50000000      0.00000000\n" +
             kShellHead +
             "       1       2    1001    1002    1005    1004\n"
             "      4.33250000      4.15450000      4.68850000      4.86650000\n"
             "       2       2    1002    1003    1006    1005\n"
             "      4.15450000      0.32750000      4.51050000      4.68850000\n"
             "*END\n"}}},
      {"node numbers up to the largest 32-bit count",
       {"img.raw", "-nstart", "2147483641", "-res", "3", "2"}, {{"img.raw", kImage3x2}}, 0,
       success({.nodeStart = 2147483641, .xres = 3, .yres = 2}, 6),
       {{"out.k",
         kNodeHead +
             "2147483642     -1.00000000     -0.50000000      0.00000000\n"
             "2147483643      0.00000000     -0.50000000      0.00000000\n"
             "2147483644      1.00000000     -0.50000000      0.00000000\n"
             "2147483645     -1.00000000      0.50000000      0.00000000\n"
             "2147483646      0.00000000      0.50000000      0.00000000\n"
             "2147483647      1.00000000      0.50000000      0.00000000\n" +
             kShellHead +
             "       1       12147483642214748364321474836462147483645\n"
             "      4.33250000      4.15450000      4.68850000      4.86650000\n"
             "       2       12147483643214748364421474836472147483646\n"
             "      4.15450000      0.32750000      4.51050000      4.68850000\n"
             "*END\n"}}},
      {"corner pressure equal to -maxp puts the shell in part 1",
       // slope 0.5, intercept 0.25: byte 254 gives exactly 1.25, byte 255 0.75.
       {"img.raw", "-pmap", "0.5", "0.25", "-maxp", "1.25", "-res", "3", "2"},
       {{"img.raw", bytesOf({254, 255, 255, 255, 255, 255})}}, 0,
       success({.maxp = "1.250000", .map = "0.500000 slope 0.250000 intercept", .xres = 3,
                .yres = 2},
               6),
       {{"out.k",
         kNodeHead +
             "       1     -1.00000000     -0.50000000      0.00000000\n"
             "       2      0.00000000     -0.50000000      0.00000000\n"
             "       3      1.00000000     -0.50000000      0.00000000\n"
             "       4     -1.00000000      0.50000000      0.00000000\n"
             "       5      0.00000000      0.50000000      0.00000000\n"
             "       6      1.00000000      0.50000000      0.00000000\n" +
             kShellHead +
             "       1       1       1       2       5       4\n"
             "      0.75000000      0.75000000      0.75000000      1.25000000\n"
             "       2       2       2       3       6       5\n"
             "      0.75000000      0.75000000      0.75000000      0.75000000\n"
             "*END\n"}}},
      // A single column or row starts at minus half of 0: printed as -0.
      {"resolution 1 x 1: one node, no shells", {"img.raw", "-res", "1", "1"},
       {{"img.raw", bytesOf({128})}}, 0, success({.xres = 1, .yres = 1}, 1),
       {{"out.k", kNodeHead + "       1     -0.00000000     -0.00000000      0.00000000\n" +
                      kShellHead + "*END\n"}}},
      {"one row of 3: nodes, no shells", {"img.raw", "-res", "3", "1"},
       {{"img.raw", bytesOf({1, 2, 3})}}, 0, success({.xres = 3, .yres = 1}, 3),
       {{"out.k", kNodeHead + "       1     -1.00000000     -0.00000000      0.00000000\n" +
                      "       2      0.00000000     -0.00000000      0.00000000\n" +
                      "       3      1.00000000     -0.00000000      0.00000000\n" + kShellHead +
                      "*END\n"}}},
      {"one column of 2: nodes, no shells", {"img.raw", "-res", "1", "2"},
       {{"img.raw", bytesOf({1, 2})}}, 0, success({.xres = 1, .yres = 2}, 2),
       {{"out.k", kNodeHead + "       1     -0.00000000     -0.50000000      0.00000000\n" +
                      "       2     -0.00000000      0.50000000      0.00000000\n" + kShellHead +
                      "*END\n"}}},
      {"resolution 0: empty blocks", {"img.raw", "-res", "0", "5"},
       {{"img.raw", bytesOf({1, 2, 3})}}, 0, success({.xres = 0, .yres = 5}, 0),
       {{"out.k", kNodeHead + kShellHead + "*END\n"}}},
      {"short file: missing pixels are white film", {"img.raw", "-res", "2", "2"},
       {{"img.raw", bytesOf({10, 20, 30})}}, 0,
       echo({.xres = 2, .yres = 2}) + kLoading + found(3) +
           " Warning-image file holds 3 of 4 values; the missing pixels are taken as 255\n" +
           kNodes + kShells,
       {{"out.k",
         kNodeHead +
             "       1     -0.50000000     -0.50000000      0.00000000\n"
             "       2      0.50000000     -0.50000000      0.00000000\n"
             "       3     -0.50000000      0.50000000      0.00000000\n"
             "       4      0.50000000      0.50000000      0.00000000\n" +
             kShellHead +
             "       1       1       1       2       4       3\n"
             "      4.33250000      0.32750000      4.51050000      4.68850000\n"
             "*END\n"}}},
      {"unknown arguments are passed over; the input may begin with a minus",
       {"-img.raw", "extra", "-res", "2", "2", "-x"}, {{"-img.raw", img2x2}}, 0,
       success({.xres = 2, .yres = 2, .input = "-img.raw"}, 4), {{"out.k", kDeck2x2}}},
      {"an existing deck is appended to", {"img.raw", "-res", "2", "2"},
       {{"img.raw", img2x2}, {"out.k", "previous deck\n"}}, 0,
       success({.xres = 2, .yres = 2}, 4), {{"out.k", "previous deck\n" + kDeck2x2}}},
      {"-o twice: both opened, the deck goes to the last",
       {"img.raw", "-res", "2", "2", "-o", "a.k", "-o", "b.k"}, {{"img.raw", img2x2}}, 0,
       success({.outputs = {"a.k", "b.k"}, .xres = 2, .yres = 2}, 4),
       {{"a.k", ""}, {"b.k", kDeck2x2}}, {"out.k"}},
  };
  // A failed case does not end the loop; its name appears in the report through the trace set in
  // runCase.
  for (const Case& c : cases) runCase(c);
}

// The files left behind show the order of the steps: open the output, check the node numbers,
// write *KEYWORD, read the image, write the grid. A -13 run prints no settings, a -2 run leaves an
// empty deck and a -3 run a deck of one line.
TEST(RawgridRun, Failures) {
  const std::string img2x2 = bytesOf({10, 20, 30, 40});
  // The last node number is start + xres * yres. 50000 * 50000 is 2500000000, and 2147483000 +
  // 1000 is 2147484000; both exceed 2147483647. Input and output are compared as files and not as
  // names, so ./img.raw counts as img.raw. On Linux /dev/full opens normally and fails on writing,
  // which brings the run to -10 instead of -13.
  const Case cases[] = {
      {"missing image: -3, the deck keeps its first line", {"nope.raw", "-res", "2", "2"}, {}, -3,
       echo({.xres = 2, .yres = 2, .input = "nope.raw"}) + kLoading + kReadFailed,
       {{"out.k", "*KEYWORD\n"}}},
      {"a missing image that -o creates is no image: -3", {"new.raw", "-res", "2", "2", "-o",
       "new.raw"}, {}, -3,
       echo({.outputs = {"new.raw"}, .xres = 2, .yres = 2, .input = "new.raw"}) + kLoading +
           kReadFailed,
       {{"new.raw", "*KEYWORD\n"}}},
      {"a directory as image: -3", {".", "-res", "2", "2"}, {}, -3,
       echo({.xres = 2, .yres = 2, .input = "."}) + kLoading + kReadFailed,
       {{"out.k", "*KEYWORD\n"}}},
      {"full disk: -10", {"img.raw", "-res", "2", "2", "-o", "/dev/full"}, {{"img.raw", img2x2}},
       -10,
       echo({.outputs = {"/dev/full"}, .xres = 2, .yres = 2}) + kLoading + found(4) + kNodes +
           "Failed to print grid to file\n",
       {}},
      {"output onto its own input: -13, the image untouched",
       {"img.raw", "-res", "2", "2", "-o", "img.raw"}, {{"img.raw", img2x2}}, -13,
       "\nOutput file img.raw is the same file as the input img.raw\n"
       "Failure opening file img.raw\n",
       {}},
      {"output onto its own input by another path", {"img.raw", "-o", "./img.raw"},
       {{"img.raw", img2x2}}, -13,
       "\nOutput file ./img.raw is the same file as the input img.raw\n"
       "Failure opening file ./img.raw\n",
       {}, {"out.k"}},
      {"default output onto an input named out.k", {"out.k", "-res", "2", "2"},
       {{"out.k", img2x2}}, -13,
       "\nOutput file out.k is the same file as the input out.k\nFailure opening file out.k\n",
       {}},
      {"output in a missing folder: -13", {"img.raw", "-o", "nodir/x.k"}, {{"img.raw", img2x2}},
       -13, "\nFailure opening file nodir/x.k\n", {}, {"out.k"}},
      {"node numbers past a 32-bit count: -2", {"img.raw", "-res", "50000", "50000"},
       {{"img.raw", img2x2}}, -2,
       echo({.xres = 50000, .yres = 50000}) +
           "Resolution 50000 x 50000 with starting node 0 gives node numbers past 2147483647\n",
       {{"out.k", ""}}},
      {"node numbers past a 32-bit count from -nstart: -2",
       {"img.raw", "-nstart", "2147483000", "-res", "1000", "1"}, {{"img.raw", img2x2}}, -2,
       echo({.nodeStart = 2147483000, .xres = 1000, .yres = 1}) +
           "Resolution 1000 x 1 with starting node 2147483000 gives node numbers past "
           "2147483647\n",
       {{"out.k", ""}}},
      {"no arguments", {}, {}, -1, "\n" + kUsage, {}, {"out.k"}},
  };
  for (const Case& c : cases) runCase(c);
}

// Reaches the memory failure behind the node number check: 40000 * 40000 is 1600000000, below
// 2147483647, but at 8 bytes a pixel the pressures need 12.8 GB.
TEST(RawgridRun, ImageTooLargeForMemory) {
#if defined(__SANITIZE_ADDRESS__)
  // GTEST_SKIP returns from the test, so nothing below it runs in such a build.
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
  // 1.6e9 pixels fit the node numbers, but their doubles do not fit 512 MiB.
  TempDir dir;
  // Two bytes are enough, because the run has to give up before it reads the image.
  dir.write("img.raw", "\x01\x02");
  // ulimit -v counts in KiB, so 524288 is 512 MiB. Bash takes the first word after the script as
  // $0 and the others as $@; exec then replaces the shell, so the status and any signal seen here
  // are those of rawgrid itself.
  const auto r = testsupport::run(
      "/bin/bash", {"-c", "ulimit -v 524288; exec \"$0\" \"$@\"", RAWGRID_EXE, "img.raw", "-res",
                    "40000", "40000"},
      dir.path());
  EXPECT_FALSE(r.signaled);
  EXPECT_EQ(r.status, -2);
  // No loading line follows the settings: the pressures are allocated before that step.
  EXPECT_EQ(r.out, echo({.xres = 40000, .yres = 40000}) +
                       "Not enough memory for an image of 40000 x 40000 pixels\n");
  EXPECT_EQ(r.err, "");
  // The deck is opened but not yet begun, hence present and empty.
  EXPECT_EQ(dir.read("out.k"), "");
  EXPECT_EQ(dir.read("img.raw"), "\x01\x02");
}

// The two buffers that grow with the resolution, under address-space
// limits rising by 256 KiB from the least one a 2 x 2 image needs: the
// pressures (8 bytes a pixel, -2 before the deck is begun) and the bytes
// read (1 a pixel, -3 after the loading line); never an abort.
TEST(RawgridRun, RunningOutOfMemoryNamesTheBuffer) {
#if defined(__SANITIZE_ADDRESS__)
  // The loop below starts from limits of a few MiB and would find no floor in such a build.
  GTEST_SKIP() << "plain build only: the sanitizers reserve their shadow memory beyond any such limit";
#else
  TempDir dir;
  // Exactly 1000 x 1000 bytes, so the large run gets a full image and the small run uses the first
  // four bytes of the same file.
  dir.write("img.raw", std::string(1000000, '\x80'));
  // Must stay below the size of the byte buffer. Between the limit that admits the 8000000 bytes
  // of pressures and the one that also admits the 1000000 bytes read lies about 1 MB, which is
  // three or four steps of 262144 bytes; a coarser step could jump over that stage.
  constexpr long kStep = 256L << 10;
  auto limited = [](long bytes) {
    testsupport::RunOptions o;
    o.addressSpaceBytes = bytes;
    return o;
  };
  // Counted in bytes, as is the limit given to each run; the shifts by 20 are MiB.
  long floor = 4L << 20;
  // Searches for the least limit under which the program starts and converts a tiny image. Below
  // it a run may fail in any way, even by a signal, so failures are passed over here. Writing to
  // /dev/null leaves no out.k for the second loop to append to.
  for (; floor < 256L << 20; floor += kStep) {
    const auto r = testsupport::run(RAWGRID_EXE, {"img.raw", "-res", "2", "2", "-o", "/dev/null"}, dir.path(),
                                    "", 60, limited(floor));
    if (!r.signaled && r.status == 0) break;
  }
  // Fails when the search ended without a successful run, since the limits below would then have
  // no meaning.
  ASSERT_LT(floor, 256L << 20);
  int stage = 0;  // 1: no pressures, 2: no byte buffer, 3: success
  // Runs counted by stage, indexed by the numbers of stage; entry 0 is not used.
  int seen[4] = {0, 0, 0, 0};
  // Ends at the first success. The bound of 64 MiB above the floor is there to end the loop if no
  // success comes.
  for (long limit = floor; stage < 3 && limit < floor + (64L << 20); limit += kStep) {
    SCOPED_TRACE(std::to_string(limit >> 10) + " KiB");
    const auto r = testsupport::run(RAWGRID_EXE, {"img.raw", "-res", "1000", "1000", "-o", "out.k"}, dir.path(),
                                    "", 60, limited(limit));
    // An allocation failure that nobody catches would end the program by an abort signal, so this
    // is the check that both failures are handled.
    ASSERT_FALSE(r.signaled) << r.out;
    EXPECT_EQ(r.err, "");
    const std::string head = echo({.outputs = {"out.k"}, .xres = 1000, .yres = 1000});
    // Success is assumed until one of the two memory codes shows otherwise; any other status stops
    // the test below.
    int now = 3;
    if (r.status == -2) {
      now = 1;
      EXPECT_EQ(r.out, head + "Not enough memory for an image of 1000 x 1000 pixels\n");
      EXPECT_EQ(dir.read("out.k"), "");
    } else if (r.status == -3) {
      now = 2;
      // The loading line has been printed by now and the deck begun, unlike in the stage before.
      // The message names the million bytes asked for.
      EXPECT_EQ(r.out, head + kLoading + " Not enough memory to read 1000000 image bytes\n"
                                         "Failure loading image values from .raw file\n");
      EXPECT_EQ(dir.read("out.k"), "*KEYWORD\n");
    } else {
      ASSERT_EQ(r.status, 0) << r.out;
    }
    // The next round must start without a deck: the program appends, and the checks above expect
    // the whole content to come from one run.
    std::filesystem::remove(dir.file("out.k"));
    // More memory may not bring back an earlier failure. The stage can stay or rise, which also
    // makes the counts below runs of neighbouring limits.
    EXPECT_GE(now, stage) << "a larger limit failed an earlier buffer";
    stage = now;
    ++seen[now];
  }
  std::printf("limits from %ld KiB: %d without the pressures, %d without the bytes, then a success\n",
              floor >> 10, seen[1], seen[2]);
  // Both failures must have occurred; without these counts a loop that met success at once would
  // pass.
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
  // The loop leaves at its first success, so 1 means it was reached and 0 that the limits ran out.
  EXPECT_EQ(seen[3], 1);
#endif
}

// A value that is no number, is out of range or is missing ends the run with -1 and the usage,
// before any settings are echoed.
TEST(RawgridRun, BadOptionValuesShowTheUsage) {
  struct Bad {
    std::vector<std::string> options;
    // Empty where the option lacks a value: the run then prints the usage alone.
    const char* message;
  } bads[] = {
      {{"-maxp", "abc"}, "entered invalid value for max pressure of part 2"},
      {{"-nstart", "x1"}, "entered invalid value for initial node number"},
      {{"-nstart", "12345678901234567890"}, "entered invalid value for initial node number"},
      // Numbers past the range of int would wrap around (to 1215752192, to 2).
      {{"-nstart", "99999999999"}, "entered invalid value for initial node number"},
      {{"-nstart", "-2147483649"}, "entered invalid value for initial node number"},
      {{"-res", "4294967298", "2"}, "entered invalid x for image resolution"},
      {{"-res", "2", "2147483648"}, "entered invalid y for image resolution"},
      {{"-pmap", "x", "1"}, "entered invalid slope for pressure mapping"},
      {{"-pmap", "1", "x"}, "entered invalid intercept for pressure mapping"},
      {{"-res", "abc", "2"}, "entered invalid x for image resolution"},
      {{"-res", "2", "abc"}, "entered invalid y for image resolution"},
      {{"-res", "-1", "2"}, "entered invalid x for image resolution"},
      {{"-res", "2", "-3"}, "entered invalid y for image resolution"},
      {{"-res", "2"}, ""},
      {{"-maxp"}, ""},
      {{"-o"}, ""},
  };
  // The input name comes first on each command line, and img.raw exists, so the option is the only
  // thing that can fail.
  for (const Bad& b : bads) {
    std::vector<std::string> args{"img.raw"};
    args.insert(args.end(), b.options.begin(), b.options.end());
    // The message and the usage are joined without a line break, as printed. With no -o given,
    // out.k must be absent: the default output is opened only after the options have been read.
    // Leaving after empty makes runCase check that the image is unchanged.
    runCase({b.options[0].c_str(), args, {{"img.raw", "\x01\x02"}}, -1,
             std::string("\n") + b.message + kUsage, {}, {"out.k"}});
  }
  // An output named before the bad value is opened: created if new, kept
  // as it was if it exists.
  runCase({"-o before a bad value",
           {"img.raw", "-o", "new.k", "-o", "old.k", "-maxp", "abc"},
           {{"img.raw", "\x01\x02"}, {"old.k", "kept\n"}}, -1,
           "\nappending output to file : new.k\nappending output to file : old.k\n"
           "entered invalid value for max pressure of part 2" + kUsage,
           {{"new.k", ""}, {"old.k", "kept\n"}}, {"out.k"}});
}

// The deck as the conversion and numbering define it, from the file's bytes
// (missing ones white), written with plain printf formats.
std::string referenceDeck(const std::string& raw, int xres, int yres, double slope,
                          double intercept, double maxp, int nodeStart) {
  // The flip is done in the index, so the loops below can run upwards in y. At 3 x 2, i = 0 and j
  // = 0 give (2 - 1 - 0) * 3 + 0 = 3, the first byte of the last file row.
  auto pressureAt = [&](int i, int j) {  // array row i is file row yres - 1 - i
    const size_t at = static_cast<size_t>((yres - 1 - i) * xres + j);
    // Without the cast a byte of 255 would be -1 where char is signed and give 257 instead of 1 as
    // the factor below. Positions past the end of the file count as 255.
    const int b = at < raw.size() ? static_cast<unsigned char>(raw[at]) : 255;
    return (256 - b) * slope + intercept;
  };
  std::string deck = kNodeHead;
  char line[200];
  // Nodes run along x first, then y, starting at the lowest y.
  for (int i = 0; i < yres; ++i) {
    for (int j = 0; j < xres; ++j) {
      // Node numbers start at nodeStart + 1. Subtracting half of the resolution less one centres
      // the grid: three columns give -1, 0 and 1, two give -0.5 and 0.5. The width in %8d is a
      // minimum, so longer numbers are printed in full and close the gap.
      std::snprintf(line, sizeof line, "%8d%16.8lf%16.8lf%16.8lf\n", nodeStart + i * xres + j + 1,
                    j - (xres - 1) / 2.0, i - (yres - 1) / 2.0, 0.0);
      deck += line;
    }
  }
  deck += kShellHead;
  // A shell needs a neighbour to the right and one above, so the last row and column start none,
  // and a grid of one row or one column has no shells.
  for (int i = 0; i + 1 < yres; ++i) {
    for (int j = 0; j + 1 < xres; ++j) {
      // Corners run around the cell: lower left, lower right, upper right, upper left. The node
      // numbers printed below must keep the same order, or pressures would move to other corners.
      const double p[4] = {pressureAt(i, j), pressureAt(i, j + 1), pressureAt(i + 1, j + 1),
                           pressureAt(i + 1, j)};
      // Strictly below at all four corners; a single pressure equal to maxp already puts the shell
      // in part 1.
      const bool below = p[0] < maxp && p[1] < maxp && p[2] < maxp && p[3] < maxp;
      // Number of the lower left node. At 3 x 2 and start 0 the second shell has m = 2 and the
      // corners 2, 3, 6, 5.
      const int m = i * xres + j + 1 + nodeStart;
      // Shells are numbered from 1 across xres - 1 cells a row and do not take nodeStart into
      // account.
      std::snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d\n", i * (xres - 1) + j + 1,
                    below ? 2 : 1, m, m + 1, m + xres + 1, m + xres);
      deck += line;
      std::snprintf(line, sizeof line, "%16.8lf%16.8lf%16.8lf%16.8lf\n", p[0], p[1], p[2], p[3]);
      deck += line;
    }
  }
  return deck + "*END\n";
}

// A synthetic film scan made by the generator.
std::string makeFilm(const TempDir& dir, const std::string& name, int width, int height) {
  // The name is relative, and both the generator and the later rawgrid run work in dir, so they
  // refer to the same file.
  const auto r = testsupport::run(
      GEN_RAW_EXE, {name, "-res", std::to_string(width), std::to_string(height)}, dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  return dir.read(name);
}

TEST(RawgridRun, DefaultsOnA256By256Film) {
  TempDir dir;
  const std::string film = makeFilm(dir, "img.raw", 256, 256);
  // Stops here if the generator failed, since the reference would treat missing bytes as white and
  // hide the cause.
  ASSERT_EQ(film.size(), 65536u);
  const auto r = testsupport::run(RAWGRID_EXE, {"img.raw"}, dir.path());
  EXPECT_EQ(r.status, 0);
  // An empty Echo stands for the defaults, as the command line holds only the image.
  EXPECT_EQ(r.out, success({}, 65536));
  EXPECT_EQ(r.err, "");
  const std::string deck = dir.read("out.k");
  EXPECT_EQ(deck, referenceDeck(film, 256, 256, 0.0178, 0.3097, 3.5, 0));
  // Anchors that do not depend on the reference above.
  EXPECT_NE(deck.find("*NODE\n       1   -127.50000000   -127.50000000      0.00000000\n"),
            std::string::npos);
  // The last node is 256 * 256 = 65536 at 255 - 127.5 = 127.5 in both directions. The text after
  // it proves that the shell block follows directly.
  EXPECT_NE(deck.find("\n   65536    127.50000000    127.50000000      0.00000000\n$Grid"),
            std::string::npos);
  // 255 * 255 = 65025 shells. The last one takes a line of 49 characters and one of 65 before the
  // 5 of *END, so its number lies within the final 140 characters; starting there rules out a
  // match further up.
  EXPECT_NE(deck.find("\n   65025       ", deck.size() - 140), std::string::npos);
  EXPECT_NE(deck.find("   65279   65280   65536   65535\n"), std::string::npos);  // last corners
  // One *KEYWORD line, two lines of node heading, the nodes, two lines of shell heading, two lines
  // for each shell and *END.
  EXPECT_EQ(std::count(deck.begin(), deck.end(), '\n'), 1 + 2 + 65536 + 2 + 2 * 255 * 255 + 1);
  EXPECT_EQ(dir.read("img.raw"), film);
}

TEST(RawgridRun, FractionalResolutionLongerFileAndStartNumber) {
  TempDir dir;
  // 300 x 201 bytes read at 300 x 200: the last row is ignored.
  const std::string film = makeFilm(dir, "img.raw", 300, 201);
  // 300.9 is taken as 300. The generator wrote 60300 bytes, of which 60000 are used.
  const auto r = testsupport::run(
      RAWGRID_EXE, {"img.raw", "-res", "300.9", "200", "-nstart", "77", "-maxp", "2.5", "-o",
                    "film.k"},
      dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, success({.outputs = {"film.k"}, .maxp = "2.500000", .nodeStart = 77,
                            .xres = 300, .yres = 200},
                           60000));
  EXPECT_EQ(r.err, "");
  const std::string deck = dir.read("film.k");
  // Gets the whole film, 201 rows, and finds the same rows as the program because its flip starts
  // from yres, not from the file's length.
  EXPECT_EQ(deck, referenceDeck(film, 300, 200, 0.0178, 0.3097, 2.5, 77));
  // The film's edge lies below 2.5 and its patch above: both parts occur.
  EXPECT_NE(deck.find("       1       2      78      79     379     378\n"), std::string::npos);
  int parts[3] = {0, 0, 0};
  // Walks over the shells, two lines at a time: the inner find reaches the end of the number line,
  // the outer one the end of the pressure line. *END stands where the next shell would begin and
  // stops the walk.
  for (size_t at = deck.find(kShellHead) + kShellHead.size(); deck.compare(at, 4, "*END") != 0;
       at = deck.find('\n', deck.find('\n', at) + 1) + 1) {
    // Shell number and part are each eight characters wide, so the part's last digit is the
    // sixteenth character, at offset 15.
    const int part = deck[at + 15] - '0';
    // Ends the walk at the first line that is out of step, before the digit is used as an index
    // into parts. 49 characters are one number line with its newline.
    ASSERT_TRUE(part == 1 || part == 2) << deck.substr(at, 49);
    ++parts[part];
  }
  EXPECT_GT(parts[1], 0);
  EXPECT_GT(parts[2], 0);
  EXPECT_EQ(parts[1] + parts[2], 299 * 199);
}

// The second run has to keep the first deck and add a complete one behind it, with its own
// *KEYWORD and *END.
TEST(RawgridRun, TwoRunsLeaveTwoDecks) {
  TempDir dir;
  dir.write("img.raw", kImage3x2);
  for (int run = 0; run < 2; ++run) {
    const auto r = testsupport::run(RAWGRID_EXE, {"img.raw", "-res", "3", "2"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(dir.read("out.k"), kDeck3x2 + kDeck3x2);
}

TEST(RawgridRun, LostClosingLineIsAWriteFailure) {
  // A file size limit that the deck reaches while its last line is written.
  TempDir dir;
  dir.write("img.raw", bytesOf({7}));
  // The whole deck of a single node up to the closing line, *END, which is the part that must
  // fail.
  const std::string deck =
      kNodeHead + "       1     -0.00000000     -0.00000000      0.00000000\n" + kShellHead;
  // Fills the file so that the deck ends two bytes short of 1024. Two characters of *END still
  // fit, so the write is cut in the middle of the closing line.
  const std::string padding(1024 - deck.size() - 2, '$');
  dir.write("out.k", padding);
  // Bash counts ulimit -f in blocks of 1024 bytes. Exceeding the limit would normally kill the
  // process with SIGXFSZ; a signal ignored by trap stays ignored across exec, so rawgrid gets a
  // failed write instead.
  const auto r = testsupport::run(
      "/bin/bash", {"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", RAWGRID_EXE, "img.raw",
                    "-res", "1", "1"},
      dir.path());
  // The progress lines are those of a complete run, and the failure line comes after them: the
  // loss shows up only when the file is finished, and must still turn the status away from 0.
  EXPECT_EQ(r.status, -15);
  EXPECT_EQ(r.out, success({.xres = 1, .yres = 1}, 1) + "Failure writing file out.k\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.read("out.k"), padding + deck + "*E");
}

TEST(RawgridSample, GeneratorMakesTheBundledFilm) {
  TempDir dir;
  const std::string film = makeFilm(dir, "film.raw", 64, 48);
  // Ties the bundled film to the generator: a change to the generator's output fails here until
  // the bundled file is made anew.
  EXPECT_EQ(film, testsupport::readFile(SAMPLES_DIR "/raw/film.raw"));
  // The image is read from the samples folder while the deck goes to the temporary directory, so
  // the samples are not written to.
  const auto r = testsupport::run(RAWGRID_EXE, {SAMPLES_DIR "/raw/film.raw", "-res", "64", "48",
                                                "-o", "film.k"},
                                  dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.read("film.k"), referenceDeck(film, 64, 48, 0.0178, 0.3097, 3.5, 0));
}

}  // namespace
