#include "frame.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "stream_buffer.h"

namespace frame {
namespace {

struct OpenFile {
  dev_t device;
  ino_t inode;
  bool output;
  std::string name;
};

std::vector<OpenFile>& openFiles() {
  static std::vector<OpenFile> files;
  return files;
}

bool isOutputMode(const char* mode) { return mode[0] == 'w' || mode[0] == 'a'; }

void remember(const struct stat& st, bool output, const char* path) {
  if (S_ISREG(st.st_mode)) openFiles().push_back({st.st_dev, st.st_ino, output, path});
}

// The registered file of the other role that `path` names, or null.
const OpenFile* clashWith(const char* path, bool output) {
  struct stat st {};
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  for (const OpenFile& f : openFiles()) {
    if (f.output != output && f.device == st.st_dev && f.inode == st.st_ino) return &f;
  }
  return nullptr;
}

[[noreturn]] void failOpen(const char* path) {
  std::printf("Failure opening file %s\n", path);
  std::exit(-13);
}

}  // namespace

FILE* openOrExit(const char* path, const char* mode) {
  const bool output = isOutputMode(mode);
  if (const OpenFile* other = clashWith(path, output)) {
    if (output)
      std::printf("Output file %s is the same file as the input %s\n", path, other->name.c_str());
    else
      std::printf("Input file %s is the same file as the output %s\n", path, other->name.c_str());
    failOpen(path);
  }
  FILE* stream = std::fopen(path, mode);
  if (stream == nullptr) failOpen(path);
  giveStreamBuffer(stream);
  struct stat st {};
  if (fstat(fileno(stream), &st) == 0) {
    // A directory opens for reading but yields no line: it would pass for an
    // empty deck and the run would end as a success.
    if (S_ISDIR(st.st_mode)) failOpen(path);
    remember(st, output, path);
  }
  return stream;
}

void registerInput(const char* path) {
  struct stat st {};
  if (stat(path, &st) == 0) remember(st, false, path);
}

void OutputFile::open(const char* path, const char* mode) {
  FILE* stream = openOrExit(path, mode);
  if (current_.get() != nullptr) earlier_.emplace_back(std::make_unique<FileGuard>())->set(current_.get());
  current_.set(stream);
  name_ = path;
}

bool isOutput(FILE* stream) {
  struct stat st {};
  if (fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  for (const OpenFile& f : openFiles()) {
    if (f.output && f.device == st.st_dev && f.inode == st.st_ino) return true;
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
  int result = 0;
  if (std::sscanf(toConvert, "%d", &result) != 1) refuse(message);
  return result;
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
  if (std::sscanf(toConvert, "%lf", &result) != 1) refuse(message);
  return result;
}

}  // namespace frame
