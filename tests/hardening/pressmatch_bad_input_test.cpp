// Bad inputs for pressmatch, as a user would give them: every status with
// the line that says what to do, nothing on standard error, every input
// (and any earlier output) left as it was, and no file left behind.
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "run.h"

namespace {

// Runs pressmatch once for each row of a table and compares what it prints, its status and the
// directory it ran in with what the row expects. The deck builders make the text of model and film
// maps, the small helpers join them with a command line into rows, and the test suite turns each
// row into a test of its own. A test writes the row's files into a fresh directory, runs the
// program there, then checks the result before it looks at the files again. The deck constants are
// shared by the rows and never changed.
struct File {
  std::string name;
  std::string content;
  // When set, the test creates a directory of this name and ignores the content. Rows that give
  // only a name and a content get a plain file.
  bool directory = false;
};

// One run and its expected end. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct Row {
  std::string name;
  std::vector<std::string> args;
  std::vector<File> files;
  int status;
  // Looked for anywhere in the output, so a row may give just the part that matters, such as
  // "film.k" or a sentence cut before a computed width.
  std::string message;      // printed on standard output
  bool smallFiles = false;  // run with files limited to 4 KiB: writes fail as on a full disk
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Row. A
// failure then shows the row's name instead of a dump of the struct.
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

// Text of a deck of n x n nodes centred on the origin, then moved by x0 along x. Nodes less than 2
// steps from the centre carry `pressure`, those farther than outsideBeyond steps the outside mark
// 500, and the others 1e-6.
std::string squareDeck(int n, double spacing, double x0, double pressure, double outsideBeyond) {
  std::vector<double> values;
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      // Distances count node steps and not lengths, so the spacing does not change the pattern.
      // With n = 10 a corner has dx = dy = -4.5 and a squared distance of 40.5: beyond a radius of
      // 5 (25), it gets 500. The node at dx = 4.5, dy = 0.5 has 20.5 and stays inside.
      const double dx = c - (n - 1) / 2.0, dy = r - (n - 1) / 2.0;
      values.push_back(dx * dx + dy * dy > outsideBeyond * outsideBeyond ? 500.0
                       : dx * dx + dy * dy < 4.0                         ? pressure
                                                                         : 1e-6);
    }
  }
  // Half the grid's width to the left, which centres it: 10 nodes one unit apart start at -4.5 and
  // end at 4.5.
  const double origin = -(n - 1) / 2.0 * spacing;
  const fixtures::GridDeck d =
      fixtures::gridDeck(n, n, origin + x0, origin, spacing, spacing, 1, values);
  return fixtures::deckText(d.nodes, d.shells);
}

// A disc: radius 5 puts outside marks in the corners of the 10 x 10 grid.
const std::string kModel = squareDeck(10, 1.0, 0.0, 2.0, 5.0);
// A film without outside marks: no node of the 20 x 20 grid is 100 steps from its centre.
const std::string kFilm = squareDeck(20, 1.0, 0.0, 1.5, 100.0);
// Spans x from 990.5 to 1009.5, while the model ends at 4.5, so without alignment the two cannot
// overlap.
const std::string kFarFilm = squareDeck(20, 1.0, 1000.0, 1.5, 100.0);
// Its patch has the background's 1e-6, so no node lies above the threshold of 1e-06 that the
// expected message names.
const std::string kFlatModel = squareDeck(10, 1.0, 0.0, 1e-6, 5.0);
// 2731 columns: three panels of one pixel a bin are wider than 8192.
std::string wideDeck() {
  // The narrowest grid that does it: 3 x 2730 = 8190 would still fit, 3 x 2731 = 8193 does not.
  // Two rows of nodes are enough for one row of shells.
  const fixtures::GridDeck d =
      fixtures::gridDeck(2731, 2, 0.0, 0.0, 1.0, 1.0, 1, std::vector<double>(2 * 2731, 2.0));
  return fixtures::deckText(d.nodes, d.shells);
}
// Begins like a good deck but has no *END line.
const std::string kIncomplete = "*KEYWORD\n*NODE\n       1     0.0     0.0     0.0\n";

// A command line that is valid until `extra` is added. Both pixel sizes are given in mm, so a row
// reaches the error it is about and not the one for differing units; the row for that error writes
// its arguments out itself.
std::vector<std::string> line(std::vector<std::string> extra, const std::string& model = "model.k",
                              const std::string& film = "film.k") {
  std::vector<std::string> a{model, film, "-pixel", "0.5", "mm", "-filmpixel", "0.25", "mm"};
  // The extras go last, so an option without its value really ends the line, and a second -pixel
  // or -filmpixel follows the valid one.
  a.insert(a.end(), extra.begin(), extra.end());
  return a;
}

// Built from the constants above, which are initialised from top to bottom, so it must stay below
// kModel and kFilm.
const std::vector<File> kDecks = {{"model.k", kModel}, {"film.k", kFilm}};

// The two good decks followed by the row's own files, for rows that need a directory or an earlier
// picture beside them.
std::vector<File> with(std::vector<File> files) {
  files.insert(files.begin(), kDecks.begin(), kDecks.end());
  return files;
}

std::vector<Row> rows() {
  const std::string usage = "\nOPTIONS:\n";
  return {
      {"NoArguments",
       {},
       {},
       -1,
       "Usage: pressmatch [model file (.k)] [film file (.k)] [OPTIONS]\n"},
      {"OneDeck", {"model.k"}, kDecks, -1, "Usage: pressmatch "},
      {"UnknownOption", line({"-scale", "2"}), kDecks, -1, "\nunknown option -scale\nCompares "},
      {"StrayWord", line({"extra"}), kDecks, -1, "\nunknown option extra\nCompares "},
      {"OptionWithoutItsValue", line({"-o"}), kDecks, -1, "\noption -o needs a file name\nCompares "},
      {"PixelWithoutItsUnit", line({"-pixel", "0.5"}), kDecks, -1,
       "\noption -pixel needs a unit name behind its size\nCompares "},
      {"ValueIsAnOptionName", line({"-json", "-csv", "bins.csv"}), kDecks, -1,
       "\noption -json needs a file name, not the option name -csv\nCompares "},
      {"UnknownAlignment", line({"-align", "best"}), kDecks, -1,
       "\nentered unknown alignment best (auto or none)\nCompares "},
      {"PixelOfZero", line({"-filmpixel", "0", "mm"}), kDecks, -1,
       "\nentered invalid film pixel size (a length above 0)\nCompares "},
      {"DeckZero", line({"-deck", "0"}), kDecks, -1,
       "\nentered invalid deck number (1 or more)\nCompares "},
      {"FilmDeckNotANumber", line({"-filmdeck", "two"}), kDecks, -1,
       "\nentered invalid deck number of the film file (1 or more)\nCompares "},
      {"NegativeLimit", line({"-limit", "-2"}), kDecks, -1,
       "\nentered invalid detection limit (a pressure above 0)\nCompares "},
      {"ThresholdNotFinite", line({"-threshold", "nan"}), kDecks, -1,
       "\nentered invalid contact threshold\nCompares "},
      {"UnitsThatDiffer",
       {"model.k", "film.k"},
       with({{"match.png", "an earlier picture"}}),
       -11,
       "The model's lengths are in mm, the film's in units; give -filmpixel (and -pixel) in one "
       "unit, "
       "e.g. -filmpixel 0.0846667 mm for a scan at 300 dpi\n"},
      {"ModelWithoutContact",
       line({}),
       {{"model.k", kFlatModel}, {"film.k", kFilm}},
       -12,
       "The map of model.k has no contact: no node lies above 1e-06; give a lower threshold\n"},
      {"FilmWithoutContact", line({"-filmthreshold", "100"}), kDecks, -12,
       "The map of film.k has no contact: no node lies above 100; give a lower threshold\n"},
      {"NoOverlapAsPlaced",
       line({"-align", "none", "-json", "m.json"}),
       {{"model.k", kModel}, {"film.k", kFarFilm}},
       -14,
       "The film covers none of the model's bins as placed (try -align auto); check -pixel and "
       "-filmpixel\n"},
      // Aligned, the search reaches the far film wherever it lies (a run test).
      {"MissingModel", line({}, "nothere.k"), kDecks, -13, "Failure opening file nothere.k\n"},
      {"MissingFilm", line({}, "model.k", "nothere.k"), kDecks, -13,
       "Failure opening file nothere.k\n"},
      {"DirectoryAsFilm", line({}, "model.k", "dir"), with({{"dir", "", true}}), -13,
       "Failure opening file dir\n"},
      {"PictureOntoTheModel", line({"-o", "model.k"}), kDecks, -1,
       "entered unknown figure format of model.k (.png, .pdf or .svg)\n"},
      {"FiguresOntoTheModel", line({"-json", "model.k"}), kDecks, -13,
       "Output file model.k is the same file as the input model.k\nFailure opening file model.k\n"},
      {"JsonOntoTheFilmByAnotherPath", line({"-json", "./film.k"}),
       with({{"match.png", "an earlier picture"}}), -13,
       "Output file ./film.k is the same file as the input film.k\nFailure opening file "
       "./film.k\n"},
      {"CsvInAMissingFolder", line({"-csv", "none/bins.csv"}),
       with({{"match.png", "an earlier picture"}}), -13, "Failure opening file none/bins.csv\n"},
      // Reading this file fails with an error, not with its end.
      {"ModelThatCannotBeRead", line({}, "/proc/self/mem"), kDecks, -16,
       "Failure reading file /proc/self/mem\n"},
      {"PictureOntoADirectory", line({"-o", "dir.png"}), with({{"dir.png", "", true}}), -13,
       "Failure opening file dir.png\n"},
      {"PictureOnAFullDisk", line({"-json", "m.json"}), with({{"match.png", "an earlier picture"}}),
       -15, "Failure writing file match.png\n", true},
      {"PictureTooNarrow",
       line({"-align", "none", "-width", "20", "-fontsize", "36"}, "wide.k", "wide.k"),
       {{"wide.k", wideDeck()}},
       -10,
       "A figure 20 mm wide leaves its maps too little room beside their labels at 36 pt: give "
       "-width "},
      {"EmptyModel",
       line({}),
       {{"model.k", ""}, {"film.k", kFilm}},
       -2,
       "No complete deck (*KEYWORD ... *END) in model.k\n"},
      {"FilmDeckThatIsNotThere", line({"-filmdeck", "2"}), kDecks, -2, "film.k"},
      {"IncompleteDeckAskedFor",
       line({"-deck", "1"}),
       {{"model.k", kIncomplete}, {"film.k", kFilm}},
       -3,
       "model.k"},
      {"NoGridNodes",
       line({}),
       {{"model.k", "*KEYWORD\n*ELEMENT_SHELL_THICKNESS\n1 1 1 2 3 4\n1 1 1 1\n*END\n"},
        {"film.k", kFilm}},
       -4,
       "No grid nodes (a *NODE block before the shells) in deck 1 of model.k\n"},
      {"NoShells",
       line({}),
       {{"model.k", kModel}, {"film.k", "*KEYWORD\n*NODE\n1 0 0 0\n2 1 0 0\n*END\n"}},
       -5,
       "No shells with pressures (*ELEMENT_SHELL_THICKNESS) in deck 1 of film.k\n"},
      {"UnreadableNodeLine",
       line({}),
       {{"model.k", "*KEYWORD\n*NODE\n1 0 0 0\nabc\n*END\n"}, {"film.k", kFilm}},
       -6,
       "Unreadable node line 4 of model.k: abc\n"},
      {"IrregularGrid",
       line({}),
       {{"model.k", kModel},
        {"film.k",
         "*KEYWORD\n*NODE\n1 0 0 0\n2 1 0 0\n3 0 1 0\n4 1.5 1 0\n"
         "*ELEMENT_SHELL_THICKNESS\n1 1 1 2 4 3\n1 1 1 1\n*END\n"}},
       -7,
       "Deck 1 of film.k holds no regular grid"},
      // A disc (4 x 4: its corners lie outside) of outside marks only.
      {"OnlyOutsideMarks",
       line({}),
       {{"model.k", squareDeck(4, 1.0, 0.0, 500.0, 0.0)}, {"film.k", kFilm}},
       -9,
       "No node of deck 1 of model.k carries a pressure\n"},
  };
}

class PressmatchBadInput : public ::testing::TestWithParam<Row> {};

// The files are written first, by the test's own process, so the size limit some rows set applies
// only to the run.
TEST_P(PressmatchBadInput, EndsWithItsLineAndLeavesEveryFileAsItWas) {
  const Row& row = GetParam();
  testsupport::TempDir dir;
  // Every name the row puts there, directories included. At the end each entry of the directory
  // must be among them, which is how a leftover output or temporary file is noticed.
  std::set<std::string> names;
  for (const File& f : row.files) {
    names.insert(f.name);
    if (f.directory)
      std::filesystem::create_directory(dir.file(f.name));
    else
      dir.write(f.name, f.content);
  }
  std::vector<std::string> args = row.args;
  std::string exe = PRESSMATCH_EXE;
  // The shell takes the first word behind the script as $0 and the rest as "$@", so the program's
  // path must come directly before the row's arguments. The exec replaces the shell, so the status
  // that comes back is the program's own.
  if (row.smallFiles) {
    // The shell passes on the ignored signal, so a write past the limit fails instead of killing.
    args.insert(args.begin(), {"-c", "trap '' XFSZ; ulimit -f 4; exec \"$0\" \"$@\"", exe});
    // Only after the insert, which has copied the program's path into the arguments; set earlier,
    // the shell would start itself.
    exe = "/bin/sh";
  }
  const testsupport::RunResult r = testsupport::run(exe, args, dir.path());
  ASSERT_FALSE(r.signaled);
  EXPECT_EQ(r.status, row.status) << r.out;
  EXPECT_NE(r.out.find(row.message), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
  // The load and the run's end both look at the stream: one line all the same.
  if (row.status == -16) {
    // If the line is missing, first is npos and first + 1 wraps to 0. The second search then finds
    // nothing either, and only the message check above reports the failure.
    const std::size_t first = r.out.find("Failure reading file");
    EXPECT_EQ(r.out.find("Failure reading file", first + 1), std::string::npos) << r.out;
  }
  // Compares whole contents, earlier pictures included; a directory has none to read back.
  for (const File& f : row.files) {
    if (!f.directory) {
      EXPECT_EQ(dir.read(f.name), f.content) << f.name << " changed";
    }
  }
  // No picture, figures or temporary file appears from a failed run.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(names.count(entry.path().filename().string()), 1u) << entry.path();
}

// Calls rows() once for the parameters and names each test after its row, so one row can be run
// alone with a filter.
INSTANTIATE_TEST_SUITE_P(Table, PressmatchBadInput, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& p) { return p.param.name; });

}  // namespace
