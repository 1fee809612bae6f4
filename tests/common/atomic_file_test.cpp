// The all-or-nothing output file: what a folder holds after a commit, a
// discard and a failed write.
#include "atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "frame.h"
#include "run.h"

namespace {

using testsupport::namesIn;
using testsupport::TempDir;

TEST(AtomicFile, CommitReplacesTheTargetAndLeavesNothingElse) {
  TempDir dir;
  dir.write("pic.png", "old picture");
  frame::AtomicFile f;
  ASSERT_TRUE(f.open(dir.file("pic.png")));
  std::fputs("new picture, longer than the old", f.stream());
  EXPECT_EQ(dir.read("pic.png"), "old picture");  // untouched until the commit
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(dir.read("pic.png"), "new picture, longer than the old");
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"pic.png"});
}

TEST(AtomicFile, DiscardAndDestructionKeepTheEarlierFile) {
  TempDir dir;
  dir.write("a.csv", "earlier");
  {
    frame::AtomicFile f;
    ASSERT_TRUE(f.open(dir.file("a.csv")));
    std::fputs("half a", f.stream());
  }
  frame::AtomicFile g;
  ASSERT_TRUE(g.open(dir.file("a.csv")));
  std::fputs("half b", g.stream());
  g.discard();
  EXPECT_FALSE(g.commit());
  EXPECT_EQ(dir.read("a.csv"), "earlier");
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"a.csv"});
}

// The replacing file takes the permission bits of the one it replaces (a
// raw kept from others stays so) but no setuid, setgid or sticky bit, and
// belongs to whoever wrote it; a new file gets 0666 less the umask. Run as
// root, the earlier files belong to another user first.
TEST(AtomicFile, ReplacedFileKeepsItsPermissionsButNoSpecialBitANewOneTheUmasks) {
  TempDir dir;
  const mode_t mask = umask(022);
  struct Case {
    const char* name;
    bool exists;
    mode_t before, after;
  } cases[] = {{"kept.raw", true, 0600, 0600},
               {"shared.raw", true, 0664, 0664},
               {"executable.raw", true, 0750, 0750},
               {"setuid.raw", true, 04755, 0755},
               {"setgid.raw", true, 02775, 0775},
               {"sticky.raw", true, 01644, 0644},
               {"all three.raw", true, 07777, 0777},
               {"new.raw", false, 0, 0644}};
  for (const Case& c : cases) {
    if (c.exists) {
      dir.write(c.name, "earlier");
      if (geteuid() == 0) {
        ASSERT_EQ(chown(dir.file(c.name).c_str(), 65534, 65534), 0);
      }
      ASSERT_EQ(chmod(dir.file(c.name).c_str(), c.before), 0);
      struct stat st {};
      ASSERT_EQ(stat(dir.file(c.name).c_str(), &st), 0);
      ASSERT_EQ(st.st_mode & 07777, c.before) << c.name;
    }
    frame::AtomicFile f;
    ASSERT_TRUE(f.open(dir.file(c.name))) << c.name;
    std::fputs("new", f.stream());
    ASSERT_TRUE(f.commit()) << c.name;
    struct stat st {};
    ASSERT_EQ(stat(dir.file(c.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.after) << c.name;
    EXPECT_EQ(st.st_uid, geteuid()) << c.name;
    EXPECT_EQ(dir.read(c.name), "new");
  }
  umask(mask);
}

// A write past a file-size limit fails; the child reports what it saw.
TEST(AtomicFile, FailedWriteLeavesTheEarlierFileByteForByte) {
  TempDir dir;
  const std::string earlier(3000, 'e');
  dir.write("big.png", earlier);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit lim{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &lim);
    frame::AtomicFile f;
    if (!f.open(dir.file("big.png"))) _exit(2);
    const std::string bytes(200000, 'n');
    std::fwrite(bytes.data(), 1, bytes.size(), f.stream());
    _exit(f.commit() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "commit must fail past the size limit";
  EXPECT_EQ(dir.read("big.png"), earlier);
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"big.png"});
}

TEST(AtomicFile, RefusesAnInputAndAFolderThatIsNotThere) {
  TempDir dir;
  dir.write("deck.k", "*KEYWORD\n");
  frame::registerInput(dir.file("deck.k").c_str());
  frame::AtomicFile f;
  std::string clash;
  EXPECT_FALSE(f.open(dir.path() + "/./deck.k", &clash));
  EXPECT_EQ(clash, dir.file("deck.k"));
  EXPECT_FALSE(f.open(dir.file("missing/out.png")));
  EXPECT_EQ(f.stream(), nullptr);
  EXPECT_EQ(dir.read("deck.k"), "*KEYWORD\n");
}

// An input registered by its name is the file that name names: once the name
// is gone, its old inode (moved away here, freed and given to a new file in
// general) is no input any more.
TEST(AtomicFile, AnInputRegisteredByNameIsTheFileThatNameNames) {
  TempDir dir;
  dir.write("film.raw", "raw");
  frame::registerInput(dir.file("film.raw").c_str());
  ASSERT_EQ(rename(dir.file("film.raw").c_str(), dir.file("moved.raw").c_str()), 0);
  frame::AtomicFile f;
  ASSERT_TRUE(f.open(dir.file("moved.raw")));
  std::fputs("new", f.stream());
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(dir.read("moved.raw"), "new");
}

// A link keeps pointing where it pointed: at the replaced file, or at a
// device that is written in place (and whose failure is reported).
TEST(AtomicFile, FollowsALinkAndWritesADeviceInPlace) {
  TempDir dir;
  dir.write("real.png", "old");
  ASSERT_EQ(symlink("real.png", dir.file("link.png").c_str()), 0);
  ASSERT_EQ(symlink("/dev/full", dir.file("full.png").c_str()), 0);
  frame::AtomicFile f;
  ASSERT_TRUE(f.open(dir.file("link.png")));
  std::fputs("new", f.stream());
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(dir.read("real.png"), "new");
  char target[64] = {};
  ASSERT_GT(readlink(dir.file("link.png").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "real.png");

  frame::AtomicFile full;
  ASSERT_TRUE(full.open(dir.file("full.png")));
  std::fputs("bytes that find no room", full.stream());
  EXPECT_FALSE(full.commit());
  std::fill(std::begin(target), std::end(target), '\0');
  ASSERT_GT(readlink(dir.file("full.png").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "/dev/full");
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"full.png", "link.png", "real.png"}));
}

// A link that leads to no file, directly, through a chain, or round a loop,
// is refused: nothing is made where it points and every link stays as it was.
TEST(AtomicFile, RefusesALinkToNothingAndALoop) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, its target, in order
  } cases[] = {
      {"beside", {{"link.png", "new.png"}}},
      {"in a folder", {{"link.png", "sub/new.png"}}},
      {"from the link's folder", {{"sub/link.png", "../new.png"}}},
      {"a chain", {{"sub/b.png", "../new.png"}, {"a.png", "sub/b.png"}}},
      {"itself", {{"self.png", "self.png"}}},
      {"a loop of two", {{"a.png", "b.png"}, {"b.png", "a.png"}}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    for (const auto& [link, to] : c.links) ASSERT_EQ(symlink(to.c_str(), dir.file(link).c_str()), 0);
    const std::set<std::string> before = namesIn(dir.path());
    frame::AtomicFile f;
    EXPECT_FALSE(f.open(dir.file(c.links.back().first))) << c.name;
    EXPECT_EQ(f.stream(), nullptr) << c.name;
    EXPECT_EQ(namesIn(dir.path()), before) << c.name;
    EXPECT_EQ(namesIn(dir.file("sub")).count("new.png"), 0u) << c.name;
    for (const auto& [link, to] : c.links) {
      char target[64] = {};
      ASSERT_GT(readlink(dir.file(link).c_str(), target, sizeof target - 1), 0) << c.name;
      EXPECT_EQ(target, to) << c.name;
    }
  }
}

}  // namespace
