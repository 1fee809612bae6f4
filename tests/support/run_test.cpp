// The harness every run table stands on: where its folders go, when they
// are removed, and what a run reports.
#include "run.h"

#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using testsupport::run;
using testsupport::TempDir;

TEST(TempDir, LiesUnderTheBuildTree) {
  const TempDir dir;
  const std::string tree = fs::canonical(BUILD_TREE).string() + "/";
  const std::string path = fs::canonical(dir.path()).string();
  EXPECT_EQ(path.rfind(tree, 0), 0u) << path << " is not under " << tree;
  EXPECT_TRUE(fs::is_directory(path));
}

TEST(TempDir, IsRemovedWithWhatItHoldsWhenThePassingTestEnds) {
  std::string path;
  {
    const TempDir dir;
    dir.write("deck.k", "*KEYWORD\n");
    fs::create_directories(dir.file("locked/inner"));
    dir.write("locked/inner/f", "x");
    // A test may take the permissions away; the folder must still go.
    fs::permissions(dir.file("locked"), fs::perms::none);
    path = dir.path();
  }
  EXPECT_FALSE(fs::exists(path));
}

struct Ending {
  const char* name;
  const char* script;
  int status;
  bool signaled;
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.script; }

class RunEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(RunEnding, IsReportedAsTheProgramEnded) {
  const TempDir dir;
  const Ending& e = GetParam();
  const auto r = run("/bin/sh", {"-c", e.script}, dir.path(), "", 2);
  EXPECT_EQ(r.status, e.status);
  EXPECT_EQ(r.signaled, e.signaled);
}

// Statuses as the programs return them: exit(-13) reaches the parent as 243.
INSTANTIATE_TEST_SUITE_P(
    Statuses, RunEnding,
    ::testing::Values(Ending{"Zero", "exit 0", 0, false},
                      Ending{"Negative", "exit 243", -13, false},
                      Ending{"LeastNegative", "exit 128", -128, false},
                      Ending{"Positive", "exit 1", 1, false},
                      Ending{"Crash", "kill -SEGV $$", 1000 + SIGSEGV, true},
                      Ending{"PastItsTime", "sleep 30", 1000 + SIGKILL, true}),
    [](const ::testing::TestParamInfo<Ending>& p) { return std::string(p.param.name); });

TEST(Run, FeedsLargeInputWhileDrainingBothOutputs) {
  // More than any pipe holds, in and out at once: a harness that wrote all
  // input before reading would hang here.
  const TempDir dir;
  std::string input;
  for (int i = 0; input.size() < (3u << 20); ++i) input += std::to_string(i) + "\n";
  const auto r = run("/bin/sh", {"-c", "tee /dev/stderr"}, dir.path(), input, 60);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, input);
  EXPECT_EQ(r.err, input);
}

TEST(Run, StartsInTheGivenFolder) {
  const TempDir dir;
  dir.write("here", "");
  const auto r = run("/bin/sh", {"-c", "ls"}, dir.path());
  EXPECT_EQ(r.out, "here\n");
}

}  // namespace
