/*
 * Starts a child with pipes on its three standard streams, feeds and drains them from one poll
 * loop until both outputs close or the deadline passes, then reaps the child and turns its wait
 * status into a RunResult. Parent and child must each drop the pipe ends they do not use, or an
 * end of file never arrives. TempDir gives a test a folder named after it and at destruction asks
 * gtest whether that folder may go.
 */
#include "run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#ifndef TEST_TMP_DIR
#error "TEST_TMP_DIR names the folder under the build tree that holds the tests' folders"
#endif

namespace testsupport {

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& cwd, const std::string& input, int timeoutSeconds) {
  return run(program, args, cwd, input, timeoutSeconds, RunOptions{});
}

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& cwd, const std::string& input, int timeoutSeconds,
              const RunOptions& options) {
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0)
    throw std::runtime_error("pipe failed");
  std::vector<std::string> argvStore;
  argvStore.push_back(program);
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // The child's own copy of the input pipe's write end must go too, or its standard input would
    // never reach end of file.
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    // The folder changes before execv, so a relative program path is looked up from cwd.
    if (chdir(cwd.c_str()) != 0) _exit(127);
    for (const std::string& e : options.env) {
      const std::size_t eq = e.find('=');
      // Splits at the first '=', so "A=b=c" sets A to "b=c"; an entry without '=' is skipped, and
      // an existing variable is replaced.
      if (eq != std::string::npos) setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    if (options.addressSpaceBytes > 0) {
      const rlimit limit{static_cast<rlim_t>(options.addressSpaceBytes),
                         static_cast<rlim_t>(options.addressSpaceBytes)};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (options.fileSizeBytes > 0) {
      const rlimit limit{static_cast<rlim_t>(options.fileSizeBytes),
                         static_cast<rlim_t>(options.fileSizeBytes)};
      setrlimit(RLIMIT_FSIZE, &limit);
      // An ignored signal stays ignored through exec, a default one default.
      signal(SIGXFSZ, options.fileSizeSignal ? SIG_DFL : SIG_IGN);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // While the parent held the write ends of the outputs open, its reads would never see end of
  // file and the loop would run to the deadline.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  // Without this, writing to a child that has closed its input would end the test process; now the
  // write fails with EPIPE.
  signal(SIGPIPE, SIG_IGN);

  RunResult result;
  size_t written = 0;
  int inFd = inPipe[1];
  if (input.empty()) {
    close(inFd);
    inFd = -1;
  } else {
    // A blocking write of more than the pipe holds would wait for a child
    // that itself waits for us to read its output.
    fcntl(inFd, F_SETFL, fcntl(inFd, F_GETFL) | O_NONBLOCK);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    pollfd fds[3];
    int n = 0;
    int outIdx = -1, errIdx = -1, inIdx = -1;
    if (outOpen) { fds[n] = {outPipe[0], POLLIN, 0}; outIdx = n++; }
    if (errOpen) { fds[n] = {errPipe[0], POLLIN, 0}; errIdx = n++; }
    if (inFd >= 0) { fds[n] = {inFd, POLLOUT, 0}; inIdx = n++; }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    // An interrupted poll starts over with the time that remains. One that times out leaves every
    // revents at zero, and the next pass kills the child.
    if (poll(fds, static_cast<nfds_t>(n), static_cast<int>(left)) < 0) continue;
    char buf[65536];
    // A hangup alone must lead to a read: it returns 0 at end of file, which marks the output
    // closed and takes it out of the next poll.
    auto drain = [&](int idx, int fd, std::string& into, bool& open) {
      if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
      const ssize_t got = read(fd, buf, sizeof buf);
      if (got <= 0) open = false;
      else into.append(buf, static_cast<size_t>(got));
    };
    drain(outIdx, outPipe[0], result.out, outOpen);
    drain(errIdx, errPipe[0], result.err, errOpen);
    if (inIdx >= 0 && (fds[inIdx].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t put = write(inFd, input.data() + written, input.size() - written);
      if (put > 0) written += static_cast<size_t>(put);
      else if (errno != EAGAIN && errno != EINTR) written = input.size();  // the child stopped reading
      if (written >= input.size()) {
        close(inFd);
        inFd = -1;
      }
    }
  }
  if (inFd >= 0) close(inFd);
  close(outPipe[0]);
  close(errPipe[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) {
    // The wait status keeps the low 8 bits; as a signed char 243 reads as -13, while 127 stays
    // 127.
    result.status = static_cast<signed char>(WEXITSTATUS(wstatus));
  } else {
    result.signaled = true;
    // Past the range of a signed char, so it cannot be taken for an exit status: SIGKILL at the
    // deadline gives 1009.
    result.status = 1000 + WTERMSIG(wstatus);
  }
  return result;
}

namespace {
std::atomic<int> counter{0};
}

// Names of tests with parameters hold slashes, which would nest folders: Statuses/RunEnding
// becomes Statuses_RunEnding. The process id keeps test processes running side by side apart, the
// counter the folders of one process.
TempDir::TempDir() {
  std::string name = "t";
  if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
    name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
  }
  path_ = std::string(TEST_TMP_DIR) + "/" + name + "." + std::to_string(getpid()) + "." +
          std::to_string(counter++);
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

// The walk reaches a folder before stepping into it, so its permissions are back by the time its
// entries are read.
TempDir::~TempDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const bool failed = info != nullptr && info->result() != nullptr && info->result()->Failed();
  if (!failed) {
    std::error_code ec;
    // Restore permissions a test may have taken away, so the tree can go.
    for (auto& e : std::filesystem::recursive_directory_iterator(path_, ec))
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
}

void TempDir::write(const std::string& name, const std::string& content) const {
  writeFile(file(name), content);
}

std::string TempDir::read(const std::string& name) const { return readFile(file(name)); }

bool TempDir::exists(const std::string& name) const {
  return std::filesystem::exists(file(name));
}

// An empty file gives an empty string: inserting nothing sets failbit on the string stream, but
// str() still works.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << content;
}

}  // namespace testsupport
