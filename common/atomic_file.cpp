#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "frame.h"

namespace frame {

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::open(const std::string& path, std::string* clash) {
  discard();
  if (const char* input = inputNamed(path.c_str())) {
    if (clash != nullptr) *clash = input;
    return false;
  }
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode) || (stream_ = std::fopen(path.c_str(), "wb")) == nullptr) return false;
    inPlace_ = true;
    path_ = path;
    return true;
  }
  std::string target = path;
  struct stat link {};
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    // Renaming over the link would put a file in its place.
    if (char* real = realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string pattern = folder + "." + name + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = mkstemp(buffer.data());
  if (fd < 0) return false;
  // mkstemp gives 0600; the finished file gets what an ordinary create
  // gives, or keeps the mode of the file it replaces.
  mode_t mode = 0;
  struct stat earlier {};
  if (stat(target.c_str(), &earlier) == 0) {
    mode = earlier.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (fchmod(fd, mode) != 0 || (stream_ = fdopen(fd, "wb")) == nullptr) {
    close(fd);
    unlink(buffer.data());
    return false;
  }
  temp_ = buffer.data();
  path_ = target;
  return true;
}

bool AtomicFile::commit() {
  if (stream_ == nullptr) return false;
  if (inPlace_) {
    const bool written = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    inPlace_ = false;
    return written && closed;
  }
  bool ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0 && fsync(fileno(stream_)) == 0;
  ok = std::fclose(stream_) == 0 && ok;
  stream_ = nullptr;
  if (ok) ok = std::rename(temp_.c_str(), path_.c_str()) == 0;
  if (!ok) unlink(temp_.c_str());
  temp_.clear();
  return ok;
}

void AtomicFile::discard() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  inPlace_ = false;
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    temp_.clear();
  }
}

bool openOrSay(AtomicFile& file, const char* path) {
  std::string clash;
  if (file.open(path, &clash)) return true;
  if (!clash.empty())
    std::printf("Output file %s is the same file as the input %s\n", path, clash.c_str());
  std::printf("Failure opening file %s\n", path);
  return false;
}

bool commitOrSay(AtomicFile& file, const char* path) {
  if (file.commit()) return true;
  std::printf("Failure writing file %s\n", path);
  return false;
}

}  // namespace frame
