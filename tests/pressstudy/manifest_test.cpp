// pressstudy's command line and manifest: what it refuses (a manifest with
// -21, the line and column in its message, and nothing compared, not even
// the output folder made) and how it reads each cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest.h"
#include "run.h"

namespace {

// One refused manifest and the reason expected for it. The text is a std::string rather than a
// const char* because it may hold a NUL byte, which would end a C string early.
struct Bad {
  const char* name;
  std::string manifest;
  const char* says;  // the refusal after "The manifest study.csv is refused: "
};

const Bad kBad[] = {
    {"UnknownColumn", "specimen,model,film,pressure\na,m.k,f.k,1\n",
     "line 1, column 4: unknown column 'pressure'"},
    {"ColumnTwice", "specimen,model,film,model\na,m.k,f.k,m.k\n", "line 1, column 4: column 'model' again"},
    {"NoFilmColumn", "specimen,model\na,m.k\n",
     "line 1: no column 'film' (specimen, model and film are needed)"},
    {"EmptyRequired", "specimen,model,film\na,,f.k\n", "line 2, column 2 (model): empty"},
    {"CellsMissing", "specimen,model,film\na,m.k\n", "line 2: 2 cells, the header has 3"},
    {"Duplicate", "specimen,condition,model,film\na,walk,m.k,f.k\nb,walk,m.k,f.k\na,walk,m.k,f.k\n",
     "line 4, column 1 (specimen): a-walk again (first on line 2)"},
    {"PixelWithoutUnit", "specimen,model,film,pixel\na,m.k,f.k,0.1\n",
     "line 2, column 4 (pixel): '0.1' is not a size above 0 and a unit, e.g. 0.1 mm"},
    {"PixelNotWhole", "specimen,model,film,filmpixel\na,m.k,f.k,0.1x mm\n",
     "line 2, column 4 (filmpixel): '0.1x mm' is not a size above 0 and a unit, e.g. 0.1 mm"},
    {"PixelZero", "specimen,model,film,pixel\na,m.k,f.k,0 mm\n",
     "line 2, column 4 (pixel): '0 mm' is not a size above 0 and a unit, e.g. 0.1 mm"},
    {"ThresholdText", "specimen,model,film,threshold\na,m.k,f.k,low\n",
     "line 2, column 4 (threshold): 'low' is not a pressure"},
    {"FilmThresholdTwoNumbers", "specimen,model,film,filmthreshold\na,m.k,f.k,0.3 0.4\n",
     "line 2, column 4 (filmthreshold): '0.3 0.4' is not a pressure"},
    {"LimitNegative", "specimen,model,film,limit\na,m.k,f.k,-3\n",
     "line 2, column 4 (limit): '-3' is not a pressure above 0"},
    {"LoadHex", "specimen,model,film,load\na,m.k,f.k,0x10\n",
     "line 2, column 4 (load): '0x10' is not a force above 0"},
    {"MirrorWord", "specimen,model,film,mirror\na,m.k,f.k,maybe\n",
     "line 2, column 4 (mirror): 'maybe' is not yes, no, or empty for both sides"},
    {"UnitWithBlank", "specimen,model,film,unit\na,m.k,f.k,M Pa\n",
     "line 2, column 4 (unit): 'M Pa' is not a unit name, e.g. MPa"},
    {"SpecimenWithSlash", "specimen,model,film\nhips/a,m.k,f.k\n",
     "line 2, column 1 (specimen): 'hips/a' is not a name of a folder of the output, without "
     "'/', and not . or .."},
    {"ConditionAll", "specimen,condition,model,film\na,all,m.k,f.k\n",
     "line 2, column 2 (condition): 'all' names the summary over every row; give the "
     "condition another name"},
    {"Quoted", "specimen,model,film\na,\"m,1.k\",f.k\n",
     "line 2, column 2: a quoted field; the manifest takes plain cells, without quotes or commas "
     "in them"},
    {"NulInAPath", std::string("specimen,model,film\na,m.k\0.bak,f.k\n", 35),
     "line 2, column 2: a NUL byte; the manifest is a text file"},
    {"NoRows", "specimen,model,film\n", "line 2: no row to compare"},
    {"Empty", "", "line 1: no header row"},
};

class BadManifest : public ::testing::TestWithParam<Bad> {};

// Runs the program itself on the row's text, written to a fresh folder, so no case sees what
// another left behind.
TEST_P(BadManifest, IsRefusedWithItsLineAndColumn) {
  const testsupport::TempDir dir;
  dir.write("study.csv", GetParam().manifest);
  const testsupport::RunResult r = testsupport::run(PRESSSTUDY_EXE, {"study.csv"}, dir.path());
  EXPECT_EQ(r.status, -21) << r.out;
  // The whole output is compared, not just a part of it, so a further line printed before or after
  // the refusal fails the test too.
  EXPECT_EQ(r.out, std::string("\nThe manifest study.csv is refused: ") + GetParam().says +
                       "; nothing compared\n");
  EXPECT_FALSE(dir.exists("study"));
}

// The row's name becomes the end of the test's name, so it must be unique in the table and made of
// letters and digits only, as googletest demands. The outer param is googletest's info object, the
// inner one the Bad row.
INSTANTIATE_TEST_SUITE_P(Table, BadManifest, ::testing::ValuesIn(kBad),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace

namespace {

// The command line before the manifest is read: its line and status.
struct CommandLine {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* says;  // the first line behind the blank one
};

// JobsNotWhole needs the whole word to be a number: "2x" is refused, not read as 2. In
// OptionWithoutValue the word after -o is itself an option name, so it is not taken as the folder.
const CommandLine kCommandLines[] = {
    {"NoManifest", {}, -1, "Compares the model and film maps"},
    {"NoJobs", {"study.csv", "-jobs", "0"}, -1, "entered invalid number of jobs (1 or more)"},
    {"JobsNotWhole", {"study.csv", "-jobs", "2x"}, -1, "entered invalid number of jobs (1 or more)"},
    {"UnknownOption", {"study.csv", "-threads", "2"}, -1, "unknown option -threads"},
    {"OptionWithoutValue", {"study.csv", "-o", "-csv", "t.csv"}, -1,
     "option -o needs a folder name, not the option name -csv"},
    {"MissingManifest", {"gone.csv"}, -13, "Failure opening file gone.csv"},
};

class StudyCommandLine : public ::testing::TestWithParam<CommandLine> {};

TEST_P(StudyCommandLine, EndsWithItsStatus) {
  const testsupport::TempDir dir;
  // This manifest has a header, the needed columns and one full row, so the status expected comes
  // from the arguments and not from a refusal with -21.
  dir.write("study.csv", "specimen,model,film\na,m.k,f.k\n");
  const testsupport::RunResult r = testsupport::run(PRESSSTUDY_EXE, GetParam().args, dir.path());
  EXPECT_EQ(r.status, GetParam().status) << r.out;
  // rfind with position 0 can match only at the very start, so this is a "begins with" test: text
  // after the expected words, such as the rest of a usage message, is left unchecked.
  EXPECT_EQ(r.out.rfind(std::string("\n") + GetParam().says, 0), 0u) << r.out;
  EXPECT_FALSE(dir.exists("study"));
}

INSTANTIATE_TEST_SUITE_P(Table, StudyCommandLine, ::testing::ValuesIn(kCommandLines),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace

namespace {

// Manifests read: each row's settings as the text gives them.
TEST(ManifestRead, TakesEachCellAsTheOptionTakesIt) {
  // The text mixes what spreadsheets and editors leave behind: a UTF-8 byte order mark, blanks
  // around a column name, CRLF line ends, an empty line and a last row ending in LF alone. Each
  // row has 13 cells, as the header does.
  const std::string text =
      "\xEF\xBB\xBF specimen ,model,film,pixel,filmpixel,unit,threshold,filmthreshold,limit,"
      "mirror,load,filmmask,condition\r\n"
      "\r\n"
      "hip01,m.k,/data/f.k,0.25 mm,0.08 mm,MPa,0.3,1e-2,3,yes,820.5,f.mask.raw,walking\r\n"
      "hip02,sub/m.k,f.k,,,,,,,no,,,\r\n"
      "hip03,m.k,f.k,,,,,,,,,,\n";
  const study::Manifest m = study::readManifest(text, "trials/study.csv");
  ASSERT_EQ(m.message, "");
  // ASSERT, not EXPECT, because the rows are indexed below and a short vector would be read past
  // its end.
  ASSERT_EQ(m.rows.size(), 3u);
  const study::Row& a = m.rows[0];
  EXPECT_EQ(a.line, 3);
  EXPECT_EQ(a.name(), "hip01-walking");
  // Relative paths are taken from the manifest's folder, here trials, while the absolute film path
  // stays as written.
  EXPECT_EQ(a.model, "trials/m.k");
  EXPECT_EQ(a.film, "/data/f.k");
  EXPECT_EQ(a.filmMask, "trials/f.mask.raw");
  EXPECT_EQ(a.pixel, 0.25);
  EXPECT_EQ(a.pixelUnit, "mm");
  EXPECT_EQ(a.filmPixel, 0.08);
  EXPECT_EQ(a.pressureUnit, "MPa");
  EXPECT_TRUE(a.thresholdGiven && a.filmThresholdGiven && a.limitGiven && a.loadGiven);
  EXPECT_EQ(a.threshold, 0.3);
  // 1e-2 must give the very double of the literal 0.01, as the comparison is exact.
  EXPECT_EQ(a.filmThreshold, 0.01);
  EXPECT_EQ(a.limit, 3.0);
  EXPECT_EQ(a.load, 820.5);
  EXPECT_EQ(a.sides, match::Sides::mirrored);
  // Empty cells leave pressmatch's defaults.
  const study::Row& b = m.rows[1];
  // With no condition the name is the specimen alone, without a trailing dash.
  EXPECT_EQ(b.name(), "hip02");
  EXPECT_EQ(b.model, "trials/sub/m.k");
  EXPECT_EQ(b.sides, match::Sides::asScanned);
  EXPECT_EQ(b.pixel, 1.0);
  EXPECT_EQ(b.pixelUnit, "mm");
  // The two unit defaults differ: mm for the model's pixel, units for the film's.
  EXPECT_EQ(b.filmPixelUnit, "units");
  // The flags tell an empty cell from a given number, which the values alone could not.
  EXPECT_FALSE(b.thresholdGiven || b.filmThresholdGiven || b.limitGiven || b.loadGiven);
  EXPECT_EQ(b.pressureUnit, "");
  // An empty mirror cell means both sides are tried, unlike the "no" of the row before.
  EXPECT_EQ(m.rows[2].sides, match::Sides::both);
}

}  // namespace
