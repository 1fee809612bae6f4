// flipwind run as a user runs it: a table of command lines and decks, each
// checked for its status, every console byte and every output byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "run.h"

namespace {

using testsupport::TempDir;

// A triangle 1 2 3 3 and a quadrilateral 10 20 30 40 in the fixed layout,
// before and after reversal.
const std::string kTri = "       1       1       1       2       3       3\n";
// One thickness for each node of kTri, in the same order, in fields of 16 columns with eight
// decimals; the integers of the connectivity line take 8 columns each.
const std::string kTriT = "      0.10000000      0.20000000      0.30000000      0.30000000\n";
// A triangle repeats its third node in the fourth place. Plain reversal of 1 2 3 3 would give 3 3
// 2 1, so the three distinct nodes are turned and the new third one is repeated: 3 2 1 1. The
// first two fields stay as they are.
const std::string kTriRev = "       1       1       3       2       1       1\n";
// The thicknesses move with their nodes, and the fourth is a copy of the new third. The input's
// own fourth value is lost: in SignsAndZerosInWrittenLayout the nodes 5 6 0 0 carry -0.5,
// 999999.99999999, 12 and 0, and come out with 12, 999999.99999999, -0.5 and -0.5.
const std::string kTriRevT = "      0.30000000      0.20000000      0.10000000      0.10000000\n";
// Four different nodes make a quadrilateral, where all four places are reversed and nothing is
// dropped.
const std::string kQuad = "       7       2      10      20      30      40\n";
const std::string kQuadT = "      0.10000000      0.20000000      0.30000000      0.40000000\n";
const std::string kQuadRev = "       7       2      40      30      20      10\n";
const std::string kQuadRevT = "      0.40000000      0.30000000      0.20000000      0.10000000\n";

// The text opens with a newline of its own. Where "writing to file" lines come before it, just one
// newline stands between the two, so UsageErrorKeepsBothOutputs ends its own line and appends
// kUsage.substr(1).
const std::string kUsage =
    "\nChanges normals for all Element Shells and their Thicknesses given in a lsdyna .k file.  "
    "For example, a shell with connectivity 1 2 3 3 will be printed with connectivity 3 2 1 1.\n"
    "Usage: flipwind [lsdyna file (.k)] [OPTIONS]\n"
    "\nOPTIONS:\n"
    "  -o <outfile (.k)>        = output file name (.k); default 'out.k'\n";

// The console lines of a run that has opened both its files, the output named before the input. It
// knows a single output, so the cases with two -o options spell these lines out. A file that
// cannot be opened gives its failure line without this head.
std::string head(const std::string& in, const std::string& out) {
  return "\nwriting to file : " + out + "\nconverting from file : " + in + "\n\n";
}
std::string finished(const std::string& in, const std::string& out) {
  return head(in, out) + "Finished reversing all shell normals\n";
}
// `line` brings its own newline. The failure text is expected on standard output behind the head,
// not on standard error.
std::string failed(const std::string& in, const std::string& out, const std::string& line) {
  return head(in, out) + line;
}

// Goes with status -3: the line does not start with six integers separated by blanks or tabs. The
// blank before the newline belongs to the expected text, here and in kBadThick, but not in
// kNoThick.
const std::string kBadConn = " Error reading in shell connectivity values... \n";
// Goes with status -4: the deck ends right behind a connectivity line, which by then has been
// written reversed.
const std::string kNoThick = " Error scanning thickness values line\n";
// Goes with status -5: a line follows the connectivity, but four numbers cannot be read from it.
const std::string kBadThick = " Error reading in shell thickness values... \n";

// Fills up with blanks to exactly `length` characters, and would cut a longer text. The long-line
// cases use it to place text against the 999-character limit: behind pad("", 990) just the nine
// characters "*ELEMENT_" still fit into the first piece, so no piece holds the whole keyword,
// while pad("$", 999) fills a piece and lets the keyword open the next one.
std::string pad(std::string text, size_t length) {
  text.resize(length, ' ');
  return text;
}

// An aggregate filled in member order. The last two members have defaults, so a row may end after
// `out`. The name becomes part of the gtest name and so has to be unique and made of letters,
// digits or underscores.
struct Case {
  std::string name;
  std::map<std::string, std::string> files;  // written into the run directory
  std::vector<std::string> args;
  int status;
  std::string out;
  std::map<std::string, std::string> outputs = {};  // files expected after the run
  std::vector<std::string> absent = {};             // files that must not exist
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Case. A
// failing case is then shown by its name instead of a dump of its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The keyword line with a plain newline. Cases about CRLF decks write the line out, because a
// copied line keeps its CRLF while a rewritten record ends in a newline alone.
const std::string kBlock = "*ELEMENT_SHELL_THICKNESS\n";

// Numbers are compared and written by value, not by spelling. In
// LeadingZerosAndMinusZeroAreWrittenAgain the nodes 010 20 30 030 form a triangle, since 030
// equals 30, and come out as 30 20 10 10; the fourth thickness -0.4 disappears. An integer -0 is
// written as 0, yet a thickness of -0.00000000 keeps its sign. Values round to eight decimals,
// 0.123456789 to 0.12345679. A value that fills all 16 columns, such as 1234567.12345678, touches
// its neighbour without a blank.
std::vector<Case> cases() {
  // The arguments most rows share. The variable does not get in the way of std::string further
  // down, because a name in front of :: is looked up among namespaces and types only.
  const std::vector<std::string> std = {"in.k", "-o", "r.k"};
  // Besides the record failures -3 to -5, the rows expect -1 for a usage error, -13 for a file
  // that cannot be opened or an output that is the input, and -15 for a failed write. A record
  // failure wins over a failed write, as FullDiskKeepsFormatFailure shows. A connectivity line
  // padded to 1100 characters gives its six integers from the first 999; the other 101 blanks are
  // then taken as the thickness line, which ends the run with -5.
  return {
      // Copying and rewriting.
      {"DeckWithoutShellBlockIsCopied",
       {{"in.k", "*KEYWORD\r\n$ c\r\n*ELEMENT_SHELL\r\n 1 1 1 2 3 4\r\n 0.1 0.2 0.3 0.4\r\n*END\r\n"}},
       std, 0, finished("in.k", "r.k"),
       {{"r.k", "*KEYWORD\r\n$ c\r\n*ELEMENT_SHELL\r\n 1 1 1 2 3 4\r\n 0.1 0.2 0.3 0.4\r\n*END\r\n"}}},
      {"TriangleAndQuadAnySpacingTakeFixedLayout",
       {{"in.k", "*KEYWORD\n" + kBlock + "1 1 1 2 3 3\n.1 .2 .3 .3\n7\t2  10 20 30 40\n"
                 "  0.123456789 2 3e-1 4\n*END\n"}},
       std, 0, finished("in.k", "r.k"),
       {{"r.k", "*KEYWORD\n" + kBlock + kTriRev + kTriRevT + kQuadRev +
                    "      4.00000000      0.30000000      2.00000000      0.12345679\n*END\n"}}},
      {"NumbersBehindSixthAndFourthIgnored",
       {{"in.k", kBlock + "1 1 1 2 3 3 99 98\n0.1 0.2 0.3 0.3 0.9\n"}},
       std, 0, finished("in.k", "r.k"), {{"r.k", kBlock + kTriRev + kTriRevT}}},
      {"CrlfLinesInBlock",
       {{"in.k", "*ELEMENT_SHELL_THICKNESS\r\n1 1 1 2 3 3\r\n0.1 0.2 0.3 0.3\r\n*END\r\n"}},
       std, 0, finished("in.k", "r.k"),
       {{"r.k", "*ELEMENT_SHELL_THICKNESS\r\n" + kTriRev + kTriRevT + "*END\r\n"}}},
      {"CommentInBlockIsCopiedAndBlockGoesOn",
       {{"in.k", kBlock + kTri + kTriT + "$ *NODE is no end here\n" + kQuad + kQuadT}},
       std, 0, finished("in.k", "r.k"),
       {{"r.k", kBlock + kTriRev + kTriRevT + "$ *NODE is no end here\n" + kQuadRev + kQuadRevT}}},
      {"CommentNeverStartsBlock",
       {{"in.k", "$ *ELEMENT_SHELL_THICKNESS\n" + kTri + kTriT}},
       std, 0, finished("in.k", "r.k"), {{"r.k", "$ *ELEMENT_SHELL_THICKNESS\n" + kTri + kTriT}}},
      {"AdjacentBlocksAreBothReversed",
       {{"in.k", kBlock + kTri + kTriT + "  *ELEMENT_SHELL_THICKNESS_OFFSET\n" + kQuad + kQuadT +
                     "*NODE\n" + kTri + kBlock + kTri + kTriT}},
       std, 0, finished("in.k", "r.k"),
       {{"r.k", kBlock + kTriRev + kTriRevT + "  *ELEMENT_SHELL_THICKNESS_OFFSET\n" + kQuadRev +
                    kQuadRevT + "*NODE\n" + kTri + kBlock + kTriRev + kTriRevT}}},
      {"EmptyDeck", {{"in.k", ""}}, std, 0, finished("in.k", "r.k"), {{"r.k", ""}}},
      {"DefaultOutputName", {{"in.k", kBlock + kQuad + kQuadT}}, {"in.k"}, 0,
       finished("in.k", "out.k"), {{"out.k", kBlock + kQuadRev + kQuadRevT}}},
      {"UnknownArgumentsPassedOver", {{"in.k", kBlock + kQuad + kQuadT}},
       {"in.k", "-O", "x.k", "-print", "-o", "r.k", "extra"}, 0, finished("in.k", "r.k"),
       {{"r.k", kBlock + kQuadRev + kQuadRevT}}, {"x.k", "out.k"}},
      // Only the file the deck goes to is emptied: an earlier -o keeps its
      // contents, and one that did not exist is created empty.
      {"TwoOutputsFirstKeepsItsContents", {{"in.k", kBlock + kQuad + kQuadT}, {"a.k", "old"}},
       {"in.k", "-o", "a.k", "-o", "b.k"}, 0,
       "\nwriting to file : a.k\nwriting to file : b.k\nconverting from file : in.k\n\n"
       "Finished reversing all shell normals\n",
       {{"a.k", "old"}, {"b.k", kBlock + kQuadRev + kQuadRevT}}, {"out.k"}},
      {"TwoOutputsFirstCreatedEmpty", {{"in.k", kBlock + kQuad + kQuadT}},
       {"in.k", "-o", "new.k", "-o", "b.k"}, 0,
       "\nwriting to file : new.k\nwriting to file : b.k\nconverting from file : in.k\n\n"
       "Finished reversing all shell normals\n",
       {{"new.k", ""}, {"b.k", kBlock + kQuadRev + kQuadRevT}}, {"out.k"}},
      {"LongerOldDeckIsEmptiedFirst", {{"in.k", kBlock + kQuad + kQuadT}, {"r.k", std::string(5000, 'x')}},
       std, 0, finished("in.k", "r.k"), {{"r.k", kBlock + kQuadRev + kQuadRevT}}},
      {"UsageErrorKeepsBothOutputs", {{"in.k", kBlock}, {"a.k", "old a"}, {"b.k", "old b"}},
       {"in.k", "-o", "a.k", "-o", "b.k", "-o"}, -1,
       "\nwriting to file : a.k\nwriting to file : b.k\n" + kUsage.substr(1),
       {{"a.k", "old a"}, {"b.k", "old b"}}, {"out.k"}},

      // Records already in the written layout are copied field by field;
      // every other spelling is read and written again. Each row mixes both
      // ways, and the output is the same either way.
      {"SignsAndZerosInWrittenLayout",
       {{"in.k", kBlock + "      -7      -2     -10     -20     -30     -40\n"
                 "     -0.10000000     -0.00000000      1.50000000  999999.9999999\n"
                 "      -1       0       5       6       0       0\n"
                 "     -0.50000000 999999.99999999     12.00000000      0.00000000\n"}},
       std, 0, finished("in.k", "r.k"),
       {{"r.k", kBlock + "      -7      -2     -40     -30     -20     -10\n"
                " 999999.99999990      1.50000000     -0.00000000     -0.10000000\n"
                "      -1       0       0       6       5       5\n"
                "     12.00000000 999999.99999999     -0.50000000     -0.50000000\n"}}},
      {"LeadingZerosAndMinusZeroAreWrittenAgain",
       {{"in.k", kBlock + "       7       2     010      20      30     030\n"
                 "     00.10000000      0.20000000      0.30000000     -00.4000000\n"
                 "      -0       2      10      20      30      40\n"
                 "      0.10000000      0.20000000      0.30000000      0.40000000\n"}},
       std, 0, finished("in.k", "r.k"),
       {{"r.k", kBlock + "       7       2      30      20      10      10\n"
                "      0.30000000      0.20000000      0.10000000      0.10000000\n"
                "       0       2      40      30      20      10\n" + kQuadRevT}}},
      {"OtherWidthsAndFullFieldsAreWrittenAgain",
       {{"in.k", kBlock + "        7        2       10       20       30       40\n" + kQuadT +
                 "12345678       2      10      20      30      40\n"
                 "     0.100000000     0.200000000     0.300000000     0.400000000\n" + kQuad +
                 "1234567.12345678      0.20000000      0.30000000      0.40000000\n"}},
       std, 0, finished("in.k", "r.k"),
       {{"r.k", kBlock + kQuadRev + kQuadRevT + "12345678       2      40      30      20      10\n" +
                kQuadRevT + kQuadRev +
                "      0.40000000      0.30000000      0.200000001234567.12345678\n"}}},
      {"ExponentsPlusSignsAndTabsAreWrittenAgain",
       {{"in.k", kBlock + "       7       2     +10      20      30      40\n"
                 "     1.000000e-1      0.20000000      0.30000000        4.00E-01\n"
                 "       7\t      2      10      20      30      40\n"
                 "      0.10000000\t     0.20000000      0.30000000     +0.40000000\n"}},
       std, 0, finished("in.k", "r.k"),
       {{"r.k", kBlock + kQuadRev + kQuadRevT + kQuadRev + kQuadRevT}}},
      {"BlanksBehindRecordsAreWrittenAgain",
       {{"in.k", kBlock + "       7       2      10      20      30      40 \n" +
                 "      0.10000000      0.20000000      0.30000000      0.40000000   \n" +
                 "  " + kQuad + " " + kQuadT}},
       std, 0, finished("in.k", "r.k"), {{"r.k", kBlock + kQuadRev + kQuadRevT + kQuadRev + kQuadRevT}}},
      {"CrlfRecordsInWrittenLayoutEndInNewline",
       {{"in.k", "*ELEMENT_SHELL_THICKNESS\r\n"
                 "       7       2      10      20      30      40\r\n"
                 "      0.10000000      0.20000000      0.30000000      0.40000000\r\n*END\r\n"}},
       std, 0, finished("in.k", "r.k"),
       {{"r.k", "*ELEMENT_SHELL_THICKNESS\r\n" + kQuadRev + kQuadRevT + "*END\r\n"}}},
      {"LastThicknessLineWithoutNewline",
       {{"in.k", kBlock + kTri + kTriT + kQuad + kQuadT.substr(0, kQuadT.size() - 1)}},
       std, 0, finished("in.k", "r.k"), {{"r.k", kBlock + kTriRev + kTriRevT + kQuadRev + kQuadRevT}}},
      {"RecordsWithCommentOrKeywordMarkAreCopied",
       {{"in.k", kBlock + "       7       2      10      20      30      40$\n" + kQuad + kQuadT +
                 "       7       2      10      20      30      40*\n" + kQuad}},
       std, 0, finished("in.k", "r.k"),
       {{"r.k", kBlock + "       7       2      10      20      30      40$\n" + kQuadRev + kQuadRevT +
                "       7       2      10      20      30      40*\n" + kQuad}}},
      // What follows a NUL byte is no part of the line's text.
      {"TextBehindNulByteIsDropped",
       {{"in.k", kBlock + "       7       2      10      20      30      40" + std::string(1, '\0') +
                 " 99\n      0.10000000      0.20000000      0.30000000      0.40000000" +
                 std::string(1, '\0') + "x\n"}},
       std, 0, finished("in.k", "r.k"), {{"r.k", kBlock + kQuadRev + kQuadRevT}}},
      {"MinusInsideFieldIsNoRecord", {{"in.k", kBlock + "      1-       2      10      20      30      40\n" + kQuadT}},
       std, -3, failed("in.k", "r.k", kBadConn), {{"r.k", kBlock}}},
      {"PointOutOfPlaceIsReadAgain",
       {{"in.k", kBlock + kQuad + "      0.10000000      0.20000000      0.300000000     0.4000000\n"}},
       std, 0, finished("in.k", "r.k"), {{"r.k", kBlock + kQuadRev + kQuadRevT}}},

      // Lines longer than 999 characters arrive in pieces, each tested alone.
      {"KeywordSplitAcrossPiecesStartsNothing",
       {{"in.k", pad("", 990) + kBlock + kTri + kTriT}},
       std, 0, finished("in.k", "r.k"), {{"r.k", pad("", 990) + kBlock + kTri + kTriT}}},
      {"KeywordInSecondPieceOfCommentStartsBlock",
       {{"in.k", pad("$", 999) + kBlock + kTri + kTriT}},
       std, 0, finished("in.k", "r.k"), {{"r.k", pad("$", 999) + kBlock + kTriRev + kTriRevT}}},
      {"RestOfLongConnectivityLineIsTakenAsThickness",
       {{"in.k", kBlock + pad("1 1 1 2 3 3", 1100) + "\n" + kTriT}},
       std, -5, failed("in.k", "r.k", kBadThick), {{"r.k", kBlock + kTriRev}}},

      {"LongLineOfWrittenLayoutArrivesInPieces",
       {{"in.k", kBlock + pad(kQuad.substr(0, kQuad.size() - 1), 1100) + "\n" + kQuadT}},
       std, -5, failed("in.k", "r.k", kBadThick), {{"r.k", kBlock + kQuadRev}}},
      {"RecordInSecondPieceOfLongCommentIsReversed",
       {{"in.k", kBlock + pad("$", 999) + kQuad + kQuadT}},
       std, 0, finished("in.k", "r.k"), {{"r.k", kBlock + pad("$", 999) + kQuadRev + kQuadRevT}}},

      // Failures keep what was written before them.
      {"EmptyLineInBlock", {{"in.k", "*KEYWORD\n" + kBlock + kTri + kTriT + "\n*END\n"}}, std, -3,
       failed("in.k", "r.k", kBadConn), {{"r.k", "*KEYWORD\n" + kBlock + kTriRev + kTriRevT}}},
      {"CommaSeparatedConnectivity", {{"in.k", kBlock + "1,1,1,2,3,3\n" + kTriT}}, std, -3,
       failed("in.k", "r.k", kBadConn), {{"r.k", kBlock}}},
      {"FiveIntegers", {{"in.k", kBlock + "1 1 1 2 3\n" + kTriT}}, std, -3,
       failed("in.k", "r.k", kBadConn), {{"r.k", kBlock}}},
      {"DeckEndsBehindConnectivity", {{"in.k", kBlock + kTri + kTriT + kQuad}}, std, -4,
       failed("in.k", "r.k", kNoThick), {{"r.k", kBlock + kTriRev + kTriRevT + kQuadRev}}},
      {"CommentTakenAsThicknessLine", {{"in.k", kBlock + kQuad + "$ thickness\n" + kQuadT}}, std,
       -5, failed("in.k", "r.k", kBadThick), {{"r.k", kBlock + kQuadRev}}},
      {"ThreeThicknesses", {{"in.k", kBlock + kQuad + "0.1 0.2 0.3\n"}}, std, -5,
       failed("in.k", "r.k", kBadThick), {{"r.k", kBlock + kQuadRev}}},

      // Command line and files.
      {"NoArguments", {}, {}, -1, kUsage, {}, {"out.k"}},
      {"OptionWithoutValue", {{"in.k", kBlock}}, {"in.k", "-o"}, -1, kUsage, {}, {"out.k"}},
      {"MissingInput", {}, {"nosuch.k", "-o", "r.k"}, -13, "\nFailure opening file nosuch.k\n",
       {}, {"r.k", "out.k"}},
      {"OutputInMissingFolder", {{"in.k", kBlock}}, {"in.k", "-o", "nodir/r.k"}, -13,
       "\nFailure opening file nodir/r.k\n", {}, {"out.k"}},
      {"OutputOntoItsInput", {{"in.k", kBlock + kTri + kTriT}}, {"in.k", "-o", "./in.k"}, -13,
       "\nOutput file ./in.k is the same file as the input in.k\nFailure opening file ./in.k\n",
       {}, {"out.k"}},
      {"DefaultOutputIsTheInput", {{"out.k", kBlock + kTri + kTriT}}, {"out.k"}, -13,
       "\nOutput file out.k is the same file as the input out.k\nFailure opening file out.k\n"},
      {"FullDisk", {{"in.k", kBlock + kTri + kTriT}}, {"in.k", "-o", "/dev/full"}, -15,
       failed("in.k", "/dev/full", "Failure writing file /dev/full\n")},
      {"FullDiskKeepsFormatFailure", {{"in.k", kBlock + kTri + kTriT + "\n"}},
       {"in.k", "-o", "/dev/full"}, -3, failed("in.k", "/dev/full", kBadConn)},
  };
}

// Holds no state: whatever a run needs comes from its Case and from a directory made inside the
// test body.
class FlipwindRun : public testing::TestWithParam<Case> {};

TEST_P(FlipwindRun, StatusConsoleAndFiles) {
  const Case& c = GetParam();
  // A new directory for each case, so that an out.k or r.k left by one case cannot satisfy or
  // spoil the checks of another.
  TempDir dir;
  for (const auto& [name, content] : c.files) dir.write(name, content);
  const auto r = testsupport::run(FLIPWIND_EXE, c.args, dir.path());
  // Checked apart from the status, so that a crash is reported as one. The EXPECT checks do not
  // stop the test, so a wrong status still lets the console and the files be compared.
  EXPECT_FALSE(r.signaled);
  // The cases give statuses as signed numbers. POSIX passes on just the low eight bits, 253 for
  // -3, so r.status has to be signed as well for this to match.
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, "");
  // Input files must come through unchanged, also after a failure or a refusal: OutputOntoItsInput
  // relies on this to show that the deck was not emptied. A file that is also in `outputs`, such
  // as an old r.k to be overwritten, is left to the next loop.
  for (const auto& [name, content] : c.files) {
    if (c.outputs.count(name) == 0) {
      EXPECT_EQ(dir.read(name), content) << name << " changed";
    }
  }
  // Failing runs are checked here too. After a bad thickness line, for example, r.k must hold
  // everything up to and including the reversed connectivity line.
  for (const auto& [name, content] : c.outputs) {
    // ASSERT, because there is nothing to compare when the file is missing; it ends the case, so
    // `absent` is not looked at then.
    ASSERT_TRUE(dir.exists(name)) << name;
    EXPECT_EQ(dir.read(name), content) << name;
  }
  // Shows, for instance, that out.k is not created when -o names another file, and that the
  // unknown option -O does not create x.k.
  for (const auto& name : c.absent) EXPECT_FALSE(dir.exists(name)) << name;
}

// The generator names each test after its case, as in
// Cases/FlipwindRun.StatusConsoleAndFiles/EmptyDeck, so a single row can be picked with
// --gtest_filter.
INSTANTIATE_TEST_SUITE_P(Cases, FlipwindRun, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& p) { return p.param.name; });

// A hard link is the same file under another name: refused like the input itself.
TEST(FlipwindFiles, OutputOntoHardLinkOfInputIsRefused) {
  TempDir dir;
  const std::string deck = kBlock + kQuad + kQuadT;
  dir.write("in.k", deck);
  // in.k has to exist before it can be linked. The two names share no text, so comparing paths
  // would not reveal the clash; only the identity of the file does.
  std::filesystem::create_hard_link(dir.file("in.k"), dir.file("link"));
  const auto r = testsupport::run(FLIPWIND_EXE, {"in.k", "-o", "link"}, dir.path());
  EXPECT_EQ(r.status, -13);
  EXPECT_EQ(r.out, "\nOutput file link is the same file as the input in.k\nFailure opening file link\n");
  EXPECT_EQ(r.err, "");
  // Both names lead to the same data, so opening the output for writing ahead of the check would
  // empty the deck under either of them.
  EXPECT_EQ(dir.read("in.k"), deck);
  EXPECT_EQ(dir.read("link"), deck);
}

// Reversing twice gives the deck back, for triangles and quadrilaterals alike.
TEST(FlipwindFiles, TwoRunsGiveBackTheInput) {
  // The way back is exact only for decks already in the written layout, with records ending in a
  // plain newline and triangles whose third and fourth thickness agree. 0.1 0.2 0.3 0.3 becomes
  // 0.3 0.2 0.1 0.1 and then itself again; a differing fourth value would be lost in the first
  // run. A changed sample deck has to keep to this.
  const std::vector<std::string> decks = {
      testsupport::readFile(SAMPLES_DIR "/shells/patch.k"),
      "*KEYWORD\n" + kBlock + kTri + kTriT + kQuad + kQuadT + kBlock + kQuad + kQuadT + "*END\n"};
  for (const std::string& deck : decks) {
    TempDir dir;
    dir.write("in.k", deck);
    const auto first = testsupport::run(FLIPWIND_EXE, {"in.k", "-o", "once.k"}, dir.path());
    // Reads what the first run wrote, so the order of the two runs matters.
    const auto second = testsupport::run(FLIPWIND_EXE, {"once.k", "-o", "twice.k"}, dir.path());
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(second.status, 0);
    // The joined text is empty only if both runs left standard error empty.
    EXPECT_EQ(first.err + second.err, "");
    // Without this a program that merely copies its input would pass the comparison below. It
    // needs at least one element in the deck that reversal changes.
    EXPECT_NE(dir.read("once.k"), deck);
    EXPECT_EQ(dir.read("twice.k"), deck);
  }
}

}  // namespace
