#include "atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame.h"

namespace frame {
namespace {

// The temporary files that exist, by name, for the handler of a signal
// that ends the run. A handler may only make async-signal-safe calls, so
// the names are kept in static storage (no allocation, no lock) and a slot
// is marked taken only once its name is whole; the handler unlinks them,
// and ends the program by the signal's default action, so its status is
// the signal's. It does not flush standard output (stdio is not
// async-signal-safe): that is flushed in open(), before the first temporary
// file exists, and the programs print nothing more until the files are
// committed (a write failure's own line aside).
constexpr int kSlots = 64;
char tempNames[kSlots][PATH_MAX];
std::atomic<bool> taken[kSlots];
const int kEnding[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void removeTemporariesAndEnd(int sig) {
  for (int i = 0; i < kSlots; ++i)
    if (taken[i].load()) unlink(tempNames[i]);
  signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  _exit(128 + sig);  // not reached: the default action ends the program
}

void installHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const int sig : kEnding) {
    struct sigaction before {};
    sigaction(sig, nullptr, &before);
    // A signal ignored when the program started (nohup) stays ignored.
    if (before.sa_handler == SIG_IGN) continue;
    struct sigaction act {};
    act.sa_handler = removeTemporariesAndEnd;
    sigemptyset(&act.sa_mask);
    for (const int other : kEnding) sigaddset(&act.sa_mask, other);
    sigaction(sig, &act, nullptr);
  }
}

// A free slot holding `name`, or -1 (no slot, or a name too long to keep).
int keep(const char* name) {
  installHandlers();
  const std::size_t length = std::strlen(name);
  if (length >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (taken[i].load()) continue;
    std::memcpy(tempNames[i], name, length + 1);
    taken[i].store(true);
    return i;
  }
  return -1;
}

void release(int& slot) {
  if (slot >= 0) taken[slot].store(false);
  slot = -1;
}

}  // namespace

SignalsHeld::SignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (const int sig : kEnding) sigaddset(&held, sig);
  pthread_sigmask(SIG_BLOCK, &held, &before_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

LinkEnd followLinks(const std::string& path) {
  LinkEnd end;
  std::string p = path;
  // As many links as the system itself follows before it gives up (ELOOP).
  for (int hops = 0; hops <= 40; ++hops) {
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0) {
      // A name that is not there (yet) is plain; a link to it is dangling.
      end.kind = hops == 0 ? LinkEnd::plain : LinkEnd::dangling;
      end.target = p;
      return end;
    }
    if (!S_ISLNK(st.st_mode)) {
      end.kind = hops == 0 ? LinkEnd::plain : LinkEnd::followed;
      end.target = p;
      return end;
    }
    end.link = p;
    if (st.st_uid != geteuid() && st.st_uid != 0) {
      end.kind = LinkEnd::foreign;
      return end;
    }
    std::vector<char> buffer(PATH_MAX);
    const ssize_t n = readlink(p.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) == buffer.size()) break;
    std::string target(buffer.data(), static_cast<std::size_t>(n));
    const std::size_t slash = p.rfind('/');
    if (target[0] != '/' && slash != std::string::npos) target = p.substr(0, slash + 1) + target;
    p = target;
  }
  end.kind = LinkEnd::dangling;
  end.target = p;
  return end;
}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::open(const std::string& path, std::string* clash) {
  discard();
  if (const char* input = inputNamed(path.c_str())) {
    if (clash != nullptr) *clash = input;
    return false;
  }
  const LinkEnd end = followLinks(path);
  if (end.kind == LinkEnd::foreign || end.kind == LinkEnd::dangling) return false;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode) || (stream_ = std::fopen(path.c_str(), "wb")) == nullptr) return false;
    inPlace_ = true;
    path_ = path;
    return true;
  }
  // Renaming over a link would put a file in its place.
  const std::string& target = end.target;
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string pattern = folder + "." + name + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  std::fflush(stdout);
  int fd = -1;
  {
    // No signal between the file's making and its name's keeping.
    const SignalsHeld held;
    fd = mkstemp(buffer.data());
    if (fd >= 0) slot_ = keep(buffer.data());
  }
  if (fd < 0) return false;
  // mkstemp gives 0600; the finished file gets what an ordinary create
  // gives, or keeps the permission bits of the file it replaces.
  mode_t mode = 0;
  struct stat earlier {};
  if (stat(target.c_str(), &earlier) == 0) {
    mode = earlier.st_mode & 0777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (fchmod(fd, mode) != 0 || (stream_ = fdopen(fd, "wb")) == nullptr) {
    close(fd);
    unlink(buffer.data());
    release(slot_);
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
  if (renamed) {
    temp_.clear();
    release(slot_);
  } else {
    discard();
  }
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
  release(slot_);
}

}  // namespace frame
