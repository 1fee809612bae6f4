// Bad inputs against every built program, as a user would give them: empty
// and binary files, decks cut at every line, very long lines, numbers out of
// range, NaN and infinite values, huge and negative sizes, missing,
// unopenable and directory inputs, outputs that are inputs, a full disk.
// Every run must end by itself (within the run timeout) with one of the
// program's statuses and the message that goes with it, with nothing on
// standard error (where the sanitizers report), and must leave every input
// file as it was, byte for byte.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run.h"

namespace {

using testsupport::RunOptions;

// A file the run finds in its directory. Inputs must come out unchanged.
struct Fixture {
  // Relative to the run's directory; the rows put the same name on the command line.
  std::string name;
  std::string content;
  bool directory = false;  // made as an empty directory instead
};

// Lies outside what an exit status can be, so it never matches a real one by chance.
constexpr int kAnyStatus = 1000;  // any status of the program, with its message

// One row of the table: the files to lay out, the command to run on them and the ending to expect.
// The members with defaults come last, so a row can stop after its message. A row that needs a
// later member has to fill in those before it, which is why some carry empty braces.
struct Case {
  std::string name;
  std::string exe;
  std::vector<std::string> args;
  std::vector<Fixture> files;
  int status;           // kAnyStatus: whichever the program chose
  std::string message;  // printed by the program (empty with kAnyStatus)
  // Only a name that also stands in files has an effect here, since the test compares nothing but
  // fixtures. Naming a file that the program creates, such as out.k, just records that it may
  // appear.
  std::vector<std::string> outputs = {};  // fixtures the run may rewrite
  RunOptions options = {};
  std::string allowedErr = {};  // lines of standard error holding this are no fault
  bool fullStdout = false;      // standard output is /dev/full
};

// The full text expected on standard error when standard output is /dev/full. It cannot be looked
// for in the captured output, because that is what was lost.
const std::string kStdoutLost = "Failure writing file standard output\n";

// The line each program prints with each of its statuses.
const std::map<std::string, std::map<int, std::string>>& finalLines() {
  // Keyed by the executable's file name, then by status. The texts are searched for anywhere in
  // the output, so they stop where a variable part begins: "Failure opening file " fits any path.
  // Where one status has several messages, the entry is a piece they share: "x " for rawgrid's -2
  // fits both "100000 x 100000 with starting node" and "20000 x 20000 pixels". A status missing
  // here fails every run that ends with it, so a new status needs an entry.
  static const std::map<std::string, std::map<int, std::string>> lines = {
      {"skinmax",
       {{0, "\nNumber of surface nodes found : "},
        {-3, "Failed to read first line of .k file\n"},
        {-4, "Reached end of .k file before finding shells\n"},
        {-5, "Reached end of .k file while reading first shell\n"},
        {-6, "Error reading shell connectivity\n"},
        {-7, "Expected line for thicknesses after node values in shell\n"},
        {-13, "Failure opening file "},
        {-16, "Failure reading file "}}},
      {"flipwind",
       {{0, "Finished reversing all shell normals\n"},
        {-3, " Error reading in shell connectivity values... \n"},
        {-4, " Error scanning thickness values line\n"},
        {-5, " Error reading in shell thickness values... \n"},
        {-13, "Failure opening file "},
        {-15, "Failure writing file "},
        {-16, "Failure reading file "}}},
      {"tetdeck",
       {{0, "Finished printing to d file.\n"},
        {-3, "Failed to read first line of amira file\n"},
        {-4, "Reached end of amira file before finding '*node'\n"},
        {-5, "Reached end of amira file after finding nodes\n"},
        {-6, "Reached end of amira file before finding '*tetra'\n"},
        {-7, "Reached end of amira file after finding tetra components\n"},
        {-13, "Failure opening file "},
        {-15, "Failure writing file "},
        {-16, "Failure reading file "}}},
      {"rawgrid",
       {{0, "\nPrinting Element Shells to grid with current pressures (appending)...\n"},
        {-1, "Usage: rawgrid "},
        {-2, "x "},
        {-3, "Failure loading image values from .raw file\n"},
        {-10, "Failed to print grid to file\n"},
        {-13, "Failure opening file "},
        {-15, "Failure writing file "},
        {-16, "Failure reading file "}}},
      {"domeflat",
       {{0, " Printing Nodes and Element Shells to 2D circle with current pressures (appending)...\n"},
        {-1, "Usage: domeflat "},
        {-2, " bins"},
        {-3, "Failure loading nodes from .k file\n"},
        {-4, "Faliled to find sphere before "},
        {-5, "Failed to transform to sphere coordinates\n"},
        {-6, "Failed to transform to femur coordinates\n"},
        {-7, "Failed to transform to plane coordinates\n"},
        {-8, "Failure loading pressures from file\n"},
        {-9, "Failed to map into image bins\n"},
        {-13, "Failure opening file "},
        {-14, "Failed to write 2D image to outfile.\n"},
        {-15, "Failure writing file "},
        {-16, "Failure reading file "}}},
  };
  return lines;
}

// Drops the directories, so a path such as build/skinmax gives the key "skinmax" used by
// finalLines(). An executable built under another name would make the at() lookups in the tests
// throw.
std::string programOf(const std::string& exe) {
  return std::filesystem::path(exe).filename().string();
}

// Bytes that no deck holds: a fixed pseudo-random stream, NUL bytes included.
std::string garbage(std::size_t size) {
  std::string s(size, '\0');
  // The state of this xorshift generator must not start at zero, because shifts and exclusive-ors
  // of zero stay zero and the whole string would be NUL bytes. The fixed start value gives the
  // same bytes on every run, so a failing row can be repeated.
  std::uint32_t x = 2463534242u;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x & 0xff);
  }
  return s;
}

// Splits text while leaving each line its line end, so joining the pieces gives the text back
// exactly: "a\nb" becomes "a\n" and "b". No piece is ever empty, which lets callers look at the
// first character without a check. Empty text gives no lines at all.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::size_t next = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(at, next - at));
    at = next;
  }
  return lines;
}

// The deck cut behind each of its lines, and in the middle of each line.
std::vector<std::pair<std::string, std::string>> truncations(const std::string& deck) {
  // A deck of n lines gives 2n - 1 cuts: one inside each line and one behind each line but the
  // last. kMesh with its ten lines gives nineteen.
  std::vector<std::pair<std::string, std::string>> cuts;
  const std::vector<std::string> lines = linesOf(deck);
  std::string head;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The size includes the line end, so "END DATA\n" with nine characters is cut to "END ". For a
    // line that is nothing but its line end the half is empty, and the text equals the cut before
    // it.
    cuts.emplace_back("Line" + std::to_string(i) + "Half", head + lines[i].substr(0, lines[i].size() / 2));
    head += lines[i];
    // Behind the last line the deck would be whole, and that is no cut.
    if (i + 1 < lines.size()) cuts.emplace_back("Line" + std::to_string(i + 1), head);
  }
  return cuts;
}

const std::string kMillion(1000000, 'x');

std::string sample(const std::string& relative) {
  return testsupport::readFile(std::string(SAMPLES_DIR) + "/" + relative);
}

// Sizes that cannot be allocated are refused by the allocator, not by the
// machine running out of memory: under the sanitizers the allocator returns
// null above 1 GiB, in the plain build the address space is limited.
// The sanitizers' allocator says so when it returns null; nothing else may
// stand on standard error.
const char* const kRefusedAllocation = "AddressSanitizer failed to allocate";

RunOptions smallMemory() {
  RunOptions o;
#if defined(__SANITIZE_ADDRESS__)
  // The first option turns a refused request into a null result instead of a report that ends the
  // program; the second sets the limit in MiB, so 1024 is the 1 GiB named above.
  o.env.push_back("ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=1024");
#else
  // 2L << 30 is 2147483648 bytes, or 2 GiB. The shift is done in long because the result is one
  // more than a 32-bit int can hold.
  o.addressSpaceBytes = 2L << 30;
#endif
  return o;
}

// The keyword line in front of the hand-written shells. Rows append a line with two leading
// numbers and four node numbers, then a line with four thicknesses.
const std::string kShellBlock = "*ELEMENT_SHELL_THICKNESS\n";
// A plain file that a path of the unopenable-input rows goes through.
const std::string kNotAFolder = "notafolder";

// Rows every deck-reading program shares: a missing file, one that cannot
// be opened, an empty and a garbage file, a directory, and a line of a million
// characters in front of the deck. `companions` are the other files the
// command line names.
void addCommonRows(std::vector<Case>& cases, const std::string& exe, const std::string& deckName,
                   const std::string& deck, const std::vector<std::string>& extraArgs,
                   const std::vector<Fixture>& companions = {}) {
  // Put in front of each row's name, so that the rows one call adds for one program do not share
  // names with those added for another.
  const std::string prog = programOf(exe);
  // The input always comes first. Whatever has to follow it, such as domeflat's pressure file,
  // must therefore lead extraArgs.
  auto args = [&](const std::string& input) {
    std::vector<std::string> a{input};
    a.insert(a.end(), extraArgs.begin(), extraArgs.end());
    return a;
  };
  // Companions are added even to the row whose main input is missing, so that the main input is
  // the only thing wrong with the command line.
  auto files = [&](std::vector<Fixture> f) {
    f.insert(f.end(), companions.begin(), companions.end());
    return f;
  };
  cases.push_back({prog + "MissingInput", exe, args("nothere"), files({}), -13,
                   "Failure opening file nothere\n"});
  // The deck behind a path through a plain file: no one, root included, can
  // open it (ENOTDIR), whatever the file's mode.
  cases.push_back({prog + "UnreadableInput", exe, args(kNotAFolder + "/" + deckName),
                   files({{kNotAFolder, deck}}), -13,
                   "Failure opening file " + kNotAFolder + "/" + deckName + "\n"});
  // The programs answer an empty deck with different statuses, so this row and the garbage row
  // accept any status in finalLines() whose message was printed.
  cases.push_back({prog + "EmptyInput", exe, args("empty"), files({{"empty", ""}}), kAnyStatus, ""});
  cases.push_back({prog + "GarbageInput", exe, args("garbage"), files({{"garbage", garbage(65536)}}),
                   kAnyStatus, ""});
  // A directory holds no deck: it fails like a file that cannot be opened.
  cases.push_back({prog + "DirectoryInput", exe, args("dir"), files({{"dir", "", true}}), -13,
                   "Failure opening file dir\n"});
  // The long line begins with "$", like the remark lines in the small hemisphere's decks, and the
  // deck behind it is complete. Its row accepts any listed status, since what counts is that the
  // program ends by itself with a message of its own.
  cases.push_back({prog + "MillionCharacterLineInFront", exe, args(deckName),
                   files({{deckName, "$" + kMillion + "\n" + deck}}), kAnyStatus, "", {"out.k"}});
}

void addSkinmax(std::vector<Case>& cases) {
  const std::string exe = SKINMAX_EXE;
  const std::string patch = sample("shells/patch.k");
  addCommonRows(cases, exe, "patch.k", patch, {"-print"});
  // The expected number follows the highest node number, not how many nodes there are. 99999999999
  // kept to 32 bits is 99999999999 - 23 * 4294967296 = 1215752191, and 2147483648 turns negative,
  // so 1215752191 is the highest in that row. With no number above zero the answer is 0. The row
  // with the full standard output has an empty message, which is found in any text, so its status
  // and standard error carry the check.
  const std::vector<Case> rows = {
      {"skinmaxSample", exe, {"patch.k"}, {{"patch.k", patch}}, 0,
       "\nNumber of surface nodes found : 8\n"},
      {"skinmaxMillionCharacterShellLine", exe, {"deck.k"},
       {{"deck.k", kShellBlock + "1 1 1 2 3 3" + std::string(1000000, ' ') + "\n0.1 0.1 0.1 0.1\n"}},
       -6, "Error reading shell connectivity\n"},
      {"skinmaxMillionDigitNode", exe, {"deck.k"},
       {{"deck.k", kShellBlock + "1 1 " + std::string(1000000, '7') + " 2 3 3\n0 0 0 0\n*END\n"}},
       kAnyStatus, ""},
      {"skinmaxNodeNumbersOutOfRange", exe, {"deck.k"},
       {{"deck.k", kShellBlock + "1 1 99999999999 2147483648 -5 3\n0 0 0 0\n*END\n"}}, 0,
       "\nNumber of surface nodes found : 1215752191\n"},
      {"skinmaxNegativeNodesOnly", exe, {"deck.k"},
       {{"deck.k", kShellBlock + "1 1 -1 -2 -2147483648 0\n0 0 0 0\n*END\n"}}, 0,
       "\nNumber of surface nodes found : 0\n"},
      // The result lives on standard output: lost there, the run failed.
      {"skinmaxStandardOutputFull", exe, {"patch.k"}, {{"patch.k", patch}}, -15, "", {}, {}, "", true},
  };
  cases.insert(cases.end(), rows.begin(), rows.end());
}

void addFlipwind(std::vector<Case>& cases) {
  const std::string exe = FLIPWIND_EXE;
  const std::string patch = sample("shells/patch.k");
  addCommonRows(cases, exe, "patch.k", patch, {"-o", "out.k"});
  // Where the output is the input, no outputs are listed, so the test also proves that the refused
  // run left patch.k whole. "./patch.k" names the same file with other text, which a comparison of
  // the two strings would miss. /dev/full can be opened but refuses the data, hence -15 and not
  // the -13 of a failed open. In the row with two -o options only flipped.k is listed, so notes.k
  // must still hold its old text.
  const std::vector<Case> rows = {
      {"flipwindOutputIsInput", exe, {"patch.k", "-o", "patch.k"}, {{"patch.k", patch}}, -13,
       "Failure opening file patch.k\n"},
      {"flipwindOutputIsInputByAnotherPath", exe, {"patch.k", "-o", "./patch.k"},
       {{"patch.k", patch}}, -13, "Failure opening file ./patch.k\n"},
      {"flipwindOutputIsDirectory", exe, {"patch.k", "-o", "dir"},
       {{"patch.k", patch}, {"dir", "", true}}, -13, "Failure opening file dir\n"},
      {"flipwindOutputOnFullDisk", exe, {"patch.k", "-o", "/dev/full"}, {{"patch.k", patch}}, -15,
       "Failure writing file /dev/full\n"},
      {"flipwindMillionCharacterShellLine", exe, {"deck.k"},
       {{"deck.k", kShellBlock + "1 1 1 2 3 3" + std::string(1000000, ' ') + "\n0.1 0.1 0.1 0.1\n"}},
       -5, " Error reading in shell thickness values... \n", {"out.k"}},
      {"flipwindThicknessesOutOfRangeAndNotNumbers", exe, {"deck.k"},
       {{"deck.k", kShellBlock + "1 1 1 2 3 3\n1e400 -1e400 nan 1e-400\n*END\n"}}, 0,
       "Finished reversing all shell normals\n", {"out.k"}},
      {"flipwindStandardOutputFull", exe, {"patch.k"}, {{"patch.k", patch}}, -15, "", {"out.k"}, {}, "",
       true},
      // A second -o leaves the first file as it was.
      {"flipwindSecondOutputKeepsTheFirst", exe, {"model.k", "-o", "notes.k", "-o", "flipped.k"},
       {{"model.k", patch}, {"notes.k", "my notes\n"}}, 0, "Finished reversing all shell normals\n",
       {"flipped.k"}},
      {"flipwindNodeNumbersOutOfRange", exe, {"deck.k"},
       {{"deck.k", kShellBlock + "99999999999 1 2147483648 -2147483649 3 3\n0 0 0 0\n*END\n"}}, 0,
       "Finished reversing all shell normals\n", {"out.k"}},
  };
  cases.insert(cases.end(), rows.begin(), rows.end());
}

// Four nodes and one component with two tetrahedra, in ten lines. A node line holds its number and
// three coordinates first; a tetra line holds the element number, the component and four node
// numbers, so "*tetra4(2,1,2,3,4,1)" is element 2 on nodes 2, 3, 4 and 1. The component number is
// one digit, as the line format that the parser follows skips exactly one character there.
const std::string kMesh =
    "BEGIN DATA\n"
    "*node(1,0.0,0.0,0.0,0,0,0,0,0)\n*node(2,1.5,0.0,0.0,0,0,0,0,0)\n"
    "*node(3,0.0,1.5,0.0,0,0,0,0,0)\n*node(4,0.0,0.0,-0.0025,0,0,0,0,0)\n"
    "*component(1,\"bone\",0)\n*tetra4(1,1,1,2,3,4)\n*tetra4(2,1,2,3,4,1)\n"
    "*endcomponent()\nEND DATA\n";

void addTetdeck(std::vector<Case>& cases) {
  const std::string exe = TETDECK_EXE;
  addCommonRows(cases, exe, "mesh.hmascii", kMesh, {"-o", "out.d"});
  // The count rows mark the edges of int: -2147483648 and 2147483647 are taken, and anything
  // beyond is a usage error with -1. 4294967298 is 2^32 + 2 and would turn into a plausible 2 if
  // it were merely cut to 32 bits, so a silent wrap would show up as status 0. Numbers inside the
  // mesh file are treated differently: 99999999999 as a node number still ends with 0. In the
  // usage-error row keep.d is no listed output, so it must keep its text.
  const std::vector<Case> rows = {
      {"tetdeckOutputIsInput", exe, {"mesh.hmascii", "-o", "mesh.hmascii"},
       {{"mesh.hmascii", kMesh}}, -13, "Failure opening file mesh.hmascii\n"},
      {"tetdeckOutputIsDirectory", exe, {"mesh.hmascii", "-o", "dir"},
       {{"mesh.hmascii", kMesh}, {"dir", "", true}}, -13, "Failure opening file dir\n"},
      {"tetdeckOutputOnFullDisk", exe, {"mesh.hmascii", "-o", "/dev/full"},
       {{"mesh.hmascii", kMesh}}, -15, "Failure writing file /dev/full\n"},
      {"tetdeckNotNumbersAndInfiniteCoordinates", exe, {"mesh.hmascii"},
       {{"mesh.hmascii", "*node(1,nan,inf,-inf)\n*node(2,1e400,-1e-400,0x1p3)\n"
                         "*tetra4(1,1,1,2,1,2)\nEND\n"}},
       0, "Finished printing to d file.\n", {"out.d"}},
      {"tetdeckNumbersOutOfRange", exe, {"mesh.hmascii"},
       {{"mesh.hmascii", "*node(99999999999,0,0,0)\n*tetra4(2147483648,1,-2147483649,1,1,1)\nx\n"}},
       0, "Finished printing to d file.\n", {"out.d"}},
      {"tetdeckHugeAndNegativeCounts", exe,
       {"mesh.hmascii", "-nnum", "-2147483648", "-enum", "2147483647", "-val", "-5"},
       {{"mesh.hmascii", kMesh}}, 0, "Finished printing to d file.\n", {"out.d"}},
      {"tetdeckStandardOutputFull", exe, {"mesh.hmascii"}, {{"mesh.hmascii", kMesh}}, -15, "", {"out.d"},
       {}, "", true},
      // A usage error behind -o leaves the file as it was.
      {"tetdeckUsageErrorKeepsTheOutput", exe, {"mesh.hmascii", "-o", "keep.d", "-val", "oops"},
       {{"mesh.hmascii", kMesh}, {"keep.d", "my deck\n"}}, -1,
       "entered invalid number for new shell valueConverts "},
      {"tetdeckCountPastInt", exe, {"mesh.hmascii", "-nnum", "4294967298"}, {{"mesh.hmascii", kMesh}}, -1,
       "entered invalid number of nodesConverts "},
      {"tetdeckCountOfTwentyDigits", exe, {"mesh.hmascii", "-enum", "99999999999999999999"},
       {{"mesh.hmascii", kMesh}}, -1, "entered invalid number of elementsConverts "},
      {"tetdeckMillionCharacterNodeLine", exe, {"mesh.hmascii"},
       {{"mesh.hmascii", "*node(1," + std::string(1000000, '5') + ",0,0)\n*tetra4(1,1,1,1,1,1)\nx\n"}},
       kAnyStatus, "", {"out.d"}},
  };
  cases.insert(cases.end(), rows.begin(), rows.end());
}

// Writes out its own versions of the shared rows instead of calling addCommonRows. A raw image
// that cannot be opened ends this program with -3, where the shared rows expect -13, and an empty
// one is a success with 0 values.
void addRawgrid(std::vector<Case>& cases) {
  const std::string exe = RAWGRID_EXE;
  const std::string film = sample("raw/film.raw");
  // 64 x 48 gives 3072 pixels. The garbage row relies on it: of 65536 bytes on offer, 3072 values
  // are read.
  const std::vector<std::string> res{"-res", "64", "48"};
  // Takes the first list by value, so the shared res and the row's own words can be joined without
  // changing either.
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& more) {
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  // Each pixel is one byte, so a film cut to 1001 bytes gives 1001 values. The size rows reach
  // different refusals: 100000 x 100000 is 10000000000 pixels and fails on node numbers, while
  // 20000 x 20000 is 400000000, fits below 2147483647 and gets as far as the allocation. Only that
  // row needs smallMemory() and may have the allocator's line on standard error. Raising its size
  // could move it to the earlier refusal, and lowering it could let the allocation succeed.
  const std::vector<Case> rows = {
      {"rawgridMissingInput", exe, {"nothere.raw"}, {}, -3,
       " failed to read raw input file ... exiting\nFailure loading image values from .raw file\n",
       {"out.k"}},
      {"rawgridUnreadableInput", exe, with({kNotAFolder + "/film.raw"}, res), {{kNotAFolder, film}},
       -3, "Failure loading image values from .raw file\n", {"out.k"}},
      {"rawgridDirectoryInput", exe, with({"dir"}, res), {{"dir", "", true}}, -3,
       " failed to read raw input file ... exiting\nFailure loading image values from .raw file\n",
       {"out.k"}},
      {"rawgridEmptyInput", exe, with({"empty"}, res), {{"empty", ""}}, 0,
       " Found 0 values in image file.\n", {"out.k"}},
      {"rawgridGarbageInput", exe, with({"garbage"}, res), {{"garbage", garbage(65536)}}, 0,
       " Found 3072 values in image file.\n", {"out.k"}},
      {"rawgridCutInput", exe, with({"film.raw"}, res), {{"film.raw", film.substr(0, 1001)}}, 0,
       " Found 1001 values in image file.\n", {"out.k"}},
      {"rawgridOutputIsInput", exe, with({"film.raw", "-o", "film.raw"}, res), {{"film.raw", film}},
       -13, "Failure opening file film.raw\n"},
      {"rawgridOutputIsDirectory", exe, with({"film.raw", "-o", "dir"}, res),
       {{"film.raw", film}, {"dir", "", true}}, -13, "Failure opening file dir\n"},
      {"rawgridOutputOnFullDisk", exe, with({"film.raw", "-o", "/dev/full"}, res),
       {{"film.raw", film}}, -10, "Failed to print grid to file\n"},
      {"rawgridNegativeResolution", exe, {"film.raw", "-res", "-64", "48"}, {{"film.raw", film}}, -1,
       "entered invalid x for image resolutionConverts ", {"out.k"}},
      {"rawgridZeroResolution", exe, {"film.raw", "-res", "0", "0"}, {{"film.raw", film}}, 0,
       " Found 0 values in image file.\n", {"out.k"}},
      {"rawgridResolutionPastNodeNumbers", exe, {"film.raw", "-res", "100000", "100000"},
       {{"film.raw", film}}, -2,
       "Resolution 100000 x 100000 with starting node 0 gives node numbers past 2147483647\n",
       {"out.k"}},
      {"rawgridLargestResolution", exe, {"film.raw", "-res", "2147483647", "2147483647"},
       {{"film.raw", film}}, -2, "gives node numbers past 2147483647\n", {"out.k"}},
      {"rawgridStartPastNodeNumbers", exe, with({"film.raw", "-nstart", "2147483647"}, res),
       {{"film.raw", film}}, -2, "gives node numbers past 2147483647\n", {"out.k"}},
      {"rawgridResolutionThatCannotBeAllocated", exe, {"film.raw", "-res", "20000", "20000"},
       {{"film.raw", film}}, -2, "Not enough memory for an image of 20000 x 20000 pixels\n",
       {"out.k"}, smallMemory(), kRefusedAllocation},
      {"rawgridCalibrationOutOfRangeAndNotNumbers", exe,
       with({"film.raw", "-pmap", "1e400", "nan", "-maxp", "-inf"}, res), {{"film.raw", film}}, 0,
       "pressure map : inf slope nan intercept\n", {"out.k"}},
      {"rawgridStandardOutputFull", exe, with({"film.raw"}, res), {{"film.raw", film}}, -15, "", {"out.k"},
       {}, "", true},
      // Values past int would wrap to a 2 x 2 grid numbered from 1215752192.
      {"rawgridResolutionAndStartPastInt", exe,
       {"film.raw", "-res", "4294967298", "2", "-nstart", "99999999999"}, {{"film.raw", film}}, -1,
       "entered invalid x for image resolutionConverts ", {"out.k"}},
      {"rawgridStartPastInt", exe, with({"film.raw", "-nstart", "99999999999"}, res), {{"film.raw", film}},
       -1, "entered invalid value for initial node numberConverts ", {"out.k"}},
      {"rawgridNumberOfTwentyCharacters", exe, {"film.raw", "-maxp", "1.0000000000000000001"},
       {{"film.raw", film}}, -1, "entered invalid value for max pressure of part 2Converts ",
       {"out.k"}},
  };
  cases.insert(cases.end(), rows.begin(), rows.end());
}


// A small hemisphere cut from the bundled one: every tenth node and its
// pressure, renumbered from 1, and the first solid elements. It fits as the
// whole does, in a fraction of the time, so the deck can be cut at every line.
struct SmallHemisphere {
  std::string mesh;
  std::string pressure;
  // The number of nodes in both decks. It is passed as -nnum and also appears in expected
  // messages, so it has to be counted, not written down.
  int nodes = 0;
};

SmallHemisphere smallHemisphere() {
  const std::vector<std::string> mesh = linesOf(sample("hemisphere/mesh.k"));
  const std::vector<std::string> pressure = linesOf(sample("hemisphere/pressure.k"));
  SmallHemisphere h;
  h.mesh = "*KEYWORD\n$ every tenth node of the bundled hemisphere\n*NODE\n";
  h.pressure = "*KEYWORD\n$ their pressures\n*NODAL_RESULTS\n";
  // Splits at blanks and line ends. For a last word with nothing behind it, end is npos; substr
  // then takes what is left, and the next search from npos finds nothing, which ends the loop.
  auto fields = [](const std::string& line) {
    std::vector<std::string> f;
    std::size_t at = 0;
    while ((at = line.find_first_not_of(" \t\r\n", at)) != std::string::npos) {
      const std::size_t end = line.find_first_of(" \t\r\n", at);
      f.push_back(line.substr(at, end - at));
      at = end;
    }
    return f;
  };
  std::size_t i = 0;
  while (i < mesh.size() && mesh[i].rfind("*NODE", 0) != 0) ++i;
  int taken = 0;
  // i stands on the *NODE line here, so the increment in the condition steps over it. The loop
  // stops with i on the next keyword line, and the element loop below carries on from there.
  for (std::size_t k = 0; ++i < mesh.size() && mesh[i][0] != '*'; ++k) {
    if (k % 10 != 0) continue;
    const std::vector<std::string> f = fields(mesh[i]);
    // The old number f[0] is dropped and nodes are counted from 1: the entries at k = 0, 10 and 20
    // become nodes 1, 2 and 3. The line needs at least four fields.
    h.mesh += std::to_string(++taken) + " " + f[1] + " " + f[2] + " " + f[3] + "\n";
  }
  h.mesh += "*ELEMENT_SOLID\n";
  // Takes up to four lines behind the keyword that ended the node loop. They are copied as they
  // stand, with the node numbers of the bundled mesh. The test of e comes first, so i does not
  // move once four have been taken.
  for (int e = 0; e < 4 && ++i < mesh.size() && mesh[i][0] != '*'; ++e) h.mesh += mesh[i];
  h.mesh += "*END\n";
  std::size_t j = 0;
  while (j < pressure.size() && pressure[j].rfind("*NODAL_RESULTS", 0) != 0) ++j;
  int results = 0;
  // Uses the same step of ten and the same count from 1 as the node loop. Pressure n therefore
  // belongs to node n as long as both bundled files list their nodes in the same order; a change
  // to one step must be made to the other.
  for (std::size_t k = 0; ++j < pressure.size() && pressure[j][0] != '*'; ++k) {
    if (k % 10 != 0) continue;
    h.pressure += std::to_string(++results) + " " + fields(pressure[j])[1] + "\n";
  }
  h.pressure += "*END\n";
  h.nodes = taken;
  return h;
}

// Returns the words of the bundled landmark file in their order, ready to stand on a command line.
// Line breaks in the file count as blanks, so its layout does not matter.
std::vector<std::string> landmarks() {
  std::vector<std::string> a;
  std::string text = sample("hemisphere/landmarks.txt");
  std::size_t at = 0;
  while ((at = text.find_first_not_of(" \t\r\n", at)) != std::string::npos) {
    const std::size_t end = text.find_first_of(" \t\r\n", at);
    a.push_back(text.substr(at, end - at));
    at = end;
  }
  return a;
}

// The command line behind the two decks: landmarks, node count, a small image.
std::vector<std::string> domeflatOptions(int nodes) {
  // These options come before anything a row adds. The image of 20 x 20 bins keeps each run short,
  // which matters because the cut decks repeat this command for every cut.
  std::vector<std::string> a = landmarks();
  for (const char* v : {"-i", "1000", "-res", "20", "20", "-o", "out.k"}) a.push_back(v);
  a.push_back("-nnum");
  a.push_back(std::to_string(nodes));
  return a;
}

void addDomeflat(std::vector<Case>& cases) {
  const std::string exe = DOMEFLAT_EXE;
  const SmallHemisphere h = smallHemisphere();
  // The pressure file leads, because addCommonRows puts the mesh name directly in front of this
  // list and the program takes the two decks in that order.
  std::vector<std::string> rest{"pressure.k"};
  for (const std::string& a : domeflatOptions(h.nodes)) rest.push_back(a);
  const Fixture press{"pressure.k", h.pressure};
  const Fixture mesh{"mesh.k", h.mesh};
  addCommonRows(cases, exe, "mesh.k", h.mesh, rest, {press});
  // The row's own words go last, behind the standard options. Rows such as {"-res", "0", "0"}
  // repeat an option already given, so they depend on the program letting the later one count.
  auto line = [&](const std::string& meshName, const std::string& pressureName,
                  const std::vector<std::string>& more) {
    std::vector<std::string> a{meshName, pressureName};
    for (const std::string& o : domeflatOptions(h.nodes)) a.push_back(o);
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  std::string nanMesh = h.mesh;
  // Replaces the line of node 2 and leaves its line end in place. The search text starts with a
  // line end and ends with a blank, so it matches neither node 12 nor node 20, and the first match
  // is the node because the elements come later in the deck.
  nanMesh.replace(nanMesh.find("\n2 ") + 1, nanMesh.find('\n', nanMesh.find("\n2 ") + 1) -
                                               nanMesh.find("\n2 ") - 1,
                  "2 nan inf -inf");
  // The pressure rows put new lines in front of the tail of the good deck, cut at the first node
  // they leave alone, so every node still has one entry. The first bad value is the one reported:
  // node 1 with 1e400. A value too small for a double and a negative one are both accepted. The
  // allocation rows separate the two needs for memory: 20000 x 20000 bins with few nodes, then
  // 400000000 nodes with a single bin. The count 2147483647 is refused as too large instead.
  const std::vector<Case> rows = {
      {"domeflatSample", exe, line("mesh.k", "pressure.k", {}), {mesh, press}, 0,
       " Found pressures for " + std::to_string(h.nodes) + " nodes.\n", {"out.k"}},
      {"domeflatPressureMissing", exe, line("mesh.k", "nothere", {}), {mesh}, -13,
       "Failure opening file nothere\n"},
      {"domeflatPressureEmpty", exe, line("mesh.k", "empty", {}), {mesh, {"empty", ""}}, -8,
       "Failed to read first line of fin (pressure) file\nFailure loading pressures from file\n"},
      {"domeflatPressureGarbage", exe, line("mesh.k", "garbage", {}),
       {mesh, {"garbage", garbage(65536)}}, -8, "Failure loading pressures from file\n"},
      {"domeflatPressureDirectory", exe, line("mesh.k", "dir", {}), {mesh, {"dir", "", true}},
       -13, "Failure opening file dir\n"},
      {"domeflatOutputIsMesh", exe, line("mesh.k", "pressure.k", {"-o", "mesh.k"}), {mesh, press},
       -13, "Failure opening file mesh.k\n"},
      {"domeflatOutputIsPressure", exe, line("mesh.k", "pressure.k", {"-o", "./pressure.k"}),
       {mesh, press}, -13, "Failure opening file ./pressure.k\n"},
      {"domeflatOutputIsDirectory", exe, line("mesh.k", "pressure.k", {"-o", "dir"}),
       {mesh, press, {"dir", "", true}}, -13, "Failure opening file dir\n"},
      {"domeflatOutputOnFullDisk", exe, line("mesh.k", "pressure.k", {"-o", "/dev/full"}),
       {mesh, press}, -14, "Failed to write 2D image to outfile.\n"},
      {"domeflatNotNumberAndInfiniteCoordinates", exe, line("mesh.k", "pressure.k", {}),
       {{"mesh.k", nanMesh}, press}, kAnyStatus, "", {"out.k"}},
      {"domeflatInfiniteLandmark", exe, line("mesh.k", "pressure.k", {"-anterior", "inf", "0", "0"}),
       {mesh, press}, -6, "Failed to transform to femur coordinates\n", {"out.k"}},
      // A pressure that is no finite number would reach the deck as "nan".
      {"domeflatPressuresOutOfRange", exe, line("mesh.k", "pressure.k", {}),
       {mesh, {"pressure.k", "*NODAL_RESULTS\n1 1e400\n2 nan\n3 -inf\n4 1e-400\n" +
                                 h.pressure.substr(h.pressure.find("\n5 ") + 1)}},
       -8, "Pressure of node 1 is not a finite number\nFailure loading pressures from file\n", {"out.k"}},
      {"domeflatPressureNotANumber", exe, line("mesh.k", "pressure.k", {}),
       {mesh, {"pressure.k", "*NODAL_RESULTS\n1 0.5\n2 nan\n" +
                                 h.pressure.substr(h.pressure.find("\n3 ") + 1)}},
       -8, "Pressure of node 2 is not a finite number\nFailure loading pressures from file\n", {"out.k"}},
      {"domeflatPressureTooSmallIsFloored", exe, line("mesh.k", "pressure.k", {}),
       {mesh, {"pressure.k", "*NODAL_RESULTS\n1 1e-400\n2 -5\n" +
                                 h.pressure.substr(h.pressure.find("\n3 ") + 1)}},
       0, " Found pressures for " + std::to_string(h.nodes) + " nodes.\n", {"out.k"}},
      {"domeflatNodeCountPastInt", exe, line("mesh.k", "pressure.k", {"-nnum", "99999999999"}),
       {mesh, press}, -1, "entered invalid number for nodesConverts "},
      {"domeflatStandardOutputFull", exe, line("mesh.k", "pressure.k", {}), {mesh, press}, -15, "",
       {"out.k"}, {}, "", true},
      {"domeflatZeroResolution", exe, line("mesh.k", "pressure.k", {"-res", "0", "0"}),
       {mesh, press}, -1, "entered invalid x for image resolutionConverts "},
      {"domeflatNegativeResolution", exe, line("mesh.k", "pressure.k", {"-res", "20", "-3"}),
       {mesh, press}, -1, "entered invalid y for image resolutionConverts "},
      {"domeflatNegativeNodeCount", exe, line("mesh.k", "pressure.k", {"-nnum", "-5"}),
       {mesh, press}, -1, "entered invalid number for nodesConverts "},
      {"domeflatHugeResolution", exe, line("mesh.k", "pressure.k", {"-res", "100000", "100000"}),
       {mesh, press}, -2, "Image of 100000 x 100000 bins with " + std::to_string(h.nodes) +
                              " nodes is too large\n"},
      {"domeflatHugeNodeCount", exe, line("mesh.k", "pressure.k", {"-nnum", "2147483647"}),
       {mesh, press}, -2, "Image of 20 x 20 bins with 2147483647 nodes is too large\n"},
      {"domeflatResolutionThatCannotBeAllocated", exe,
       line("mesh.k", "pressure.k", {"-res", "20000", "20000"}), {mesh, press}, -2,
       "Not enough memory for " + std::to_string(h.nodes) + " nodes and an image of 20000 x 20000 bins\n",
       {"out.k"}, smallMemory(), kRefusedAllocation},
      {"domeflatNodeCountThatCannotBeAllocated", exe,
       line("mesh.k", "pressure.k", {"-nnum", "400000000", "-res", "1", "1"}), {mesh, press}, -2,
       "Not enough memory for 400000000 nodes and an image of 1 x 1 bins\n", {"out.k"},
       smallMemory(), kRefusedAllocation},
      {"domeflatQuestionsAtTheEndOfInput", exe, {"mesh.k", "pressure.k", "-nnum", "5"}, {mesh, press},
       -1, "Could not read the coordinates of the anterior point\n"},
      // The end of input at the menu ends the choosing with nothing chosen.
      {"domeflatMenuAtTheEndOfInput", exe, line("mesh.k", "pressure.k", {"-print"}), {mesh, press},
       0, "\nMapping data into Image Bins ...\n", {"out.k"}},
  };
  cases.insert(cases.end(), rows.begin(), rows.end());
}

std::vector<Case> allCases() {
  std::vector<Case> cases;
  addSkinmax(cases);
  addFlipwind(cases);
  addTetdeck(cases);
  addRawgrid(cases);
  addDomeflat(cases);
  return cases;
}

// Names the row in failure reports instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Needs no set-up of its own, since every row makes its own directory inside the test body.
class BadInput : public ::testing::TestWithParam<Case> {};

// Lays out the files, runs the program once, then checks standard error, the status with its
// message, and the fixtures, in that order. Wrong text on standard error does not stop the test,
// so one failure can show all three.
TEST_P(BadInput, EndsWithItsOwnMessageAndLeavesInputsAlone) {
  const Case& c = GetParam();
  testsupport::TempDir dir;
  for (const Fixture& f : c.files) {
    if (f.directory) {
      std::filesystem::create_directory(dir.file(f.name));
      continue;
    }
    dir.write(f.name, f.content);
  }

  std::vector<std::string> args = c.args;
  std::string exe = c.exe;
  if (c.fullStdout) {
    // The shell takes the word behind its script as $0 and the rest as "$@", so c.exe is run with
    // its arguments unchanged, whatever characters they hold. exec puts the program in the shell's
    // place, so the status or signal seen by the test is the program's own.
    args.insert(args.begin(), {"-c", "exec \"$0\" \"$@\" > /dev/full", c.exe});
    exe = "/bin/sh";
  }
  const testsupport::RunResult r = testsupport::run(exe, args, dir.path(), "", 120, c.options);

  ASSERT_FALSE(r.signaled) << "ended by signal or timeout: " << r.status;
  std::string err;
  // Only lines holding the allowed text are dropped; all others are joined and compared below, so
  // a sanitizer report next to an allowed line still fails the row. An empty allowedErr must be
  // tested first, because an empty string is found in every line and would drop them all.
  for (const std::string& line : linesOf(r.err))
    if (c.allowedErr.empty() || line.find(c.allowedErr) == std::string::npos) err += line;
  EXPECT_EQ(err, c.fullStdout ? kStdoutLost : "");
  // Looked up by c.exe and not by exe, which may have become /bin/sh above.
  const auto& lines = finalLines().at(programOf(c.exe));
  if (c.status == kAnyStatus) {
    // The status must be one the program has, and the message must be the one that belongs to it.
    // A run that prints a proper message but ends with another status fails here.
    const auto line = lines.find(r.status);
    ASSERT_NE(line, lines.end()) << "status " << r.status << " is none of the program's\n" << r.out;
    EXPECT_NE(r.out.find(line->second), std::string::npos) << r.out;
  } else {
    EXPECT_EQ(r.status, c.status) << r.out;
    // With /dev/full as standard output nothing is captured, and the empty message of those rows
    // is still found.
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
  for (const Fixture& f : c.files) {
    if (f.directory) continue;
    bool output = false;
    // Compares names as written, so an output has to be listed exactly as its fixture is named,
    // without a leading "./".
    for (const std::string& o : c.outputs) output = output || o == f.name;
    if (!output) {
      // Also covers runs that were meant to fail: an output opened before the refusal would leave
      // the fixture empty, and this shows it.
      EXPECT_EQ(dir.read(f.name), f.content) << f.name << " changed";
    }
  }
}

// GoogleTest needs these names to be unique and made of letters, digits and underscores, so a
// row's name has to keep to that. The name is also what a test filter selects.
INSTANTIATE_TEST_SUITE_P(Table, BadInput, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& p) { return p.param.name; });

// A deck cut behind each of its lines and in the middle of each: every run
// ends with one of the program's statuses and its message, and the cut deck
// stays as it was.
struct CutDeck {
  std::string name;
  std::string exe;
  std::string deckName;
  std::string deck;
  // Given as a whole rather than built from deckName, because the deck being cut is not always the
  // first argument: domeflat's pressure file is the second.
  std::vector<std::string> args;  // the deck's name among them
  std::vector<Fixture> companions = {};
};

// GoogleTest finds this through the namespace of CutDeck, so the two have to stay in the same one.
void PrintTo(const CutDeck& c, std::ostream* os) { *os << c.name; }

class CutAtEveryLine : public ::testing::TestWithParam<CutDeck> {};

// All cuts of one deck form a single test. Any listed status is accepted, because a cut near the
// end may still leave enough for a success, while an early one ends in an error.
TEST_P(CutAtEveryLine, EndsWithItsOwnMessageAndLeavesInputsAlone) {
  const CutDeck& c = GetParam();
  const auto& lines = finalLines().at(programOf(c.exe));
  const auto cuts = truncations(c.deck);
  for (const auto& [cut, text] : cuts) {
    // Adds the name of the cut, such as "Line3Half", to each failure in this round; without it a
    // report would not tell which of the many runs it came from.
    SCOPED_TRACE(cut);
    // Made anew for every cut, so output written by one run cannot be found by the next.
    testsupport::TempDir dir;
    dir.write(c.deckName, text);
    for (const Fixture& f : c.companions) dir.write(f.name, f.content);
    const testsupport::RunResult r = testsupport::run(c.exe, c.args, dir.path(), "", 120);
    // A failed ASSERT leaves the whole test, so the later cuts of this deck are not tried, whereas
    // a failed EXPECT goes on to the next cut.
    ASSERT_FALSE(r.signaled);
    EXPECT_EQ(r.err, "");
    const auto line = lines.find(r.status);
    ASSERT_NE(line, lines.end()) << "status " << r.status << "\n" << r.out;
    EXPECT_NE(r.out.find(line->second), std::string::npos) << r.out;
    // Compared with the cut text and not with c.deck, since the cut is what the program was given.
    EXPECT_EQ(dir.read(c.deckName), text);
    for (const Fixture& f : c.companions) {
      EXPECT_EQ(dir.read(f.name), f.content);
    }
  }
  // Reached only if no ASSERT stopped the loop, so the number printed is the number of cuts that
  // were run.
  std::printf("%s: %zu cut decks tried\n", c.name.c_str(), cuts.size());
}

std::vector<CutDeck> cutDecks() {
  std::vector<CutDeck> decks;
  decks.push_back({"skinmax", SKINMAX_EXE, "patch.k", sample("shells/patch.k"), {"patch.k", "-print"}});
  decks.push_back({"flipwind", FLIPWIND_EXE, "patch.k", sample("shells/patch.k"), {"patch.k"}});
  decks.push_back({"tetdeck", TETDECK_EXE, "mesh.hmascii", kMesh, {"mesh.hmascii"}});
  const SmallHemisphere h = smallHemisphere();
  // One command line serves both domeflat entries. Each of them cuts one of the two files and
  // gives the other as a whole companion, so an error can be traced to the file that was cut.
  std::vector<std::string> meshFirst{"mesh.k", "pressure.k"};
  for (const std::string& a : domeflatOptions(h.nodes)) meshFirst.push_back(a);
  decks.push_back({"domeflatMesh", DOMEFLAT_EXE, "mesh.k", h.mesh, meshFirst,
                   {{"pressure.k", h.pressure}}});
  decks.push_back({"domeflatPressure", DOMEFLAT_EXE, "pressure.k", h.pressure, meshFirst,
                   {{"mesh.k", h.mesh}}});
  return decks;
}

// The same rule for names holds as for the table above, and here they are also printed with the
// number of cuts.
INSTANTIATE_TEST_SUITE_P(Decks, CutAtEveryLine, ::testing::ValuesIn(cutDecks()),
                         [](const ::testing::TestParamInfo<CutDeck>& p) { return p.param.name; });

}  // namespace
