// The files of one run, as a user meets them through pressmap, pressmatch
// and filmscan: a run that fails before its files are all whole leaves every
// earlier file byte for byte and no temporary file; two outputs that name one
// file (or an output that is an input) are refused before anything is
// written; the lines that name the files written come after the last one is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "run.h"
#include "test_images.h"

namespace {

using testsupport::RunResult;
using testsupport::namesIn;
using testsupport::TempDir;

enum class Program { pressmap, pressmatch, filmscan };

// A square deck of n x n nodes centred on the origin: `pressure` inside a
// radius of n / 4 nodes, the outside mark beyond `outside` nodes.
std::string roundDeck(int n, double spacing, double pressure, double outside) {
  std::vector<double> values;
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      const double d = std::hypot(c - (n - 1) / 2.0, r - (n - 1) / 2.0);
      values.push_back(d > outside ? 500.0 : d < n / 4.0 ? pressure : 1e-6);
    }
  }
  const double origin = -(n - 1) / 2.0 * spacing;
  const auto g = fixtures::gridDeck(n, n, origin, origin, spacing, spacing, 1, values);
  return fixtures::deckText(g.nodes, g.shells);
}

// 40 x 40 nodes of varied pressures: many CSV rows from a small picture.
std::string noiseDeck() {
  std::vector<double> noise(1600);
  unsigned x = 12345;
  for (double& v : noise) v = (x = x * 1103515245u + 12345u) % 1000 / 100.0;
  const auto g = fixtures::gridDeck(40, 40, 0.0, 0.0, 1.0, 1.0, 1, noise);
  return fixtures::deckText(g.nodes, g.shells);
}

// The inputs of each program, written into `dir`; their names.
std::vector<std::string> writeInputs(Program p, const TempDir& dir) {
  switch (p) {
    case Program::pressmap:
      dir.write("n.k", noiseDeck());
      return {"n.k"};
    case Program::pressmatch:
      // Bins enough for the bins' rows to outweigh the picture.
      dir.write("model.k", roundDeck(100, 1.0, 2.0, 48.0));
      dir.write("film.k", roundDeck(100, 1.0, 1.5, 100.0));
      return {"model.k", "film.k"};
    case Program::filmscan: {
      testimages::Layout layout;
      layout.format = testimages::Format::png;
      EXPECT_TRUE(testimages::write(dir.file("scan.png"), testimages::pattern(64, 48, 1, 8, 7), layout));
      return {"scan.png"};
    }
  }
  return {};
}

const char* const kExe[] = {PRESSMAP_EXE, PRESSMATCH_EXE, FILMSCAN_EXE};

// The program's inputs (as writeInputs makes them) followed by `args`.
std::vector<std::string> commandLine(Program p, const std::vector<std::string>& args) {
  std::vector<std::string> all;
  if (p == Program::pressmap) all = {"n.k"};
  if (p == Program::pressmatch)
    all = {"model.k", "film.k", "-pixel", "0.5", "mm", "-filmpixel", "0.5", "mm", "-align", "none"};
  if (p == Program::filmscan) all = {"scan.png"};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

RunResult runIn(Program p, const TempDir& dir, std::vector<std::string> args, long fileSize = 0,
                bool fileSizeSignal = false) {
  const std::vector<std::string> all = commandLine(p, args);
  testsupport::RunOptions options;
  options.fileSizeBytes = fileSize;
  options.fileSizeSignal = fileSizeSignal;
  return testsupport::run(kExe[static_cast<int>(p)], all, dir.path(), "", 120, options);
}

// The files the options -o, -json and -csv name, in that order of the line.
std::vector<std::string> outputsOf(const std::vector<std::string>& args) {
  std::vector<std::string> named;
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "-o" || args[i] == "-json" || args[i] == "-csv") named.push_back(args[i + 1]);
  return named;
}

// A file-size limit that the run's largest output, which must be its last,
// passes and every other output stays within: sizes from a run of its own.
long limitBelowTheLast(Program p, const std::vector<std::string>& args) {
  TempDir scratch;
  writeInputs(p, scratch);
  const RunResult r = runIn(p, scratch, args);
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<long> sizes;
  for (const std::string& name : outputsOf(args))
    sizes.push_back(static_cast<long>(std::filesystem::file_size(scratch.file(name))));
  const long last = sizes.back();
  sizes.pop_back();
  const long others = sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end());
  EXPECT_GT(last, others + 2) << "the last output must be the largest";
  return (last + others) / 2;
}

struct Row {
  std::string name;
  Program program;
  std::vector<std::string> args;  // behind the inputs
  std::vector<std::string> earlier;  // files there before the run, holding "earlier NAME"
  std::vector<std::pair<std::string, std::string>> links;  // a link and what it points at
  bool sizeLimit;  // files limited to less than the run's last and largest output
  int status;
  std::string line;  // a part of standard output
  // The size limit with SIGXFSZ at its default, as `ulimit -f` in a shell
  // leaves it, not ignored.
  bool defaultSignal = false;
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

const std::string kOwn = ": give each output a file of its own\n";

std::vector<Row> rows() {
  return {
      {"PressmapNodesPastASizeLimit", Program::pressmap,
       {"-scale", "1", "-o", "m.png", "-json", "m.json", "-csv", "m.csv"}, {"m.png", "m.json", "m.csv"},
       {}, true, -15, "Failure writing file m.csv\n"},
      {"PressmapNodesPastAShellsSizeLimit", Program::pressmap,
       {"-scale", "1", "-o", "m.png", "-json", "m.json", "-csv", "m.csv"}, {"m.png", "m.json", "m.csv"},
       {}, true, -15, "Failure writing file m.csv\n", true},
      {"PressmapFiguresIntoAFullDevice", Program::pressmap, {"-json", "/dev/full", "-o", "m.png"}, {}, {},
       false, -15, "Failure writing file /dev/full\n"},
      {"PressmapPictureAndFiguresInOneFile", Program::pressmap, {"-o", "x.png", "-json", "x.png"}, {}, {},
       false, -13, "Options -o and -json name the same file x.png" + kOwn},
      {"PressmapNodesOntoThePictureThroughALink", Program::pressmap, {"-o", "x.png", "-csv", "link.png"},
       {"x.png"}, {{"link.png", "x.png"}}, false, -13,
       "Options -o and -csv name the same file (x.png and link.png)" + kOwn},
      {"PressmapNodesThroughALinkToNothing", Program::pressmap, {"-o", "x.png", "-csv", "link.png"}, {},
       {{"link.png", "x.png"}}, false, -13,
       "Output link.png of -csv is a link that leads to no file (link.png points at nothing, or the "
       "links loop): not replaced; remove the link or name another file\nFailure opening file "
       "link.png\n"},
      {"PressmapFiguresOntoTheDeckByWayOfTheParent", Program::pressmap, {"-json", "sub/../n.k"}, {}, {},
       false, -13,
       "Output file sub/../n.k is the same file as the input n.k\nFailure opening file sub/../n.k\n"},
      {"PressmatchBinsPastASizeLimit", Program::pressmatch,
       {"-o", "m.png", "-json", "m.json", "-csv", "m.csv"}, {"m.png", "m.json", "m.csv"}, {}, true, -15,
       "Failure writing file m.csv\n"},
      {"PressmatchBinsPastAShellsSizeLimit", Program::pressmatch,
       {"-o", "m.png", "-json", "m.json", "-csv", "m.csv"}, {"m.png", "m.json", "m.csv"}, {}, true, -15,
       "Failure writing file m.csv\n", true},
      {"PressmatchFiguresIntoAFullDevice", Program::pressmatch, {"-json", "/dev/full", "-o", "m.png"}, {},
       {}, false, -15, "Failure writing file /dev/full\n"},
      {"PressmatchPictureAndBinsInOneFile", Program::pressmatch, {"-o", "m.png", "-csv", "m.png"},
       {"m.png"}, {}, false, -13, "Options -o and -csv name the same file m.png" + kOwn},
      {"PressmatchFiguresAndBinsInOneFile", Program::pressmatch, {"-json", "m.json", "-csv", "m.json"},
       {"m.json"}, {}, false, -13, "Options -json and -csv name the same file m.json" + kOwn},
      {"PressmatchFiguresOntoThePictureByWayOfTheParent", Program::pressmatch,
       {"-o", "x.png", "-json", "sub/../x.png"}, {}, {}, false, -13,
       "Options -o and -json name the same file (x.png and sub/../x.png)" + kOwn},
      {"PressmatchBinsOntoTheFilmThroughALinkedFolder", Program::pressmatch,
       {"-csv", "up/film.k"}, {}, {{"up", "."}}, false, -13,
       "Output file up/film.k is the same file as the input film.k\nFailure opening file up/film.k\n"},
      {"FilmscanRawPastASizeLimit", Program::filmscan, {"-o", "scan.raw"}, {"scan.raw"}, {}, true, -15,
       "Failure writing file scan.raw: check the space left on its disk and run again\n"},
      {"FilmscanRawPastAShellsSizeLimit", Program::filmscan, {"-o", "scan.raw"}, {"scan.raw"}, {}, true,
       -15, "Failure writing file scan.raw: check the space left on its disk and run again\n", true},
      {"FilmscanRawThroughALoopOfLinks", Program::filmscan, {"-o", "loop.raw"}, {},
       {{"loop.raw", "other.raw"}, {"other.raw", "loop.raw"}}, false, -13,
       "Output loop.raw of -o is a link that leads to no file ("},
      {"FilmscanRawOntoTheScanByWayOfTheParent", Program::filmscan, {"-o", "sub/../scan.png"}, {}, {},
       false, -13,
       "Output file sub/../scan.png is the same file as the input scan.png: name another with -o\n"},
  };
}

class OutputSetRun : public ::testing::TestWithParam<Row> {};

TEST_P(OutputSetRun, LeavesEveryEarlierFileAndNoTemporaryOne) {
  const Row& row = GetParam();
  const long limit = row.sizeLimit ? limitBelowTheLast(row.program, row.args) : 0;
  TempDir dir;
  const std::vector<std::string> inputs = writeInputs(row.program, dir);
  std::set<std::string> names(inputs.begin(), inputs.end());
  std::filesystem::create_directory(dir.file("sub"));
  names.insert("sub");
  for (const std::string& f : row.earlier) {
    dir.write(f, "earlier " + f);
    names.insert(f);
  }
  for (const auto& [from, to] : row.links) {
    ASSERT_EQ(symlink(to.c_str(), dir.file(from).c_str()), 0);
    names.insert(from);
  }
  std::vector<std::string> inputBytes;
  for (const std::string& in : inputs) inputBytes.push_back(dir.read(in));

  const RunResult r = runIn(row.program, dir, row.args, limit, row.defaultSignal);
  ASSERT_FALSE(r.signaled) << r.out;
  EXPECT_EQ(r.status, row.status) << r.out;
  EXPECT_NE(r.out.find(row.line), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(" written to file"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
  for (const std::string& f : row.earlier) EXPECT_EQ(dir.read(f), "earlier " + f) << f;
  for (std::size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(dir.read(inputs[i]), inputBytes[i]) << inputs[i];
  EXPECT_EQ(namesIn(dir.path()), names);
  EXPECT_EQ(namesIn(dir.file("sub")), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Table, OutputSetRun, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& p) { return p.param.name; });

// A run that succeeds names its files in its last lines, once every one of
// them holds the new bytes (the picture's size read back from the file).
TEST(OutputSetRun, FilesAreNamedInTheLastLinesOnceAllAreWritten) {
  const struct {
    Program program;
    const char* csvLine;
  } cases[] = {{Program::pressmap, "nodes written to file : m.csv\n"},
               {Program::pressmatch, "bins written to file : m.csv\n"}};
  for (const auto& c : cases) {
    TempDir dir;
    const std::vector<std::string> inputs = writeInputs(c.program, dir);
    for (const char* f : {"m.png", "m.json", "m.csv"}) dir.write(f, "earlier");
    const RunResult r = runIn(c.program, dir, {"-o", "m.png", "-json", "m.json", "-csv", "m.csv"});
    ASSERT_EQ(r.status, 0) << r.out;
    fixtures::Png png;
    ASSERT_TRUE(fixtures::readPng(dir.file("m.png"), png));
    const std::string last = "picture written to file : m.png (" + std::to_string(png.width) + " x " +
                             std::to_string(png.height) + " pixels)\nfigures written to file : m.json\n" +
                             c.csvLine;
    ASSERT_GE(r.out.size(), last.size());
    EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last) << r.out;
    EXPECT_EQ(dir.read("m.json").substr(0, 1), "{");
    EXPECT_EQ(dir.read("m.csv").substr(0, 2), "x,");
    std::set<std::string> names(inputs.begin(), inputs.end());
    names.insert({"m.png", "m.json", "m.csv"});
    EXPECT_EQ(namesIn(dir.path()), names);
  }
}

// Each signal that ends a run, sent while the run writes (pressmap and
// pressmatch; filmscan writes one file): its last output is a FIFO that no
// one reads, so the run waits in opening it with the
// temporary files of the outputs before it made. Killed there, the run ends
// by the signal, leaves no temporary file and every earlier file as it was,
// and the lines it printed before are on its console.
TEST(OutputSetRun, AnEndingSignalWhileWritingLeavesNoTemporaryFile) {
  const struct {
    Program program;
    std::vector<std::string> args;
    std::vector<std::string> earlier;  // the outputs before the FIFO
    const char* printed;               // a line printed before the writing
  } runs[] = {
      {Program::pressmap, {"-o", "m.png", "-json", "m.json", "-csv", "fifo"}, {"m.png", "m.json"},
       "Drawing picture ...\n"},
      {Program::pressmatch, {"-o", "m.png", "-json", "m.json", "-csv", "fifo"}, {"m.png", "m.json"},
       "Averaging the film down to the model's bins ...\n"},
  };
  for (const auto& run : runs) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
      TempDir dir;
      const std::vector<std::string> inputs = writeInputs(run.program, dir);
      std::set<std::string> names(inputs.begin(), inputs.end());
      for (const std::string& f : run.earlier) {
        dir.write(f, "earlier " + f);
        names.insert(f);
      }
      ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
      names.insert("fifo");
      const std::string console = dir.path() + ".console";
      const std::vector<std::string> line = commandLine(run.program, run.args);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(120);
        const int fd = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        close(fd);
        std::vector<char*> argv{const_cast<char*>(kExe[static_cast<int>(run.program)])};
        for (const std::string& a : line) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(121);
      }
      // Waits (without a clock) for the temporary files of the outputs before the FIFO.
      bool writing = false;
      for (int tries = 0; tries < 60000 && !writing; ++tries) {
        writing = namesIn(dir.path()).size() == names.size() + run.earlier.size();
        if (!writing) usleep(1000);
      }
      ASSERT_EQ(kill(child, writing ? sig : SIGKILL), 0);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(writing) << "no temporary files seen: " << testsupport::readFile(console);
      ASSERT_TRUE(WIFSIGNALED(status)) << run.printed << " " << sig;
      EXPECT_EQ(WTERMSIG(status), sig);
      EXPECT_EQ(namesIn(dir.path()), names) << sig;
      for (const std::string& f : run.earlier) EXPECT_EQ(dir.read(f), "earlier " + f) << f;
      const std::string out = testsupport::readFile(console);
      EXPECT_NE(out.find(run.printed), std::string::npos) << out;
      EXPECT_EQ(out.back(), '\n');
      unlink(console.c_str());
    }
  }
}

// filmscan run as root in a sticky folder everyone may write to: a raw name
// that another user has planted as a link is refused and the file behind it
// keeps its bytes; another user's setuid file under the raw's name is
// replaced by root's file of the same permission bits without the setuid bit.
TEST(OutputSetRun, FilmscanAsRootInASharedStickyFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give files and links to another user";
  TempDir dir;
  writeInputs(Program::filmscan, dir);
  std::string shared = dir.file("shared.XXXXXX");
  ASSERT_NE(mkdtemp(shared.data()), nullptr);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string folder = shared.substr(shared.rfind('/') + 1);
  dir.write("victim.cfg", "root's own bytes");
  const std::string planted = folder + "/planted.raw";
  ASSERT_EQ(symlink(dir.file("victim.cfg").c_str(), dir.file(planted).c_str()), 0);
  ASSERT_EQ(lchown(dir.file(planted).c_str(), 65534, 65534), 0);
  RunResult r = runIn(Program::filmscan, dir, {"-o", planted});
  EXPECT_EQ(r.status, -13) << r.out;
  EXPECT_NE(r.out.find("Output " + planted + " of -o is a link owned by another user (" + planted +
                       "): not followed, as a link planted in a shared folder could send the file "
                       "anywhere; remove the link or name another file\nFailure opening file " +
                       planted + "\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(dir.read("victim.cfg"), "root's own bytes");
  EXPECT_EQ(namesIn(shared), std::set<std::string>{"planted.raw"});

  const std::string raw = folder + "/scan.raw";
  dir.write(raw, "another user's program");
  ASSERT_EQ(chown(dir.file(raw).c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(dir.file(raw).c_str(), 04755), 0);
  r = runIn(Program::filmscan, dir, {"-o", raw});
  EXPECT_EQ(r.status, 0) << r.out;
  struct stat st {};
  ASSERT_EQ(stat(dir.file(raw).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_size, 64 * 48);  // the scan's pixels, one byte each
  EXPECT_EQ(namesIn(shared), (std::set<std::string>{"planted.raw", "scan.raw"}));
}

}  // namespace
