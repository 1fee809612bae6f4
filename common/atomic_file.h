// An output file that is written whole or not at all: the bytes go to a
// temporary file in the target's folder, which is renamed over the target
// only when everything was written and closed. A failed run therefore leaves
// an earlier file byte for byte as it was, and never a cut one.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdio>
#include <string>

namespace frame {

// Where a write to an output name leads when the name is a symbolic link.
// A link is followed only when the user running the program or root owns
// it: in a folder others can write to, a link planted under the output's
// name would otherwise send this run's bytes (and a root run's rights) onto
// any file. A link to nothing, or a loop, is no file to replace.
struct LinkEnd {
  enum Kind {
    plain,     // no link: `target` is the name itself
    followed,  // every link of the chain is ours or root's: `target` is the file at its end
    foreign,   // `link` (the name or a link it leads to) is owned by another user
    dangling,  // the chain ends at nothing, or loops (`link`: its last link)
  };
  Kind kind = plain;
  std::string target;
  std::string link;
};
// Follows the links of `path` (a relative target taken from its link's
// folder), as many as the system itself follows before it gives up.
LinkEnd followLinks(const std::string& path);

// Holds SIGINT, SIGTERM and SIGHUP back in this thread while it lives; one
// that arrives meanwhile is delivered when it ends.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Removes the temporary file unless it was renamed over the target.
  ~AtomicFile();

  // Creates the temporary file beside `path` (same folder, a name starting
  // with ".", mode 0666 less the umask, or the permission bits of the file
  // it is to replace, so that a file made read-only for others stays so;
  // never its setuid, setgid or sticky bit, as the new bytes are not the
  // ones those were given to). The file belongs to the user running the
  // program. A symbolic link is followed as followLinks allows: the file
  // it names is replaced and the link stays. A target that exists and is no
  // regular file (a device, a pipe) cannot be replaced: it is opened and
  // written in place. False when the target is one of the program's open
  // inputs (the same file by any path; `clash` then names that input), a
  // link followLinks refuses, or when the temporary file cannot be created.
  //
  // While the temporary file exists, SIGINT, SIGTERM and SIGHUP remove it
  // (and every other of the program's) before the program ends by the
  // signal; standard output is flushed here, before that window opens.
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
  int slot_ = -1;          // where the temporary name is kept for a signal's handler
};

}  // namespace frame
