// The program as a user runs it: arguments, console answers and decks in,
// status, console text and output deck out.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "run.h"

namespace {

using testsupport::TempDir;

// Compared byte for byte by the refusal cases in CommandLineAndConsole, so its tabs and spelling
// must match what the program prints. A bare usage error puts a newline in front of it, while an
// error with a message runs straight into it: "\nentered invalid number for nodes" is followed at
// once by "Converts a 3d".
const std::string kUsage =
    "Converts a 3d lsdyna .k file of a hemisphere to a 2D lsdyna .k file\n"
    "Usage: domeflat [input mesh (.k)] [input pressures (.press)] [OPTIONS]\n"
    "\nOPTIONS:\n"
    "  -anterior <ax ay az (double)>\t\t= coordinates for anterior point of hemisphere circumference; default 'prompts user'\n"
    "  -efile <fe (.k)>\t\t\t= element connectivity to use for output; default 'uses 1st input file'\n"
    "  -i <maxitrs (int)>\t\t\t= number of itterations for fitting alogrithm; default '100'\n"
    "  -lateral <lx ly lz (double)>\t\t= coordinates for lateral point of hemisphere circumference; default 'prompts user'\n"
    "  -nfile <fnn,fpn (.k)>\t\t\t= list of nodes indexes to fit sphere to; default 'fits all nodes in 1st input file'\n"
    "  -nstart <nodeStart (int)>\t\t= number of first node in 1st input file; default '1'\n"
    "  -nnum <nodeNum (int)>\t\t\t= total number of nodes to fit; default 'prompts user'\n"
    "  -origin <ox oy oz (double)>\t\t= coordinates for initial origin of hemisphere; default '0.0 0.0 0.0'\n"
    "  -posterior <px py pz (double)>\t= coordinates for posterior of hemisphere circumference; default 'prompts user'\n"
    "  -print\t\t\t\t= prompts user for all print options; default 'prints 2D circle to output'\n"
    "  -pstart <pressureStart (int)>\t\t= number of first node in pressure file; default '1'\n"
    "  -o <fout (.k)>\t\t\t= output file name (.k); default 'out.k'\n"
    "  -res <xres yres (int)>\t\t= image resolution in pixels; default '200 200'\n";

// The exact hemisphere: centre (1, 2, 3), radius 5, pole and four rim nodes.
const std::string kMesh =
    "*KEYWORD\n*NODE\n"
    "       1       1.0       2.0       8.0\n"
    "       2       6.0       2.0       3.0\n"
    "       3      -4.0       2.0       3.0\n"
    "       4       1.0       7.0       3.0\n"
    "       5       1.0      -3.0       3.0\n"
    "*ELEMENT_SOLID\n$ comment * inside\n"
    "       1       1       1       2       3       4       1       2       3       4\n"
    "*END\n";
// The values are chosen so that means and the floor at 1e-6 both show in kCircle. The bin at
// (-4.10, -4.10) reaches nodes 3 and 4, 4.59 away, but not the pole, 5.80 away; its third place
// falls to node 0, the first node. With 0.0 and -3.2 raised to 1e-6 the mean is (0.000001 +
// 0.000001 + 2) / 3 = 0.66666733, the first thickness in the deck.
const std::string kPressure = "*KEYWORD\n*NODAL_RESULTS\n1 2.0\n2 1.0\n3 0.0\n4 -3.2\n5 4.0\n*END\n";

// These are nodes 4, 2 and 5 of kMesh. They lie exactly 5 from the centre (1, 2, 3), and the
// anterior and posterior points have that centre as their midpoint, which is why kFemur can print
// them unchanged and with exact values.
const std::vector<std::string> kPoints = {"-anterior", "1", "7", "3", "-lateral", "6", "2", "3",
                                          "-posterior", "1", "-3", "3"};

// The extra options go last, so a case can repeat an option given here and have the later value
// count: "-anterior 1 2 3" among the extras puts that landmark on the centre. With points false
// the landmarks are left out and the program has to ask for them. The origin given is already the
// exact centre, so the fit ends after 0 iterations.
std::vector<std::string> argsOf(std::vector<std::string> extra, bool points = true) {
  std::vector<std::string> a{"mesh.k", "press.k"};
  if (points) a.insert(a.end(), kPoints.begin(), kPoints.end());
  a.insert(a.end(), {"-origin", "1", "2", "3"});
  a.insert(a.end(), extra.begin(), extra.end());
  return a;
}

// Builds the settings block printed once the options and answers are in. Only the resolution, node
// count, iteration limit and anterior point vary; the other values are fixed to those of kPoints
// and argsOf, so a case with other files, landmarks or start numbers cannot use it and checks
// pieces through outHas instead.
std::string echo(const std::string& res = "3 x 3", int nodes = 5, const std::string& iterations = "100",
                 const std::string& anterior = "1.000000 7.000000 3.000000") {
  return "anterior coordinates: " + anterior + "\nmax itterations: " + iterations +
         "\nlateral coordinates: 6.000000 2.000000 3.000000\nstarting node # in input file: 1\n"
         "number of nodes to fit: " + std::to_string(nodes) +
         "\norigin coordinates: 1.000000 2.000000 3.000000\n"
         "posterior coordinates: 1.000000 -3.000000 3.000000\nstarting node # in pressure file: 1\n"
         "using circle resolution: " + res +
         "\nReading from input file: mesh.k\nReading from pressure file: press.k\n\n";
}

// Printed while the arguments are being handled, ahead of any question, so cases that fail at a
// prompt still begin with it. It names mesh.k for the elements because that is the first input
// file and no -efile is given.
const std::string kHead = "\nelements in file : mesh.k\nwriting to file : out.k\n";
const std::string kMenu =
    "Enter the number(s) for the outputs you would like to print.  When you are finished, enter 0.\n"
    "  1-nodes after Loading\n  2-nodes after Fitting to Sphere\n"
    "  3-nodes after Transposing to Femur Coordinates\n  4-nodes after Transposing to Plane Coordinates\n"
    "  5-solid element connectivities for Sphere input\n"
    "  6-nodes and shell element connectivities for Circle output\n  0-no output or finished\n";
const std::string kLoad = "\nLoading cordinate data ...\n Found 5 nodes in k file\n";
// The five nodes are all exactly 5 from the starting origin, so nothing is left to improve: radius
// 5, the origin unchanged and 0 iterations. Changing a coordinate in kMesh or the -origin in
// argsOf would change this text.
const std::string kFit =
    "\nFitting Sphere to data ...\n Intitial origin guess: 1.000000 2.000000 3.000000\n Fit sphere with\n"
    "    radius:5\n    origin: a=1 b=2 c=3\n after 0 iterrations\n";
const std::string kSphere = "\nTransforming data to Sphere coordinates ...\n";
// The landmarks are already on the sphere, so fitting leaves them as they were. In femur
// coordinates the zero point is the pole: the centre, 5 below it, comes out as (0, 0, -5), and the
// rim points share that height, with lateral on the second axis and posterior on the first.
const std::string kFemur =
    "\nTransforming data to Femur coordinates ...\n"
    " Fit anterior  to sphere: 1.000000 7.000000 3.000000\n"
    " Fit lateral   to sphere: 6.000000 2.000000 3.000000\n"
    " Fit posterior to sphere: 1.000000 -3.000000 3.000000\n"
    " Calculated midpoint to sphere: 1.000000 2.000000 3.000000\n"
    " Fit lateral to femur:   0.000000   5.000000  -5.000000\n"
    "      should be about:   0.000000   5.000000  -5.000000\n"
    " Fit posterior to femur:   5.000000   0.000000  -5.000000\n"
    "        should be about:   5.000000   0.000000  -5.000000\n"
    " Fit origin to femur:   0.000000   0.000000  -5.000000\n"
    "          should be :   0.000000   0.000000  -5.000000\n";
const std::string kPlane = "\nTransforming data to Plane coordinates ...\n";
const std::string kPressures = "\nLoading pressure data ...\n Found pressures for 5 nodes.\n";
const std::string kMapping = "\nMapping data into Image Bins ...\n";
// The stage texts in the order the run prints them. Objects with dynamic initialization in one
// source file are set up in the order they are defined, so this has to stay below the seven
// strings it joins; moved above them it would read strings not yet constructed.
const std::string kStages = kLoad + kFit + kSphere + kFemur + kPlane + kPressures + kMapping;
// The announcement of the circle in a run without -print, where it is written by default.
// kCircleLine carries the same sentence for a circle chosen from the menu; the two differ in the
// leading blank against a leading newline, so they cannot be swapped in an exact comparison.
const std::string kDispatch =
    " Printing Nodes and Element Shells to 2D circle with current pressures (appending)...\n";
const std::string kCircleLine =
    "\nPrinting Nodes and Element Shells to 2D circle with current pressures (appending)...\n";
// Comes once for each node dump, and the question takes one answer from the input each time. A
// case that picks two dumps therefore needs two answers after the menu's 0.
const std::string kDumpLine =
    "\nPrinting Nodes with current coordinates (appending)...\n"
    "\nWould you like to print the center node in addition? (yes=1 no=0)\n";

// The 3 x 3 image of the exact hemisphere: the rim lands at
// 1.2309594173407747 * 5 = 6.15479709 from the centre, the bins are 2/3 of
// that apart, and nodes beyond the radius 5 leave places to node 0.
const std::string kCircle =
    "$Grid Nodes\n*NODE\n"
    "       6     -4.10319806     -4.10319806      0.00000000\n"
    "       7     -0.00000000     -4.10319806      0.00000000\n"
    "       8      4.10319806     -4.10319806      0.00000000\n"
    "       9     -4.10319806     -0.00000000      0.00000000\n"
    "      10     -0.00000000     -0.00000000      0.00000000\n"
    "      11      4.10319806     -0.00000000      0.00000000\n"
    "      12     -4.10319806      4.10319806      0.00000000\n"
    "      13     -0.00000000      4.10319806      0.00000000\n"
    "      14      4.10319806      4.10319806      0.00000000\n"
    "$Grid Connectivity with Pressure Shells\n*ELEMENT_SHELL_THICKNESS\n"
    "       1       2       6       7      10       9\n"
    "      0.66666733      1.33333367      2.00000000      1.33333367\n"
    "       2       2       7       8      11      10\n"
    "      1.33333367      2.00000033      2.66666667      2.00000000\n"
    "       3       2       9      10      13      12\n"
    "      1.33333367      2.00000000      1.66666667      1.00000033\n"
    "       4       2      10      11      14      13\n"
    "      2.00000000      2.66666667      2.33333333      1.66666667\n";

// The first line, "$Load\n", is six characters, and PrintMenuAndDumps cuts it off with substr(6)
// to reuse the rest under "$Sphere". That works because the nodes lie exactly on the fitted
// sphere, so fitting moves none of them. A different title length needs a different cut.
const std::string kLoadDump =
    "$Load\n$Sphere Nodes\n*NODE\n"
    "       1      1.00000000      2.00000000      8.00000000\n"
    "       2      6.00000000      2.00000000      3.00000000\n"
    "       3     -4.00000000      2.00000000      3.00000000\n"
    "       4      1.00000000      7.00000000      3.00000000\n"
    "       5      1.00000000     -3.00000000      3.00000000\n";
// The pole lands at the origin and the four rim nodes at 1.2309594 * 5 = 6.15479709 from it. The
// anterior node 4 goes to the negative first axis, the posterior node 5 to the positive one and
// the lateral node 2 to the positive second axis, which fixes the orientation of the image.
const std::string kPlaneDump =
    "$Plane\n$Sphere Nodes\n*NODE\n"
    "       1      0.00000000      0.00000000      0.00000000\n"
    "       2      0.00000000      6.15479709      0.00000000\n"
    "       3      0.00000000     -6.15479709      0.00000000\n"
    "       4     -6.15479709      0.00000000      0.00000000\n"
    "       5      6.15479709      0.00000000      0.00000000\n";

// A marker for decks too long or not worth spelling out. runTable tests for it before the real
// comparison and then asks merely that out.k exists, so this text must not be a possible deck.
const std::string kUnchecked = "(not compared)";

// Rows fill this by position, so a new field belongs at the end with a default, as files has. In
// deck, an absent value and "" mean different things: absent says out.k was not created, "" says
// it was created and left empty. status is signed, so the program's -1 is written as -1 and not as
// 255.
struct RunCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  int status;
  std::optional<std::string> out;    // the whole console text
  std::vector<std::string> outHas;   // or pieces of it
  std::optional<std::string> deck;   // out.k afterwards (absent: not created; kUnchecked)
  std::vector<std::pair<std::string, std::string>> files = {};  // more fixtures
};

// Runs each row in a fresh folder, so an out.k appended to by one case cannot reach the next. The
// checks are EXPECTs tagged with the case name: one failing row does not hide the rows after it.
void runTable(const std::vector<RunCase>& cases) {
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("mesh.k", kMesh);
    dir.write("press.k", kPressure);
    for (const auto& f : c.files) dir.write(f.first, f.second);
    const auto r = testsupport::run(DOMEFLAT_EXE, c.args, dir.path(), c.input);
    EXPECT_FALSE(r.signaled) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out;
    // An absent out skips the whole-text comparison; the pieces in outHas are looked for in either
    // case. A row with neither would check nothing of the console text, apart from standard error
    // being empty.
    if (c.out) {
      EXPECT_EQ(r.out, *c.out) << c.name;
    }
    for (const auto& piece : c.outHas) EXPECT_NE(r.out.find(piece), std::string::npos) << c.name << ": " << piece << "\n" << r.out;
    // An absent optional compares unequal to any string, so a row expecting no output falls
    // through this test and the next to the check that out.k does not exist. The marker has to be
    // tested first, or it would be compared as if it were a deck.
    if (c.deck == kUnchecked) {
      EXPECT_TRUE(dir.exists("out.k")) << c.name;
    } else if (c.deck) {
      EXPECT_EQ(dir.read("out.k"), *c.deck) << c.name;
    } else {
      EXPECT_FALSE(dir.exists("out.k")) << c.name;
    }
    // The inputs must come out byte for byte as they went in, whatever the status. This is what
    // gives the row that names press.k as its output its point: besides ending with -13, the run
    // must not have opened that file for writing in a way that changes it.
    EXPECT_EQ(dir.read("mesh.k"), kMesh) << c.name;
    EXPECT_EQ(dir.read("press.k"), kPressure) << c.name;
    for (const auto& f : c.files) EXPECT_EQ(dir.read(f.first), f.second) << c.name;
  }
}

// The rows also fix when the output is created. A bad option leaves no out.k, but an explicit -o
// opens its file as soon as it is reached, so in "-o out.k -i q" the bad value comes too late and
// an empty out.k remains. Failures at a prompt leave an empty file too. Answers are read by number
// and not by line: in "everything asked", "6 2 3 1 -3 3" on one line answers two questions.
TEST(DomeflatRun, CommandLineAndConsole) {
  const std::string full = kHead + echo() + kStages + kDispatch;
  // The deck is the same for every successful 3 x 3 run on these nodes, whether the values came
  // from options or from answers, so the rows share it. Grid numbering starts at 6, one past the
  // five mesh nodes.
  const std::string deck = "*KEYWORD\n" + kCircle + "*END\n";
  runTable({
      {"no arguments", {}, "", -1, "\n" + kUsage, {}, std::nullopt},
      {"no pressure deck", {"mesh.k"}, "", -1, "\n" + kUsage, {}, std::nullopt},
      {"whole run", argsOf({"-nnum", "5", "-res", "3", "3"}), "", 0, full, {}, deck},
      {"2x is 2", argsOf({"-nnum", "5", "-res", "3", "3", "-i", "2x"}), "", 0,
       kHead + echo("3 x 3", 5, "2") + kStages + kDispatch, {}, deck},
      {"x2 refused", argsOf({"-i", "x2"}), "", -1, "\nentered invalid number of itterations" + kUsage, {},
       std::nullopt},
      {"unknown option passed over", argsOf({"-verbose", "-nnum", "5", "-res", "3", "3"}), "", 0, full, {}, deck},
      {"count asked for 0", argsOf({"-nnum", "0", "-res", "3", "3"}), "5\n", 0,
       kHead + "\nPlease enter the number of nodes to fit to sphere. (int)\n" + echo() + kStages + kDispatch, {},
       deck},
      {"everything asked",
       {"mesh.k", "press.k", "-origin", "1", "2", "3", "-res", "3", "3"},
       "1 7 3\n6 2 3 1 -3 3\n5\n",
       0,
       kHead + "\nPlease enter the coordinates of the anterior point. (x y z)\n" +
           "\nPlease enter the coordinates of the lateral point. (x y z)\n" +
           "\nPlease enter the coordinates of the posterior point. (x y z)\n" +
           "\nPlease enter the number of nodes to fit to sphere. (int)\n" + echo() + kStages + kDispatch,
       {},
       deck},
      {"res 300 150", argsOf({"-nnum", "5", "-res", "300", "150"}), "", 0, std::nullopt,
       {"using circle resolution: 300 x 150\n"}, kUnchecked},
      {"unreadable landmark", argsOf({"-nnum", "5"}, false), "1 2 x\n", -1,
       kHead + "\nPlease enter the coordinates of the anterior point. (x y z)\n" +
           "Could not read the coordinates of the anterior point\n",
       {}, ""},
      {"input ends at the count", argsOf({"-res", "3", "3"}), "", -1,
       kHead + "\nPlease enter the number of nodes to fit to sphere. (int)\n" +
           "Could not read the number of nodes to fit\n",
       {}, ""},
      {"negative count asked", argsOf({}), "-4\n", -1,
       kHead + "\nPlease enter the number of nodes to fit to sphere. (int)\n" +
           "The number of nodes to fit must not be negative: -4\n",
       {}, ""},
      {"negative count option", argsOf({"-nnum", "-4"}), "", -1, "\nentered invalid number for nodes" + kUsage, {},
       std::nullopt},
      {"resolution below 1", argsOf({"-res", "3", "0"}), "", -1, "\nentered invalid y for image resolution" + kUsage,
       {}, std::nullopt},
      {"option without its value", argsOf({"-res", "3"}), "", -1, "\n" + kUsage, {}, std::nullopt},
      {"long value", argsOf({"-nstart", "00000000000000000001"}), "", -1,
       "\nentered invalid number for first node" + kUsage, {}, std::nullopt},
      {"image too large", argsOf({"-nnum", "5", "-res", "50000", "50000"}), "", -2, std::nullopt,
       {"Image of 50000 x 50000 bins with 5 nodes is too large\n"}, ""},
      {"missing output folder", argsOf({"-o", "no/such/dir/x.k"}), "", -13,
       "\nFailure opening file no/such/dir/x.k\n", {}, std::nullopt},
      {"output onto an input", argsOf({"-o", "press.k"}), "", -13, std::nullopt,
       {"Failure opening file press.k\n"}, std::nullopt},
      {"missing mesh", {"none.k", "press.k"}, "", -13, "\nFailure opening file none.k\n", {}, std::nullopt},
      {"later bad value leaves the output as it was", argsOf({"-o", "out.k", "-i", "q"}), "", -1,
       "\nwriting to file : out.k\nentered invalid number of itterations" + kUsage, {}, ""},
  });
}

// With -print the deck holds just what the menu picked, so a plain 0 leaves *KEYWORD and *END.
// Picks are written when their stage is reached, not in the order typed: "4 1 0" gives the load
// dump first and the plane dump after it. Its answers 1 and 0 then add the centre as node 6 to the
// first dump and not to the second. Entries such as 7, -1 and x are passed over, and the end of
// the input closes the menu as 0 does.
TEST(DomeflatRun, PrintMenuAndDumps) {
  const std::vector<std::string> base = argsOf({"-nnum", "5", "-res", "3", "3", "-print"});
  // The settings are echoed before the menu, so the menu text stands between echo() and the first
  // stage. Element copying comes between the plane step and the pressures, which is why the "menu
  // 5 0" row cuts kStages at kPressures and inserts its text there.
  const std::string start = kHead + echo() + kMenu;
  runTable({
      {"menu 7 -1 2 0", base, "7 -1 2 0\n0\n", 0,
       start + kLoad + kFit + kSphere + kDumpLine + kFemur + kPlane + kPressures + kMapping, {},
       "*KEYWORD\n$Sphere\n" + kLoadDump.substr(6) + "*END\n"},
      {"menu 6 0", base, "6 0\n", 0, start + kStages + kCircleLine, {}, "*KEYWORD\n" + kCircle + "*END\n"},
      {"menu 0", base, "0\n", 0, start + kStages, {}, "*KEYWORD\n*END\n"},
      {"menu ends with the input", base, "x 6", 0, start + kStages + kCircleLine, {},
       "*KEYWORD\n" + kCircle + "*END\n"},
      {"menu 4 1 0 and two centre answers", base, "4 1 0\n1\n0\n", 0,
       start + kLoad + kDumpLine + kFit + kSphere + kFemur + kPlane + kDumpLine + kPressures + kMapping, {},
       "*KEYWORD\n" + kLoadDump + "       6      1.00000000      2.00000000      3.00000000\n" + kPlaneDump +
           "*END\n"},
      {"menu 5 0", base, "5 0\n", 0,
       start + kStages.substr(0, kStages.find(kPressures)) +
           "\nPrinting Elements of Sphere (appending)...\n Printed 1 elements for sphere\n" + kPressures + kMapping,
       {},
       "*KEYWORD\n$Sphere Elements\n*ELEMENT_SOLID\n"
       "       1       1       1       2       3       4       1       2       3       4\n*END\n"},
  });
}

// Every stage has a status of its own, from -3 for loading nodes to -15 for the closing lines, and
// the first failure ends the run. Since *KEYWORD is written before loading starts, a failed stage
// leaves that one line in out.k and no *END. On Linux /dev/full opens normally and refuses the
// data, so it brings out the write errors; out.k is then not created at all.
TEST(DomeflatRun, FailureStatuses) {
  const std::vector<std::string> base = argsOf({"-nnum", "5", "-res", "3", "3"});
  // Works on a copy of base, so no row sees the options of another. The additions come last, after
  // the landmarks, node count and resolution that an ordinary successful run needs.
  auto with = [&](std::vector<std::string> extra) {
    auto a = base;
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  };
  const std::string before = kHead + echo();
  const std::string full = kHead + "writing to file : /dev/full\n";
  runTable({
      {"too few nodes", argsOf({"-nnum", "6", "-res", "3", "3"}), "", -3,
       kHead + echo("3 x 3", 6) + "\nLoading cordinate data ...\n Found 5 nodes in k file\n"
                                  " Warning-Only found 5 of 6 nodes\nFailure loading nodes from .k file\n",
       {}, "*KEYWORD\n"},
      {"downward list", with({"-nfile", "list.txt"}), "", -3, std::nullopt,
       {"Range 5-2 in the node list runs downward\nFailure loading nodes from .k file\n"}, "*KEYWORD\n",
       {{"list.txt", "1 5-2\n"}}},
      {"no passes", with({"-i", "0"}), "", -4,
       kHead + echo("3 x 3", 5, "0") + kLoad +
           "\nFitting Sphere to data ...\n Intitial origin guess: 1.000000 2.000000 3.000000\n"
           " Fit sphere with\n    radius:0\n    origin: a=0 b=0 c=0\n after 0 iterrations\n"
           "Faliled to find sphere before 0 itterations\n",
       {}, "*KEYWORD\n"},
      {"node on the centre", {"point.k", "press.k", "-nnum", "2", "-anterior", "0", "0", "0", "-lateral", "0", "1", "0",
        "-posterior", "1", "0", "0"}, "", -5, std::nullopt,
       {" warning: found Li term equal to 0\n warning: found Li term equal to 0\n Fit sphere with\n    radius:0\n"
        "    origin: a=1 b=1 c=1\n after 0 iterrations\n\nTransforming data to Sphere coordinates ...\n"
        "Failed to transform to sphere coordinates\n"},
       "*KEYWORD\n", {{"point.k", "*NODE\n1 1 1 1\n2 1 1 1\n"}}},
      {"landmark on the centre", argsOf({"-nnum", "5", "-anterior", "1", "2", "3"}), "", -6, std::nullopt,
       {kSphere + "\nTransforming data to Femur coordinates ...\nFailed to transform to femur coordinates\n"},
       "*KEYWORD\n"},
      {"lateral at the midpoint", argsOf({"-nnum", "5", "-lateral", "1", "2", "8", "-posterior", "1", "7", "3"}), "",
       -6, std::nullopt, {"Failed to transform to femur coordinates\n"}, "*KEYWORD\n"},
      {"no results block", {"mesh.k", "nores.k", "-nnum", "5", "-origin", "1", "2", "3", "-anterior", "1", "7", "3",
        "-lateral", "6", "2", "3", "-posterior", "1", "-3", "3"}, "", -8, std::nullopt,
       {"\nLoading pressure data ...\nReached end of fp (pressure) file before finding pressures\n"
        "Failure loading pressures from file\n"},
       "*KEYWORD\n", {{"nores.k", "*KEYWORD\n*END\n"}}},
      // A pressure the load takes that is no finite number fails it (the
      // floor at 1e-6 would let NaN through into the deck).
      {"pressure that is not a number", {"mesh.k", "nan.k", "-nnum", "5", "-origin", "1", "2", "3", "-anterior", "1",
        "7", "3", "-lateral", "6", "2", "3", "-posterior", "1", "-3", "3"}, "", -8, std::nullopt,
       {kPlane + "\nLoading pressure data ...\nPressure of node 2 is not a finite number\n"
        "Failure loading pressures from file\n"},
       "*KEYWORD\n", {{"nan.k", "*NODAL_RESULTS\n1 2.0\n2 nan\n3 0.5\n4 1\n5 1\n"}}},
      {"pressure below minus infinity", {"mesh.k", "inf.k", "-nnum", "5", "-origin", "1", "2", "3", "-anterior", "1",
        "7", "3", "-lateral", "6", "2", "3", "-posterior", "1", "-3", "3"}, "", -8, std::nullopt,
       {"\nLoading pressure data ...\nPressure of node 4 is not a finite number\n"
        "Failure loading pressures from file\n"},
       "*KEYWORD\n", {{"inf.k", "*NODAL_RESULTS\n1 2.0\n2 1\n3 0.5\n4 -1e999\n5 1\n"}}},
      {"a line the load passes over is not looked at", {"mesh.k", "skip.k", "-nnum", "5", "-origin", "1", "2", "3",
        "-anterior", "1", "7", "3", "-lateral", "6", "2", "3", "-posterior", "1", "-3", "3", "-pstart", "2"}, "", 0,
       std::nullopt, {" Found pressures for 5 nodes.\n"}, kUnchecked,
       {{"skip.k", "*NODAL_RESULTS\n1 nan\n2 2.0\n3 1\n4 0.5\n5 1\n6 1\n"}}},
      {"node count past int", argsOf({"-nnum", "99999999999"}), "", -1, "\nentered invalid number for nodes" + kUsage,
       {}, std::nullopt},
      {"first node below int", argsOf({"-nstart", "-2147483649"}), "", -1,
       "\nentered invalid number for first node" + kUsage, {}, std::nullopt},
      {"no solid block", with({"-print", "-efile", "press.k"}), "5 0\n", -12, std::nullopt,
       {"\nPrinting Elements of Sphere (appending)...\n"
        "Reached end of element file before finding *ELEMENT_SOLID\nFailed to print sphere elements\n"},
       "*KEYWORD\n"},
      {"dump to a full disk", with({"-o", "/dev/full", "-print"}), "1 0\n0\n", -11, std::nullopt,
       {kLoad + kDumpLine + "Failed to print sphere nodes\n"}, std::nullopt},
      {"element copy to a full disk", with({"-o", "/dev/full", "-print"}), "5 0\n", -12, std::nullopt,
       {"\nPrinting Elements of Sphere (appending)...\nFailed to print sphere elements\n"}, std::nullopt},
      {"chosen circle to a full disk", with({"-o", "/dev/full", "-print"}), "6 0\n", -13, std::nullopt,
       {kMapping + kCircleLine + "Failed to print circle to file\n"}, std::nullopt},
      {"final circle to a full disk", with({"-o", "/dev/full"}), "", -14, std::nullopt,
       {kMapping + kDispatch + " Failed to print circle to file\nFailed to write 2D image to outfile.\n"},
       std::nullopt},
      {"closing lines to a full disk", with({"-o", "/dev/full", "-print"}), "0\n", -15, std::nullopt,
       {kMapping + "Failure writing file /dev/full\n"}, std::nullopt},
  });
}

// The expected deck is the kCircle of the unshifted mesh. That holds because list entries 1 to 5
// stand for the file's numbers 101 to 105 under -nstart 101, and grid numbers follow the node
// count, not the numbers in the file. The list's leading text line is passed over.
TEST(DomeflatRun, ListsOffsetsAndAppending) {
  // The same nodes and results numbered from 101 and 1001, picked by a list.
  std::string mesh = "*NODE\n", results = "*NODAL_RESULTS\n";
  const char* coords[] = {"1 2 8", "6 2 3", "-4 2 3", "1 7 3", "1 -3 3"};
  const char* values[] = {"2.0", "1.0", "0.0", "-3.2", "4.0"};
  // Gives lines such as "101 1 2 8" and "1001 2.0". They are separated by single blanks, unlike
  // the aligned columns of kMesh, so the row also covers loosely spaced input.
  for (int i = 0; i < 5; ++i) {
    mesh += std::to_string(101 + i) + " " + coords[i] + "\n";
    results += std::to_string(1001 + i) + " " + values[i] + "\n";
  }
  const std::string deck = "*KEYWORD\n" + kCircle + "*END\n";
  std::vector<std::string> args{"m2.k", "r2.k"};
  args.insert(args.end(), kPoints.begin(), kPoints.end());
  args.insert(args.end(), {"-origin", "1", "2", "3", "-nnum", "5", "-res", "3", "3", "-nfile", "list.txt",
                           "-nstart", "101", "-pstart", "1001", "-efile", "mesh.k"});
  runTable({
      {"list with offsets", args, "", 0, std::nullopt,
       {"useing only nodes in file : list.txt\n", "elements in file : mesh.k\n",
        kStages + kDispatch},
       deck, {{"list.txt", "node list\n1 2-4 5\n"}, {"m2.k", mesh}, {"r2.k", results}}},
  });

  // Two runs into one output leave two complete decks behind what it held.
  TempDir dir;
  dir.write("mesh.k", kMesh);
  dir.write("press.k", kPressure);
  dir.write("out.k", "old\n");
  // The output is opened for appending, so the second run must leave the first deck and the "old"
  // line alone. Each run writes its own *KEYWORD and *END.
  for (int run = 0; run < 2; ++run) {
    const auto r = testsupport::run(DOMEFLAT_EXE, argsOf({"-nnum", "5", "-res", "3", "3"}), dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(dir.read("out.k"), "old\n" + deck + deck);
}

// No -res is given, so the default 200 x 200 applies: 40,000 grid nodes and 199 * 199 = 39,601
// shells. Grid numbers follow the 577 mesh nodes and run from 578 to 577 + 40,000 = 40,577.
TEST(DomeflatRun, SampleAtTheDefaultResolution) {
  const std::string dir = std::string(SAMPLES_DIR) + "/hemisphere/";
  const std::string mesh = testsupport::readFile(dir + "mesh.k");
  TempDir tmp;
  const auto r = testsupport::run(DOMEFLAT_EXE,
                                  {dir + "mesh.k", dir + "pressure.k", "-anterior", "10", "15", "30", "-lateral",
                                   "30", "-5", "30", "-posterior", "10", "-25", "30", "-nnum", "577", "-i", "1000"},
                                  tmp.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find(" Found 577 nodes in k file\n"), std::string::npos);
  EXPECT_NE(r.out.find(" Found pressures for 577 nodes.\n"), std::string::npos);
  EXPECT_EQ(testsupport::readFile(dir + "mesh.k"), mesh);
  std::vector<std::string> lines;
  {
    std::istringstream in(tmp.read("out.k"));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  // *KEYWORD, 2 titles, 40,000 grid nodes, 2 titles, 39,601 shells of two
  // lines, *END.
  ASSERT_EQ(lines.size(), 1u + 2u + 40000u + 2u + 2u * 39601u + 1u);
  // With *KEYWORD and two titles in front, the grid nodes fill indexes 3 to 40002. Two more titles
  // follow, so the shells start at 40005. The last shell's first line is third from the end, ahead
  // of its thickness line and *END.
  EXPECT_EQ(lines[3].substr(0, 8), "     578");
  EXPECT_EQ(lines[40002].substr(0, 8), "   40577");
  EXPECT_EQ(lines[lines.size() - 3].substr(0, 8), "   39601");
  EXPECT_EQ(lines.back(), "*END");
  int part1 = 0, part2 = 0;
  // Steps two at a time because a shell takes two lines, and reads the second eight-character
  // column of the first one. The bound i + 1 stops the loop at *END, which has index 40005 + 2 *
  // 39,601 = 119,207 in a deck of 119,208 lines.
  for (size_t i = 40005; i + 1 < lines.size(); i += 2) (lines[i].substr(8, 8) == "       1" ? part1 : part2)++;
  EXPECT_EQ(part1 + part2, 39601);
  EXPECT_GT(part1, 0);
  EXPECT_GT(part2, 0);
}

// Six rings of 16 nodes and the pole make 97 nodes, so the grid starts at 98. The two cases have
// the same shape and seed and differ in numbering alone, which lets the decks be compared whole.
TEST(DomeflatRun, GeneratedCaseNumberedFromAnywhere) {
  // The same noisy hemisphere numbered from 1 and from 101 / 1001 gives
  // the same deck when the run is told where the numbers start.
  TempDir tmp;
  for (const char* sub : {"one", "offset"}) std::filesystem::create_directory(tmp.file(sub));
  const std::vector<std::string> shape{"-rings", "6", "-segments", "16", "-noise", "0.002", "-seed", "3"};
  // The checks inside are EXPECTs because the lambda returns a value; an ASSERT returns without
  // one and compiles only in a function returning void. The printed text is handed back so that
  // the caller can see that both numberings describe the same shape.
  auto gen = [&](const std::string& sub, std::vector<std::string> extra) {
    std::vector<std::string> a{tmp.file(sub)};
    a.insert(a.end(), shape.begin(), shape.end());
    a.insert(a.end(), extra.begin(), extra.end());
    const auto r = testsupport::run(GEN_HEMISPHERE_EXE, a, tmp.path());
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
  };
  const std::string said = gen("one", {});
  EXPECT_EQ(said, gen("offset", {"-nstart", "101", "-pstart", "1001"}));
  EXPECT_EQ(said.substr(0, 10), "nodes 97\n-");
  std::istringstream marks(tmp.read("one/landmarks.txt"));
  std::vector<std::string> landmarks;
  for (std::string w; marks >> w;) landmarks.push_back(w);
  // Three landmark options with three coordinates each make 3 * 4 = 12 words, which go to the
  // program unchanged as arguments.
  ASSERT_EQ(landmarks.size(), 12u);

  // Each folder gets its own output, as a shared one would be appended to and the second deck
  // would carry the first. The deck is what gets compared, since the console text names the folder
  // and so differs between the two.
  auto flatten = [&](const std::string& sub, std::vector<std::string> extra) {
    std::vector<std::string> a{sub + "/mesh.k", sub + "/pressure.k", "-nnum", "97", "-i", "1000", "-res", "40", "30",
                               "-o", sub + "/out.k"};
    a.insert(a.end(), landmarks.begin(), landmarks.end());
    a.insert(a.end(), extra.begin(), extra.end());
    const auto r = testsupport::run(DOMEFLAT_EXE, a, tmp.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "");
    return tmp.read(sub + "/out.k");
  };
  const std::string deck = flatten("one", {});
  EXPECT_EQ(deck.substr(0, 35), "*KEYWORD\n$Grid Nodes\n*NODE\n      98");
  EXPECT_EQ(flatten("offset", {"-nstart", "101", "-pstart", "1001"}), deck);
}

// The console questions as a user at a pipe meets them (`domeflat ... | tee
// log`): each question is on standard output before the program waits for
// its answer, so the answer is typed only once the question shows.
// A program on two pipes, answered line by line.
class Console {
 public:
  // Starts the program with its standard input and output on two pipes, leaving standard error
  // where it was. The argument strings are all in store before their addresses are taken, because
  // a later insertion could move them and leave argv dangling. execv needs the closing null
  // pointer.
  Console(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> store{exe};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      // Once the ends are copied to 0 and 1, the originals must go. If the child kept the write
      // end of its own input, closing the parent's end would not give it an end of file, and a
      // program waiting for input would hang in finish().
      for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      // The folder changes before execv, so a relative exe would be looked up from cwd. On failure
      // _exit leaves at once, without running the test process's exit handlers or flushing its
      // copied output buffers a second time.
      if (chdir(cwd.c_str()) != 0) _exit(127);
      execv(exe.c_str(), argv.data());
      _exit(127);
    }
    // The parent drops the child's ends. Holding out[1] open here would keep the output pipe alive
    // after the program ended, and shows() would run to its deadline instead of seeing the end.
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
    // Writing to a program that has already ended then returns an error, which answer() reports,
    // instead of killing the whole test process. It is set after the fork because an ignored
    // signal stays ignored across execv, and the program should start with the ordinary handling.
    // The setting lasts for the rest of the test process.
    signal(SIGPIPE, SIG_IGN);
  }
  // Covers a test that leaves early, for example at a failed ASSERT: the program may still be
  // waiting for an answer, so it is killed and then waited for, leaving no zombie. After finish()
  // the input is already -1 and reaped_ is set, so nothing is closed or waited for twice.
  ~Console() {
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Reads standard output until `text` stands behind what was seen before;
  // false when it does not show within `seconds`.
  bool shows(const std::string& text, int seconds = 20) {
    // One deadline covers the whole wait, however many reads it takes; each poll gets just the
    // time that remains. The steady clock keeps a change of the system time from stretching or
    // cutting it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Searches everything from from_ again after each read, so a question split across two reads
    // is still found.
    while (seen_.find(text, from_) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) return false;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buf[4096];
      const ssize_t got = read(out_, buf, sizeof buf);
      // End of output or a read error ends the wait. Nothing has been added since the loop's own
      // search, so this comes out false.
      if (got <= 0) return seen_.find(text, from_) != std::string::npos;
      seen_.append(buf, static_cast<std::size_t>(got));
    }
    // The next search starts behind this match, so a question counts once and text printed earlier
    // cannot satisfy a later step.
    from_ = seen_.find(text, from_) + text.size();
    return true;
  }
  // The newline is added here, so "1\n0" sends two lines. A failed ASSERT returns from this method
  // alone and not from the test that called it; the failure is recorded all the same.
  void answer(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Closes the input, reads the rest and gives the exit status.
  int finish() {
    // The program now meets the end of its input if it asks for more, so it cannot wait for an
    // answer that will not come. Setting in_ to -1 keeps the destructor from closing the number
    // again.
    close(in_);
    in_ = -1;
    // Draining comes before waitpid: a program with more to print than the pipe holds would block
    // in its write and not exit.
    shows("\x01", 60);  // no such text: reads to the end
    int raw = 0;
    waitpid(pid_, &raw, 0);
    reaped_ = true;
    // The system passes on the low eight bits of an exit status, so -1 arrives as 255 and the cast
    // turns it back into -1. A program ended by a signal gives 1000, outside the -128 to 127 a
    // real status can reach.
    return WIFEXITED(raw) ? static_cast<signed char>(WEXITSTATUS(raw)) : 1000;
  }
  const std::string& seen() const { return seen_; }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int in_ = -1;
  int out_ = -1;
  std::string seen_;
  std::size_t from_ = 0;
};

// On a pipe the C library normally buffers standard output in full, so a question shows here only
// if the program flushes it before reading. Without that both sides would wait, and shows() would
// give up after 20 seconds with the question named in the failure.
TEST(DomeflatConsole, EveryQuestionShowsOnAPipeBeforeItsAnswerIsRead) {
  testsupport::TempDir dir;
  dir.write("mesh.k", kMesh);
  dir.write("press.k", kPressure);
  Console console(DOMEFLAT_EXE, {"mesh.k", "press.k", "-origin", "1", "2", "3", "-res", "3", "3", "-print"},
                  dir.path());
  struct Step {
    const char* question;
    const char* answer;
  } const steps[] = {
      {"\nPlease enter the coordinates of the anterior point. (x y z)\n", "1 7 3"},
      {"\nPlease enter the coordinates of the lateral point. (x y z)\n", "6 2 3"},
      {"\nPlease enter the coordinates of the posterior point. (x y z)\n", "1 -3 3"},
      {"\nPlease enter the number of nodes to fit to sphere. (int)\n", "5"},
      {"  0-no output or finished\n", "1\n0"},  // the menu reads on until 0
      {"\nWould you like to print the center node in addition? (yes=1 no=0)\n", "1"},
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(console.shows(s.question)) << "not shown before its answer: " << s.question
                                           << "\nseen:\n" << console.seen();
    console.answer(s.answer);
  }
  EXPECT_EQ(console.finish(), 0) << console.seen();
  const std::string deck = dir.read("out.k");
  // rfind with position 0 can match at the start of the deck and nowhere else, so it works as a
  // prefix test. The menu's 1 asks for the load dump, and the last answer adds the centre (1, 2,
  // 3) as node 6.
  EXPECT_EQ(deck.rfind("*KEYWORD\n$Load\n$Sphere Nodes\n*NODE\n", 0), 0u) << deck;
  EXPECT_NE(deck.find("       6      1.00000000      2.00000000      3.00000000\n"), std::string::npos)
      << "the centre node is missing:\n" << deck;
}

constexpr long kMiB = 1L << 20;

testsupport::RunOptions limited(long bytes) {
  testsupport::RunOptions o;
  o.addressSpaceBytes = bytes;
  return o;
}

// The least address space, in steps of 1 MiB, in which a run of the five
// nodes ends 0 (0 when none up to 256 MiB does); leaves the decks in `tmp`.
[[maybe_unused]] long leastLimitOfASmallRun(const TempDir& tmp) {
  tmp.write("mesh.k", kMesh);
  tmp.write("press.k", kPressure);
  // Measured and not fixed, because the space taken by the program and its libraries depends on
  // the system. A run killed by a signal and one ending with another status both count as not
  // fitting, and the first limit that works is returned.
  for (long limit = 4 * kMiB; limit < 256 * kMiB; limit += kMiB) {
    const auto r = testsupport::run(DOMEFLAT_EXE, argsOf({"-nnum", "5", "-res", "3", "3"}), tmp.path(), "",
                                    60, limited(limit));
    if (!r.signaled && r.status == 0) return limit;
  }
  return 0;
}

// Memory that grows with the nodes, under address-space limits from "not
// even the model" up to a limit the whole run fits in: every run ends with
// a line naming what it could not get and its stage's status (-2 for the
// model, before the output is touched; -9 for the nearest-node search), or
// succeeds; never an abort. The limits run upward in steps of 1 MiB from the
// least one a run of five nodes needs, and each stage fails only below the
// ones that pass it.
TEST(DomeflatRun, RunningOutOfMemoryEndsWithTheStageThatNeededIt) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "plain build only: the sanitizers reserve their shadow memory beyond any such limit";
#else
  TempDir tmp;
  const long floor = leastLimitOfASmallRun(tmp);
  ASSERT_GT(floor, 0) << "a run of five nodes does not fit 256 MiB";

  // 240001 nodes: 7.7 MB of model arrays, more than that again for the search.
  std::filesystem::create_directory(tmp.file("big"));
  // 600 rings of 400 nodes and the pole give 240,001. At about 32 bytes a node the model takes
  // some 7.3 MiB, several times the 1 MiB step, so the rising limits should land more than once
  // between too little for the model and enough for it.
  const auto gen = testsupport::run(GEN_HEMISPHERE_EXE, {tmp.file("big"), "-rings", "600", "-segments", "400"},
                                    tmp.path());
  ASSERT_EQ(gen.status, 0) << gen.out;
  ASSERT_EQ(gen.out.rfind("nodes 240001\n", 0), 0u) << gen.out;
  std::vector<std::string> args{"big/mesh.k", "big/pressure.k", "-nnum", "240001", "-i", "1000", "-res", "20", "20"};
  std::istringstream marks(tmp.read("big/landmarks.txt"));
  for (std::string w; marks >> w;) args.push_back(w);

  const std::string model = "Not enough memory for 240001 nodes and an image of 20 x 20 bins\n";
  const std::string search =
      "Not enough memory for the nearest-node search of 240001 nodes\nFailed to map into image bins\n";
  int stage = 0;  // 1: the model failed, 2: the search failed, 3: the run succeeded
  int seen[4] = {0, 0, 0, 0};
  for (long limit = floor; stage < 3 && limit < floor + 256 * kMiB; limit += kMiB) {
    SCOPED_TRACE(std::to_string(limit / kMiB) + " MiB");
    // Runs append to out.k, so what an earlier limit left would spoil the exact comparisons below.
    std::filesystem::remove(tmp.file("out.k"));
    const auto r = testsupport::run(DOMEFLAT_EXE, args, tmp.path(), "", 120, limited(limit));
    ASSERT_FALSE(r.signaled) << r.out;
    EXPECT_EQ(r.err, "");
    int now = 0;
    if (r.status == -2) {
      now = 1;
      EXPECT_NE(r.out.find(model), std::string::npos) << r.out;
      EXPECT_EQ(tmp.read("out.k"), "");
    } else if (r.status == -9) {
      now = 2;
      // The min guards the unsigned subtraction. For an output shorter than the expected ending,
      // size minus length would wrap to a huge position and substr would throw; this way the whole
      // output is compared and the failure shows it.
      EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), search.size())), search);
      EXPECT_EQ(tmp.read("out.k"), "*KEYWORD\n");
    } else {
      ASSERT_EQ(r.status, 0) << r.out;
      now = 3;
    }
    // Stages are numbered in the order the run reaches them, so more memory may move the failure
    // later or remove it, but not bring an earlier one back.
    EXPECT_GE(now, stage) << "a larger limit failed an earlier stage";
    stage = now;
    ++seen[now];
  }
  std::printf("limits from %ld MiB: %d with the model refused, %d with the search refused, then a success\n",
              floor / kMiB, seen[1], seen[2]);
  // Both kinds of refusal have to turn up, or the sweep has stepped over a stage and shown nothing
  // about it. The loop stops at the first success, so that count is exactly 1; a 0 there means no
  // limit in the 256 MiB range was enough.
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
  EXPECT_EQ(seen[3], 1);
#endif
}

// The case as a user met it: a million and one nodes under 70 MB. The model
// fits, the nearest-node search does not: its line, -9, and the console
// text and the deck's first line kept (once an abort lost both).
TEST(DomeflatRun, MillionNodesUnder70MegabytesFailTheMappingWithItsLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "plain build only: the sanitizers reserve their shadow memory beyond any such limit";
#else
  TempDir tmp;
  std::filesystem::create_directory(tmp.file("m"));
  const auto gen = testsupport::run(GEN_HEMISPHERE_EXE, {tmp.file("m"), "-rings", "2500", "-segments", "400"},
                                    tmp.path());
  ASSERT_EQ(gen.out.rfind("nodes 1000001\n", 0), 0u) << gen.out;
  std::vector<std::string> args{"m/mesh.k", "m/pressure.k", "-nnum", "1000001", "-i", "1000"};
  std::istringstream marks(tmp.read("m/landmarks.txt"));
  for (std::string w; marks >> w;) args.push_back(w);
  // Decimal megabytes: 70,000,000 bytes, not 70 * kMiB, which would be 73,400,320. Unlike the
  // sweep above, this limit is absolute and not measured from what a small run needs.
  const auto r = testsupport::run(DOMEFLAT_EXE, args, tmp.path(), "", 120, limited(70L * 1000 * 1000));
  ASSERT_FALSE(r.signaled);
  EXPECT_EQ(r.status, -9) << r.out;
  const std::string tail =
      " Found pressures for 1000001 nodes.\n\nMapping data into Image Bins ...\n"
      "Not enough memory for the nearest-node search of 1000001 nodes\nFailed to map into image bins\n";
  EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), tail.size())), tail) << r.out;
  EXPECT_EQ(r.out.rfind("\nelements in file : m/mesh.k\nwriting to file : out.k\n", 0), 0u);
  EXPECT_EQ(r.err, "");
  // The failure comes after *KEYWORD was written, so that line must have reached the file although
  // the run ended with -9.
  EXPECT_EQ(tmp.read("out.k"), "*KEYWORD\n");
#endif
}

// A node-list token grows with the file: one too long for the memory left
// ends the list with its line, and the load fails (-3) instead of aborting.
TEST(DomeflatRun, NodeListTokenPastTheMemoryLeftFailsTheLoad) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "plain build only: the sanitizers reserve their shadow memory beyond any such limit";
#else
  TempDir tmp;
  const long floor = leastLimitOfASmallRun(tmp);
  ASSERT_GT(floor, 0);
  // One token of 48 MiB against a limit just 32 MiB above what a small run needs, so it cannot be
  // held whole. The digits are all 1s, which keeps it a single entry with no blank or dash to
  // split it, and the word in front is a heading the list reader passes over.
  tmp.write("list.txt", "indexes\n" + std::string(48 * kMiB, '1') + "\n");
  const auto r = testsupport::run(DOMEFLAT_EXE, argsOf({"-nnum", "5", "-res", "3", "3", "-nfile", "list.txt"}),
                                  tmp.path(), "", 60, limited(floor + 32 * kMiB));
  ASSERT_FALSE(r.signaled);
  EXPECT_EQ(r.status, -3) << r.out;
  EXPECT_NE(r.out.find("\nLoading cordinate data ...\nNot enough memory for an entry of the node list\n"
                       "Failure loading nodes from .k file\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.err, "");
#endif
}

}  // namespace
