#include "output_set.h"

#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "frame.h"

namespace frame {
namespace {

// Which file a path names: a regular file by its device and inode (so that
// another path, a link or "dir/.." to it is caught), a name that is not there
// yet by the folder it will be made in, resolved, and its name there. Other
// things that exist (devices, pipes, folders) are not compared.
struct Identity {
  enum Kind { regular, absent, other } kind = other;
  dev_t device{};
  ino_t inode{};
  std::string place;

  bool operator==(const Identity& o) const {
    if (kind != o.kind || kind == other) return false;
    return kind == regular ? device == o.device && inode == o.inode : place == o.place;
  }
};

Identity identityOf(const char* path) {
  Identity id;
  struct stat st {};
  if (stat(path, &st) == 0) {
    if (S_ISREG(st.st_mode)) {
      id.kind = Identity::regular;
      id.device = st.st_dev;
      id.inode = st.st_ino;
    }
    return id;
  }
  // A name not there yet: the file it will make.
  const std::string p = path;
  const std::size_t slash = p.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  id.kind = Identity::absent;
  if (char* real = realpath(folder.c_str(), nullptr)) {
    id.place = std::string(real) + "/" + name;
    std::free(real);
  } else {
    id.place = folder + "/" + name;  // a folder that is not there: the open fails anyway
  }
  return id;
}

bool isFolder(const char* path) {
  struct stat st {};
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<const char*>& paths) {
  std::string text;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) text += i + 1 == paths.size() ? " and " : ", ";
    text += paths[i];
  }
  return text;
}

}  // namespace

void OutputSet::add(const char* option, const char* path) {
  if (path == nullptr) return;
  auto& o = outputs_.emplace_back(std::make_unique<Output>());
  o->option = option;
  o->path = path;
}

bool OutputSet::fail(Problem::Kind kind, const Output& at) {
  problem_.kind = kind;
  problem_.option = at.option;
  problem_.path = at.path;
  for (auto& o : outputs_) o->file.discard();
  return false;
}

bool OutputSet::check() {
  problem_ = Problem{};
  std::vector<Identity> ids;
  for (const auto& o : outputs_) {
    if (const char* in = inputNamed(o->path)) {
      problem_.input = in;
      return fail(Problem::onInput, *o);
    }
    const LinkEnd end = followLinks(o->path);
    if (end.kind == LinkEnd::foreign || end.kind == LinkEnd::dangling) {
      problem_.link = end.link;
      return fail(end.kind == LinkEnd::foreign ? Problem::foreignLink : Problem::brokenLink, *o);
    }
    if (isFolder(o->path)) return fail(Problem::folder, *o);
    ids.push_back(identityOf(o->path));
    for (std::size_t j = 0; j + 1 < ids.size(); ++j) {
      if (ids[j] == ids.back()) {
        problem_.otherOption = outputs_[j]->option;
        problem_.otherPath = outputs_[j]->path;
        return fail(Problem::sameFile, *o);
      }
    }
  }
  return true;
}

bool OutputSet::open() {
  if (!check()) return false;
  // A write past a file-size limit (ulimit -f) would otherwise end the run
  // by its signal, the temporary files left behind; ignored, the write fails
  // and commit() cleans up as after a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  for (const auto& o : outputs_) {
    std::string clash;
    if (!o->file.open(o->path, &clash)) {
      problem_.input = clash;
      return fail(clash.empty() ? Problem::cannotOpen : Problem::onInput, *o);
    }
  }
  return true;
}

FILE* OutputSet::stream(const char* option) const {
  for (const auto& o : outputs_)
    if (std::strcmp(o->option, option) == 0) return o->file.stream();
  return nullptr;
}

bool OutputSet::commit() {
  problem_ = Problem{};
  // The set is committed whole or not at all: a signal that ends the run
  // waits until the last rename (or the removal of every temporary file).
  const SignalsHeld held;
  // Files on a disk first, where a full disk or a size limit shows; a device
  // takes its bytes for good, so it comes after them.
  for (const bool inPlace : {false, true}) {
    for (const auto& o : outputs_) {
      if (o->file.inPlace() == inPlace && !o->file.finish()) return fail(Problem::cannotWrite, *o);
    }
  }
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    if (outputs_[i]->file.replace()) continue;
    for (std::size_t j = 0; j < outputs_.size(); ++j) {
      // A device written in place holds its bytes already, wherever it stands.
      const bool done = j < i || (j > i && outputs_[j]->file.inPlace());
      (done ? problem_.replaced : problem_.kept).push_back(outputs_[j]->path);
    }
    return fail(Problem::cannotReplace, *outputs_[i]);
  }
  return true;
}

bool OutputSet::checkOrSay() {
  if (check()) return true;
  sayProblem();
  return false;
}

bool OutputSet::openOrSay() {
  if (open()) return true;
  sayProblem();
  return false;
}

bool OutputSet::commitOrSay() {
  if (commit()) return true;
  sayProblem();
  return false;
}

void OutputSet::sayProblem() const {
  const Problem& p = problem_;
  switch (p.kind) {
    case Problem::none:
      return;
    case Problem::sameFile:
      if (std::strcmp(p.path, p.otherPath) == 0)
        std::printf("Options %s and %s name the same file %s: give each output a file of its own\n",
                    p.otherOption, p.option, p.path);
      else
        std::printf("Options %s and %s name the same file (%s and %s): give each output a file of "
                    "its own\n",
                    p.otherOption, p.option, p.otherPath, p.path);
      return;
    case Problem::onInput:
      std::printf("Output file %s is the same file as the input %s\n", p.path, p.input.c_str());
      break;
    case Problem::folder:
      std::printf("Output %s of %s is a folder: name a file\n", p.path, p.option);
      break;
    case Problem::foreignLink:
      std::printf("Output %s of %s is a link owned by another user (%s): not followed, as a link "
                  "planted in a shared folder could send the file anywhere; remove the link or name "
                  "another file\n",
                  p.path, p.option, p.link.c_str());
      break;
    case Problem::brokenLink:
      std::printf("Output %s of %s is a link that leads to no file (%s points at nothing, or the "
                  "links loop): not replaced; remove the link or name another file\n",
                  p.path, p.option, p.link.c_str());
      break;
    case Problem::cannotOpen:
      break;
    case Problem::cannotWrite:
    case Problem::cannotReplace:
      std::printf("Failure writing file %s\n", p.path);
      if (!p.replaced.empty())
        std::printf("Already replaced by this run: %s; left as they were: %s\n",
                    listed(p.replaced).c_str(), listed(p.kept).c_str());
      return;
  }
  std::printf("Failure opening file %s\n", p.path);
}

}  // namespace frame
