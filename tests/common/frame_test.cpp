/*
 * Checks how a tool walks its command line and opens, writes and closes its files. Refusals end
 * the process, so those tests run the call in a child process through EXPECT_EXIT and look at its
 * exit status, which keeps only the low byte: 255 stands for -1 and 243 for -13. Files the child
 * touches are real, so the parent can check afterwards that they were left alone.
 */
#include "frame.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "run.h"

namespace {

using testsupport::TempDir;

// Handed to the walk as its way out on bad input. printUsage must not return, or [[noreturn]]
// would be broken.
[[noreturn]] void usage() {
  frame::printUsage("Describes the tool\n", "Usage: tool [input] [OPTIONS]\n",
                    {"  -a <a (int)>\t= first; default '1'\n"});
}

// argv points into the strings of `store`, so both must outlive the walk and stay unchanged. The
// walk starts at index 1, past the tool's name.
frame::OptionWalk walkOf(std::vector<std::string>& store, std::vector<char*>& argv) {
  argv.clear();
  for (auto& s : store) argv.push_back(s.data());
  return frame::OptionWalk(static_cast<int>(argv.size()), argv.data(), 1, usage);
}

TEST(OptionWalk, ParsesValuesAsScanfDoes) {
  // Reading stops at the first character that does not fit, so "12abc" gives 12 and "0x10" gives
  // 0. The least int is written as a difference because 2147483648 is no int literal.
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"12", 12},         {"12abc", 12},       {"-7", -7},
               {"+5", 5},           {"  3", 3},          {"0x10", 0},
               {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
               {"0000000002147483647", 2147483647}};
  for (const auto& c : cases) {
    std::vector<std::string> store{"tool", "-a", c.text};
    std::vector<char*> argv;
    auto walk = walkOf(store, argv);
    ASSERT_TRUE(walk.take("-a"));
    EXPECT_EQ(walk.intValue("bad a"), c.value) << c.text;
    EXPECT_FALSE(walk.more());
  }
  std::vector<std::string> store{"tool", "1.5e1x"};
  std::vector<char*> argv;
  auto walk = walkOf(store, argv);
  EXPECT_EQ(walk.realValue("bad r"), 15.0);
}

TEST(OptionWalk, NamesAreExactAndCaseSensitive) {
  std::vector<std::string> store{"tool", "-A", "-aa", "-a"};
  std::vector<char*> argv;
  auto walk = walkOf(store, argv);
  // A take() that gives false does not move on; skip() does. Were it to move, the second take()
  // would already stand at "-a" and succeed.
  EXPECT_FALSE(walk.take("-a"));
  walk.skip();
  EXPECT_FALSE(walk.take("-a"));
  walk.skip();
  EXPECT_TRUE(walk.take("-a"));
}

TEST(OptionWalkDeath, RefusesBadValuesWithMessageAndUsage) {
  // Beside texts that are no number: integers that "%d" would wrap around.
  const char* const bad[] = {"abc",         "",           "12345678901234567890", "x2", "-",
                             "2147483648",  "-2147483649", "4294967298",          "99999999999x",
                             "-9223372036854775809", "9999999999999999999"};
  // 4294967298 is 2^32 + 2 and would wrap to 2, a believable value, so the range has to be checked
  // before narrowing to int.
  for (const char* text : bad) {
    std::vector<std::string> store{"tool", text};
    std::vector<char*> argv;
    EXPECT_EXIT(
        {
          auto walk = walkOf(store, argv);
          walk.intValue("entered invalid a");
        },
        ::testing::ExitedWithCode(255), "")
        << text;
  }
  // A value of 19 characters still fits.
  std::vector<std::string> store{"tool", "0000000000000000012"};
  std::vector<char*> argv;
  auto walk = walkOf(store, argv);
  EXPECT_EQ(walk.intValue("m"), 12);
}

TEST(OptionWalkDeath, ValueBelowItsLeastIsRefused) {
  std::vector<std::string> store{"tool", "0", "-1"};
  std::vector<char*> argv;
  auto walk = walkOf(store, argv);
  // The least value itself is accepted. This call also moves the walk on, so the child below
  // starts at "-1".
  EXPECT_EQ(walk.intValue("m", 0), 0);
  EXPECT_EXIT(walk.intValue("entered invalid a", 0), ::testing::ExitedWithCode(255),
              "");
}

TEST(OptionWalkDeath, MissingValueShowsUsage) {
  std::vector<std::string> store{"tool", "-a"};
  std::vector<char*> argv;
  // "-a" is the last word: take() succeeds, and intValue() must then notice the end instead of
  // reading past argv, which has no closing null here.
  EXPECT_EXIT(
      {
        auto walk = walkOf(store, argv);
        walk.take("-a");
        walk.intValue("m");
      },
      ::testing::ExitedWithCode(255), "");
}

TEST(OpenOrExitDeath, MissingFileEndsWithMinus13) {
  TempDir dir;
  const std::string path = dir.file("no/such/file");
  EXPECT_EXIT(frame::openOrExit(path.c_str(), "rt"), ::testing::ExitedWithCode(243), "");
}

TEST(OpenOrExitDeath, DirectoryIsNoInput) {
  TempDir dir;
  // On Linux fopen opens a directory for reading without complaint and only the reads fail, so the
  // refusal needs a check of its own.
  EXPECT_EXIT(frame::openOrExit(dir.path().c_str(), "rt"), ::testing::ExitedWithCode(243),
              "");
}

TEST(OpenOrExitDeath, RefusesAnOutputThatIsAnInput) {
  TempDir dir;
  dir.write("deck.k", "keep me\n");
  // A hard link is the same file under another name, so comparing paths would not find it.
  std::filesystem::create_hard_link(dir.file("deck.k"), dir.file("link.k"));
  for (const char* name : {"deck.k", "link.k"}) {
    for (const char* mode : {"wt", "at"}) {
      const std::string in = dir.file("deck.k");
      const std::string out = dir.file(name);
      EXPECT_EXIT(
          {
            frame::openOrExit(in.c_str(), "rt");
            frame::openOrExit(out.c_str(), mode);
          },
          ::testing::ExitedWithCode(243), "")
          << name << " " << mode;
    }
  }
  // Opening with "wt" empties a file at once, so the refusal has to come before the open.
  EXPECT_EQ(dir.read("deck.k"), "keep me\n");
}

TEST(OpenOrExit, InputsMayBeOpenedTwiceAndOtherOutputsPass) {
  TempDir dir;
  dir.write("deck.k", "x\n");
  frame::FileGuard a, b, c;
  a.set(frame::openOrExit(dir.file("deck.k").c_str(), "rt"));
  b.set(frame::openOrExit(dir.file("deck.k").c_str(), "rt"));
  c.set(frame::openOrExit(dir.file("other.k").c_str(), "wt"));
  EXPECT_TRUE(frame::flushedOk(c.get()));
  EXPECT_EQ(c.reset(), 0);
  EXPECT_EQ(c.get(), nullptr);
  // Closed, the output is no longer one: it may be read.
  c.set(frame::openOrExit(dir.file("other.k").c_str(), "rt"));
}

// A file of an option met twice: only the one the run writes to is emptied,
// and only once the command line is read (begin); a file that did not exist
// is created when it is met.
TEST(OptionFile, EmptiesOnlyTheFileTheRunWritesTo) {
  TempDir dir;
  dir.write("notes.k", "my notes\n");
  dir.write("deck.k", "an older, longer deck\n");
  // The names are kept, not copied, as the command line's are.
  const std::string notes = dir.file("notes.k"), fresh = dir.file("new.k"), old = dir.file("deck.k");
  frame::OptionFile out;
  EXPECT_FALSE(out.named());
  out.open(notes.c_str(), "wt");
  out.open(fresh.c_str(), "wt");
  out.open(old.c_str(), "wt");
  EXPECT_TRUE(dir.exists("new.k"));
  // Three files are open by now, yet the old text is still there: emptying waits for begin(),
  // which acts on the last one named.
  EXPECT_EQ(dir.read("deck.k"), "an older, longer deck\n");
  FILE* deck = out.begin();
  EXPECT_EQ(deck, out.stream());
  EXPECT_EQ(out.name(), old);
  std::fputs("*KEYWORD\n", deck);
  EXPECT_EQ(out.close(), nullptr);
  EXPECT_EQ(dir.read("deck.k"), "*KEYWORD\n");
  EXPECT_EQ(dir.read("notes.k"), "my notes\n");
  EXPECT_EQ(dir.read("new.k"), "");
}

TEST(OptionFile, AppendingKeepsTheFileAndCloseNamesTheOutputThatFailed) {
  TempDir dir;
  dir.write("a.k", "first run\n");
  const std::string a = dir.file("a.k"), b = dir.file("b.k");
  frame::OptionFile out;
  out.open(a.c_str(), "at");
  std::fputs("second run\n", out.begin());
  EXPECT_EQ(out.close(), nullptr);
  EXPECT_EQ(dir.read("a.k"), "first run\nsecond run\n");

  frame::OptionFile full;
  full.open(b.c_str(), "wt");
  // Writes to /dev/full fail for lack of space, but a short text first rests in the stream's
  // buffer. The error therefore appears at close(), which returns the name of the output.
  full.open("/dev/full", "wt");
  std::fputs("*KEYWORD\n", full.begin());
  EXPECT_STREQ(full.close(), "/dev/full");
  EXPECT_EQ(full.stream(), nullptr);
  EXPECT_EQ(full.close(), nullptr);  // nothing is closed twice
}

TEST(FlushedOk, ReportsAFullDevice) {
  FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::fputs("*KEYWORD\n", full);
  EXPECT_FALSE(frame::flushedOk(full));
  std::fclose(full);
}

}  // namespace
