// The files of one run as a set: which names are one file, what a folder
// holds after a failure before the renames and after a failed rename, and
// the lines that say so.
#include "output_set.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "frame.h"
#include "run.h"

namespace {

using testsupport::namesIn;
using testsupport::TempDir;

// What `step` prints on standard output.
std::string printed(const TempDir& dir, const std::function<void()>& step) {
  std::fflush(stdout);
  const int saved = dup(1);
  const std::string into = dir.path() + ".printed";
  const int fd = ::open(into.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, 1);
  close(fd);
  step();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  const std::string text = testsupport::readFile(into);
  unlink(into.c_str());
  return text;
}

// The same file by any name is refused before anything is made; names of
// different files are written each with its own bytes.
TEST(OutputSet, TwoOutputsNamingOneFileAreRefusedBeforeAnythingIsMade) {
  TempDir dir;
  dir.write("x.png", "earlier x");
  dir.write("y.png", "earlier y");
  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink("x.png", dir.file("link.png").c_str()), 0);
  ASSERT_EQ(symlink("sub", dir.file("sublink").c_str()), 0);
  ASSERT_EQ(link(dir.file("x.png").c_str(), dir.file("hard.png").c_str()), 0);
  const std::set<std::string> before = namesIn(dir.path());
  const struct {
    const char* first;
    const char* second;
    bool oneFile;
  } cases[] = {
      {"x.png", "x.png", true},
      {"new.png", "new.png", true},
      {"x.png", "./x.png", true},
      {"x.png", "sub/../x.png", true},
      {"new.png", "sub/../new.png", true},
      {"x.png", "link.png", true},
      {"x.png", "hard.png", true},
      {"sub/new.png", "sublink/new.png", true},
      {"x.png", "y.png", false},
      {"new.png", "sub/new.png", false},
      {"x.png", "new.png", false},
  };
  for (const auto& c : cases) {
    const std::string first = dir.file(c.first), second = dir.file(c.second);
    frame::OutputSet set;
    set.add("-o", first.c_str());
    set.add("-json", second.c_str());
    if (c.oneFile) {
      EXPECT_FALSE(set.open()) << c.first << " " << c.second;
      const auto& p = set.problem();
      EXPECT_EQ(p.kind, frame::OutputSet::Problem::sameFile) << c.second;
      EXPECT_STREQ(p.otherOption, "-o");
      EXPECT_STREQ(p.option, "-json");
      EXPECT_EQ(namesIn(dir.path()), before) << c.second;
      EXPECT_EQ(namesIn(dir.file("sub")), std::set<std::string>{}) << c.second;
      EXPECT_EQ(dir.read("x.png"), "earlier x");
      continue;
    }
    ASSERT_TRUE(set.open()) << c.first << " " << c.second;
    std::fputs("first", set.stream("-o"));
    std::fputs("second", set.stream("-json"));
    ASSERT_TRUE(set.commit()) << c.second;
    EXPECT_EQ(testsupport::readFile(first), "first") << c.first;
    EXPECT_EQ(testsupport::readFile(second), "second") << c.second;
    for (const char* made : {c.first, c.second})
      if (std::strcmp(made, "x.png") != 0 && std::strcmp(made, "y.png") != 0) unlink(dir.file(made).c_str());
    dir.write("x.png", "earlier x");
    dir.write("y.png", "earlier y");
  }
  // A device is written in place and may take more than one output.
  frame::OutputSet devices;
  devices.add("-o", "/dev/null");
  devices.add("-json", "/dev/null");
  ASSERT_TRUE(devices.open());
  std::fputs("gone", devices.stream("-json"));
  EXPECT_TRUE(devices.commit());
}

TEST(OutputSet, RefusesAnInputAFolderAndAMissingFolderWithTheirLines) {
  TempDir dir;
  dir.write("deck.k", "*KEYWORD\n");
  frame::registerInput(dir.file("deck.k").c_str());
  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
  const std::string deck = dir.file("deck.k"), out = dir.file("out.png");
  const struct {
    std::string json;
    frame::OutputSet::Problem::Kind kind;
    std::string lines;
  } cases[] = {
      {dir.file("sub/../deck.k"), frame::OutputSet::Problem::onInput,
       "Output file " + dir.file("sub/../deck.k") + " is the same file as the input " + deck +
           "\nFailure opening file " + dir.file("sub/../deck.k") + "\n"},
      {dir.file("sub"), frame::OutputSet::Problem::folder,
       "Output " + dir.file("sub") + " of -json is a folder: name a file\nFailure opening file " +
           dir.file("sub") + "\n"},
      {dir.file("none/f.json"), frame::OutputSet::Problem::cannotOpen,
       "Failure opening file " + dir.file("none/f.json") + "\n"},
  };
  for (const auto& c : cases) {
    frame::OutputSet set;
    set.add("-o", out.c_str());
    set.add("-json", c.json.c_str());
    set.add("-csv", nullptr);  // not asked for
    EXPECT_EQ(printed(dir, [&] { EXPECT_FALSE(set.openOrSay()); }), c.lines);
    EXPECT_EQ(set.problem().kind, c.kind) << c.json;
    EXPECT_EQ(set.stream("-o"), nullptr);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"deck.k", "sub"})) << c.json;
    EXPECT_EQ(dir.read("deck.k"), "*KEYWORD\n");
  }
}

// One output that cannot be written whole, wherever it stands in the set:
// every target keeps its earlier bytes and no temporary file is left. Run in
// a child under a file-size limit; it ends 0 when the set failed at `option`.
TEST(OutputSet, NothingIsReplacedBeforeEveryFileIsWhole) {
  const std::string small(200, 's'), large(100000, 'l');
  const struct {
    const char* name;
    const char* failing;  // the option whose bytes do not fit, or whose target is /dev/full
    bool full;
  } cases[] = {
      {"last file too large", "-csv", false},
      {"middle file too large", "-json", false},
      {"first file too large", "-o", false},
      {"full device in the middle", "-json", true},
      {"full device first", "-o", true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const char* names[] = {"a.png", "b.json", "c.csv"};
    const char* options[] = {"-o", "-json", "-csv"};
    for (const char* n : names) dir.write(n, std::string("earlier ") + n);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit lim{5000, 5000};
      setrlimit(RLIMIT_FSIZE, &lim);
      std::vector<std::string> paths;
      frame::OutputSet set;
      for (int i = 0; i < 3; ++i) {
        const bool device = c.full && std::strcmp(options[i], c.failing) == 0;
        paths.push_back(device ? "/dev/full" : dir.file(names[i]));
      }
      for (int i = 0; i < 3; ++i) set.add(options[i], paths[static_cast<std::size_t>(i)].c_str());
      if (!set.open()) _exit(2);
      for (const char* o : options) {
        const std::string& bytes = !c.full && std::strcmp(o, c.failing) == 0 ? large : small;
        std::fwrite(bytes.data(), 1, bytes.size(), set.stream(o));
      }
      const bool failedThere = !set.commit() &&
                               set.problem().kind == frame::OutputSet::Problem::cannotWrite &&
                               std::strcmp(set.problem().option, c.failing) == 0;
      _exit(failedThere ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
    for (const char* n : names) EXPECT_EQ(dir.read(n), std::string("earlier ") + n) << c.name;
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"a.png", "b.json", "c.csv"})) << c.name;
  }
}

// The middle target turns into a folder after the set was opened: its rename
// fails, the first file holds this run's bytes, the last its earlier ones.
TEST(OutputSet, AFailedRenameNamesTheFilesAlreadyReplaced) {
  TempDir dir;
  for (const char* n : {"a.png", "b.json", "c.csv"}) dir.write(n, std::string("earlier ") + n);
  const std::string a = dir.file("a.png"), b = dir.file("b.json"), c = dir.file("c.csv");
  frame::OutputSet set;
  set.add("-o", a.c_str());
  set.add("-json", b.c_str());
  set.add("-csv", c.c_str());
  ASSERT_TRUE(set.open());
  for (const char* o : {"-o", "-json", "-csv"}) std::fputs(o, set.stream(o));
  ASSERT_EQ(unlink(b.c_str()), 0);
  ASSERT_EQ(mkdir(b.c_str(), 0755), 0);
  dir.write("b.json/kept", "in the folder");
  EXPECT_EQ(printed(dir, [&] { EXPECT_FALSE(set.commitOrSay()); }),
            "Failure writing file " + b + "\nAlready replaced by this run: " + a +
                "; left as they were: " + b + " and " + c + "\n");
  EXPECT_EQ(set.problem().kind, frame::OutputSet::Problem::cannotReplace);
  EXPECT_EQ(set.problem().replaced, (std::vector<const char*>{a.c_str()}));
  EXPECT_EQ(set.problem().kept, (std::vector<const char*>{b.c_str(), c.c_str()}));
  EXPECT_EQ(dir.read("a.png"), "-o");
  EXPECT_EQ(dir.read("c.csv"), "earlier c.csv");
  EXPECT_EQ(dir.read("b.json/kept"), "in the folder");
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"a.png", "b.json", "c.csv"}));
}

}  // namespace
