#include "frame.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "numparse.h"
#include "stream_buffer.h"

namespace frame {
namespace {

// A file opened by openOrExit (with its stream, until a guard closes it) or
// registered as an input: the identity of the regular ones is compared for
// clashes, the streams of the inputs are checked for read errors.
struct OpenFile {
  FILE* stream;
  bool regular;
  dev_t device;
  ino_t inode;
  bool output;
  std::string name;
};

std::vector<OpenFile>& openFiles() {
  static std::vector<OpenFile> files;
  return files;
}

void forget(FILE* stream) {
  std::vector<OpenFile>& all = openFiles();
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (it->stream == stream) {
      all.erase(it);
      return;
    }
  }
}

bool readFailureReported = false;

bool isOutputMode(const char* mode) { return mode[0] == 'w' || mode[0] == 'a'; }

void remember(FILE* stream, const struct stat* st, bool output, const char* path) {
  const bool regular = st != nullptr && S_ISREG(st->st_mode);
  openFiles().push_back({stream, regular, regular ? st->st_dev : dev_t{}, regular ? st->st_ino : ino_t{},
                         output, path});
}

// True while `f` is still the file it was when it was registered. An open
// stream holds its inode; a file registered by name only may be gone, and
// its inode given to a new file that is no input at all.
bool stillThere(const OpenFile& f) {
  if (f.stream != nullptr) return true;
  struct stat st {};
  return stat(f.name.c_str(), &st) == 0 && st.st_dev == f.device && st.st_ino == f.inode;
}

// The registered file of the other role that `path` names, or null.
const OpenFile* clashWith(const char* path, bool output) {
  struct stat st {};
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  for (const OpenFile& f : openFiles()) {
    if (f.regular && f.output != output && f.device == st.st_dev && f.inode == st.st_ino &&
        stillThere(f))
      return &f;
  }
  return nullptr;
}

[[noreturn]] void failOpen(const char* path) {
  std::printf("Failure opening file %s\n", path);
  std::exit(-13);
}

// openOrExit with the opening itself left to `opener`.
template <typename Opener>
FILE* openChecked(const char* path, const char* mode, Opener opener) {
  const bool output = isOutputMode(mode);
  if (const OpenFile* other = clashWith(path, output)) {
    if (output)
      std::printf("Output file %s is the same file as the input %s\n", path, other->name.c_str());
    else
      std::printf("Input file %s is the same file as the output %s\n", path, other->name.c_str());
    failOpen(path);
  }
  FILE* stream = opener();
  if (stream == nullptr) failOpen(path);
  giveStreamBuffer(stream);
  struct stat st {};
  const bool known = fstat(fileno(stream), &st) == 0;
  // A directory opens for reading but yields no line: it would pass for an
  // empty deck and the run would end as a success.
  if (known && S_ISDIR(st.st_mode)) failOpen(path);
  remember(stream, known ? &st : nullptr, output, path);
  return stream;
}

// fopen(path, "w") without emptying the file: created when missing, its
// contents kept until the caller empties it.
FILE* openKeeping(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, "w");
  if (stream == nullptr) ::close(fd);
  return stream;
}

}  // namespace

FILE* openOrExit(const char* path, const char* mode) {
  return openChecked(path, mode, [&] { return std::fopen(path, mode); });
}

const char* inputNamed(const char* path) {
  const OpenFile* f = clashWith(path, true);
  return f != nullptr ? f->name.c_str() : nullptr;
}

void registerInput(const char* path) {
  struct stat st {};
  if (stat(path, &st) == 0 && S_ISREG(st.st_mode)) remember(nullptr, &st, false, path);
}

int FileGuard::reset() {
  if (stream_ == nullptr) return 0;
  forget(stream_);
  const int result = std::fclose(stream_);
  stream_ = nullptr;
  return result;
}

void OptionFile::open(const char* path, const char* mode) {
  const bool keep = mode[0] == 'w';
  FILE* stream = keep ? openChecked(path, mode, [&] { return openKeeping(path); })
                      : openOrExit(path, mode);
  if (current_.get() != nullptr) {
    auto& earlier = earlier_.emplace_back(std::make_unique<Earlier>());
    earlier->guard.set(current_.get());
    earlier->name = name_;
  }
  current_.set(stream);
  name_ = path;
  emptied_ = !keep;
}

FILE* OptionFile::begin() {
  FILE* stream = current_.get();
  if (stream != nullptr && !emptied_) {
    emptied_ = true;
    struct stat st {};
    // Devices (/dev/null, /dev/full) have nothing to empty.
    if (fstat(fileno(stream), &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fileno(stream), 0) != 0)
      failed_ = true;
  }
  return stream;
}

const char* OptionFile::close() {
  const char* failedName = nullptr;
  auto closeOne = [&](FileGuard& guard, const char* name, bool failed) {
    if (guard.get() == nullptr) return;
    const bool flushed = flushedOk(guard.get());
    if ((guard.reset() != 0 || !flushed || failed) && failedName == nullptr) failedName = name;
  };
  closeOne(current_, name_, failed_);
  for (auto it = earlier_.rbegin(); it != earlier_.rend(); ++it) closeOne((*it)->guard, (*it)->name, false);
  return failedName;
}

void reportReadFailure(const char* path) {
  readFailureReported = true;
  std::printf("Failure reading file %s\n", path);
}

int failReading(const char* path) {
  if (!readFailureReported) reportReadFailure(path);
  return kReadFailure;
}

int checkInputs(int status) {
  for (const OpenFile& f : openFiles()) {
    if (f.stream != nullptr && !f.output && std::ferror(f.stream) != 0) return failReading(f.name.c_str());
  }
  return readFailureReported ? kReadFailure : status;
}

int closeOutput(int status, OptionFile& out, bool reportAfterFailure) {
  status = checkInputs(status);
  const char* failed = out.close();
  if (failed != nullptr && (status == 0 || reportAfterFailure))
    std::printf("Failure writing file %s\n", failed);
  if (failed != nullptr && status == 0) status = kWriteFailure;
  return status;
}

int finish(int status) {
  status = checkInputs(status);
  if (!flushedOk(stdout)) {
    std::fputs("Failure writing file standard output\n", stderr);
    if (status == 0) status = kWriteFailure;
  }
  return status;
}

bool isOutput(FILE* stream) {
  struct stat st {};
  if (fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  for (const OpenFile& f : openFiles()) {
    if (f.regular && f.output && f.device == st.st_dev && f.inode == st.st_ino) return true;
  }
  return false;
}

bool flushedOk(FILE* out) { return std::fflush(out) == 0 && std::ferror(out) == 0; }

void printUsage(const char* description, const char* usageLine,
                std::initializer_list<const char*> optionLines) {
  std::fputs(description, stdout);
  std::fputs(usageLine, stdout);
  std::fputs("\nOPTIONS:\n", stdout);
  for (const char* line : optionLines) std::fputs(line, stdout);
  std::exit(-1);
}

bool OptionWalk::take(const char* name) {
  if (std::strcmp(argv_[next_], name) != 0) return false;
  ++next_;
  return true;
}

const char* OptionWalk::text() {
  if (next_ >= argc_) {
    usage_();
    std::exit(-1);  // a usage function always exits; this keeps the walk safe if one does not
  }
  return argv_[next_++];
}

void OptionWalk::refuse(const char* message) {
  std::fputs(message, stdout);
  usage_();
  std::exit(-1);
}

int OptionWalk::intValue(const char* message) {
  const char* value = text();
  char toConvert[20];
  if (std::strlen(value) >= sizeof toConvert) refuse(message);
  std::strcpy(toConvert, value);
  // strtol reads what "%d" reads (blanks, a sign, decimal digits, as far as
  // they go) and, unlike it, says when the number does not fit.
  char* end = nullptr;
  errno = 0;
  const long result = std::strtol(toConvert, &end, 10);
  if (end == toConvert || errno == ERANGE || result < INT_MIN || result > INT_MAX) refuse(message);
  return static_cast<int>(result);
}

int OptionWalk::intValue(const char* message, int least) {
  const int result = intValue(message);
  if (result < least) refuse(message);
  return result;
}

double OptionWalk::realValue(const char* message) {
  const char* value = text();
  char toConvert[20];
  if (std::strlen(value) >= sizeof toConvert) refuse(message);
  std::strcpy(toConvert, value);
  double result = 0.0;
  if (numparse::scanReals(toConvert, 0, &result, 1) != 1) refuse(message);
  return result;
}

const char* OptionWalk::value(const char* option, const char* what) {
  const bool missing = !more();
  bool optionName = false;
  if (!missing) {
    for (const char* name : names_) optionName = optionName || std::strcmp(name, current()) == 0;
  }
  if (missing || optionName) {
    std::string line = std::string("option ") + option + " needs " + what;
    if (optionName) line += std::string(", not the option name ") + current();
    line += '\n';
    refuse(line.c_str());
  }
  return argv_[next_++];
}

int OptionWalk::wholeInt(const char* option, const char* message, int least) {
  int result = 0;
  if (!numparse::readWholeInt(value(option, "a whole number"), result) || result < least)
    refuse(message);
  return result;
}

double OptionWalk::wholeReal(const char* option, const char* what, const char* message) {
  double result = 0.0;
  if (!numparse::readWholeReal(value(option, what), result)) refuse(message);
  return result;
}

}  // namespace frame
