// tetdeck run as a user runs it: arguments and mesh files in, console bytes,
// exit status and deck bytes out.
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "expected_deck.h"
#include "run.h"

namespace {

using tetdeck_expected::header;

// Compared byte for byte with what printUsage in main.cpp passes on, so a change of wording there
// has to be repeated here. The OPTIONS heading is not among the strings main.cpp passes; it comes
// from frame::printUsage.
const std::string kUsage =
    "Converts an amira hypermesh file to a dyna3d .d file\n"
    "Usage: tetdeck [amira mesh file (.hmascii)] [OPTIONS]\n"
    "\nOPTIONS:\n"
    "  -enum <numElems (int)>\t\t = number of elements in mesh; default '0'\n"
    "  -nnum <numNodes (int)>\t\t = number of nodes in mesh; default '0'\n"
    "  -o <outfile (.d)>          = output file name (.d); default 'out.d'\n"
    "  -val <materialVal (int)>   = value to use for element material; defalut '1'\n";

// The console up to the conversion: the leading empty line, the output
// announcements, the settings and the input name.
std::string echo(const std::string& writing, int numElems, int numNodes, int materialVal,
                 const std::string& input = "mesh.hmascii") {
  // The first newline is printed by main before it looks at the arguments, so even failing runs
  // show it. `writing` holds one announcement per opened output, each with its own newline.
  // Elements come before nodes here, while the deck header and the count warning put nodes first.
  return "\n" + writing + "number of elements used: " + std::to_string(numElems) +
         "\nnumber of nodes used: " + std::to_string(numNodes) +
         "\nassigning material value: " + std::to_string(materialVal) +
         "\nconverting to d from file: " + input + "\n\n";
}

// main prints this line behind the option loop, and only if no -o named an output.
const std::string kToOutD = "writing to file : out.d\n";
// Expected only where the mesh finished and the output also closed without an error; the full-disk
// rows therefore leave it out.
const std::string kFinished = "Finished printing to d file.\n";

// Takes the header's counts first and the cards' counts second: countWarning(0, 0, 3, 2) is a run
// without options that wrote three node cards and two element cards. The line appears when either
// pair differs, also behind a run that ended early.
std::string countWarning(int nodes, int elems, int nodeCards, int elementCards) {
  return " Warning-the header says " + std::to_string(nodes) + " nodes and " + std::to_string(elems) +
         " elements, but " + std::to_string(nodeCards) + " node cards and " + std::to_string(elementCards) +
         " element cards were written\n";
}

// `lines` adds up short node lines and short tetrahedron lines. When both warnings apply, main
// prints this one before the count warning.
std::string shortWarning(int lines) {
  return " Warning-" + std::to_string(lines) +
         " lines did not give all of their values; their cards keep values of the line before\n";
}

// A mesh whose first runs are three nodes and two tetrahedra, with lines of
// both kinds before, between and behind them that are not converted.
const std::string kMesh =
    "BEGIN mesh\n"
    "*tetra4(9,1,9,9,9,9)\n"
    "*node(1,1.5,-0.0025,0)\n"
    "*node(2,1e-120,98.7654321,0.0)\n"
    "*node(3,-2.5e-3,1.5,0)\n"
    "END nodes\n"
    "*node(4,7,7,7)\n"
    "*component(1,\"block\",0,1)\n"
    "*tetra4(1,1,5,6,7,8)\n"
    "*tetra4(2,1,1,2,3,4)\n"
    "END elements\n"
    "*tetra4(3,1,4,4,4,4)\n";

// A node card is 8 + 5 + 3 * 20 + 5 = 78 characters and a newline. The input -0.0025 comes out as
// -2.500000e-003, with the exponent padded to three digits.
const std::string kN1 = "       1    0       1.500000e+000      -2.500000e-003       0.000000e+000    0\n";
const std::string kN2 = "       2    0       1.000000e-120       9.876543e+001       0.000000e+000    0\n";
// The input gives this x as -2.5e-3, so exponent notation has to be read as well as plain
// decimals.
const std::string kN3 = "       3    0      -2.500000e-003       1.500000e+000       0.000000e+000    0\n";

// `val` is the material field already padded to its five columns, such as "    7"; a wider text
// such as "-123456" moves the nodes to the right. Node 8, the fourth, stands five times because it
// also fills slots 5 to 8.
std::string e1(const char* val) {
  return std::string("       1") + val + "       5       6       7       8       8       8       8       8\n";
}
// Comes from *tetra4(2,1,1,2,3,4): 2 is the element number and the last four values are the nodes.
// The second value, 1, never reaches the card, whose material is the one set by -val.
std::string e2(const char* val) {
  return std::string("       2") + val + "       1       2       3       4       4       4       4       4\n";
}

// The deck of kMesh with -nnum 3 -enum 2 -val 7. Element 9 stands before the nodes, node 4 behind
// the line that ended their run and element 3 behind the end of the tetrahedron run, so none of
// them gets a card.
const std::string kMeshDeck = header(3, 2) + kN1 + kN2 + kN3 + e1("    7") + e2("    7");

using Files = std::vector<std::pair<std::string, std::string>>;

// An aggregate filled by position, so the order of the fields is the order of values in each row
// of cases(). A new field belongs at the end with a default, or the existing rows shift.
struct Case {
  const char* name;
  std::vector<std::string> args;
  Files fixtures;      // written before the run; unchanged after it unless listed in `outputs`
  // The signed value that main returns, so the run helper has to deliver -3 and not the 253 that a
  // POSIX parent process receives.
  int status;
  std::string out;
  // An empty string demands a file that exists with no bytes, as for new.d; a file that is not
  // listed is not looked at here.
  Files outputs;       // files and their bytes after the run
  std::vector<std::string> absent = {};  // files that must not exist after the run
};

// Statuses -3 to -7 are the early endings of convertMesh. Rows with -1 stop in the options and
// expect the usage text directly behind the message, without a newline between them. Rows with -13
// fail to open a file, and -15 is a finished run whose deck could not be written. An early ending
// keeps its own status even on a full disk, which is why that row expects -5.
std::vector<Case> cases() {
  // These counts match the cards that kMesh yields, so rows using them expect no count warning.
  const std::vector<std::string> fullOptions = {"mesh.hmascii", "-nnum", "3", "-enum", "2", "-val", "7"};
  std::string pieces = "*node(1,1.5,-0.0025,0)";
  // fgets with a buffer of 1000 returns at most 999 characters, so padding to exactly 999 makes
  // the second node start a new piece. With any other length the keyword would not stand at the
  // start of the piece.
  pieces.resize(999, ' ');
  // The closing "end" line lets the run finish with 0; without it the file would end directly
  // behind a tetrahedron line and give -7.
  pieces += "*node(2,1e-120,98.7654321,0.0)\n*tetra4(1,1,5,6,7,8)\nend\n";
  // Values a line does not give stay from the line before, and start at zero. So
  // *node(3,1.5,abc,2) keeps y 0.25 and z 0.125, and *tetra4(7,22,1,2,3,4) gets number 7 with the
  // nodes 5 6 7 8 of element 6. A number in the mesh wraps to 32 bits, 4294967306 becoming 10,
  // whereas -val 4294967298 is refused. Nodes of nine digits fill more than their eight columns
  // and run into their neighbours. The smallest int is written -2147483647 - 1 because 2147483648
  // does not fit an int before the minus is applied.
  return {
      {"converts the first runs of node and tetrahedron lines", fullOptions, {{"mesh.hmascii", kMesh}}, 0,
       echo(kToOutD, 2, 3, 7) + kFinished, {{"out.d", kMeshDeck}}},
      {"without options the header says 0 and 0, and the user is told", {"mesh.hmascii"},
       {{"mesh.hmascii", kMesh}}, 0, echo(kToOutD, 0, 0, 1) + kFinished + countWarning(0, 0, 3, 2),
       {{"out.d", header(0, 0) + kN1 + kN2 + kN3 + e1("    1") + e2("    1")}}},
      {"empty input", {"mesh.hmascii"}, {{"mesh.hmascii", ""}}, -3,
       echo(kToOutD, 0, 0, 1) + "Failed to read first line of amira file\n", {{"out.d", header(0, 0)}}},
      {"empty input with counts", {"mesh.hmascii", "-nnum", "5"}, {{"mesh.hmascii", ""}}, -3,
       echo(kToOutD, 0, 5, 1) + "Failed to read first line of amira file\n" + countWarning(5, 0, 0, 0),
       {{"out.d", header(5, 0)}}},
      {"no node line", {"mesh.hmascii"}, {{"mesh.hmascii", "BEGIN\n*tetra4(1,1,5,6,7,8)\n"}}, -4,
       echo(kToOutD, 0, 0, 1) + "Reached end of amira file before finding '*node'\n", {{"out.d", header(0, 0)}}},
      {"ends directly behind a node line", {"mesh.hmascii", "-nnum", "1"},
       {{"mesh.hmascii", "x\n*node(1,1.5,-0.0025,0)\n"}}, -5,
       echo(kToOutD, 0, 1, 1) + "Reached end of amira file after finding nodes\n", {{"out.d", header(1, 0) + kN1}}},
      {"ends behind the nodes before a tetrahedron line", {"mesh.hmascii", "-nnum", "1"},
       {{"mesh.hmascii", "*node(1,1.5,-0.0025,0)\nEND nodes\n*node(4,7,7,7)\n"}}, -6,
       echo(kToOutD, 0, 1, 1) + "Reached end of amira file before finding '*tetra'\n",
       {{"out.d", header(1, 0) + kN1}}},
      {"ends directly behind a tetrahedron line", {"mesh.hmascii", "-nnum", "1", "-enum", "2"},
       {{"mesh.hmascii", "*node(1,1.5,-0.0025,0)\n*tetra4(1,1,5,6,7,8)\n"}}, -7,
       echo(kToOutD, 2, 1, 1) + "Reached end of amira file after finding tetra components\n" +
           countWarning(1, 2, 1, 1),
       {{"out.d", header(1, 2) + kN1 + e1("    1")}}},
      {"node keyword in the middle of other text; lines that do not parse copy the line before",
       {"mesh.hmascii", "-nnum", "3", "-enum", "1"},
       {{"mesh.hmascii",
         "zz*node(8,1,1,1)\nabcdef5,0.5,0.25,0.125 *node\n*node(3,1.5,abc,2)\n*tetra4(1,1,5,6,7,8)\nend\n"}},
       0, echo(kToOutD, 1, 3, 1) + kFinished + shortWarning(2),
       {{"out.d", header(3, 1) +
                      "       0    0       0.000000e+000       0.000000e+000       0.000000e+000    0\n"
                      "       5    0       5.000000e-001       2.500000e-001       1.250000e-001    0\n"
                      "       3    0       1.500000e+000       2.500000e-001       1.250000e-001    0\n" +
                      e1("    1")}}},
      {"a two-character field before the nodes misreads", {"mesh.hmascii", "-nnum", "1", "-enum", "3"},
       {{"mesh.hmascii",
         "*node(1,1.5,-0.0025,0)\n*tetra4(5,10,5,6,7,8)\n*tetra4(6,1,5,6,7,8)\n*tetra4(7,22,1,2,3,4)\nend\n"}},
       0, echo(kToOutD, 3, 1, 1) + kFinished + shortWarning(2),
       {{"out.d", header(1, 3) + kN1 +
                      "       5    1       0       0       0       0       0       0       0       0\n"
                      "       6    1       5       6       7       8       8       8       8       8\n"
                      "       7    1       5       6       7       8       8       8       8       8\n"}}},
      {"a tetrahedron line short of its last node", {"mesh.hmascii", "-nnum", "1", "-enum", "1"},
       {{"mesh.hmascii", "*node(1,1.5,-0.0025,0)\n*tetra4(1,1,5,6,7)\nend\n"}}, 0,
       echo(kToOutD, 1, 1, 1) + kFinished + shortWarning(1),
       {{"out.d", header(1, 1) + kN1 +
                      "       1    1       5       6       7       0       0       0       0       0\n"}}},
      {"tetrahedron lines of the writers' layout and of others side by side; the last without its line end",
       {"mesh.hmascii", "-nnum", "1", "-enum", "6"},
       {{"mesh.hmascii",
         "*node(1,1.5,-0.0025,0)\n*tetra4(8,1,5,6,7,8)\n*tetra4(+9,1,-5,6,\t7,08)\r\n"
         "*tetra4(4294967306,1,1,2,3,4)\n*tetra4(3,1,1,2,3\n*tetra4(4,1,99999999,100000000,7,123456789)\n"
         "*tetra4(5,1,5,6,7,8)"}},
       -7, echo(kToOutD, 6, 1, 1) + "Reached end of amira file after finding tetra components\n" + shortWarning(1),
       {{"out.d", header(1, 6) + kN1 +
                      "       8    1       5       6       7       8       8       8       8       8\n"
                      "       9    1      -5       6       7       8       8       8       8       8\n"
                      "      10    1       1       2       3       4       4       4       4       4\n"
                      "       3    1       1       2       3       4       4       4       4       4\n"
                      "       4    199999999100000000       7123456789123456789123456789123456789123456789\n"
                      "       5    1       5       6       7       8       8       8       8       8\n"}}},
      {"a line longer than 999 characters is read in pieces", {"mesh.hmascii", "-nnum", "2", "-enum", "1"},
       {{"mesh.hmascii", pieces}}, 0, echo(kToOutD, 1, 2, 1) + kFinished,
       {{"out.d", header(2, 1) + kN1 + kN2 + e1("    1")}}},
      {"-enum 12abc sets 12", {"mesh.hmascii", "-enum", "12abc", "-nnum", "3"}, {{"mesh.hmascii", kMesh}}, 0,
       echo(kToOutD, 12, 3, 1) + kFinished + countWarning(3, 12, 3, 2),
       {{"out.d", header(3, 12) + kN1 + kN2 + kN3 + e1("    1") + e2("    1")}}},
      {"19 characters still parse", {"mesh.hmascii", "-val", "0000000000000000042", "-nnum", "3", "-enum", "2"},
       {{"mesh.hmascii", kMesh}}, 0, echo(kToOutD, 2, 3, 42) + kFinished,
       {{"out.d", header(3, 2) + kN1 + kN2 + kN3 + e1("   42") + e2("   42")}}},
      {"negative and wide settings", {"mesh.hmascii", "-nnum", "-2147483648", "-enum", "-2", "-val", "-123456"},
       {{"mesh.hmascii", "*node(1,1.5,-0.0025,0)\n*tetra4(1,1,5,6,7,8)\nend\n"}}, 0,
       echo(kToOutD, -2, -2147483647 - 1, -123456) + kFinished + countWarning(-2147483647 - 1, -2, 1, 1),
       {{"out.d", header(-2147483647 - 1, -2) + kN1 + e1("-123456")}}},
      {"-enum abc", {"mesh.hmascii", "-enum", "abc"}, {{"mesh.hmascii", kMesh}}, -1,
       "\nentered invalid number of elements" + kUsage, {}, {"out.d"}},
      {"-nnum abc", {"mesh.hmascii", "-nnum", "abc"}, {{"mesh.hmascii", kMesh}}, -1,
       "\nentered invalid number of nodes" + kUsage, {}, {"out.d"}},
      {"-val abc", {"mesh.hmascii", "-val", "abc"}, {{"mesh.hmascii", kMesh}}, -1,
       "\nentered invalid number for new shell value" + kUsage, {}, {"out.d"}},
      {"a value of 20 characters is refused", {"mesh.hmascii", "-nnum", "00000000000000000042"},
       {{"mesh.hmascii", kMesh}}, -1, "\nentered invalid number of nodes" + kUsage, {}, {"out.d"}},
      {"an option standing last without its value", {"mesh.hmascii", "-nnum"}, {{"mesh.hmascii", kMesh}}, -1,
       "\n" + kUsage, {}, {"out.d"}},
      {"-o standing last without its value", {"mesh.hmascii", "-o"}, {{"mesh.hmascii", kMesh}}, -1,
       "\n" + kUsage, {}, {"out.d"}},
      {"two -o: both opened and announced, the deck goes to the second",
       {"mesh.hmascii", "-o", "first.d", "-nnum", "3", "-o", "second.d", "-enum", "2", "-val", "7"},
       {{"mesh.hmascii", kMesh}, {"first.d", "an older deck\n"}}, 0,
       echo("writing to file : first.d\nwriting to file : second.d\n", 2, 3, 7) + kFinished,
       {{"first.d", "an older deck\n"}, {"second.d", kMeshDeck}}, {"out.d"}},
      {"-o before a value that does not parse keeps the file", {"mesh.hmascii", "-o", "a.d", "-val", "xyz"},
       {{"mesh.hmascii", kMesh}, {"a.d", "an older deck\n"}}, -1,
       "\nwriting to file : a.d\nentered invalid number for new shell value" + kUsage,
       {{"a.d", "an older deck\n"}}, {"out.d"}},
      {"-o of a new file before a value that does not parse creates it empty",
       {"mesh.hmascii", "-o", "new.d", "-val", "xyz"}, {{"mesh.hmascii", kMesh}}, -1,
       "\nwriting to file : new.d\nentered invalid number for new shell value" + kUsage, {{"new.d", ""}},
       {"out.d"}},
      {"a longer older deck is emptied before the deck is written", fullOptions,
       {{"mesh.hmascii", kMesh}, {"out.d", std::string(9000, 'x')}}, 0, echo(kToOutD, 2, 3, 7) + kFinished,
       {{"out.d", kMeshDeck}}},
      {"-val out of the range of int is refused", {"mesh.hmascii", "-o", "a.d", "-val", "4294967298"},
       {{"mesh.hmascii", kMesh}, {"a.d", "an older deck\n"}}, -1,
       "\nwriting to file : a.d\nentered invalid number for new shell value" + kUsage,
       {{"a.d", "an older deck\n"}}, {"out.d"}},
      {"an argument that is no option is passed over alone",
       {"mesh.hmascii", "-x", "-enum", "2", "extra", "-nnum", "3", "-val", "7", "-VAL", "9"},
       {{"mesh.hmascii", kMesh}}, 0, echo(kToOutD, 2, 3, 7) + kFinished, {{"out.d", kMeshDeck}}},
      {"no arguments", {}, {}, -1, "\n" + kUsage, {}, {"out.d"}},
      {"missing input", {"nothere.hmascii", "-o", "x.d"}, {}, -13, "\nFailure opening file nothere.hmascii\n", {},
       {"out.d", "x.d"}},
      {"output in a missing directory", {"mesh.hmascii", "-o", "nodir/x.d"}, {{"mesh.hmascii", kMesh}}, -13,
       "\nFailure opening file nodir/x.d\n", {}, {"out.d"}},
      {"output onto its own input", {"mesh.hmascii", "-o", "./mesh.hmascii"}, {{"mesh.hmascii", kMesh}}, -13,
       "\nOutput file ./mesh.hmascii is the same file as the input mesh.hmascii\n"
       "Failure opening file ./mesh.hmascii\n",
       {}, {"out.d"}},
      {"default output onto its own input", {"out.d"}, {{"out.d", kMesh}}, -13,
       "\nOutput file out.d is the same file as the input out.d\nFailure opening file out.d\n", {}},
      {"full disk on a finished run", {"mesh.hmascii", "-nnum", "3", "-enum", "2", "-val", "7", "-o", "/dev/full"},
       {{"mesh.hmascii", kMesh}}, -15,
       echo("writing to file : /dev/full\n", 2, 3, 7) + "Failure writing file /dev/full\n", {}, {"out.d"}},
      {"full disk, and the user is still told about the header", {"mesh.hmascii", "-o", "/dev/full"},
       {{"mesh.hmascii", kMesh}}, -15,
       echo("writing to file : /dev/full\n", 0, 0, 1) + "Failure writing file /dev/full\n" +
           countWarning(0, 0, 3, 2),
       {}, {"out.d"}},
      {"full disk on a run that ends early keeps its status", {"mesh.hmascii", "-nnum", "1", "-o", "/dev/full"},
       {{"mesh.hmascii", "*node(1,1.5,-0.0025,0)\n"}}, -5,
       echo("writing to file : /dev/full\n", 0, 1, 1) + "Reached end of amira file after finding nodes\n" +
           "Failure writing file /dev/full\n",
       {}, {"out.d"}},
  };
}

// Runs the real executable once per row and compares console, status and files. Most checks are
// EXPECT, so one run reports all of its differences together.
TEST(TetdeckRun, TableOfRuns) {
  for (const Case& c : cases()) {
    // All rows share the same check lines, so the row's name is what tells a failure apart.
    SCOPED_TRACE(c.name);
    // A fresh directory per row keeps an out.d of one run from satisfying or breaking the checks
    // of the next.
    testsupport::TempDir dir;
    for (const auto& [name, content] : c.fixtures) dir.write(name, content);
    const testsupport::RunResult r = testsupport::run(TETDECK_EXE, c.args, dir.path());
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    // Failure messages and warnings are expected on standard output too, so anything on standard
    // error is a difference.
    EXPECT_EQ(r.err, "");
    for (const auto& [name, content] : c.outputs) {
      // ASSERT leaves the whole test function, so a missing output also keeps the later rows from
      // running.
      ASSERT_TRUE(dir.exists(name)) << name;
      EXPECT_EQ(dir.read(name), content) << name;
    }
    for (const auto& [name, content] : c.fixtures) {
      // A fixture that is also an output was compared with its new bytes above. The others must
      // keep their old ones, such as the mesh when -o names ./mesh.hmascii.
      bool rewritten = false;
      for (const auto& output : c.outputs) rewritten = rewritten || output.first == name;
      if (!rewritten) {
        EXPECT_EQ(dir.read(name), content) << name << " changed";
      }
    }
    // Shows how far a run got: an option error must come before the default out.d is created, and
    // a missing input before x.d is.
    for (const std::string& name : c.absent) EXPECT_FALSE(dir.exists(name)) << name;
  }
}

// The generated sample converts with its own counts into a deck whose
// element cards repeat their fourth node and enclose positive volumes.
TEST(TetdeckRun, GeneratedSampleConvertsWhole) {
  testsupport::TempDir dir;
  const std::string sample = std::string(SAMPLES_DIR) + "/mesh/block.hmascii";
  // Read before any run, so that the later comparison can show that the conversion left its input
  // alone.
  const std::string mesh = testsupport::readFile(sample);
  const testsupport::RunResult gen = testsupport::run(GEN_MESH_EXE, {"2", "2", "1"}, dir.path());
  // Without a good generator run the comparison below would say nothing about the sample.
  ASSERT_EQ(gen.status, 0);
  EXPECT_EQ(gen.out, mesh) << "the sample is gen_mesh 2 2 1";

  // The counts have to be passed because the header is made from the options and not from the
  // mesh; 18 and 24 must change together with the sample.
  const testsupport::RunResult r =
      testsupport::run(TETDECK_EXE, {sample, "-nnum", "18", "-enum", "24", "-o", "mesh.d"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, echo("writing to file : mesh.d\n", 24, 18, 1, sample) + kFinished);
  EXPECT_EQ(testsupport::readFile(sample), mesh);

  const std::string deck = dir.read("mesh.d");
  // Has to hold before the header is cut off: substr throws if its start lies behind the end of a
  // shorter deck.
  ASSERT_EQ(deck.substr(0, header(18, 24).size()), header(18, 24));
  std::istringstream cards(deck.substr(header(18, 24).size()));
  // Keyed by node number, so two cards with the same number leave fewer than 18 entries and fail
  // the size check.
  std::map<int, std::vector<double>> nodes;
  std::string card;
  // The count is tested before getline; the other way round, the first element card would be read
  // and lost.
  for (int i = 0; i < 18 && std::getline(cards, card); ++i) {
    // 8 + 5 + 3 * 20 + 5 columns, without the newline. The fixed offsets below depend on this
    // length.
    ASSERT_EQ(card.size(), 78u) << card;
    EXPECT_EQ(card.substr(8, 5), "    0");
    EXPECT_EQ(card.substr(73), "    0");
    const int number = std::stoi(card.substr(0, 8));
    nodes[number] = {std::stod(card.substr(13, 20)), std::stod(card.substr(33, 20)),
                     std::stod(card.substr(53, 20))};
  }
  ASSERT_EQ(nodes.size(), 18u);
  int elements = 0;
  while (std::getline(cards, card)) {
    // 8 + 5 + 8 * 8 columns; an extra line of any other length behind the elements fails here too.
    ASSERT_EQ(card.size(), 77u) << card;
    ++elements;
    // `elements` was just raised, so the cards must be numbered 1, 2, 3 and so on in file order.
    EXPECT_EQ(std::stoi(card.substr(0, 8)), elements);
    // No -val was given, so each card carries the default material 1.
    EXPECT_EQ(std::stoi(card.substr(8, 5)), 1);
    int slot[8];
    // Slot s starts at column 13 + 8 * s: the fourth node, s = 3, at 37 and the last slot at 69,
    // ending with the card at 77.
    for (int s = 0; s < 8; ++s) slot[s] = std::stoi(card.substr(13 + 8 * static_cast<std::size_t>(s), 8));
    for (int s = 4; s < 8; ++s) EXPECT_EQ(slot[s], slot[3]) << card;
    // at() throws for a node that has no card, which fails the test; operator[] would insert an
    // empty vector and the reads below would run past its end.
    const std::vector<double>& a = nodes.at(slot[0]);
    const std::vector<double>& b = nodes.at(slot[1]);
    const std::vector<double>& c = nodes.at(slot[2]);
    const std::vector<double>& d = nodes.at(slot[3]);
    // The three edges from node a to b, c and d.
    double u[3], v[3], w[3];
    for (std::size_t k = 0; k < 3; ++k) {
      u[k] = b[k] - a[k];
      v[k] = c[k] - a[k];
      w[k] = d[k] - a[k];
    }
    // The triple product u . (v x w) is six times the signed volume. For a at the origin and b, c,
    // d at 1 on the x, y and z axes it is 1 * (1 * 1 - 0) = 1; with c and d swapped it is -1.
    const double volume6 = u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
                           u[2] * (v[0] * w[1] - v[1] * w[0]);
    // Fails for a flat element, with volume 0, as well as for one whose nodes are ordered the
    // other way round.
    EXPECT_GT(volume6, 0.0) << card;
  }
  EXPECT_EQ(elements, 24);
}

}  // namespace
