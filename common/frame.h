// The tool frame that every program of the suite shares: opening files,
// holding them, showing the usage text and walking the command line.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

namespace frame {

// Opens `path` with fopen and `mode`. On failure prints
// "Failure opening file %s\n" and ends the process with status -13 (exit
// flushes and closes the streams that are already open).
//
// Modes that read ("r...") register the file as an input; modes that write or
// append ("w...", "a...") register it as an output. A file that is already
// open in the other role (the same device and inode, so another path or a
// link to it is caught too) is refused before it is touched: a line saying
// so, then the failure line and status -13. Only regular files are compared,
// and a file counts as open until the guard that holds it closes it.
// A directory is no file to read: it fails like a file that cannot be opened.
FILE* openOrExit(const char* path, const char* mode);

// Registers `path` as an input without opening it, for a reader that opens
// its file later by itself. A path that does not exist registers nothing.
void registerInput(const char* path);

// The name under which `path` (by any path or link to the same regular
// file) was opened or registered as an input, or null.
const char* inputNamed(const char* path);

// True when `stream` is one of the files opened as an output, so that a
// reader that opens its input by itself does not read the program's own
// output (an input named that did not exist yet was created by -o).
bool isOutput(FILE* stream);

// Closes its stream when it goes out of scope; declared in the order the
// streams are opened, the guards close them last-opened first.
class FileGuard {
 public:
  FileGuard() = default;
  FileGuard(const FileGuard&) = delete;
  FileGuard& operator=(const FileGuard&) = delete;
  ~FileGuard() { reset(); }
  FileGuard& set(FILE* stream) {
    stream_ = stream;
    return *this;
  }
  FILE* get() const { return stream_; }
  // fclose's result (0 when there was no stream); the guard holds none then.
  int reset();

 private:
  FILE* stream_ = nullptr;
};

// The file of an option that may stand more than once (-o, -efile): every
// one opens its file when the walk meets it (so a file to write is created),
// the run uses the last one, and the earlier streams stay open and unused
// until the end. Declared after the input guards, it closes before them.
class OptionFile {
 public:
  // openOrExit(path, mode), except that a mode "w..." opens the file without
  // emptying it: only the file the run writes to is emptied, by begin(), so
  // that a later usage error or a later -o leaves an earlier file as it was.
  // `path` is kept, not copied: an argument of the command line.
  void open(const char* path, const char* mode);
  bool named() const { return current_.get() != nullptr; }
  // The command line has been read in full: empties the file the run uses
  // when it was opened "w..." and gives its stream.
  FILE* begin();
  FILE* stream() const { return current_.get(); }
  const char* name() const { return name_; }
  // Flushes and closes every stream opened. The name of the first whose data
  // did not reach its file (a write or a close failed), or null when all did.
  const char* close();

 private:
  struct Earlier {
    FileGuard guard;
    const char* name;
  };
  std::vector<std::unique_ptr<Earlier>> earlier_;
  FileGuard current_;
  const char* name_ = nullptr;
  bool emptied_ = true;  // false while a "w" file still holds its old contents
  bool failed_ = false;  // emptying the file failed
};

// The statuses every program shares beside -1 (usage) and -13 (open).
constexpr int kWriteFailure = -15;
constexpr int kReadFailure = -16;

// When a stream opened by openOrExit for reading has met a read error (not
// the end of its file), prints "Failure reading file %s\n" with its name
// (once per run) and gives kReadFailure; so it does, silently, once such a
// line was printed. Else gives `status`.
int checkInputs(int status);

// For a reader that opens its file by itself: prints "Failure reading file
// %s\n" with `path` (once per run) and gives kReadFailure.
int failReading(const char* path);

// For a stage that reports its own read failure: prints "Failure reading
// file %s\n" with `path` each time it is called; checkInputs and failReading
// then add no line of their own.
void reportReadFailure(const char* path);

// Closes the run's output: the read check above first, then out.close().
// When an output failed, prints "Failure writing file %s\n" with its name
// and turns a status 0 into kWriteFailure; after a stage failure (status not
// 0) the line is printed only with `reportAfterFailure`, and the stage's
// status stays.
int closeOutput(int status, OptionFile& out, bool reportAfterFailure = false);

// The last step of every main: the read check, then standard output, which
// holds the run's console text (and skinmax's result): when it cannot be
// written, "Failure writing file standard output\n" goes to standard error
// and a status 0 becomes kWriteFailure. Gives the status to return.
int finish(int status);

// True when everything written to `out` so far reached the file: flushes the
// stream and tests its error flag. A full disk shows up here at the latest.
bool flushedOk(FILE* out);

// Prints the usage text in the suite's shape (description, usage line,
// "\nOPTIONS:\n", one line per option, each given with its line end) and
// ends the process with status -1.
[[noreturn]] void printUsage(const char* description, const char* usageLine,
                             std::initializer_list<const char*> optionLines);

using UsageFn = void (*)();  // a program's printUsage; must not return

// The walk over the arguments behind the positional ones. Option names are
// compared exactly; an option takes its values from the arguments behind it.
class OptionWalk {
 public:
  OptionWalk(int argc, char** argv, int first, UsageFn usage)
      : argc_(argc), argv_(argv), next_(first), usage_(usage) {}
  // For the programs whose values are checked before they are read (value,
  // wholeInt, wholeReal): `names` is every option name of the program, kept,
  // not copied.
  OptionWalk(int argc, char** argv, int first, UsageFn usage, std::span<const char* const> names)
      : argc_(argc), argv_(argv), next_(first), usage_(usage), names_(names) {}

  bool more() const { return next_ < argc_; }
  // The argument under examination.
  const char* current() const { return argv_[next_]; }
  // When the current argument equals `name`: steps behind it and returns true.
  bool take(const char* name);
  // Passes over the current argument (it is no option name).
  void skip() { ++next_; }

  // The next value behind the option. An option that stands last without
  // all of its values shows the usage (status -1).
  const char* text();
  // The deck programs' reading, which their users rely on; the newer
  // programs read whole (below). The next value parsed as sscanf's "%d" /
  // "%lf" parse it (through numparse) from the 20 character buffer
  // `toConvert` ("12abc" gives 12). A value that gives no
  // number, or has 20 characters or more, prints `message` (no line end) and
  // shows the usage (status -1); so does an integer outside the range of int,
  // which "%d" would wrap around.
  int intValue(const char* message);
  // As intValue, and a value below `least` is refused the same way.
  int intValue(const char* message, int least);
  double realValue(const char* message);

  // The next value behind `option`. When it is missing, or is one of the
  // names, prints "option -o needs a file name\n" (`what` says what it needs)
  // or "option -o needs a file name, not the option name -csv\n", then shows
  // the usage (status -1): a value forgotten never swallows the next option.
  const char* value(const char* option, const char* what);
  // value(option, "a whole number") read whole (numparse::readWholeInt): a
  // text that is no int, and an int below `least`, print `message` (with its
  // line end) and show the usage.
  int wholeInt(const char* option, const char* message, int least);
  // value(option, what) read whole (numparse::readWholeReal), refused as
  // wholeInt refuses; the number is always finite.
  double wholeReal(const char* option, const char* what, const char* message);

 private:
  [[noreturn]] void refuse(const char* message);

  int argc_;
  char** argv_;
  int next_;
  UsageFn usage_;
  std::span<const char* const> names_;
};

}  // namespace frame
