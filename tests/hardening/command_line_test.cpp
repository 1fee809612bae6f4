// The command lines of pressmap, pressmatch and filmscan read every number
// whole: text behind a number, a fraction where a whole number is wanted and
// a number beyond its type end the run with the option's line and the usage
// (-1), as do a missing value, a value that is an option name and an integer
// below its least value. The inputs are empty files: the options are read
// before any input is, so a refused value stops the run first, and a value
// taken whole shows in the echo before the empty input fails.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run.h"

namespace {

using testsupport::run;
using testsupport::TempDir;

enum class Program { pressmap, pressmatch, filmscan };

struct Row {
  std::string name;
  Program program;
  std::vector<std::string> args;  // behind the inputs
  int status;
  std::string line;  // printed on standard output
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

// The first words of each usage, right behind a refusal's line.
const char* usageStart(Program p) {
  switch (p) {
    case Program::pressmap: return "Draws a pressure map deck";
    case Program::pressmatch: return "Compares a finite-element pressure map deck";
    case Program::filmscan: return "Converts a scan of pressure film";
  }
  return "";
}

const std::vector<Row> kRows = {
    // pressmap: numbers with text behind them, fractions, beyond the type.
    {"MapThresholdWithAUnit", Program::pressmap, {"-threshold", "1MPa"}, -1,
     "entered invalid contact threshold\n"},
    {"MapScaleAFraction", Program::pressmap, {"-scale", "2.5"}, -1,
     "entered invalid scale (1 to 64 pixels per node)\n"},
    {"MapScaleWithLetters", Program::pressmap, {"-scale", "2x"}, -1,
     "entered invalid scale (1 to 64 pixels per node)\n"},
    {"MapScaleInExponentForm", Program::pressmap, {"-scale", "1e1"}, -1,
     "entered invalid scale (1 to 64 pixels per node)\n"},
    {"MapDeckBeyondInt", Program::pressmap, {"-deck", "2147483648"}, -1,
     "entered invalid deck number (1 or more)\n"},
    {"MapRadiusBeyondDouble", Program::pressmap, {"-radius", "1e999"}, -1,
     "entered invalid sphere radius (a length above 0)\n"},
    {"MapThresholdUnderflowing", Program::pressmap, {"-threshold", "1e-400"}, -1,
     "entered invalid contact threshold\n"},
    {"MapThresholdInHexadecimal", Program::pressmap, {"-threshold", "0x1p-3"}, -1,
     "entered invalid contact threshold\n"},
    {"MapPixelGluedToItsUnit", Program::pressmap, {"-pixel", "0.1mm", "mm"}, -1,
     "entered invalid pixel size (a length above 0)\n"},
    {"MapRangeMaxBehindABlank", Program::pressmap, {"-range", "0", " 1"}, -1,
     "entered invalid max of the colour range\n"},
    {"MapRangeTwoNumbersInOne", Program::pressmap, {"-range", "0 1", "2"}, -1,
     "entered invalid min of the colour range\n"},
    // pressmap: the three checks of the frame.
    {"MapMissingValue", Program::pressmap, {"-o"}, -1, "option -o needs a file name\n"},
    {"MapValueIsAnOptionName", Program::pressmap, {"-threshold", "-contour"}, -1,
     "option -threshold needs a pressure, not the option name -contour\n"},
    {"MapDeckBelowItsLeast", Program::pressmap, {"-deck", "0"}, -1,
     "entered invalid deck number (1 or more)\n"},
    // pressmap: values taken whole go on to the (empty) deck.
    {"MapThresholdTakenWhole", Program::pressmap, {"-threshold", "0.25"}, -2,
     "contact threshold : 0.25\n"},
    {"MapScaleWithASign", Program::pressmap, {"-scale", "+3"}, -2, "scale : 3 pixels per node\n"},
    {"MapRangeInExponentForm", Program::pressmap, {"-range", "-2.5E-1", "5e0"}, -2,
     "colour range : -0.25 to 5\n"},

    // pressmatch.
    {"MatchThresholdWithAUnit", Program::pressmatch, {"-threshold", "0.6MPa"}, -1,
     "entered invalid contact threshold\n"},
    {"MatchFilmThresholdWithAUnit", Program::pressmatch, {"-filmthreshold", "1MPa"}, -1,
     "entered invalid film contact threshold\n"},
    {"MatchDeckAFraction", Program::pressmatch, {"-deck", "2.5"}, -1,
     "entered invalid deck number (1 or more)\n"},
    {"MatchFilmDeckWithLetters", Program::pressmatch, {"-filmdeck", "22abc"}, -1,
     "entered invalid deck number of the film file (1 or more)\n"},
    {"MatchLimitBeyondDouble", Program::pressmatch, {"-limit", "3e400"}, -1,
     "entered invalid detection limit (a pressure above 0)\n"},
    {"MatchPixelGluedToItsUnit", Program::pressmatch, {"-pixel", "0.5mm", "mm"}, -1,
     "entered invalid pixel size (a length above 0)\n"},
    {"MatchFilmPixelBehindABlank", Program::pressmatch, {"-filmpixel", " 0.25", "mm"}, -1,
     "entered invalid film pixel size (a length above 0)\n"},
    {"MatchMissingValue", Program::pressmatch, {"-csv"}, -1, "option -csv needs a file name\n"},
    {"MatchValueIsAnOptionName", Program::pressmatch, {"-o", "-mirror"}, -1,
     "option -o needs a file name, not the option name -mirror\n"},
    {"MatchDeckBelowItsLeast", Program::pressmatch, {"-filmdeck", "0"}, -1,
     "entered invalid deck number of the film file (1 or more)\n"},
    {"MatchLimitTakenWhole", Program::pressmatch, {"-filmpixel", "1", "mm", "-limit", "2.5"}, -2,
     "detection limit : 2.5\n"},
    {"MatchDeckWithASign", Program::pressmatch, {"-filmpixel", "1", "mm", "-deck", "+7"}, -2,
     "model deck : 7\n"},

    // filmscan.
    {"ScanPressureWithAUnit", Program::filmscan, {"-patch", "22", "54", "16", "12", "0.6MPa"}, -1,
     "entered invalid pressure of a patch (a finite number)\n"},
    {"ScanXWithLetters", Program::filmscan, {"-patch", "22abc", "54", "16", "12", "0.6"}, -1,
     "entered invalid x (a whole number of pixels)\n"},
    {"ScanWidthAFraction", Program::filmscan, {"-crop", "0", "0", "2.5", "2"}, -1,
     "entered invalid width (1 or more pixels)\n"},
    {"ScanYBeyondInt", Program::filmscan, {"-crop", "0", "2147483648", "1", "1"}, -1,
     "entered invalid y (a whole number of pixels)\n"},
    {"ScanPressureBeyondDouble", Program::filmscan, {"-patch", "0", "0", "1", "1", "-1e309"}, -1,
     "entered invalid pressure of a patch (a finite number)\n"},
    {"ScanMissingValue", Program::filmscan, {"-patch", "1", "1", "1"}, -1,
     "option -patch needs a whole number\n"},
    {"ScanValueIsAnOptionName", Program::filmscan, {"-o", "-invert"}, -1,
     "option -o needs a file name, not the option name -invert\n"},
    {"ScanHeightBelowItsLeast", Program::filmscan, {"-crop", "0", "0", "1", "0"}, -1,
     "entered invalid height (1 or more pixels)\n"},
    {"ScanCropTakenWhole", Program::filmscan, {"-crop", "-3", "+4", "5", "6"}, -3,
     "crop : x -3, y 4, 5 x 6 pixels\n"},
};

class CommandLine : public ::testing::TestWithParam<Row> {};

TEST_P(CommandLine, ReadsEveryNumberWhole) {
  const Row& r = GetParam();
  TempDir dir;
  for (const char* name : {"p.k", "f.k", "scan.tif"}) dir.write(name, "");
  std::string exe;
  std::vector<std::string> args;
  switch (r.program) {
    case Program::pressmap: exe = PRESSMAP_EXE; args = {"p.k"}; break;
    case Program::pressmatch: exe = PRESSMATCH_EXE; args = {"p.k", "f.k"}; break;
    case Program::filmscan: exe = FILMSCAN_EXE; args = {"scan.tif"}; break;
  }
  args.insert(args.end(), r.args.begin(), r.args.end());
  const auto result = run(exe, args, dir.path());
  EXPECT_EQ(result.status, r.status) << result.out;
  EXPECT_EQ(result.err, "");
  if (r.status == -1) {
    // The line stands alone: right behind the blank first line, right before the usage.
    EXPECT_EQ(result.out.rfind("\n" + r.line + usageStart(r.program), 0), 0u) << result.out;
  } else {
    EXPECT_NE(result.out.find(r.line), std::string::npos) << result.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLine, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& p) { return p.param.name; });

}  // namespace
