// An output file that is written whole or not at all: the bytes go to a
// temporary file in the target's folder, which is renamed over the target
// only when everything was written and closed. A failed run therefore leaves
// an earlier file byte for byte as it was, and never a cut one.
#pragma once

#include <cstdio>
#include <string>

namespace frame {

// The path that a write to `path` reaches: through every symbolic link, one
// whose target is not there yet included (a relative target taken from the
// link's folder); `path` itself when it is no link.
std::string throughLinks(const std::string& path);

class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Removes the temporary file unless it was renamed over the target.
  ~AtomicFile();

  // Creates the temporary file beside `path` (same folder, a name starting
  // with ".", mode 0666 less the umask, or the mode of the file it is to
  // replace, so that a file made read-only for others stays so). A symbolic
  // link is followed: the file it names is replaced (or made, where it is
  // not there yet) and the link stays. A
  // target that exists and is no regular file (a device, a pipe) cannot be
  // replaced: it is opened and written in place. False when the target is
  // one of the program's open inputs (the same file by any path; `clash`
  // then names that input) or when the temporary file cannot be created.
  bool open(const std::string& path, std::string* clash = nullptr);
  // The stream to write to; null before open().
  FILE* stream() const { return stream_; }
  const std::string& path() const { return path_; }

  // The first half of commit(): flushes, checks the stream's error flag,
  // syncs and closes the temporary file (a target written in place is
  // flushed, checked and closed). False on any failure, after which the
  // temporary file is gone and the target untouched.
  bool finish();
  // The second half: renames the finished temporary file over the target
  // (nothing to do for a target written in place). False when the rename
  // fails; the temporary file is gone then and the target untouched.
  bool replace();
  // finish(), then replace().
  bool commit() { return finish() && replace(); }
  // True when the target is no regular file and is written in place.
  bool inPlace() const { return inPlace_; }
  // Drops what was written: closes and removes the temporary file.
  void discard();

 private:
  FILE* stream_ = nullptr;
  std::string path_;
  std::string temp_;
  bool inPlace_ = false;   // written straight into a target that is no regular file
  bool finished_ = false;  // finish() succeeded; replace() has not run yet
};

}  // namespace frame
