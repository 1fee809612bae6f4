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
#include <utility>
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

// A link that leads to no file is refused before anything is made, with the
// line that names its last link.
TEST(OutputSet, ALinkToNothingOrALoopIsRefusedWithItsLine) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, its target, in order
    const char* last;  // the link the line names
  } cases[] = {
      {"dangling", {{"out.png", "gone.png"}}, "out.png"},
      {"a chain to nothing", {{"mid.png", "gone.png"}, {"out.png", "mid.png"}}, "mid.png"},
      {"a loop", {{"mid.png", "out.png"}, {"out.png", "mid.png"}}, nullptr},
  };
  for (const auto& c : cases) {
    TempDir dir;
    for (const auto& [link, to] : c.links) ASSERT_EQ(symlink(to.c_str(), dir.file(link).c_str()), 0);
    const std::set<std::string> before = namesIn(dir.path());
    const std::string out = dir.file("out.png");
    frame::OutputSet set;
    set.add("-o", out.c_str());
    const std::string text = printed(dir, [&] { EXPECT_FALSE(set.openOrSay()) << c.name; });
    EXPECT_EQ(set.problem().kind, frame::OutputSet::Problem::brokenLink) << c.name;
    // Round a loop the chain gives up on whichever link it stands at.
    const std::string last = c.last != nullptr ? dir.file(c.last) : set.problem().link;
    EXPECT_TRUE(last == dir.file("out.png") || last == dir.file("mid.png")) << last;
    EXPECT_EQ(text, "Output " + out + " of -o is a link that leads to no file (" + last +
                        " points at nothing, or the links loop): not replaced; remove the link or "
                        "name another file\nFailure opening file " + out + "\n")
        << c.name;
    EXPECT_EQ(namesIn(dir.path()), before) << c.name;
  }
}

// In a folder everyone may write to (sticky, as /tmp), a link planted under
// the output's name by another user is not followed, alone or inside a chain
// of root's links: the file it points at keeps its bytes and the link stays.
// Root's own links are followed. Run as root, the links made another user's.
TEST(OutputSet, InAStickySharedFolderAnotherUsersLinkIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a link to another user (lchown)";
  TempDir dir;
  std::string shared = dir.file("shared.XXXXXX");
  ASSERT_NE(mkdtemp(shared.data()), nullptr);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string victim = dir.file("victim.cfg"), out = shared + "/out.png";
  const struct {
    const char* name;
    std::vector<std::pair<std::string, uid_t>> chain;  // from the output's name on: link, owner
    bool followed;
  } cases[] = {
      {"another user's link", {{"out.png", 65534}}, false},
      {"root's link to another user's", {{"out.png", 0}, {"planted.png", 65534}}, false},
      {"root's link", {{"out.png", 0}}, true},
  };
  for (const auto& c : cases) {
    testsupport::writeFile(victim, "root's own bytes");
    for (std::size_t i = 0; i < c.chain.size(); ++i) {
      const std::string link = shared + "/" + c.chain[i].first;
      const std::string to = i + 1 < c.chain.size() ? c.chain[i + 1].first : victim;
      ASSERT_EQ(symlink(to.c_str(), link.c_str()), 0);
      ASSERT_EQ(lchown(link.c_str(), c.chain[i].second, c.chain[i].second), 0);
    }
    const std::set<std::string> before = namesIn(shared);
    frame::OutputSet set;
    set.add("-o", out.c_str());
    if (c.followed) {
      ASSERT_TRUE(set.open()) << c.name;
      std::fputs("this run's bytes", set.stream("-o"));
      ASSERT_TRUE(set.commit()) << c.name;
      EXPECT_EQ(testsupport::readFile(victim), "this run's bytes") << c.name;
    } else {
      const std::string foreign = shared + "/" + c.chain.back().first;
      EXPECT_EQ(printed(dir, [&] { EXPECT_FALSE(set.openOrSay()) << c.name; }),
                "Output " + out + " of -o is a link owned by another user (" + foreign +
                    "): not followed, as a link planted in a shared folder could send the file "
                    "anywhere; remove the link or name another file\nFailure opening file " + out +
                    "\n")
          << c.name;
      EXPECT_EQ(set.problem().kind, frame::OutputSet::Problem::foreignLink) << c.name;
      EXPECT_EQ(testsupport::readFile(victim), "root's own bytes") << c.name;
    }
    EXPECT_EQ(namesIn(shared), before) << c.name;
    for (std::size_t i = 0; i < c.chain.size(); ++i) {
      const std::string link = shared + "/" + c.chain[i].first;
      const std::string to = i + 1 < c.chain.size() ? c.chain[i + 1].first : victim;
      char target[4096] = {};
      ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0) << c.name;
      EXPECT_EQ(target, to) << c.name;
      ASSERT_EQ(unlink(link.c_str()), 0);
    }
  }
}

// A stand-in for a program that is killed while it writes: it prints a line,
// opens its set, writes part of each file, tells the test through a pipe and
// waits on another before its commit. Each signal that ends a run removes
// every temporary file; the earlier files keep their bytes, no new one is
// made, the line printed before is on the console, and the status is the
// signal's. A hang-up ignored from the start (nohup) stays ignored.
TEST(OutputSet, AnEndingSignalRemovesTheTemporaryFilesAndKeepsTheEarlierOnes) {
  const struct {
    const char* name;
    int sig;
    bool ignored;
  } cases[] = {{"interrupt", SIGINT, false},
               {"terminate", SIGTERM, false},
               {"hang-up", SIGHUP, false},
               {"hang-up under nohup", SIGHUP, true}};
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("a.png", "earlier a.png");
    dir.write("b.json", "earlier b.json");
    const std::string console = dir.path() + ".console";
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      close(go[1]);
      const int fd = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 1);  // a file: standard output fully buffered, as in a pipe
      close(fd);
      if (c.ignored) std::signal(SIGHUP, SIG_IGN);
      std::printf("Reading the deck ...\n");
      const std::string a = dir.file("a.png"), b = dir.file("b.json"), csv = dir.file("c.csv");
      frame::OutputSet set;
      set.add("-o", a.c_str());
      set.add("-json", b.c_str());
      set.add("-csv", csv.c_str());
      if (!set.open()) _exit(2);
      const std::string bytes(100000, 'n');
      for (const char* o : {"-o", "-json", "-csv"}) std::fwrite(bytes.data(), 1, bytes.size(), set.stream(o));
      char byte = 'r';
      if (write(ready[1], &byte, 1) != 1) _exit(3);
      if (read(go[0], &byte, 1) < 0) _exit(4);
      _exit(set.commit() ? 0 : 1);
    }
    close(ready[1]);
    close(go[0]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << c.name;
    // The window is open: three temporary files beside the two earlier ones.
    EXPECT_EQ(namesIn(dir.path()).size(), 5u) << c.name;
    ASSERT_EQ(kill(child, c.sig), 0);
    if (c.ignored) {
      ASSERT_EQ(write(go[1], &byte, 1), 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(ready[0]);
    close(go[1]);
    if (c.ignored) {
      ASSERT_TRUE(WIFEXITED(status)) << c.name;
      EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
      EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"a.png", "b.json", "c.csv"})) << c.name;
      EXPECT_EQ(dir.read("a.png"), std::string(100000, 'n')) << c.name;
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
      EXPECT_EQ(WTERMSIG(status), c.sig) << c.name;
      EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"a.png", "b.json"})) << c.name;
      EXPECT_EQ(dir.read("a.png"), "earlier a.png") << c.name;
      EXPECT_EQ(dir.read("b.json"), "earlier b.json") << c.name;
    }
    EXPECT_EQ(testsupport::readFile(console), "Reading the deck ...\n") << c.name;
    unlink(console.c_str());
  }
}

}  // namespace
