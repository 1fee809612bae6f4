// Runs a built program as a subprocess, the way a user would, and keeps what
// it printed and the status it ended with.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace testsupport {

struct RunResult {
  int status = 0;      // the exit status as the program returned it (-13, not 243)
  bool signaled = false;  // ended by a signal (a crash)
  std::string out;     // standard output
  std::string err;     // standard error (sanitizer reports land here)
};

// What a child gets besides its arguments and standard input.
struct RunOptions {
  std::vector<std::string> env;  // "NAME=value" entries added to the environment
  long addressSpaceBytes = 0;    // a limit on the child's address space (0: none)
  // A limit on the size of every file the child writes (0: none); SIGXFSZ is
  // ignored, so a write past it fails as on a full disk.
  long fileSizeBytes = 0;
  // With the limit, SIGXFSZ as a user's shell leaves it: its default, which
  // ends a program that does not ignore it at its first write past the limit.
  bool fileSizeSignal = false;
};

// Runs `program` with `args` in the directory `cwd`, feeding `input` on
// standard input (closed after it). Kills the program after `timeoutSeconds`.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& cwd, const std::string& input = "", int timeoutSeconds = 120);
// The same with extra environment entries and limits for the child.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& cwd, const std::string& input, int timeoutSeconds,
              const RunOptions& options);

// A fresh directory under the build tree for one test; removed when the
// test ends unless it failed.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::string path_;
};

std::string readFile(const std::string& path);
// The names a folder holds, "." and ".." left out.
std::set<std::string> namesIn(const std::string& folder);
void writeFile(const std::string& path, const std::string& content);

}  // namespace testsupport
