// skinmax run as a user runs it: a table of command lines and decks, each
// checked for its status and every console byte.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "run.h"

namespace {

using testsupport::TempDir;

// Begins with a newline, so the run without arguments prints exactly this text and nothing in
// front of it.
const std::string kUsage =
    "\nFinds the surface nodes (largest node number) used in the given shells of a lsdyna .k file\n"
    "Usage: skinmax [lsdyna shell file (.k)] [OPTIONS]\n"
    "\nOPTIONS:\n"
    "  -print                     = print debugging progress messages to screen\n";

// The block ends at the next line holding a '*', at which the scan stops; later blocks are not
// read.
const std::string kBlock = "*ELEMENT_SHELL_THICKNESS\n";
// Stands behind each record as its second line. The program takes that line without looking at it,
// so the values have no effect on a result.
const std::string kThick = "0.1 0.2 0.3 0.3\n";
// Printed when the file ends inside the block. It is only a warning: the largest node found so far
// is still reported with status 0.
const std::string kWarning = "Warning - Reached end of .k file before finding '*'\n";
// Two shells with a comment before and between them; their largest node is 9.
const std::string kShells = "$ shells\n1 1 1 2 3 3\n" + kThick + "$ next\n2 1 4 9 5 6\n" + kThick;

std::string scanning(const std::string& deck) {
  return "Scanning shells in file: " + deck + "\n\n";
}
// Also used for failed scans, where n is the negative code: -6 is printed as the number of nodes
// and is the exit status too.
std::string result(int n) {
  return "\nNumber of surface nodes found : " + std::to_string(n) + "\n";
}
// The run of a deck named in.k without -print.
std::string quiet(const std::string& middle, int n) {
  // The middle part is whatever is printed between the scanning line and the result: nothing, the
  // warning or an error line.
  return std::string("\n").append(scanning("in.k")).append(middle).append(result(n));
}

// The run of in.k with -print: the nodes of each record, the maximum.
std::string shown(const std::string& found, int n) {
  // The text in found must end with a newline, because the maximum line starts with one and a
  // blank line is expected between them. This fits a single -print; each further one repeats the
  // first line.
  return "\ndebugg printing on\n" + scanning("in.k") + found + "\nMax node found in shells has value: " +
         std::to_string(n) + "\n" + result(n);
}

// A deck with a NUL byte in one line: what follows it is no part of the line.
std::string withNul(const std::string& before, const std::string& after) {
  // The NUL is added as a string of length one; a literal "\0" converted to a string would be
  // empty and the deck would lack the byte.
  return before + std::string(1, '\0') + after;
}

// Sets the length exactly, so text longer than length would be cut. Used to place a line's
// contents on either side of the point where long lines are split.
std::string pad(std::string text, size_t length) {
  text.resize(length, ' ');
  return text;
}

struct Case {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  std::string name;
  std::string deck;  // written as in.k unless the case runs without it
  std::vector<std::string> args;
  int status;
  std::string out;
};

// GoogleTest finds this by its argument type when it describes a parameter; without it a failure
// would show the struct as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Called while the tests are being registered, and built from the string constants above, which
// are initialised first because they stand earlier in the same file.
std::vector<Case> cases() {
  const std::vector<std::string> in = {"in.k"};
  // Long lines split after 999 characters. A '$' padded to 999 fills one piece, and the rest, " 1
  // 1 70 80 90 99", is read as a record. With 990 characters in front, the first piece ends in
  // "*ELEMENT_", so neither piece holds the keyword. A record padded to 1100 leaves 101 blanks,
  // taken as its thickness line. In "712345678" the columns would give 7 and 12345678, but the
  // expected scan sees one number, finds five in all and fails with -6.
  return {
      {"LargestNodeOfFirstBlock", "*KEYWORD\n*NODE\n1 0 0 0\n" + kBlock + kShells + "*END\n", in,
       0, quiet("", 9)},
      {"PrintGivenTwiceShowsProgress", kBlock + kShells + "*END\n",
       {"in.k", "-print", "-x", "-print"}, 0,
       "\ndebugg printing on\ndebugg printing on\n" + scanning("in.k") +
           "found nodes: 1 2 3 3\nfound nodes: 4 9 5 6\n"
           "\nMax node found in shells has value: 9\n" + result(9)},
      {"UnknownArgumentsPassedOver", kBlock + kShells + "*END\n", {"in.k", "-Print", "print"}, 0,
       quiet("", 9)},
      {"KeywordRightBehindBlockStart", "*KEYWORD\n" + kBlock + "*END\n", in, 0, quiet("", 0)},
      {"NodesOfZeroOrLessNeverCount", kBlock + "1 1 0 -5 -2 0\n" + kThick + "*END\n", in, 0,
       quiet("", 0)},
      {"OnlyFirstFourNodesCount", kBlock + "1 1 1 2 3 4 50 60\n" + kThick + "*END\n", in, 0,
       quiet("", 4)},
      {"OnlyFirstBlockCounts", kBlock + kShells + kBlock + "3 1 1 2 3 100\n" + kThick, in, 0,
       quiet("", 9)},
      {"CommentWithStarEndsBlock", kBlock + kShells + "$ *note\n3 1 1 2 3 100\n" + kThick, in, 0,
       quiet("", 9)},
      {"CommentAboveIsTakenAsKeywordLine", "$ *ELEMENT_SHELL_THICKNESS follows\n1 1 5 6 7 8\n" +
           kThick + "*END\n", in, 0, quiet("", 8)},
      {"ThicknessLineConsumedWhateverItHolds",
       kBlock + "1 1 1 2 3 9\n*$ no end\n2 1 1 1 1 12\n\n*END\n", in, 0, quiet("", 12)},
      {"CrlfLines", "*KEYWORD\r\n*ELEMENT_SHELL_THICKNESS\r\n$ c\r\n1 1 1 2 3 7\r\n0.1 0.1 0.1 0.1\r\n"
                    "*END\r\n", in, 0, quiet("", 7)},
      // Records in the written layout are read by their columns, any other
      // spelling by the scan; both give the numbers as written.
      {"WrittenLayoutWithSignsAndZeros",
       kBlock + "      -7      -2     -10       0     -30     -40\n" + kThick +
           "      -0       1     010      20    -030    0040\n" + kThick +
           "       1       2       3       4       5       6\r\n" + kThick + "*END\n",
       {"in.k", "-print"}, 0,
       shown("found nodes: -10 0 -30 -40\nfound nodes: 10 20 -30 40\nfound nodes: 3 4 5 6\n", 40)},
      {"OtherSpellingsAreScanned",
       kBlock + "        1        1        5        6        7        8\n" + kThick +
           "12345678       1       5       6       7 1234567\n" + kThick +
           "       1       1      +5       6       7       9\n" + kThick +
           "       1\t      1       5       6       7      10\n" + kThick +
           "       1       1       5       6       7      11 \n" + kThick + "*END\n",
       {"in.k", "-print"}, 0,
       shown("found nodes: 5 6 7 8\nfound nodes: 5 6 7 1234567\nfound nodes: 5 6 7 9\n"
             "found nodes: 5 6 7 10\nfound nodes: 5 6 7 11\n", 1234567)},
      {"RecordWithCommentMarkIsPassedOver",
       kBlock + "       1       1       5       6       7      99$\n       1       1       5       6       7       8\n" +
           kThick + "       1       1       5       6       7     100*\n" + "       1       1     200       6       7       8\n" +
           kThick, in, 0, quiet("", 8)},
      {"LastThicknessLineWithoutNewline",
       kBlock + "       1       1       5       6       7       8\n      0.10000000      0.20000000", in, 0,
       quiet(kWarning, 8)},
      {"TextBehindNulIsNoPartOfTheRecord",
       kBlock + withNul("       1       1       5       6       7       8", " *\n") + kThick + "*END\n", in, 0,
       quiet("", 8)},
      {"RecordCutByNulIsScannedAndFails",
       kBlock + withNul("       1       1       5", "       6       7       8\n") + kThick + "*END\n", in, -6,
       quiet("Error reading shell connectivity\n", -6)},
      {"DigitsRunIntoNextField", kBlock + "       1       1       5       6       712345678\n" + kThick, in,
       -6, quiet("Error reading shell connectivity\n", -6)},
      {"ExponentIsNoNumber", kBlock + "       1       1     5e1       6       7       8\n" + kThick, in,
       -6, quiet("Error reading shell connectivity\n", -6)},
      {"LongRecordLineRestIsTakenAsThicknessLine",
       kBlock + pad("       1       1       5       6       7      12", 1100) + "\n*END\n", in, 0, quiet("", 12)},

      // Lines longer than 999 characters arrive in pieces, each tested alone.
      {"SecondPieceOfLongCommentIsRecord",
       kBlock + pad("$", 999) + " 1 1 70 80 90 99\n" + kThick + "*END\n", in, 0, quiet("", 99)},
      {"KeywordSplitAcrossPiecesIsNotFound", pad("$", 990) + kBlock + kShells, in, -4,
       quiet("Reached end of .k file before finding shells\n", -4)},

      // The deck ends inside the block: a warning, the block ends with the file.
      {"EndBehindThicknessLine", kBlock + kShells, in, 0, quiet(kWarning, 9)},
      {"EndBehindCommentWithProgress", kBlock + "1 1 1 2 3 3\n" + kThick + "$ last\n",
       {"in.k", "-print"}, 0,
       "\ndebugg printing on\n" + scanning("in.k") + "found nodes: 1 2 3 3\n" + kWarning +
           "\nMax node found in shells has value: 3\n" + result(3)},

      // Failed scans print their code as the count and end with it.
      {"EmptyDeck", "", in, -3, quiet("Failed to read first line of .k file\n", -3)},
      {"NoShellBlock", "*KEYWORD\n*ELEMENT_SHELL\n1 1 1 2 3 4\n*END\n", in, -4,
       quiet("Reached end of .k file before finding shells\n", -4)},
      {"KeywordIsLastLine", "*KEYWORD\n" + kBlock, in, -5,
       quiet("Reached end of .k file while reading first shell\n", -5)},
      {"BlankLineInBlock", kBlock + kShells + "\n*END\n", in, -6,
       quiet("Error reading shell connectivity\n", -6)},
      {"RecordWithThreeNodes", kBlock + "1 1 1 2 3\n" + kThick + "*END\n", in, -6,
       quiet("Error reading shell connectivity\n", -6)},
      {"RecordIsLastLine", kBlock + kShells + "3 1 1 2 3 4\n", in, -7,
       quiet("Expected line for thicknesses after node values in shell\n", -7)},

      // Command line.
      {"NoArguments", "", {}, -1, kUsage},
      {"MissingDeckBeforeOptions", "", {"nosuch.k", "-print"}, -13,
       "\nFailure opening file nosuch.k\n"},
  };
}

// Holds nothing itself; it only gives the parameterised test its type and name.
class SkinmaxRun : public testing::TestWithParam<Case> {};

// One test for each row, run in a directory of its own, so rows can be run singly by name and do
// not affect each other.
TEST_P(SkinmaxRun, StatusAndConsole) {
  const Case& c = GetParam();
  TempDir dir;
  // Written for each row, even where the command line does not name it; in those rows it is just
  // an untouched bystander.
  dir.write("in.k", c.deck);
  const auto r = testsupport::run(SKINMAX_EXE, c.args, dir.path());
  EXPECT_FALSE(r.signaled);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, "");
  // The program only reads its deck, so the bytes must be the same afterwards, including NUL and
  // carriage return characters.
  EXPECT_EQ(dir.read("in.k"), c.deck);
}

// The last argument names each test after its row instead of by its index, so adding a row does
// not rename the others.
INSTANTIATE_TEST_SUITE_P(Cases, SkinmaxRun, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& p) { return p.param.name; });

TEST(SkinmaxSample, FindsLargestNodeOfSampleDeck) {
  // Joined by the preprocessor, which needs SAMPLES_DIR to be a string literal. The deck is read
  // where it lies and not copied.
  const std::string deck = SAMPLES_DIR "/shells/patch.k";
  TempDir dir;
  const auto r = testsupport::run(SKINMAX_EXE, {deck}, dir.path());
  EXPECT_EQ(r.status, 0);
  // Put together here because quiet names in.k, while the program prints the path as given on its
  // command line.
  EXPECT_EQ(r.out, std::string("\n").append(scanning(deck)).append(result(8)));
  EXPECT_EQ(r.err, "");
}

}  // namespace
