// An output file that is written whole or not at all: the bytes go to a
// temporary file in the target's folder, which is renamed over the target
// only when everything was written and closed. A failed run therefore leaves
// an earlier file byte for byte as it was, and never a cut one.
#pragma once

#include <cstdio>
#include <string>

namespace frame {

class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Removes the temporary file unless commit() succeeded.
  ~AtomicFile();

  // Creates the temporary file beside `path` (same folder, a name starting
  // with ".", mode 0666 less the umask, or the mode of the file it is to
  // replace, so that a file made read-only for others stays so). A symbolic
  // link is followed: the
  // file it names is replaced and the link stays. A target that exists and
  // is no regular file (a device, a pipe) cannot be replaced: it is opened
  // and written in place. False when the target is one of the
  // program's open inputs (the same file by any path; `clash` then names
  // that input) or when the temporary file cannot be created.
  bool open(const std::string& path, std::string* clash = nullptr);
  // The stream to write to; null before open().
  FILE* stream() const { return stream_; }
  const std::string& path() const { return path_; }

  // Flushes, checks the stream's error flag, syncs, closes and renames the
  // temporary file over the target. False on any failure, after which the
  // temporary file is gone and the target untouched.
  bool commit();
  // Drops what was written: closes and removes the temporary file.
  void discard();

 private:
  FILE* stream_ = nullptr;
  std::string path_;
  std::string temp_;
  bool inPlace_ = false;  // written straight into a target that is no regular file
};

// file.open(path), telling the user why it failed: "Output file %s is the
// same file as the input %s\n" when it names an input, then "Failure opening
// file %s\n". False on failure.
bool openOrSay(AtomicFile& file, const char* path);

// file.commit(), printing "Failure writing file %s\n" when it fails.
bool commitOrSay(AtomicFile& file, const char* path);

}  // namespace frame
