#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "frame.h"

namespace frame {

std::string throughLinks(const std::string& path) {
  std::string p = path;
  // As many links as the system itself follows before it gives up (ELOOP).
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::vector<char> buffer(4096);
    const ssize_t n = readlink(p.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) == buffer.size()) return p;
    std::string target(buffer.data(), static_cast<std::size_t>(n));
    const std::size_t slash = p.rfind('/');
    if (target[0] != '/' && slash != std::string::npos) target = p.substr(0, slash + 1) + target;
    p = target;
  }
  return p;
}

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
  // Renaming over a link would put a file in its place.
  const std::string target = throughLinks(path);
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

bool AtomicFile::finish() {
  if (stream_ == nullptr) return false;
  const bool written = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
  // A device or pipe has nothing on a disk to sync.
  const bool synced = inPlace_ || (written && fsync(fileno(stream_)) == 0);
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  finished_ = written && synced && closed;
  if (!finished_) discard();
  return finished_;
}

bool AtomicFile::replace() {
  if (!finished_) return false;
  finished_ = false;
  if (inPlace_) {
    inPlace_ = false;
    return true;
  }
  const bool renamed = std::rename(temp_.c_str(), path_.c_str()) == 0;
  if (renamed) temp_.clear();
  else discard();
  return renamed;
}

void AtomicFile::discard() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  inPlace_ = false;
  finished_ = false;
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    temp_.clear();
  }
}

}  // namespace frame
