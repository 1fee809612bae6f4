/*
 * Turns fuzz bytes into streams, text or command lines, and runs a built program on them in a
 * child process. The vector that argumentsFrom builds has the form runProgram takes, and the
 * ProgramRun that comes back is what noteOutcome hashes into coverage counters. Failed set-up
 * calls and unacceptable endings of the child both lead to abort(), which libFuzzer records as a
 * crash. The memory streams hand out C FILE handles, so each object must outlive the use of its
 * handle.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fuzz {

MemInput::MemInput(const std::uint8_t* data, std::size_t size)
    : bytes_(data, data + size) {
  // fmemopen wants a writable buffer; one spare byte keeps it non-null.
  bytes_.push_back('\0');
  // The stream is given size, not bytes_.size(), so a reader meets the end of the data before the
  // spare byte.
  stream_ = fmemopen(bytes_.data(), size, "rb");
  if (stream_ == nullptr) std::abort();
}

MemInput::~MemInput() { std::fclose(stream_); }

// open_memstream keeps the addresses of buffer_ and size_ and updates both on flush or close. They
// are declared before stream_, so their default values are set before this call and not on top of
// its results.
MemOutput::MemOutput() : stream_(open_memstream(&buffer_, &size_)) {
  if (stream_ == nullptr) std::abort();
}

MemOutput::~MemOutput() {
  // Closing can still write to the buffer and move it, so the free has to come second.
  std::fclose(stream_);
  std::free(buffer_);
}

std::string MemOutput::text() {
  std::fflush(stream_);
  return std::string(buffer_, size_);
}

void quietConsole() {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}

std::string textFrom(const std::uint8_t* data, std::size_t size, std::size_t skip) {
  if (size <= skip) return std::string();
  return std::string(reinterpret_cast<const char*>(data) + skip, size - skip);
}

namespace {

// "123456" -> "456"-sized: keeps sign and the last three digits of a long
// leading integer, so a run never asks for an image of millions of bins.
std::string shortenNumber(const std::string& arg) {
  std::size_t i = 0;
  if (i < arg.size() && (arg[i] == '-' || arg[i] == '+')) ++i;
  std::size_t digits = i;
  while (digits < arg.size() && std::isdigit(static_cast<unsigned char>(arg[digits]))) ++digits;
  // "-123456" becomes "-456" and "123456.5" becomes "456.5", while "640" is returned whole.
  if (digits - i <= 3) return arg;
  return arg.substr(0, i) + arg.substr(digits - 3);
}

}  // namespace

std::vector<std::string> argumentsFrom(const std::uint8_t* data, std::size_t size,
                                       std::size_t maxArgs) {
  std::vector<std::string> args(1);
  for (std::size_t k = 0; k < size; ++k) {
    const char c = static_cast<char>(data[k]);
    if (c == '\0' || c == '\n') {
      // The last permitted argument ends at its separator and the bytes behind it are dropped. Two
      // separators in a row give an empty argument.
      if (args.size() == maxArgs) break;
      args.emplace_back();
    } else {
      args.back().push_back(c == '/' ? '_' : c);
    }
  }
  for (std::string& a : args) a = shortenNumber(a);
  return args;
}

ProgramRun runProgram(const std::string& exe, const std::vector<std::string>& args,
                      const std::function<void(const std::string& dir)>& prepare,
                      unsigned seconds) {
  char pattern[] = "/tmp/jdt-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  const std::string dir = pattern;
  prepare(dir);

  std::vector<std::string> store;
  store.push_back(exe);
  store.insert(store.end(), args.begin(), args.end());
  // The pointers lead into the strings of store, so they are taken only once store has stopped
  // growing.
  std::vector<char*> argv;
  for (std::string& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);

  int outPipe[2];
  if (pipe(outPipe) != 0) std::abort();
  // posix_spawn, not fork: copying the sanitizers' huge mappings per run
  // would cost more than the run itself.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_addclose(&actions, outPipe[0]);
  posix_spawn_file_actions_addclose(&actions, outPipe[1]);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, read would never report the end of the child's output.
  close(outPipe[1]);

  ProgramRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool timedOut = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      timedOut = true;
      break;
    }
    pollfd p{outPipe[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[65536];
    const ssize_t got = read(outPipe[0], buf, sizeof buf);
    if (got <= 0) break;
    run.out.append(buf, static_cast<std::size_t>(got));
  }
  close(outPipe[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  std::error_code ec;
  // Removed ahead of the checks below, so a run that aborts the fuzzer leaves no directory behind.
  std::filesystem::remove_all(dir, ec);

  if (timedOut) {
    std::fprintf(stderr, "fuzz: %s ran past %u seconds\n", exe.c_str(), seconds);
    std::abort();
  }
  if (!WIFEXITED(wstatus)) {
    std::fprintf(stderr, "fuzz: %s ended by signal %d\n", exe.c_str(), WTERMSIG(wstatus));
    std::abort();
  }
  // The system keeps only the low eight bits of a status: -13 arrives as 243 and the signed cast
  // restores it.
  run.status = static_cast<signed char>(WEXITSTATUS(wstatus));
  if (run.status > 0 || run.status < -20) {
    std::fprintf(stderr, "fuzz: %s ended with status %d\n", exe.c_str(), run.status);
    std::abort();
  }
  return run;
}

namespace {

constexpr std::size_t kOutcomes = 1 << 14;
// Counters that libFuzzer reads as coverage besides the compiler's own.
__attribute__((section("__libfuzzer_extra_counters"))) std::uint8_t outcomes[kOutcomes];

std::size_t mix(std::size_t h, unsigned char c) { return (h ^ c) * 1099511628211ULL; }

}  // namespace

void noteOutcome(const ProgramRun& run) {
  std::size_t h = mix(14695981039346656037ULL, static_cast<unsigned char>(run.status));
  std::size_t line = h;
  // Every line starts from the hash of the status, so the same text under another status lights
  // another counter. "Found 12" and "Found 7" share one.
  for (const char c : run.out) {
    if (c == '\n') {
      outcomes[line % kOutcomes] = 1;
      line = h;
    } else if (!std::isdigit(static_cast<unsigned char>(c))) {
      line = mix(line, static_cast<unsigned char>(c));
    }
  }
  outcomes[line % kOutcomes] = 1;
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

}  // namespace fuzz
