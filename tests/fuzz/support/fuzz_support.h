// Helpers shared by the fuzz targets: fuzz bytes as a read stream, a sink for
// written decks, and a forked run for code paths that end the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace fuzz {

// The fuzz bytes as a stream open for reading (binary, NUL bytes kept).
// Closed on destruction.
class MemInput {
 public:
  MemInput(const std::uint8_t* data, std::size_t size);
  ~MemInput();
  MemInput(const MemInput&) = delete;
  MemInput& operator=(const MemInput&) = delete;
  FILE* get() const { return stream_; }

 private:
  std::vector<char> bytes_;
  FILE* stream_;
};

// A stream that collects what is written to it; text() flushes and returns it.
class MemOutput {
 public:
  MemOutput();
  ~MemOutput();
  MemOutput(const MemOutput&) = delete;
  MemOutput& operator=(const MemOutput&) = delete;
  FILE* get() const { return stream_; }
  std::string text();

 private:
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  FILE* stream_;
};

// Sends the programs' console lines to /dev/null so the fuzzer's own
// report on standard error stays readable. Call once at start-up.
void quietConsole();

// The fuzz bytes as text behind the first `skip` bytes, NUL-terminated.
std::string textFrom(const std::uint8_t* data, std::size_t size, std::size_t skip);

// Splits the fuzz bytes into command-line arguments at NUL and line-end
// bytes (at most `maxArgs`). No argument may reach outside the working
// directory: '/' becomes '_'. Integers of more than three digits are cut
// down to keep a run short (huge sizes are covered by the bad-input table).
std::vector<std::string> argumentsFrom(const std::uint8_t* data, std::size_t size,
                                       std::size_t maxArgs);

struct ProgramRun {
  int status = 0;    // the exit status as the program returned it
  std::string out;   // its standard output
};

// Runs the built program `exe` with `args` in a fresh directory that
// `prepare` fills first (the program's working directory, removed after),
// with standard input empty. Its standard error goes to the fuzzer's, so a
// sanitizer report stays visible. A program that dies by a signal, runs
// past `seconds`, or ends with a status outside [-20, 0] (a sanitizer report
// ends with 1) aborts the fuzzer, so the input is kept as a crash.
ProgramRun runProgram(const std::string& exe, const std::vector<std::string>& args,
                      const std::function<void(const std::string& dir)>& prepare,
                      unsigned seconds = 20);

// Feeds what a black-box run showed back to the fuzzer as coverage: each
// distinct (status, console line with its digits dropped) pair lights a
// counter, so inputs that reach new messages are kept.
void noteOutcome(const ProgramRun& run);

// Writes `content` to `path` (test fixture helper).
void writeFile(const std::string& path, const std::string& content);

}  // namespace fuzz
